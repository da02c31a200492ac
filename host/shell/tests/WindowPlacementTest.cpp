// The window on a real X display (an Xvfb of the test's own), placed and sized by the player with
// xdotool: the status bar set to the orientation it has (as a movie's end sets it) leaves the window
// alone, a turn within landscape only turns the picture, and a turn between landscape and portrait
// turns the window a quarter about its centre, keeping its size turned and staying on the screen.
#include "XDisplay.h"

#include <host/Application.h>
#include <host/Window.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace host;

struct Placement {
  int x, y, width, height;
  bool operator==(const Placement& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

std::ostream& operator<<(std::ostream& out, const Placement& p) {
  return out << p.width << "x" << p.height << " at " << p.x << "," << p.y;
}

const std::string TITLE = "placed by the player";

class WindowPlacementTest : public hosttest::XDisplayTest {
 protected:
  std::unique_ptr<Window> window;

  WindowPlacementTest() : XDisplayTest("1024x768x24") {}

  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A 300 by 200 window once the game turns to landscape at its launch.
    window.reset(new Window({0, 0, 200, 300}));
    window->setTitle(TITLE);
    Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_LEFT);
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    window.reset();
    Application::shared().setStatusBarOrientation(INTERFACE_PORTRAIT);
    XDisplayTest::TearDown();
  }

  Placement placement() const {
    Placement p{};
    SDL_GetWindowPosition(window->sdlWindow(), &p.x, &p.y);
    SDL_GetWindowSize(window->sdlWindow(), &p.width, &p.height);
    return p;
  }
  // Hands the window its events until it lies as expected or a generous bound runs out; where it
  // lies then.
  Placement settleAt(const Placement& expected) {
    hosttest::handleEventsUntil(*window, [&] { return placement() == expected; });
    return placement();
  }
  // The player moves and sizes the window.
  void placeAsThePlayer(const Placement& p) {
    ASSERT_TRUE(hosttest::runOn(
        display->display(), {"xdotool", "search", "--name", "^" + TITLE + "$", "windowmove", "--sync", "%1",
                             std::to_string(p.x), std::to_string(p.y), "windowsize", "--sync", "%1",
                             std::to_string(p.width), std::to_string(p.height)}));
    ASSERT_EQ(settleAt(p), p);
  }
};

TEST_F(WindowPlacementTest, APlayersSizeAndPlaceStayAndTurnAboutTheCentre) {
  const Placement players{300, 250, 420, 280};
  placeAsThePlayer(players);
  // A movie's end sets the status bar to the orientation it has.
  Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_LEFT);
  EXPECT_EQ(settleAt(players), players);
  // The other landscape side: the picture turns over in the same window.
  Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_RIGHT);
  EXPECT_EQ(settleAt(players), players);
  // Portrait: the window turns a quarter about its centre (510, 390).
  const Placement portrait{370, 180, 280, 420};
  Application::shared().setStatusBarOrientation(INTERFACE_PORTRAIT);
  EXPECT_EQ(settleAt(portrait), portrait);

  // Near the screen's left edge a turn would put it partly off the screen: it stays on at the edge.
  placeAsThePlayer({10, 100, 280, 420});
  const Placement turned{0, 170, 420, 280};
  Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_LEFT);
  EXPECT_EQ(settleAt(turned), turned);
}

}  // namespace
