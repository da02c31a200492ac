// The window on a real X display (an Xvfb of the test's own), placed and sized by the player with
// xdotool: the status bar set to the orientation it has (as a movie's end sets it) leaves the window
// alone, a turn within landscape only turns the picture, and a turn between landscape and portrait
// turns the window a quarter about its centre, keeping its size turned and staying on the screen.
#include "XvfbServer.h"

#include <host/Application.h>
#include <host/Clock.h>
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

class WindowPlacementTest : public ::testing::Test {
 protected:
  std::unique_ptr<hosttest::Xvfb> server;
  std::unique_ptr<Window> window;
  std::string oldDisplay;

  void SetUp() override {
    if (system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-deps installs them)";
    server.reset(new hosttest::Xvfb("1024x768x24"));
    ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
    if (const char* display = getenv("DISPLAY")) oldDisplay = display;
    setenv("DISPLAY", server->display().c_str(), 1);
    // X's driver over whatever the environment chose (the test runner picks the offscreen one), and
    // over what an earlier test in this process started.
    SDL_Quit();
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    Options options;
    options.screenScale = 1;
    Application::shared().applyOptions(options);
    // A 300 by 200 window once the game turns to landscape at its launch.
    window.reset(new Window({0, 0, 200, 300}));
    window->setTitle(TITLE);
    Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_LEFT);
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    window.reset();
    SDL_Quit();  // before its server goes
    server.reset();
    if (oldDisplay.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", oldDisplay.c_str(), 1);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    Application::shared().setStatusBarOrientation(INTERFACE_PORTRAIT);
    Application::shared().applyOptions(Options());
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
    const int64_t deadline = Clock::now() + 20000000;
    do {
      SDL_Event event;
      while (SDL_PollEvent(&event)) window->handleEvent(event);
      if (placement() == expected) break;
      SDL_Delay(5);
    } while (Clock::now() < deadline);
    return placement();
  }
  // The player moves and sizes the window.
  void placeAsThePlayer(const Placement& p) {
    ASSERT_TRUE(hosttest::runOn(
        server->display(), {"xdotool", "search", "--name", "^" + TITLE + "$", "windowmove", "--sync", "%1",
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
