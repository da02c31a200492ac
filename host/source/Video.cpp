#include "Video.h"

#include <host/Log.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace host {
namespace video {

namespace {

bool isHeadlessDriver(const char* name) {
  return name && (!strcmp(name, "offscreen") || !strcmp(name, "dummy"));
}

bool hasDisplay() {
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

bool start() {
  if (isStarted()) return true;
  // The application handles SIGINT and SIGTERM itself; a mouse never acts as a finger (fingers
  // do act as the mouse, and those mouse events are told apart and dropped).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (!hasDisplay()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  log("SDL video failed (%s), trying the offscreen driver", SDL_GetError());
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  log("SDL video failed: %s", SDL_GetError());
  return false;
}

bool isStarted() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void stop() {
  if (isStarted()) SDL_Quit();
}

bool isOffscreen() {
  if (isStarted()) return isHeadlessDriver(SDL_GetCurrentVideoDriver());
  return isHeadlessDriver(SDL_GetHint(SDL_HINT_VIDEODRIVER)) || !hasDisplay();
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
