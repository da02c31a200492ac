// The window's keys, wheel and tilt keys in a real X window: the test starts an X server of its own
// (Xvfb) and types with xdotool, as a user would.
#include "XDisplay.h"

#include <host/Accelerometer.h>
#include <host/Application.h>
#include <host/Window.h>
#include <host/ui/BackKey.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace host;

struct KeyView : View, KeyHandler {
  explicit KeyView(const Rect& frame) : View(frame) { setKeyHandler(this); }
  std::vector<std::string> events;
  void keyPressed(Key key) override { events.push_back(std::string("+") + keyName(key)); }
  void keyReleased(Key key) override { events.push_back(std::string("-") + keyName(key)); }
  void wheelTurned(int steps) override { events.push_back("wheel " + std::to_string(steps)); }
};

class KeyInputTest : public hosttest::XDisplayTest {
 protected:
  const Rect frame{0, 0, 200, 300};
  std::unique_ptr<Window> window;
  KeyView view{frame};

  KeyInputTest() { options.recordFile = "unused"; }  // the session records what the view is given

  void SetUp() override {
    XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    window.reset(new Window(frame));
    window->addSubview(&view);
    window->makeKeyAndVisible();
    // The server has no window manager: the keyboard goes where the pointer is.
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdlWindow(), &x, &y);
    type("mousemove --sync " + std::to_string(x + 20) + " " + std::to_string(y + 20));
    hosttest::handleEventsUntil(*window, [] { return true; });
  }
  void TearDown() override {
    window.reset();
    Accelerometer::shared().setSample(Acceleration());
    XDisplayTest::TearDown();
  }

  static void type(const std::string& arguments) {
    ASSERT_EQ(system(("xdotool " + arguments).c_str()), 0) << arguments;
  }
  // What the view heard, sorted: xdotool orders a modifier's release its own way.
  std::vector<std::string> press(const std::string& keys, size_t events) {
    view.events.clear();
    type("key --clearmodifiers " + keys);
    hosttest::handleEventsUntil(*window, [&] { return view.events.size() >= events; });
    std::sort(view.events.begin(), view.events.end());
    return view.events;
  }
};

TEST_F(KeyInputTest, KeysReachTheViewUnderTheNamesOfThePhone) {
  const struct {
    const char* typed;
    std::vector<std::string> heard;
  } table[] = {
      {"Escape", {"+BACK", "-BACK"}},
      {"F10", {"+MENU", "-MENU"}},
      {"Menu", {"+MENU", "-MENU"}},
      {"plus", {"+SHIFT", "+VOLUME_UP", "-SHIFT", "-VOLUME_UP"}},  // Shift and = on this keymap
      {"equal", {"+VOLUME_UP", "-VOLUME_UP"}},
      {"minus", {"+VOLUME_DOWN", "-VOLUME_DOWN"}},
      {"KP_Add", {"+VOLUME_UP", "-VOLUME_UP"}},
      {"KP_Subtract", {"+VOLUME_DOWN", "-VOLUME_DOWN"}},
      {"XF86AudioRaiseVolume", {"+VOLUME_UP", "-VOLUME_UP"}},
      {"XF86AudioLowerVolume", {"+VOLUME_DOWN", "-VOLUME_DOWN"}},
      {"a", {"+A", "-A"}},
      {"7", {"+7", "-7"}},
      {"Return", {"+RETURN", "-RETURN"}},
      {"shift+Left", {"+LEFT", "+SHIFT", "-LEFT", "-SHIFT"}},
  };
  for (const auto& row : table) {
    std::vector<std::string> heard = row.heard;
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(press(row.typed, heard.size()), heard) << row.typed;
  }
  // A key the phone has no name for reaches nobody.
  EXPECT_EQ(press("Scroll_Lock a", 2), (std::vector<std::string>{"+A", "-A"}));
}

// What the UI shows over the game takes the Back key first: the game hears neither its press nor its
// release (the session still records the press, for a replay to go back alike), and hears it again
// once the UI lets it go.
TEST_F(KeyInputTest, TheBackKeyGoesToTheUisScreensFirst) {
  int taken = 0;
  ui::BackKey::take(this, [&] {
    ++taken;
    return true;
  });
  EXPECT_EQ(press("Escape F10", 2), (std::vector<std::string>{"+MENU", "-MENU"}));
  EXPECT_EQ(taken, 1);
  const std::string recorded = Application::shared().touchSession().recorded().text();
  EXPECT_NE(recorded.find("0 key down BACK\n"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("0 key up BACK\n"), std::string::npos) << recorded;

  ui::BackKey::release(this);
  EXPECT_EQ(press("Escape", 2), (std::vector<std::string>{"+BACK", "-BACK"}));
  EXPECT_EQ(taken, 1);
}

TEST_F(KeyInputTest, TheWheelTurnsInStepsAndCtrlArrowsTiltTheDevice) {
  view.events.clear();
  type("click 4");
  type("click 4");
  type("click 5");
  hosttest::handleEventsUntil(*window, [&] { return view.events.size() >= 3; });
  EXPECT_EQ(view.events, (std::vector<std::string>{"wheel 1", "wheel 1", "wheel -1"}));

  // Ctrl reaches the game; the arrows with it tilt the device instead.
  EXPECT_EQ(
      press("ctrl+Left ctrl+Left ctrl+Up", 6),
      (std::vector<std::string>{"+CONTROL", "+CONTROL", "+CONTROL", "-CONTROL", "-CONTROL", "-CONTROL"}));
  EXPECT_DOUBLE_EQ(Accelerometer::shared().sample().x, -0.5);
  EXPECT_DOUBLE_EQ(Accelerometer::shared().sample().y, 0.25);
  EXPECT_NEAR(Accelerometer::shared().sample().z, -std::sqrt(1 - 0.25 - 0.0625), 1e-12);
  press("ctrl+Home", 2);
  EXPECT_DOUBLE_EQ(Accelerometer::shared().sample().x, 0);
  EXPECT_DOUBLE_EQ(Accelerometer::shared().sample().z, -1);

  // The session holds all of it for --record.
  const std::string recorded = Application::shared().touchSession().recorded().text();
  for (const char* line :
       {"0 wheel 1\n", "0 wheel -1\n", "0 key down CONTROL\n", "0 tilt -0.25 0 -0.96", "0 tilt 0 0 -1\n"})
    EXPECT_NE(recorded.find(line), std::string::npos) << line << " not in\n" << recorded;
}

}  // namespace
