// The game's alerts in a real window, on an X server of the test's own: drawn over the game's
// frames, which go on while an alert is up, and answered by a click of the mouse that comes through
// the window's touches; while it is up the game's view gets no touch.
#include "HostTestSupport.h"
#include "XDisplay.h"

#include <host/AlertView.h>
#include <host/Application.h>
#include <host/RunLoop.h>
#include <host/UiWindow.h>
#include <host/Window.h>
#include <host/ui/AlertView.h>
#include <host/ui/Window.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace host;

// The game's view: counts the touches that begin on it.
struct GameView : View, TouchHandler {
  explicit GameView(const Rect& frame) : View(frame) { setTouchHandler(this); }
  int began = 0;
  void touchesBegan(const std::vector<Touch>&) override { ++began; }
  void touchesMoved(const std::vector<Touch>&) override {}
  void touchesEnded(const std::vector<Touch>&) override {}
  void touchesCancelled(const std::vector<Touch>&) override {}
};

class WindowAlertTest : public hosttest::XDisplayTest {
 protected:
  static constexpr int WIDTH = 320;
  static constexpr int HEIGHT = 480;
  std::unique_ptr<Window> window;
  GameView game{Rect{0, 0, WIDTH, HEIGHT}};
  const std::vector<uint8_t> red = hosttest::redFrame(WIDTH, HEIGHT);

  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window.reset(new Window(Rect{0, 0, WIDTH, HEIGHT}));
    window->addSubview(&game);
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    detachUiWindow();
    window.reset();
    XDisplayTest::TearDown();
  }

  // One turn of the program: the window's events, the run loop's work, then a frame of the game.
  void turn() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) window->handleEvent(event);
    RunLoop::main().runPending();
    window->present(red.data(), WIDTH, HEIGHT);
  }
  // Turns until done() holds or a generous bound of real time passed; answers done().
  bool turnUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) turn();
    return done();
  }
  // The alert shown in the UI's window, or null.
  static ui::AlertView* shownAlert() {
    ui::Window* ui = ui::Window::main();
    if (!ui || ui->subviews().empty() || ui->subviews().back()->subviews().empty()) return nullptr;
    return dynamic_cast<ui::AlertView*>(ui->subviews().back()->subviews().front().get());
  }
  // The desktop's click at a point of the window.
  void click(Point point) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdlWindow(), &x, &y);
    const std::string command = "xdotool mousemove --sync " + std::to_string(x + int(point.x)) + " " +
                                std::to_string(y + int(point.y)) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // What the window shows at a point (from its top left): red, green, blue.
  std::vector<int> shownAt(Point point) {
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = window->shownPixels(width, height);
    const uint8_t* pixel = &pixels[(size_t(height - 1 - int(point.y)) * width + int(point.x)) * 4];
    return {pixel[0], pixel[1], pixel[2]};
  }
};

TEST_F(WindowAlertTest, AnAlertOverTheRunningGameIsAnsweredByAClickOnItsButton) {
  int answer = -1;
  host::AlertView("If you like Plumbrook, please rate it. Thanks!", "", "No, Thanks",
                  {"Rate Now", "Remind me later"})
      .show([&](int index) { answer = index; });
  ASSERT_TRUE(turnUntil([] { return shownAlert() != nullptr; })) << "the alert did not come up";
  ui::AlertView& alert = *shownAlert();
  EXPECT_EQ(alert.buttonTitleAtIndex(2), "Remind me later");

  // The game's frames go on under it, dimmed around its box.
  const int framesBefore = window->presentedFrames();
  ASSERT_TRUE(turnUntil([&] { return window->presentedFrames() >= framesBefore + 3; }));
  EXPECT_TRUE(alert.isVisible());
  const std::vector<int> dimmed = shownAt({5, 5});
  EXPECT_NEAR(dimmed[0], 153, 6);
  EXPECT_LE(dimmed[2], 6);
  const Rect box = alert.frame();
  const std::vector<int> inBox = shownAt({box.x + 4, box.y + 4});
  EXPECT_LT(inBox[0], 60);
  EXPECT_GT(inBox[2], 60);

  // A click beside the box reaches nobody; one on "Remind me later" answers 2 and takes the alert
  // away.
  click({5, 5});
  const ui::View& remindMeLater = *alert.subviews()[2];
  click(remindMeLater.convertPoint({remindMeLater.bounds().width / 2, remindMeLater.bounds().height / 2},
                                   nullptr));
  ASSERT_TRUE(turnUntil([&] { return answer != -1; })) << "the click did not answer";
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(game.began, 0);
  EXPECT_EQ(shownAlert(), nullptr);

  // The game has the window's touches again.
  click({5, 5});
  EXPECT_TRUE(turnUntil([&] { return game.began == 1; }));
}

}  // namespace
