#include <host/Video.h>

#include <host/Log.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {
namespace video {

namespace {

bool isHeadlessDriver(const char* name) {
  return name && (!strcmp(name, "offscreen") || !strcmp(name, "dummy"));
}

// The display the environment names ("" for none): X's, else Wayland's.
std::string displayName() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* name = getenv(variable);
    if (name && *name) return name;
  }
  return "";
}

bool hasDisplay() {
  return !displayName().empty();
}

// SDL's drivers for the displays the environment names, in SDL's own order of preference.
std::string displayDrivers() {
  std::string drivers;
  for (auto [variable, driver] : {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
    const char* name = getenv(variable);
    if (name && *name) drivers += (drivers.empty() ? "" : ",") + std::string(driver);
  }
  return drivers;
}

std::function<void()>& displayLost() {
  static std::function<void()> lost;
  return lost;
}

// Set from Xlib's handlers on whichever thread met the broken connection or the vanished window;
// read by every thread that would talk to the display.
std::atomic<bool> s_displayLost{false};
// The X window watched, 0 before there is one, and its display's connection.
std::atomic<XID> s_watchedWindow{0};
std::atomic<Display*> s_watchedDisplay{nullptr};

// Xlib's own way out is exit() from inside the call that failed, with every thread still running:
// the error handler only tells, and the exit handler returns instead.
int onIOError(Display* display) {
  static bool told = false;
  if (!told) log("the connection to the display %s broke", DisplayString(display));
  told = true;
  return 0;
}

void onDisplayLost(Display*, void*) {
  if (s_displayLost.exchange(true)) return;
  if (displayLost()) displayLost()();
}

// Xlib's own handler prints the error and calls exit() from inside the call that met it, with every
// thread still running. An error about the watched window means another program destroyed it (as a
// window manager's kill does): for the application its display is gone. Other errors are logged;
// the request that caused one has failed, and the program goes on.
int onError(Display* display, XErrorEvent* error) {
  const bool windowGone = (error->error_code == BadWindow || error->error_code == BadDrawable) &&
                          error->resourceid == s_watchedWindow;
  if (windowGone) {
    if (!s_displayLost)
      log("the window on the display %s was destroyed by another program", DisplayString(display));
    onDisplayLost(display, nullptr);
    return 0;
  }
  char text[256];
  XGetErrorText(display, error->error_code, text, sizeof text);
  log("X error on the display %s: %s (request %d.%d)", DisplayString(display), text, error->request_code,
      error->minor_code);
  return 0;
}

}  // namespace

void start() {
  if (isStarted()) return;
  // The application handles its signals itself; a mouse never acts as a finger (fingers do act as
  // the mouse, and those mouse events are told apart and dropped).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool onDisplay = !isHeadlessDriver(chosen);
  // Without a display a window would show nowhere, and the program would run unseen for ever.
  if (onDisplay && !hasDisplay())
    throw std::runtime_error(
        "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set "
        "(--headless runs without one)");
  if (!onDisplay) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // Left to itself SDL would go on from a display that fails to drivers that show nothing.
  if (onDisplay && !chosen) SDL_SetHint(SDL_HINT_VIDEODRIVER, displayDrivers().c_str());
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return;
  if (onDisplay)
    throw std::runtime_error("cannot open the display " + displayName() + ": " + SDL_GetError() +
                             " (--headless runs without one)");
  throw std::runtime_error(std::string("cannot start the offscreen video driver: ") + SDL_GetError());
}

bool isStarted() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void stop() {
  // SDL's X driver takes a dead connection for a live one, and would crash on it.
  if (isStarted() && checkDisplay()) SDL_Quit();
  s_watchedDisplay = nullptr;
}

bool isDisplayLost() {
  return s_displayLost;
}

// Xlib's flush reads what waits on the connection too: it meets a connection that broke in the GL
// driver's own use of it (through XCB, which Xlib's handlers do not hear of) and a server that has
// gone, and Xlib's handlers then flag the display lost.
bool checkDisplay() {
  Display* display = s_watchedDisplay;
  if (display && !s_displayLost) XFlush(display);
  return !s_displayLost;
}

bool isOffscreen() {
  if (isStarted()) return isHeadlessDriver(SDL_GetCurrentVideoDriver());
  return isHeadlessDriver(SDL_GetHint(SDL_HINT_VIDEODRIVER)) || !hasDisplay();
}

void watchDisplay(SDL_Window* window, std::function<void()> lost) {
  // A display an earlier start of the video watched is closed.
  s_watchedWindow = 0;
  s_watchedDisplay = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  displayLost() = std::move(lost);
  s_watchedWindow = info.info.x11.window;
  s_watchedDisplay = info.info.x11.display;
  XSetErrorHandler(onError);
  XSetIOErrorHandler(onIOError);
  XSetIOErrorExitHandler(info.info.x11.display, onDisplayLost, nullptr);
}

int eventDescriptor() {
  Display* display = s_watchedDisplay;
  return display && !s_displayLost ? ConnectionNumber(display) : -1;
}

bool eventsPending() {
  Display* display = s_watchedDisplay;
  return display && !s_displayLost && XPending(display) > 0;
}

void applyIdleTimer(bool disabled) {
  if (!isStarted()) return;
  if (disabled)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

}  // namespace video
}  // namespace host
