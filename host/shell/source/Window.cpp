#include "Presenter.h"

#include <host/Accelerometer.h>
#include <host/Application.h>
#include <host/Clock.h>
#include <host/FrameStats.h>
#include <host/Letterbox.h>
#include <host/MoviePlayer.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/Screenshot.h>
#include <host/Video.h>
#include <host/Window.h>
#include <host/ui/AlertView.h>
#include <host/ui/BackKey.h>
#include <host/ui/LayerPublisher.h>
#include <host/ui/TextInput.h>
#include <host/ui/Window.h>

#include <GLES/gl.h>
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace host {

namespace {

Window* s_main = nullptr;

// What a key of the desktop's keyboard does to the text typed, none for a key that does not edit
// it: with Ctrl a letter is a shortcut of the selection or the clipboard.
std::optional<EditingKey> editingKeyOf(SDL_Keycode keycode, bool control) {
  using Key = EditingKey;
  static const std::pair<SDL_Keycode, Key> keys[] = {
      {SDLK_BACKSPACE, Key::BACKSPACE}, {SDLK_DELETE, Key::DELETE},  {SDLK_LEFT, Key::LEFT},
      {SDLK_RIGHT, Key::RIGHT},         {SDLK_HOME, Key::HOME},      {SDLK_END, Key::END},
      {SDLK_RETURN, Key::RETURN},       {SDLK_KP_ENTER, Key::RETURN}};
  static const std::pair<SDL_Keycode, Key> shortcuts[] = {
      {SDLK_a, Key::SELECT_ALL}, {SDLK_c, Key::COPY}, {SDLK_x, Key::CUT}, {SDLK_v, Key::PASTE}};
  for (const auto& [code, key] : keys)
    if (code == keycode) return key;
  for (const auto& [code, key] : shortcuts)
    if (control && code == keycode) return key;
  return std::nullopt;
}

// Clears the parts of a width by height framebuffer outside box (GL pixels) black, with the current
// context's scissor, clear colour and colour mask as they were.
void clearBars(int width, int height, const Letterbox& box) {
  if (box.x <= 0 && box.y <= 0 && box.width >= width && box.height >= height) return;
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLint scissorBox[4];
  GLfloat clearColor[4];
  GLboolean colorMask[4];
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0, 0, 0, 1);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const Letterbox bars[] = {{0, 0, box.x, height},
                            {box.x + box.width, 0, width - box.x - box.width, height},
                            {0, 0, width, box.y},
                            {0, box.y + box.height, width, height - box.y - box.height}};
  for (const Letterbox& bar : bars) {
    if (bar.isEmpty()) continue;
    glScissor(bar.x, bar.y, bar.width, bar.height);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
  glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
  glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
  if (!scissor) glDisable(GL_SCISSOR_TEST);
}

// The box of the current context's framebuffer (GL pixels), top row first.
Picture readPicture(const Letterbox& box) {
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::vector<uint8_t> pixels(size_t(box.width) * box.height * 4);
  glReadPixels(box.x, box.y, box.width, box.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  // GL reads rows from the bottom; a portrait turn only flips them.
  return turnedFrame(pixels.data(), box.width, box.height, INTERFACE_PORTRAIT);
}

const TouchTracker::Pointer MOUSE_POINTER{INT64_MIN, 0};

// Frames are shown at most 60 times a second, whether or not the driver waits for the display.
constexpr std::chrono::microseconds FRAME_PERIOD(16667);

ui::Touch::Phase uiPhase(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::BEGAN:
      return ui::Touch::BEGAN;
    case TouchPhase::MOVED:
      return ui::Touch::MOVED;
    case TouchPhase::ENDED:
      return ui::Touch::ENDED;
    case TouchPhase::CANCELLED:
      break;
  }
  return ui::Touch::CANCELLED;
}

// While an alert is shown, Escape (the back key) presses the cancel button of the one in front
// and Return its default button; a held key repeats without answering the next alert. Answers
// whether the alert took the key.
bool answerAlert(Key key, bool repeated) {
  ui::AlertView* alert = ui::AlertView::frontmost();
  if (!alert || (key != Key::BACK && key != Key::RETURN)) return false;
  if (!repeated)
    alert->tapButton(key == Key::BACK ? alert->cancelButtonIndex() : alert->defaultButtonIndex());
  return true;
}

}  // namespace

Window::Window(const Rect& frame, int depthBits)
    : m_frame(frame), m_orientation(Application::shared().statusBarOrientation()) {
  video::start();
  // The window's GL contexts (the application's and the presenting one) are OpenGL ES 1.1.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  // The application draws straight into the window: 8 bits a colour, opaque, and a depth buffer
  // only when asked for.
  for (SDL_GLattr colour : {SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE})
    SDL_GL_SetAttribute(colour, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  int width, height;
  turnedPixelSize(width, height);
  // Without a display the window's surface keeps the size it was made with: made square, it holds
  // the window in either turn.
  const bool offscreen = video::isOffscreen();
  const int side = std::max(width, height);
  m_window = SDL_CreateWindow(Paths::applicationName().c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, offscreen ? side : width, offscreen ? side : height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!m_window) throw std::runtime_error(std::string("cannot create the window: ") + SDL_GetError());
  if (offscreen) SDL_SetWindowSize(m_window, width, height);
  video::watchDisplay(m_window, [] { Application::shared().terminate(); });
  s_main = this;
  Application::shared().setWindow(this);
}

Window::~Window() {
  setUiWindow(nullptr);
  RunLoop::main().cancelPerforms(this);
  m_presenter.reset();
  if (video::checkDisplay()) SDL_DestroyWindow(m_window);
  if (s_main != this) return;
  s_main = nullptr;
  Application::shared().setWindow(nullptr);
}

Window* Window::main() {
  return s_main;
}

void Window::setTitle(const std::string& title) {
  SDL_SetWindowTitle(m_window, title.c_str());
}

std::string Window::title() const {
  return SDL_GetWindowTitle(m_window);
}

void Window::makeKeyAndVisible() {
  SDL_ShowWindow(m_window);
  SDL_RaiseWindow(m_window);
  m_visible = true;
  video::applyIdleTimer(Application::shared().isIdleTimerDisabled());
  if (m_rootView) m_rootView->layoutSubviews();
  scheduleReplayedInputs();
}

// The status bar is also set to the orientation it has (as at a movie's end): nothing changes then.
void Window::orientationChanged() {
  const InterfaceOrientation orientation = Application::shared().statusBarOrientation();
  if (orientation == m_orientation) return;
  if (isLandscape(orientation) != isLandscape(m_orientation)) turnAboutCentre();
  m_orientation = orientation;
  // The picture lies in the window another way.
  if (m_visible && m_rootView) m_rootView->layoutSubviews();
}

// Between portrait and landscape the window turns a quarter about its centre: a size the player
// gave it is kept, turned. Where that would reach past the screen's edge, it stays at the edge.
void Window::turnAboutCentre() {
  int x, y, width, height;
  SDL_GetWindowPosition(m_window, &x, &y);
  SDL_GetWindowSize(m_window, &width, &height);
  SDL_SetWindowSize(m_window, height, width);
  x += (width - height) / 2;
  y += (height - width) / 2;
  SDL_Rect screen;
  const int display = SDL_GetWindowDisplayIndex(m_window);
  if (display >= 0 && SDL_GetDisplayUsableBounds(display, &screen) == 0) {
    x = std::max(screen.x, std::min(x, screen.x + screen.w - height));
    y = std::max(screen.y, std::min(y, screen.y + screen.h - width));
  }
  SDL_SetWindowPosition(m_window, x, y);
}

void Window::turnedPixelSize(int& width, int& height) const {
  const float scale = Screen::main().scale();
  const bool turned = isLandscape(Application::shared().statusBarOrientation());
  width = int((turned ? m_frame.height : m_frame.width) * scale);
  height = int((turned ? m_frame.width : m_frame.height) * scale);
}

void Window::addSubview(View* view) {
  m_rootView = view;
  if (m_ui) m_ui->setGameView(view);
}

Presenter& Window::presenter() {
  std::lock_guard<std::mutex> lock(m_presenterMutex);
  if (!m_presenter) m_presenter.reset(new Presenter(m_window));
  return *m_presenter;
}

void Window::present(const uint8_t* pixels, int width, int height) {
  m_uiChangeUnshown = false;  // before the layer is taken: a change published meanwhile is shown again
  presenter().show(pixels, width, height, Application::shared().statusBarOrientation(), m_uiLayer.get());
  m_lastGameFrameMicros = Clock::now();
  keepForScreenshot(pixels, width, height);
  countFrame();
  finishFrame([&] { return screenshot(pixels, width, height); });
  paceFrame();
}

Window::FramebufferPlacement Window::framebufferPlacement() const {
  int width, height;
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  FramebufferPlacement placement;
  placement.quarterTurns = quarterTurnsInWindow(Application::shared().statusBarOrientation());
  placement.box = fitPicture(width, height);
  // GL counts rows from the bottom.
  placement.box.y = height - placement.box.y - placement.box.height;
  return placement;
}

void Window::presentDrawnFrame() {
  int width, height;
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  const Letterbox box = framebufferPlacement().box;
  clearBars(width, height, box);
  m_uiChangeUnshown = false;
  if (m_uiLayer) {
    // Kept for the UI to be shown over while the game draws no frames.
    presenter().keepDrawnFrame(box);
    if (m_uiLayer->hasContent())
      presenter().drawUiOver(box, Application::shared().statusBarOrientation(), *m_uiLayer);
  }
  Picture shot;
  if (isLastFrame() && !Application::shared().options().screenshotFile.empty()) shot = readPicture(box);
  {
    FrameStats::Timer flush(FrameStats::FLUSH);
    swapWindow(m_window);
  }
  m_lastGameFrameMicros = Clock::now();
  countFrame();
  finishFrame([&] { return std::move(shot); });
  paceFrame();
}

bool Window::isLastFrame() const {
  const int frames = Application::shared().options().frames;
  return frames != 0 && m_presentedFrames + 1 == frames;
}

void Window::presentMovie(const uint8_t* pixels, int width, int height) {
  presenter().showMoviePicture(pixels, width, height);
  countFrame();
  finishFrame([this] {
    Picture shown;
    shown.pixels = presenter().readBack(shown.width, shown.height);
    return turnedFrame(shown.pixels.data(), shown.width, shown.height, INTERFACE_PORTRAIT);
  });
}

void Window::countFrame() {
  ++m_presentedFrames;
  Application::shared().touchSession().framePresented();
  scheduleReplayedInputs();
}

void Window::setUiWindow(ui::Window* ui) {
  if (m_uiObserver) RunLoop::main().removeEndOfTurnObserver(m_uiObserver);
  m_uiObserver = 0;
  if (m_uiChangeTimer) RunLoop::main().cancelTimer(m_uiChangeTimer);
  m_uiChangeTimer = 0;
  m_uiChangeUnshown = false;
  m_ui = ui;
  m_uiLayer.reset(ui ? new ui::LayerPublisher(*ui, Screen::main().scale()) : nullptr);
  if (!ui) return;
  if (m_rootView) ui->setGameView(m_rootView);
  m_uiObserver = RunLoop::main().addEndOfTurnObserver([this] { updateUi(); });
}

void Window::updateUi() {
  updateTextInput();
  if (m_uiLayer->update(*m_ui)) m_uiChangeUnshown = true;
  showUiChange();
}

// While the game presents, its next frame shows the change; a frame's time after the game's last
// frame (it paused, as it does while the client's screens are open), the last frame is shown again
// with the change over it.
void Window::showUiChange() {
  if (!m_uiChangeUnshown) return;
  const int64_t untilDue = m_lastGameFrameMicros + FRAME_PERIOD.count() - Clock::now();
  if (untilDue > 0) {
    if (!m_uiChangeTimer)
      m_uiChangeTimer = RunLoop::main().addTimer(untilDue, false, [this] {
        m_uiChangeTimer = 0;
        showUiChange();
      });
    return;
  }
  if (!showAgainIfIdle()) return;
  ++m_presentedFrames;
  std::lock_guard<std::mutex> lock(m_lastFrameMutex);
  finishFrame([this] {
    return screenshot(m_lastFrame.empty() ? nullptr : m_lastFrame.data(), m_lastFrameWidth,
                      m_lastFrameHeight);
  });
}

bool Window::showAgainIfIdle() {
  if (!m_visible) return false;
  // A movie covers everything while it plays.
  if (MoviePlayer::presented() && MoviePlayer::presented()->isPlaying()) return false;
  // While the game presents, its next frame shows the change.
  if (Clock::now() - m_lastGameFrameMicros < FRAME_PERIOD.count()) return false;
  m_uiChangeUnshown = false;
  presenter().showAgain(Application::shared().statusBarOrientation(), m_uiLayer.get());
  return true;
}

void Window::keepForScreenshot(const uint8_t* pixels, int width, int height) {
  const Options& options = Application::shared().options();
  if (!m_uiLayer || options.frames == 0 || options.screenshotFile.empty()) return;
  std::lock_guard<std::mutex> lock(m_lastFrameMutex);
  m_lastFrame.assign(pixels, pixels + size_t(width) * height * 4);
  m_lastFrameWidth = width;
  m_lastFrameHeight = height;
}

std::vector<uint8_t> Window::shownPixels(int& width, int& height) {
  width = height = 0;
  if (m_presentedFrames == 0) return {};
  return presenter().readBack(width, height);
}

void Window::finishFrame(const std::function<Picture()>& shot) {
  const Options& options = Application::shared().options();
  if (options.frames == 0 || m_presentedFrames != options.frames) return;
  // A screenshot that cannot be written (the reason is logged) ends the run as a failure.
  if (!options.screenshotFile.empty() && !writePng(options.screenshotFile, shot())) {
    Application::shared().terminate(Application::EXIT_FAILED);
    return;
  }
  Application::shared().terminate();
}

Picture Window::screenshot(const uint8_t* pixels, int width, int height) const {
  const InterfaceOrientation orientation = Application::shared().statusBarOrientation();
  if (!m_uiLayer) return turnedFrame(pixels, width, height, orientation);
  // What the window shows: the UI over the game's frame (black before the first).
  std::vector<uint8_t> frame;
  if (pixels) {
    frame.assign(pixels, pixels + size_t(width) * height * 4);
  } else {
    width = m_uiLayer->width();
    height = m_uiLayer->height();
    frame.resize(size_t(width) * height * 4);
    for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  }
  m_uiLayer->compositeOver(frame.data(), width, height);
  return turnedFrame(frame.data(), width, height, orientation);
}

void Window::paceFrame() {
  const Options& options = Application::shared().options();
  if (options.fixedFrameStep && Application::shared().isHeadless()) return;
  auto now = std::chrono::steady_clock::now();
  if (now < m_nextFrameTime) {
    std::this_thread::sleep_until(m_nextFrameTime);
    now = m_nextFrameTime;
  }
  m_nextFrameTime = now + FRAME_PERIOD;
}

Letterbox Window::pictureBox() const {
  int width, height;
  SDL_GetWindowSize(m_window, &width, &height);
  return fitPicture(width, height);
}

Letterbox Window::fitPicture(int width, int height) const {
  const bool turned = isLandscape(Application::shared().statusBarOrientation());
  return Letterbox::fit(width, height, turned ? m_frame.height : m_frame.width,
                        turned ? m_frame.width : m_frame.height);
}

Point Window::viewPoint(const Letterbox& box, Point window) const {
  const Point portrait =
      portraitFromWindow(box.pictureFromWindow(window), Application::shared().statusBarOrientation());
  return {portrait.x * m_frame.width, portrait.y * m_frame.height};
}

void Window::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      handleMouse(event);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      handleFinger(event);
      break;
    case SDL_WINDOWEVENT:
      handleWindowEvent(event);
      break;
    case SDL_TEXTINPUT:
      ui::TextInput::typeText(event.text.text);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      handleKey(event);
      break;
    case SDL_MOUSEWHEEL:
      handleWheel(event);
      break;
    default:
      break;
  }
}

bool Window::takesMultipleTouches() const {
  // The UI takes several touches; its game view follows the root view's setting.
  return m_ui || (m_rootView && m_rootView->isMultipleTouchEnabled());
}

void Window::handleMouse(const SDL_Event& event) {
  // Fingers also arrive as the mouse; they are handled as fingers.
  if (event.type == SDL_MOUSEMOTION ? event.motion.which == SDL_TOUCH_MOUSEID
                                    : event.button.which == SDL_TOUCH_MOUSEID)
    return;
  const bool motion = event.type == SDL_MOUSEMOTION;
  const Point window{float(motion ? event.motion.x : event.button.x),
                     float(motion ? event.motion.y : event.button.y)};
  const Letterbox box = pictureBox();
  const Point location = viewPoint(box, window);
  const bool multiple = takesMultipleTouches();
  if (motion) {
    if (event.motion.state & SDL_BUTTON_LMASK)
      deliverInput(TouchPhase::MOVED, {m_touches.move(MOUSE_POINTER, location)});
  } else if (event.button.button == SDL_BUTTON_LEFT) {
    // A touch begins only on the picture; one that strays into the bars stays on its edge.
    if (event.type == SDL_MOUSEBUTTONDOWN) {
      if (box.contains(window))
        deliverInput(TouchPhase::BEGAN, {m_touches.begin(MOUSE_POINTER, location, multiple)});
    } else {
      deliverInput(TouchPhase::ENDED, {m_touches.end(MOUSE_POINTER, location)});
    }
  }
}

void Window::handleFinger(const SDL_Event& event) {
  const TouchTracker::Pointer pointer{event.tfinger.touchId, event.tfinger.fingerId};
  int width, height;
  SDL_GetWindowSize(m_window, &width, &height);
  const Point window{event.tfinger.x * float(width), event.tfinger.y * float(height)};
  const Letterbox box = pictureBox();
  const Point location = viewPoint(box, window);
  const bool multiple = takesMultipleTouches();
  switch (event.type) {
    case SDL_FINGERDOWN:
      if (box.contains(window))
        deliverInput(TouchPhase::BEGAN, {m_touches.begin(pointer, location, multiple)});
      break;
    case SDL_FINGERMOTION:
      deliverInput(TouchPhase::MOVED, {m_touches.move(pointer, location)});
      break;
    default:
      deliverInput(TouchPhase::ENDED, {m_touches.end(pointer, location)});
      break;
  }
}

void Window::handleKey(const SDL_Event& event) {
  const bool down = event.type == SDL_KEYDOWN;
  const std::optional<Key> key = keyOfSdlKeycode(event.key.keysym.sym);
  const bool held = key && m_keysDown.count(*key) != 0;
  if (down && key && answerAlert(*key, event.key.repeat)) return;
  // While text is typed the keys edit it, but for the Back key, which backs out of the screens
  // whatever has the focus; the game only gets the release of a key it holds.
  if (ui::TextInput::target() && key != Key::BACK && !(held && !down)) {
    if (down) handleEditingKey(event.key.keysym);
    return;
  }
  if (down && (event.key.keysym.mod & KMOD_CTRL) && handleTiltKey(event.key.keysym.sym)) return;
  // Held keys repeat; the game hears a key go down once, and up only after it went down.
  if (!key || event.key.repeat || down == held) return;
  deliverInput(TimedInput::ofKey(*key, down));
}

void Window::handleEditingKey(const SDL_Keysym& keysym) {
  const EditingModifiers modifiers{(keysym.mod & KMOD_SHIFT) != 0, (keysym.mod & KMOD_CTRL) != 0};
  if (const std::optional<EditingKey> key = editingKeyOf(keysym.sym, modifiers.control))
    ui::TextInput::pressKey(*key, modifiers);
}

// Ctrl with an arrow tilts the device a step that way; Ctrl with Home holds it still again.
bool Window::handleTiltKey(int keycode) {
  const Acceleration& sample = Accelerometer::shared().sample();
  double x = 0, y = 0;
  switch (keycode) {
    case SDLK_LEFT:
      x = -Accelerometer::TILT_STEP;
      break;
    case SDLK_RIGHT:
      x = Accelerometer::TILT_STEP;
      break;
    case SDLK_UP:
      y = Accelerometer::TILT_STEP;
      break;
    case SDLK_DOWN:
      y = -Accelerometer::TILT_STEP;
      break;
    case SDLK_HOME:
      deliverInput(TimedInput::ofTilt(Acceleration()));
      return true;
    default:
      return false;
  }
  deliverInput(TimedInput::ofTilt(Accelerometer::tilted(sample, x, y)));
  return true;
}

void Window::handleWheel(const SDL_Event& event) {
  const int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
  if (steps != 0) deliverInput(TimedInput::ofWheel(steps));
}

void Window::updateTextInput() {
  const bool wanted = ui::TextInput::target() != nullptr;
  if (wanted == bool(SDL_IsTextInputActive())) return;
  if (wanted)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

void Window::handleWindowEvent(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Application::shared().terminate();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      cancelTouches();
      Application::shared().resignActive();
      break;
    case SDL_WINDOWEVENT_RESTORED:
      Application::shared().becomeActive();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (m_rootView) m_rootView->layoutSubviews();
      showAgainIfIdle();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      showAgainIfIdle();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      cancelTouches();
      releaseKeys();
      break;
    default:
      break;
  }
}

void Window::cancelTouches() {
  const std::vector<Touch> touches = m_touches.endAll();
  if (!touches.empty()) deliverInput(TouchPhase::CANCELLED, touches);
}

void Window::releaseKeys() {
  const std::set<Key> held = m_keysDown;
  for (Key key : held) deliverInput(TimedInput::ofKey(key, false));
}

void Window::deliverInput(TouchPhase phase, const std::vector<Touch>& touches) {
  if (!Application::shared().touchSession().isReplaying()) deliver(phase, touches);
}

void Window::deliverInput(const TimedInput& input) {
  if (!Application::shared().touchSession().isReplaying()) deliver(input);
}

// Keys and the wheel go to the root view; a tilt is the device's.
void Window::deliver(const TimedInput& input) {
  if (input.kind == TimedInput::Kind::TOUCH) {
    deliver(input.phase, {input.touch});
    return;
  }
  Application::shared().touchSession().record(input);
  if (input.kind == TimedInput::Kind::TILT) {
    Accelerometer::shared().setSample(input.tilt);
    return;
  }
  if (input.kind == TimedInput::Kind::KEY) {
    // The Back key goes back in what the UI shows over the game first; the game hears only what
    // the UI leaves it.
    if (input.down && input.key == Key::BACK && ui::BackKey::press()) return;
    if (input.down)
      m_keysDown.insert(input.key);
    else
      m_keysDown.erase(input.key);
  }
  KeyHandler* handler = m_rootView ? m_rootView->keyHandler() : nullptr;
  if (!handler) return;
  if (input.kind == TimedInput::Kind::WHEEL)
    handler->wheelTurned(input.steps);
  else if (input.down)
    handler->keyPressed(input.key);
  else
    handler->keyReleased(input.key);
}

// To the UI window when there is one (the root view's points are the window's), else to the view.
void Window::deliver(TouchPhase phase, const std::vector<Touch>& touches) {
  if (touches.empty() || touches.front().identity == 0) return;
  for (const Touch& touch : touches)
    Application::shared().touchSession().record(TimedInput::ofTouch(phase, touch));
  if (m_ui) {
    for (const Touch& touch : touches) m_ui->sendTouch(uiPhase(phase), touch.identity, touch.location);
    return;
  }
  TouchHandler* handler = m_rootView ? m_rootView->touchHandler() : nullptr;
  if (!handler) return;
  switch (phase) {
    case TouchPhase::BEGAN:
      handler->touchesBegan(touches);
      break;
    case TouchPhase::MOVED:
      handler->touchesMoved(touches);
      break;
    case TouchPhase::ENDED:
      handler->touchesEnded(touches);
      break;
    case TouchPhase::CANCELLED:
      handler->touchesCancelled(touches);
      break;
  }
}

// The frame thread posts the next frame only after this one has run, so the inputs queued here
// reach the view first, as they did in the recorded session.
void Window::scheduleReplayedInputs() {
  TouchSession& session = Application::shared().touchSession();
  if (!session.isReplaying()) return;
  std::vector<TimedInput> due = session.takeDueInputs();
  if (due.empty()) return;
  RunLoop::main().perform(
      [this, due] {
        for (const TimedInput& input : due) deliver(input);
      },
      this);
}

}  // namespace host
