#ifndef HOST_VIDEO_H
#define HOST_VIDEO_H

// SDL's video, shared by the application's main loop and its window.

#include <functional>

struct SDL_Window;

namespace host {
namespace video {

// Starts SDL's video, on the offscreen driver when it was asked for (--headless, or SDL_VIDEODRIVER
// offscreen or dummy). Throws std::runtime_error naming the display when the one named cannot be
// opened, or saying that none is named.
void start();
bool isStarted();
// Closes every window and SDL itself (nothing once the display is lost: the process ends).
void stop();
// Whether SDL draws without a display: the offscreen or dummy driver runs, or would be chosen, or
// there is no display to draw on.
bool isOffscreen();
// Calls lost (on the main thread, from inside whatever X call found it) when the connection to
// window's display breaks or another program destroys the window, instead of ending the process
// there; X calls made after that fail quietly, so the application can end in its own way. Other X
// errors are logged, never fatal.
void watchDisplay(SDL_Window* window, std::function<void()> lost);
// The descriptor that turns readable when the watched window's display has events (its X
// connection); -1 without one (offscreen, on Wayland, once the display is lost).
int eventDescriptor();
// Whether the watched window's display has events that its connection no longer shows: read off it
// already (while a frame was shown) and queued, waiting to be pumped.
bool eventsPending();
// Whether the display is lost (its connection broke, or the window is gone): nothing may be shown or
// asked of the display any more.
bool isDisplayLost();
// Looks at the watched display's connection, reading what waits on it, and answers whether the
// display is still there. A connection that broke where Xlib did not see it (in the GL driver's own
// use of it) or a server that has gone since the last look counts as lost from then on, as when an
// X call met it. Whatever would ask the display for something it cannot back out of (a swap, which
// spins for tens of seconds on a broken connection; destroying the window) looks first, on the
// thread that does it.
bool checkDisplay();
// SDL's screen saver follows the application's idle timer.
void applyIdleTimer(bool disabled);

}  // namespace video
}  // namespace host

#endif
