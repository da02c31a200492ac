#ifndef HOST_TESTS_XDISPLAY_H
#define HOST_TESTS_XDISPLAY_H

// The test process's own windows on an X server of the test's own (Xvfb), worked with xdotool as a
// user would.

#include "XvfbServer.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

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

 private:
  Xvfb m_server;
  std::string m_oldDisplay;
};

}  // namespace hosttest

#endif
