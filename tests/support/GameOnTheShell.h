#ifndef TESTS_GAMEONTHESHELL_H
#define TESTS_GAMEONTHESHELL_H

// The game as the program runs it, in the test's process, with the social-network client against
// the client's local test service: the shell, its window and GL view, the sample's scripts and
// data. Clicks go through the window's own input handling; what the screens show is read from the
// UI tree and the window's pixels.

#include "GameTestSupport.h"
#include "LumenTestCredentials.h"
#include "LumenTestService.h"

#include <LMPrivateSession.h>
#include <LMSkinnedView.h>

#include <framework/iphone/AppController.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_State.h>
#include <host/Accelerometer.h>
#include <host/Application.h>
#include <host/Clock.h>
#include <host/GameKit.h>
#include <host/LocationManager.h>
#include <host/NotificationCenter.h>
#include <host/Reachability.h>
#include <host/Screen.h>
#include <host/Screenshot.h>
#include <host/Window.h>
#include <host/ui/Window.h>

#include <SDL.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gametest {

// The client's settings pointing at the test service, with the edition's credentials.
inline void useServiceSettings(const lumentest::LumenTestService& service,
                               const lumentest::ServiceCredentials& credentials) {
  LMClientSettings settings = lumentest::serviceSettings(service, credentials);
  settings.setAppId(credentials.appId);
  settings.setSecretKey(credentials.secretKey);
  GameLumen::setClientSettings(settings);
}

// The system's clock, which the client's transfers need, that a test can hold still and move by
// hand (to watch an animation step by step) and let run again from where it stood.
class HoldableClock : public host::Clock {
 public:
  int64_t nowMicros() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held ? m_heldAt : systemMicros() + m_offset;
  }
  void hold() {
    const int64_t now = nowMicros();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heldAt = now;
    m_held = true;
  }
  void advance(int64_t micros) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_heldAt += micros;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offset = m_heldAt - systemMicros();
    m_held = false;
  }

 private:
  mutable std::mutex m_mutex;
  bool m_held = false;
  int64_t m_heldAt = 0;
  int64_t m_offset = 0;

  static int64_t systemMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

// Every view of type T in the tree under root, front to back within each level last.
template <class T>
void collect(host::ui::View& root, std::vector<T*>& found) {
  if (T* view = dynamic_cast<T*>(&root)) found.push_back(view);
  for (const host::ui::Ref<host::ui::View>& child : root.subviews()) collect(*child, found);
}

// Whether the view is in the window, shown (neither it nor a view above it hidden or
// transparent) and at least partly on the screen.
inline bool onScreen(const host::ui::View& view) {
  if (!view.window()) return false;
  for (const host::ui::View* v = &view; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01f) return false;
  const host::Rect box = view.convertRect(view.bounds(), nullptr);
  const host::Rect screen = host::Screen::main().bounds();
  return box.x < screen.x + screen.width && box.x + box.width > screen.x &&
         box.y < screen.y + screen.height && box.y + box.height > screen.y;
}

// The game as the program runs it (the shell, its window and GL view, the sample's scripts and
// data), headless, with the client against the test service. Touches go to the UI toolkit's
// window, as the desktop window hands them over; pictures come from what the window shows.
class GameLumenOnTheShellTest : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  HoldableClock m_clock;
  host::ScopedClock m_scopedClock{m_clock};
  lumentest::ServiceCredentials m_credentials;
  lumentest::LumenTestService m_service;
  framework::AppController m_controller{{&framework::configure, &framework::init, &gr::EGL_createContext}};
  std::vector<std::string> m_notices;
  int m_exits = 0;
  bool m_running = false;  // between startGame and endGame

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(m_service.start(folder, m_credentials));
    ASSERT_NO_FATAL_FAILURE(startGame());
  }
  void TearDown() override {
    if (m_running) endGame();
  }

  // The game started as the program starts it, on the options configure gives; a test may end it
  // and start another in the same process, as a later run of the program.
  void startGame() {
    host::Reachability::reset();
    useServiceSettings(m_service, m_credentials);
    // Each test's game draws on a fresh GL context, which an earlier test's record of the GL state
    // does not describe.
    gr::EGL_State::resetAll();

    host::Options options;
    options.headless = true;
    options.bundleDirectory = VE_BUNDLE_DIR;
    options.userDataDirectory = folder + "/user";
    options.screenScale = 1;
    options.location = host::Location{47.375, 8.5};
    // Without Game Center the client shows its own achievement popups: signed out first, as an
    // earlier game in this process may have signed the player in.
    host::GameKit::shared().reset();
    options.gameCenterError = 2;
    ASSERT_NO_FATAL_FAILURE(configure(options));
    host::Application& application = host::Application::shared();
    application.applyOptions(options);
    application.setExitHandler([this](int) { ++m_exits; });
    application.setDelegate(&m_controller);
    for (const char* name : {LMPrivateSession::LMOrientationWillChangeNotification,
                             LMPrivateSession::LMOrientationDidChangeNotification})
      host::NotificationCenter::defaultCenter().addObserver(
          this, name, nullptr,
          [this](const host::Notification& notice) { m_notices.push_back(notice.name); });
    m_running = true;
    m_controller.didFinishLaunching();
    application.becomeActive();
    // The scripts' frames and their callback of the screens' end, counted on their way.
    run("local frame, closed = update, lumenUiDeactivated\n"
        "function update(dt) e2eFrames = e2eFrames + 1 frame(dt) end\n"
        "function lumenUiDeactivated() e2eClosings = e2eClosings + 1 closed() end\n"
        "e2eFrames, e2eClosings = 0, 0");
  }
  // The game ended as the program ends it: to the background, then terminated.
  void endGame() {
    m_running = false;
    host::Application& application = host::Application::shared();
    application.resignActive();
    m_controller.willTerminate();
    application.setDelegate(nullptr);
    application.setExitHandler(nullptr);
    application.setStatusBarOrientation(host::INTERFACE_PORTRAIT);
    host::Accelerometer::shared().setSample(host::Acceleration());
    host::NotificationCenter::defaultCenter().removeObserver(this);
    host::LocationManager::setFixedLocation(std::nullopt);
    while (host::RunLoop::main().runPending()) {
    }
    EXPECT_EQ(m_exits, 0) << "the game ended the process";
  }

  // A test's own options over the fixture's (headless, a phone, Game Center signed out).
  virtual void configure(host::Options&) {}

  GameApp& game() { return *static_cast<GameApp*>(m_controller.app()); }
  host::ui::Window& window() { return *host::ui::Window::main(); }
  LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }

  void run(const std::string& chunk) {
    GameLua& scripts = *game().getGameLua();
    io::ByteArrayInputStream in(chunk.data(), int(chunk.size()));
    try {
      scripts.luaState()->compile(&in, int(chunk.size()), "test", &scripts);
    } catch (const lang::Throwable& e) {
      ADD_FAILURE() << chunk << ": " << e.getMessage().format().c_str();
    }
  }
  std::string scriptValue(const std::string& expression) {
    run("e2eValue = _G.tostring(" + expression + ")");
    return game().getGameLua()->getString("e2eValue").c_str();
  }

  // Turns the main loop (frames, transfers, the UI's turns) until done holds; false after 20 s.
  bool runUntil(const std::function<bool()>& done, int seconds = 20) {
    return lumentest::runUntil(host::RunLoop::main(), done, seconds);
  }
  void runFrames(int frames) {
    const int until = host::Window::main()->presentedFrames() + frames;
    ASSERT_TRUE(runUntil([until] { return host::Window::main()->presentedFrames() >= until; }));
  }
  // Turns the loop while the held clock moves on by micros, in 20 ms steps.
  void advanceHeld(int64_t micros) {
    for (int64_t step = 0; step < micros; step += 20000) {
      m_clock.advance(std::min<int64_t>(20000, micros - step));
      host::RunLoop::main().runPending();
    }
  }

  // A press, or a release, of the mouse's button at a place of the window (0 to 1 from the top
  // left of what it shows), through the window's own input handling.
  static void mouse(uint32_t type, host::Point at) {
    host::Window& shell = *host::Window::main();
    int width = 0, height = 0;
    SDL_GetWindowSize(shell.sdlWindow(), &width, &height);
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = int(at.x * float(width));
    event.button.y = int(at.y * float(height));
    shell.handleEvent(event);
  }

  // A click on the middle of a place of a view of the client's screens (its bounds, or a part of
  // them), where the game's window shows it.
  static void tap(const host::ui::View& view, std::optional<host::Rect> place = std::nullopt) {
    const host::Point at = windowPlace(view, place);
    mouse(SDL_MOUSEBUTTONDOWN, at);
    mouse(SDL_MOUSEBUTTONUP, at);
  }
  // Where the window shows the middle of a place of a view (its bounds, or a part of them): 0 to 1
  // from the top left of what the window shows.
  static host::Point windowPlace(const host::ui::View& view, std::optional<host::Rect> place = std::nullopt) {
    const host::Rect box = view.convertRect(place.value_or(view.bounds()), nullptr);
    const host::Rect screen = host::ui::Window::main()->bounds();
    const host::Point portrait{(box.x + box.width / 2) / screen.width,
                               (box.y + box.height / 2) / screen.height};
    return windowFromPortrait(portrait, host::Application::shared().statusBarOrientation());
  }
  // A click on an item of a skinned view's skin: a bar's button, a row's switch or text input.
  static void tapItem(const LMSkinnedView& view, const std::string& itemId) {
    tap(view, view.popoverRectForSkinItem(itemId, 0, 0));
  }
  // Where the window shows a place of the unturned screen (0 to 1 from the top left of each).
  static host::Point windowFromPortrait(host::Point portrait, host::InterfaceOrientation orientation) {
    switch (orientation) {
      case host::INTERFACE_PORTRAIT_UPSIDE_DOWN:
        return {1 - portrait.x, 1 - portrait.y};
      case host::INTERFACE_LANDSCAPE_RIGHT:
        return {portrait.y, 1 - portrait.x};
      case host::INTERFACE_LANDSCAPE_LEFT:
        return {1 - portrait.y, portrait.x};
      default:
        return portrait;
    }
  }

  // Text typed on the keyboard, as the window hands it to the view that edits.
  static void type(const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    text.copy(event.text.text, sizeof event.text.text - 1);
    host::Window::main()->handleEvent(event);
  }

  // The skinned views on the screen: page rows, bars, dialogs and popups.
  std::vector<LMSkinnedView*> shownSkinnedViews() {
    std::vector<LMSkinnedView*> all, shown;
    collect(window(), all);
    for (LMSkinnedView* view : all)
      if (onScreen(*view)) shown.push_back(view);
    return shown;
  }
  // The texts of the rows on the screen, in the tree's order, ";" after each.
  std::string shownRows() {
    std::string text;
    for (LMSkinnedView* view : shownSkinnedViews())
      if (const std::string* row = host::Value::lookup(view->uiElement(), "text").string())
        text += *row + ";";
    return text;
  }
  LMSkinnedView* shownRow(const std::string& text) { return shownWith("text", text); }
  // Whether nothing on the screen moves: no view shows an animation's values.
  bool stillScreen() {
    std::vector<host::ui::View*> views;
    collect(window(), views);
    for (const host::ui::View* view : views)
      if (&view->presentation() != &view->model()) return false;
    return true;
  }
  // The view of a Controller on the screen; null without one.
  template <class Controller>
  host::ui::View* showing() {
    std::vector<host::ui::View*> views;
    collect(window(), views);
    for (host::ui::View* view : views)
      if (dynamic_cast<Controller*>(view->nextResponder()) && onScreen(*view)) return view;
    return nullptr;
  }
  // The view of a stand-in screen of the toolkit (picker, composer, game service), once it shows.
  template <class Controller>
  host::ui::View* standInShowing() {
    host::ui::View* found = nullptr;
    EXPECT_TRUE(runUntil([&] { return (found = showing<Controller>()) != nullptr; })) << "no stand-in screen";
    return found;
  }
  // The skinned view on the screen whose element has that value under key.
  LMSkinnedView* shownWith(const std::string& key, const std::string& value) {
    for (LMSkinnedView* view : shownSkinnedViews())
      if (host::Value::lookup(view->uiElement(), key) == host::Value(value)) return view;
    return nullptr;
  }
  bool waitForRow(const std::string& text) {
    return runUntil([this, &text] { return shownRow(text) != nullptr; });
  }
  void tapRow(const std::string& text) {
    LMSkinnedView* row = shownRow(text);
    ASSERT_TRUE(row) << text << " among " << shownRows();
    tap(*row);
  }

  // What the game's window shows now, top row first, written to the pictures' folder as name.png.
  host::Picture savePicture(const std::string& name) {
    int width = 0, height = 0;
    const std::vector<uint8_t> shown = host::Window::main()->shownPixels(width, height);
    host::Picture picture{width, height, std::vector<uint8_t>(shown.size())};
    const size_t row = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
      std::copy_n(&shown[size_t(height - 1 - y) * row], row, &picture.pixels[size_t(y) * row]);
    const std::string pictures = std::string(VE_TEST_WORK_DIR) + "/game-screens";
    std::filesystem::create_directories(pictures);
    EXPECT_TRUE(host::writePng(pictures + "/" + name + ".png", picture)) << name;
    return picture;
  }
};

}  // namespace gametest

#endif
