// The UI layer over the game's frame in the desktop window, drawn with OpenGL ES on SDL's
// offscreen driver.
#include "HostTestSupport.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/Window.h>
#include <host/ui/AlertView.h>
#include <host/ui/BackKey.h>
#include <host/ui/TextInput.h>
#include <host/ui/Window.h>

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using host::Rect;
using host::ui::make;
using host::ui::Ref;

::testing::AssertionResult rgbaNear(const std::vector<uint8_t>& pixels, int width, int x, int yFromBottom,
                                    const uint8_t (&expected)[3]) {
  const uint8_t* p = &pixels[(size_t(yFromBottom) * width + x) * 4];
  for (int c = 0; c < 3; ++c) {
    if (std::abs(int(p[c]) - int(expected[c])) > 4)
      return ::testing::AssertionFailure() << "pixel (" << x << ", " << yFromBottom << " from the bottom) is "
                                           << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  }
  return ::testing::AssertionSuccess();
}

class UiCompositingTest : public ::testing::Test {
 protected:
  const Rect frame{0, 0, 320, 480};
  host::ManualClock clock{1000000};
  host::ScopedClock scopedClock{clock};
  std::unique_ptr<host::Window> window;
  host::View gameView{frame};
  host::ui::Window ui{frame};
  const std::vector<uint8_t> red = hosttest::redFrame(640, 960);

  void SetUp() override {
    host::Options options;
    options.headless = true;
    host::Application::shared().applyOptions(options);  // 320 x 480 points at 2 pixels a point
    window.reset(new host::Window(frame));
    window->addSubview(&gameView);
    window->setUiWindow(&ui);
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    window->setUiWindow(nullptr);
    window.reset();
    host::RunLoop::main().runPending();
  }

  // An event of the desktop's keyboard: a key (held down when repeated) or text typed.
  void send(Uint32 type, SDL_Keycode key, const char* text, bool repeated = false) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_TEXTINPUT) {
      std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    } else {
      event.key.keysym.sym = key;
      event.key.repeat = repeated;
    }
    window->handleEvent(event);
  }
};

// A field that takes typing and writes what it gets to its log, and keeps the keys it got with
// what was held.
struct Field : host::ui::View, host::ui::KeyInput {
  std::string log;
  std::vector<std::tuple<Key, bool, bool>> keys;  // shift, control
  using View::View;
  bool canBecomeFirstResponder() const override { return true; }
  void insertText(const std::string& text) override { log += text; }
  void pressKey(Key key, host::EditingModifiers modifiers) override {
    log += key == Key::RETURN ? "<return>" : key == Key::BACKSPACE ? "<back>" : "<key>";
    keys.emplace_back(key, modifiers.shift, modifiers.control);
  }
};

TEST_F(UiCompositingTest, TheUiLayerIsBlendedOverTheGameFrameAndShownAgainWhileTheGameIsPaused) {
  EXPECT_EQ(ui.gameView()->subviews().size(), 0u);
  Ref<host::ui::View> panel = make<host::ui::View>(Rect{0, 0, 160, 240});  // the top left quarter
  panel->setBackgroundColor({0, 0, 1, 0.5f});
  ui.addSubview(panel);
  host::RunLoop::main().runPending();  // renders and publishes the layer
  window->present(red.data(), 640, 960);
  int width, height;
  std::vector<uint8_t> shown = window->shownPixels(width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 960);
  EXPECT_TRUE(rgbaNear(shown, width, 100, 900, {128, 0, 128}));  // half blue over red
  EXPECT_TRUE(rgbaNear(shown, width, 500, 900, {255, 0, 0}));
  EXPECT_TRUE(rgbaNear(shown, width, 100, 100, {255, 0, 0}));

  // While the game presents, its next frame carries a UI change.
  int frames = window->presentedFrames();
  panel->setFrame({160, 240, 160, 240});  // the bottom right quarter
  host::RunLoop::main().runPending();
  EXPECT_EQ(window->presentedFrames(), frames);
  window->present(red.data(), 640, 960);
  shown = window->shownPixels(width, height);
  EXPECT_TRUE(rgbaNear(shown, width, 500, 100, {128, 0, 128}));

  // The game shows nothing new for a frame: a UI change is shown over its last frame on the turn.
  clock.advance(20000);
  frames = window->presentedFrames();
  panel->setFrame({0, 240, 160, 240});  // the bottom left quarter
  host::RunLoop::main().runPending();
  shown = window->shownPixels(width, height);
  EXPECT_EQ(window->presentedFrames(), frames + 1);
  EXPECT_TRUE(rgbaNear(shown, width, 500, 100, {255, 0, 0}));  // only the damage was uploaded and blended
  EXPECT_TRUE(rgbaNear(shown, width, 100, 100, {128, 0, 128}));

  // Without UI views the layer is not drawn at all.
  panel->removeFromSuperview();
  host::RunLoop::main().runPending();
  shown = window->shownPixels(width, height);
  EXPECT_TRUE(rgbaNear(shown, width, 100, 100, {255, 0, 0}));
}

// Without a display the window's surface is made once: a turn after that still shows whole frames.
TEST_F(UiCompositingTest, ATurnedWindowShowsTheWholeFrame) {
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_RIGHT);
  window->present(red.data(), 640, 960);
  int width, height;
  const std::vector<uint8_t> shown = window->shownPixels(width, height);
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_PORTRAIT);
  ASSERT_EQ(width, 960);
  ASSERT_EQ(height, 640);
  for (const auto& [x, y] : {std::pair{10, 10}, {950, 10}, {10, 630}, {950, 630}, {700, 320}})
    EXPECT_TRUE(rgbaNear(shown, width, x, y, {255, 0, 0}));
}

TEST_F(UiCompositingTest, ScreenshotsIncludeTheUi) {
  const std::string shot = hosttest::testFolder() + "/shot.png";
  host::Options options = host::Application::shared().options();
  options.frames = 1;
  options.screenshotFile = shot;
  host::Application::shared().applyOptions(options);
  Ref<host::ui::View> bar = make<host::ui::View>(Rect{0, 0, 320, 20});
  bar->setBackgroundColor({1, 1, 1, 1});
  ui.addSubview(bar);
  host::RunLoop::main().runPending();
  window->present(red.data(), 640, 960);
  hosttest::RgbaPicture picture;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
  ASSERT_EQ(picture.width, 640u);
  EXPECT_EQ(picture.pixels[(10 * 640 + 10) * 4 + 1], 255);  // the white bar at the top
  EXPECT_EQ(picture.pixels[(500 * 640 + 10) * 4 + 1], 0);   // red below
  options.frames = 0;
  options.screenshotFile.clear();
  host::Application::shared().applyOptions(options);
}

TEST_F(UiCompositingTest, TypingReachesTheFirstResponderFieldWhileItHoldsTheRole) {
  Ref<Field> field = make<Field>(Rect{0, 0, 100, 30});
  ui.addSubview(field);
  send(SDL_TEXTINPUT, 0, "lost");
  ASSERT_TRUE(field->becomeFirstResponder());
  host::RunLoop::main().runPending();
  EXPECT_TRUE(SDL_IsTextInputActive());
  send(SDL_TEXTINPUT, 0, "h\xc3\xa9");
  send(SDL_KEYDOWN, SDLK_BACKSPACE, nullptr);
  send(SDL_KEYDOWN, SDLK_a, nullptr);  // letters come as text, not as keys
  send(SDL_KEYDOWN, SDLK_LEFT, nullptr);
  send(SDL_KEYDOWN, SDLK_RETURN, nullptr);
  EXPECT_EQ(field->log, "h\xc3\xa9<back><key><return>");
  field->resignFirstResponder();
  host::RunLoop::main().runPending();
  EXPECT_FALSE(SDL_IsTextInputActive());
  send(SDL_TEXTINPUT, 0, "x");
  EXPECT_EQ(field->log, "h\xc3\xa9<back><key><return>");
}

// The desktop's editing keys reach the field with Shift and Ctrl as held (either side's); with Ctrl
// the letters A, C, X and V are the selection's and the clipboard's shortcuts, and no other key.
TEST_F(UiCompositingTest, EditingKeysReachTheFieldWithWhatIsHeld) {
  using Key = host::EditingKey;
  Ref<Field> field = make<Field>(Rect{0, 0, 100, 30});
  ui.addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  const struct {
    SDL_Keycode key;
    Uint16 held;
    std::optional<std::tuple<Key, bool, bool>> heard;  // shift, control; none: the field hears no key
  } cases[] = {
      {SDLK_LEFT, KMOD_LSHIFT, {{Key::LEFT, true, false}}},
      {SDLK_RIGHT, KMOD_RCTRL, {{Key::RIGHT, false, true}}},
      {SDLK_HOME, KMOD_RSHIFT | KMOD_LCTRL, {{Key::HOME, true, true}}},
      {SDLK_END, KMOD_NONE, {{Key::END, false, false}}},
      {SDLK_BACKSPACE, KMOD_LCTRL, {{Key::BACKSPACE, false, true}}},
      {SDLK_DELETE, KMOD_NONE, {{Key::DELETE, false, false}}},
      {SDLK_a, KMOD_LCTRL, {{Key::SELECT_ALL, false, true}}},
      {SDLK_c, KMOD_RCTRL, {{Key::COPY, false, true}}},
      {SDLK_x, KMOD_LCTRL, {{Key::CUT, false, true}}},
      {SDLK_v, KMOD_LCTRL | KMOD_LSHIFT, {{Key::PASTE, true, true}}},
      {SDLK_v, KMOD_LSHIFT, std::nullopt},
      {SDLK_b, KMOD_LCTRL, std::nullopt},
  };
  for (const auto& c : cases) {
    field->keys.clear();
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = c.key;
    event.key.keysym.mod = c.held;
    window->handleEvent(event);
    const std::vector<std::tuple<Key, bool, bool>> heard =
        c.heard ? std::vector{*c.heard} : std::vector<std::tuple<Key, bool, bool>>{};
    EXPECT_EQ(field->keys, heard) << SDL_GetKeyName(c.key) << " with " << c.held;
  }
  field->resignFirstResponder();
}

// Escape presses the cancel button of the alert in front, Return and the keypad's Enter its
// default button (the first other button, else the only one); the field under it hears neither.
TEST_F(UiCompositingTest, EscapeAndReturnAnswerTheAlertInFront) {
  using host::ui::AlertView;
  struct Answers : host::ui::AlertViewDelegate {
    std::vector<std::string> pressed;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override {
      pressed.push_back(alert.title() + " " + std::to_string(index));
    }
  } answers;
  Ref<Field> field = make<Field>(Rect{0, 0, 100, 30});
  ui.addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  const struct {
    std::string cancel;
    std::vector<std::string> others;
    SDL_Keycode key;
    std::vector<std::string> pressed;  // none: the alert stays
  } cases[] = {
      {"No, Thanks", {"Rate Now", "Remind me later"}, SDLK_ESCAPE, {"a 0"}},
      {"No, Thanks", {"Rate Now", "Remind me later"}, SDLK_RETURN, {"a 1"}},
      {"Cancel", {"OK"}, SDLK_KP_ENTER, {"a 1"}},
      {"Cancel", {}, SDLK_RETURN, {"a 0"}},
      {"", {"OK"}, SDLK_RETURN, {"a 0"}},
      {"", {"OK"}, SDLK_ESCAPE, {}},
  };
  for (const auto& c : cases) {
    answers.pressed.clear();
    Ref<AlertView> alert = make<AlertView>("a", "", &answers, c.cancel, c.others);
    alert->show();
    send(SDL_KEYDOWN, c.key, nullptr);
    EXPECT_EQ(answers.pressed, c.pressed) << c.cancel << " " << c.others.size() << " " << c.key;
    EXPECT_EQ(alert->isVisible(), c.pressed.empty());
    alert->dismissWithClickedButtonIndex(0, false);
  }

  // Two alerts: the later lies in front and is answered first; a held key answers nothing more.
  answers.pressed.clear();
  Ref<AlertView> first = make<AlertView>("first", "", &answers, "Cancel", std::vector<std::string>{"OK"});
  Ref<AlertView> second = make<AlertView>("second", "", &answers, "Cancel", std::vector<std::string>{"OK"});
  first->show();
  second->show();
  send(SDL_KEYDOWN, SDLK_RETURN, nullptr);
  send(SDL_KEYDOWN, SDLK_RETURN, nullptr, true);
  send(SDL_KEYUP, SDLK_RETURN, nullptr);
  send(SDL_KEYDOWN, SDLK_ESCAPE, nullptr);
  EXPECT_EQ(answers.pressed, (std::vector<std::string>{"second 1", "first 0"}));
  EXPECT_EQ(AlertView::frontmost(), nullptr);
  EXPECT_EQ(field->log, "");

  // With no alert up, Return is the field's again.
  send(SDL_KEYDOWN, SDLK_RETURN, nullptr);
  EXPECT_EQ(field->log, "<return>");
  field->resignFirstResponder();
}

// The Back key backs out of the screens also while a field (a web page's included) has the
// keyboard, and reaches the game when the screens leave it; the field keeps every other key.
TEST_F(UiCompositingTest, TheBackKeyIsTheScreensWhileAFieldHasTheKeyboard) {
  struct Game : host::KeyHandler {
    std::string heard;
    void keyPressed(host::Key key) override { heard += std::string("+") + host::keyName(key); }
    void keyReleased(host::Key key) override { heard += std::string("-") + host::keyName(key); }
    void wheelTurned(int) override {}
  } game;
  gameView.setKeyHandler(&game);
  Ref<Field> field = make<Field>(Rect{0, 0, 100, 30});
  ui.addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  int wentBack = 0;
  host::ui::BackKey::take(this, [&] {
    ++wentBack;
    return true;
  });
  send(SDL_KEYDOWN, SDLK_ESCAPE, nullptr);
  send(SDL_KEYUP, SDLK_ESCAPE, nullptr);
  send(SDL_KEYDOWN, SDLK_LEFT, nullptr);
  EXPECT_EQ(wentBack, 1);
  EXPECT_EQ(field->log, "<key>");
  EXPECT_EQ(game.heard, "");

  host::ui::BackKey::release(this);
  send(SDL_KEYDOWN, SDLK_ESCAPE, nullptr);
  send(SDL_KEYUP, SDLK_ESCAPE, nullptr);
  EXPECT_EQ(game.heard, "+BACK-BACK");
  EXPECT_EQ(field->log, "<key>");
  field->resignFirstResponder();
  gameView.setKeyHandler(nullptr);
}

}  // namespace
