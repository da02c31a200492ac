#ifndef HOST_TESTS_XDISPLAY_H
#define HOST_TESTS_XDISPLAY_H

// The test process's own windows on an X server of the test's own (Xvfb), worked with xdotool as a
// user would.

#include "XvfbServer.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/Options.h>
#include <host/Window.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace hosttest {

// While this lives, DISPLAY names the server and SDL takes X's driver over whatever the environment
// chose (the test runner picks the offscreen one), started anew. At the end SDL is shut down before
// the server goes, and the environment is put back.
class XDisplay {
 public:
  // Whether Xvfb and xdotool are there (scripts/setup-deps installs them).
  static bool toolsInstalled() {
    return std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") == 0;
  }

  explicit XDisplay(const std::string& screen = "800x1000x24") : m_server(screen) {
    if (const char* display = std::getenv("DISPLAY")) m_oldDisplay = display;
    if (m_server.display().empty()) return;
    SDL_Quit();  // the driver an earlier test of the process started
    setenv("DISPLAY", m_server.display().c_str(), 1);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  }
  ~XDisplay() {
    SDL_Quit();  // before its server goes
    if (m_oldDisplay.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", m_oldDisplay.c_str(), 1);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Empty when the server did not start.
  const std::string& display() const { return m_server.display(); }
  // Ends the server under whatever is on it.
  void stopServer() { m_server.stop(); }

 private:
  Xvfb m_server;
  std::string m_oldDisplay;
};

// A test on an X server of its own, which it has from SetUp to TearDown, with the application's
// options (the window's pixels its points, unless a test changes them before SetUp); skipped where
// the tools are missing.
class XDisplayTest : public ::testing::Test {
 protected:
  explicit XDisplayTest(std::string screen = "800x1000x24") : m_screen(std::move(screen)) {
    options.screenScale = 1;
  }

  void SetUp() override {
    if (!XDisplay::toolsInstalled())
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-deps installs them)";
    display = std::make_unique<XDisplay>(m_screen);
    ASSERT_FALSE(display->display().empty()) << "Xvfb did not start";
    host::Application::shared().applyOptions(options);
  }
  void TearDown() override {
    display.reset();
    host::Application::shared().applyOptions(host::Options());
  }

  host::Options options;
  std::unique_ptr<XDisplay> display;

 private:
  std::string m_screen;
};

// Hands window its events until done() holds or a generous bound runs out.
template <class Done>
void handleEventsUntil(host::Window& window, Done done) {
  const int64_t deadline = host::Clock::now() + 20000000;
  do {
    SDL_Event event;
    while (SDL_PollEvent(&event)) window.handleEvent(event);
    if (done()) return;
    SDL_Delay(5);
  } while (host::Clock::now() < deadline);
}

}  // namespace hosttest

#endif
