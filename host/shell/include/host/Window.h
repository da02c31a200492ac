#ifndef HOST_WINDOW_H
#define HOST_WINDOW_H

#include <host/Application.h>
#include <host/Geometry.h>
#include <host/Keys.h>
#include <host/Letterbox.h>
#include <host/TouchRecording.h>
#include <host/TouchTracker.h>
#include <host/View.h>

#include <host/RunLoop.h>
#include <host/Screenshot.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;
struct SDL_Keysym;

namespace host {

class Presenter;

namespace ui {
class LayerPublisher;
class Window;
}  // namespace ui

// The application's one window: an SDL window (on the desktop, or offscreen without a display)
// that shows the root view's frames turned by the status bar orientation (letterboxed: as large as
// the window holds them whole, black bars beside; touches in the bars do not begin), at most 60 per second
// (as fast as they come without a display, when frames advance the clock by a fixed step), and
// turns mouse and finger input into the root view's touches, and keys and the mouse wheel into its
// key handler's (Ctrl with the arrows tilts the device instead, Ctrl with Home holds it still).
// The inputs go through the application's touch session: recorded there, or, while it replays a
// recording, taken from it instead of the user's, each before the frame that followed it when it
// was recorded. With a UI
// window attached, the UI's picture is shown over the game's frames (and over the last one again
// while the game shows none), screenshots include it, and touches go to the UI window, which hands
// the game those that hit no UI view.
class Window : public ApplicationWindow {
 public:
  // Hidden until makeKeyAndVisible. frame is in points; the window is that size in pixels of the
  // main screen, turned with the status bar. Its framebuffer has a depth buffer of at least
  // depthBits bits, none for 0. Throws std::runtime_error when SDL makes no window.
  explicit Window(const Rect& frame, int depthBits = 0);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The window while one exists.
  static Window* main();

  // The window's title (UTF-8); the program's name until set.
  void setTitle(const std::string& title);
  std::string title() const;

  // view (not owned) becomes the root view, receiving the window's touches (through the UI
  // window when there is one).
  void addSubview(View* view);
  View* rootView() const { return m_rootView; }
  // Shows the window, then lays out the root view; replayed touches of the session's start follow.
  void makeKeyAndVisible();
  bool isVisible() const { return m_visible; }

  // Turns the window to the status bar's orientation: between portrait and landscape it turns a
  // quarter about its centre, keeping its size turned; otherwise only the picture turns in it.
  void orientationChanged() override;

  // Where the root view's picture lies in the window's own framebuffer: its letterbox in drawable
  // pixels, rows from the bottom as GL counts them, shown turned clockwise by quarterTurns.
  struct FramebufferPlacement {
    int quarterTurns = 0;
    Letterbox box;
  };
  FramebufferPlacement framebufferPlacement() const;
  // Shows the frame that the current GL context drew into the window's own framebuffer at
  // framebufferPlacement(): the bars black, the UI over it when it shows anything. Of the context's
  // GL state nothing changes. As present, for --frames and --screenshot.
  void presentDrawnFrame();
  // Shows one frame of the root view: width by height RGBA pixels, bottom row first, portrait.
  // With --frames, the last frame is written to --screenshot and the application terminates (with
  // Application::EXIT_FAILED when the screenshot could not be written).
  void present(const uint8_t* pixels, int width, int height);
  int presentedFrames() const { return m_presentedFrames; }
  // Shows a movie's picture over everything (see Presenter::showMoviePicture; null pixels show
  // the last one again). It counts as a presented frame, for --frames, --screenshot and replays.
  void presentMovie(const uint8_t* pixels, int width, int height);

  // Mouse, finger, key, wheel and window events from the main loop.
  void handleEvent(const SDL_Event& event) override;

  SDL_Window* sdlWindow() const { return m_window; }

  // ui (not owned, null to detach) takes the window's touches and puts its picture over the
  // game's; its game view is the root view. Main thread, while the game does not present.
  void setUiWindow(ui::Window* ui);
  // The pixels last shown (RGBA, bottom row first), for tests; empty before the first frame.
  std::vector<uint8_t> shownPixels(int& width, int& height);

 private:
  Rect m_frame;
  InterfaceOrientation m_orientation;  // the status bar's, as the window last turned to it
  SDL_Window* m_window;
  View* m_rootView = nullptr;
  bool m_visible = false;
  TouchTracker m_touches;
  std::set<Key> m_keysDown;
  std::mutex m_presenterMutex;  // the presenter is made by whichever thread presents first
  std::unique_ptr<Presenter> m_presenter;
  std::atomic<int> m_presentedFrames{0};
  std::chrono::steady_clock::time_point m_nextFrameTime;
  ui::Window* m_ui = nullptr;
  std::unique_ptr<ui::LayerPublisher> m_uiLayer;
  RunLoop::ObserverId m_uiObserver = 0;
  std::atomic<int64_t> m_lastGameFrameMicros{0};  // by Clock::now()
  std::atomic<bool> m_uiChangeUnshown{false};     // the UI changed since a frame last showed it
  RunLoop::TimerId m_uiChangeTimer = 0;           // shows the change once the game's frame is due
  std::mutex m_lastFrameMutex;
  std::vector<uint8_t> m_lastFrame;  // kept only for the screenshot of --frames
  int m_lastFrameWidth = 0;
  int m_lastFrameHeight = 0;

  void turnedPixelSize(int& width, int& height) const;
  void turnAboutCentre();
  // Where the picture lies in the window, in the window's points.
  Letterbox pictureBox() const;
  // Where the picture, turned as the interface is, lies in a width by height area from its top left.
  Letterbox fitPicture(int width, int height) const;
  // A position in the window's points as a point of the root view (on its edge when in the bars).
  Point viewPoint(const Letterbox& box, Point window) const;
  bool takesMultipleTouches() const;
  void handleMouse(const SDL_Event& event);
  void handleFinger(const SDL_Event& event);
  void handleWindowEvent(const SDL_Event& event);
  // Escape and Return for an alert shown; editing keys and Return for the first responder's text;
  // the Back key (for the screens, then the game) and else the game's keys.
  void handleKey(const SDL_Event& event);
  void handleEditingKey(const SDL_Keysym& keysym);
  // Whether the key (with Ctrl) tilted the device.
  bool handleTiltKey(int keycode);
  void handleWheel(const SDL_Event& event);
  // Keys held when the window loses the input are released.
  void releaseKeys();
  // SDL's text input runs while the first responder takes typing.
  void updateTextInput();
  void cancelTouches();
  // Input from the user: ignored while the session replays.
  void deliverInput(TouchPhase phase, const std::vector<Touch>& touches);
  void deliver(TouchPhase phase, const std::vector<Touch>& touches);
  void deliverInput(const TimedInput& input);
  void deliver(const TimedInput& input);
  // Queues the replayed inputs whose frame has come, to reach the view before the next frame.
  void scheduleReplayedInputs();
  void paceFrame();
  // Ends the run after the frame of --frames, with shot as its screenshot.
  void finishFrame(const std::function<Picture()>& shot);
  void countFrame();
  Presenter& presenter();
  // End of a main-loop turn: publish the UI's changes, and show them when the game shows nothing.
  void updateUi();
  // Shows the UI's unshown change over the last frame once the game's next frame is overdue.
  void showUiChange();
  // Shows the last frame again (with the UI over it), unless the game or a movie presents: whether
  // it did.
  bool showAgainIfIdle();
  void keepForScreenshot(const uint8_t* pixels, int width, int height);
  // Whether the next frame is the last of --frames.
  bool isLastFrame() const;
  // The picture of --screenshot for a frame (null pixels: no game frame yet).
  Picture screenshot(const uint8_t* pixels, int width, int height) const;
};

}  // namespace host

#endif
