#ifndef HOST_WINDOW_H
#define HOST_WINDOW_H

#include <host/Geometry.h>
#include <host/TouchTracker.h>
#include <host/View.h>

#include <chrono>
#include <cstdint>
#include <memory>

struct SDL_Window;
union SDL_Event;

namespace host {

class Presenter;

// The application's one window: an SDL window (on the desktop, or offscreen without a display)
// that shows the root view's frames turned by the status bar orientation, at most 60 per second
// (as fast as they come without a display, when frames advance the clock by a fixed step), and
// turns mouse and finger input into the root view's touches. The touches go through the
// application's touch session: recorded there, or, while it replays a recording, taken from it
// instead of the input, each before the frame that followed it when it was recorded.
class Window {
 public:
  // Hidden until makeKeyAndVisible. frame is in points; the window is that size in pixels of the
  // main screen, turned with the status bar. Throws std::runtime_error when SDL makes no window.
  explicit Window(const Rect& frame);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The window while one exists.
  static Window* main();

  // view (not owned) becomes the root view, receiving the window's touches.
  void addSubview(View* view) { m_rootView = view; }
  View* rootView() const { return m_rootView; }
  // Shows the window, then lays out the root view; replayed touches of the session's start follow.
  void makeKeyAndVisible();
  bool isVisible() const { return m_visible; }

  // Turns the window to the status bar's orientation.
  void orientationChanged();

  // Shows one frame of the root view: width by height RGBA pixels, bottom row first, portrait.
  // With --frames, the last frame is written to --screenshot and the application terminates (with
  // Application::EXIT_FAILED when the screenshot could not be written).
  void present(const uint8_t* pixels, int width, int height);
  int presentedFrames() const { return m_presentedFrames; }

  // Mouse, finger and window events from the main loop.
  void handleEvent(const SDL_Event& event);

  SDL_Window* sdlWindow() const { return m_window; }

 private:
  Rect m_frame;
  SDL_Window* m_window;
  View* m_rootView = nullptr;
  bool m_visible = false;
  TouchTracker m_touches;
  std::unique_ptr<Presenter> m_presenter;
  int m_presentedFrames = 0;
  std::chrono::steady_clock::time_point m_nextFrameTime;

  void turnedPixelSize(int& width, int& height) const;
  // A position in window pixels as a point of the root view.
  Point viewPoint(float x, float y) const;
  void handleMouse(const SDL_Event& event);
  void handleFinger(const SDL_Event& event);
  void handleWindowEvent(const SDL_Event& event);
  void cancelTouches();
  // Input from the user: ignored while the session replays.
  void deliverInput(TouchPhase phase, const std::vector<Touch>& touches);
  void deliver(TouchPhase phase, const std::vector<Touch>& touches);
  // Queues the replayed touches whose frame has come, to reach the view before the next frame.
  void scheduleReplayedTouches();
  void paceFrame();
  void finishFrame(const uint8_t* pixels, int width, int height);
};

}  // namespace host

#endif
