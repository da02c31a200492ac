#include "HostTestSupport.h"

#include <host/Application.h>
#include <host/GLContext.h>
#include <host/Screen.h>
#include <host/Window.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace host;

struct RecordingView : View, TouchHandler {
  explicit RecordingView(const Rect& frame) : View(frame) { setTouchHandler(this); }
  int layouts = 0;
  std::vector<std::pair<char, Touch>> events;
  void layoutSubviews() override { ++layouts; }
  void record(char phase, const std::vector<Touch>& touches) {
    for (const Touch& t : touches) events.emplace_back(phase, t);
  }
  void touchesBegan(const std::vector<Touch>& t) override { record('b', t); }
  void touchesMoved(const std::vector<Touch>& t) override { record('m', t); }
  void touchesEnded(const std::vector<Touch>& t) override { record('e', t); }
  void touchesCancelled(const std::vector<Touch>& t) override { record('c', t); }
};

class WindowTest : public ::testing::Test {
 protected:
  const Rect frame{0, 0, 320, 480};
  std::unique_ptr<Window> window;
  RecordingView view{frame};

  void SetUp() override {
    Options options;
    options.headless = true;
    Application::shared().applyOptions(options);  // a 320 by 480 point screen at 2 pixels a point
    window.reset(new Window(frame));
    window->addSubview(&view);
  }
  void TearDown() override {
    Application::shared().setStatusBarOrientation(INTERFACE_PORTRAIT);
    window.reset();
  }

  SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  }
};

TEST_F(WindowTest, ShowingTheWindowLaysOutItsView) {
  EXPECT_EQ(view.layouts, 0);
  window->makeKeyAndVisible();
  EXPECT_EQ(view.layouts, 1);
  int w, h;
  SDL_GetWindowSize(window->sdlWindow(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 960);
  Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_LEFT);
  SDL_GetWindowSize(window->sdlWindow(), &w, &h);
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 640);
}

TEST_F(WindowTest, MouseBecomesTouchesInViewPointsTurnedWithTheStatusBar) {
  Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_RIGHT);  // a 960 by 640 window
  window->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 0, 0));
  window->handleEvent(mouse(SDL_MOUSEMOTION, 480, 320));
  window->handleEvent(mouse(SDL_MOUSEBUTTONUP, 960, 640));
  ASSERT_EQ(view.events.size(), 3u);
  const std::pair<char, Point> expected[] = {{'b', {320, 0}}, {'m', {160, 240}}, {'e', {0, 480}}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view.events[i].first, expected[i].first);
    EXPECT_EQ(view.events[i].second.identity, 1);
    EXPECT_FLOAT_EQ(view.events[i].second.location.x, expected[i].second.x) << i;
    EXPECT_FLOAT_EQ(view.events[i].second.location.y, expected[i].second.y) << i;
  }
}

// A window made wider than the picture: the picture keeps its aspect ratio in the middle, black bars
// beside it, and the mouse reaches the view in its own points.
TEST_F(WindowTest, AResizedWindowLetterboxesThePictureAndMapsTouchesBackToIt) {
  window->makeKeyAndVisible();
  SDL_SetWindowSize(window->sdlWindow(), 960, 960);  // the picture: 640 by 960 from x 160
  const std::vector<uint8_t> white(320 * 480 * 4, 0xff);
  window->present(white.data(), 320, 480);
  int width, height;
  const std::vector<uint8_t> shown = window->shownPixels(width, height);
  ASSERT_EQ(width, 960);
  ASSERT_EQ(height, 960);
  for (int x : {0, 159, 800, 959}) EXPECT_EQ(shown[(480 * 960 + x) * 4], 0) << x;  // the bars
  for (int x : {160, 480, 790}) EXPECT_EQ(shown[(480 * 960 + x) * 4], 255) << x;

  window->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 100, 500));  // in the left bar: no touch
  window->handleEvent(mouse(SDL_MOUSEMOTION, 200, 500));
  window->handleEvent(mouse(SDL_MOUSEBUTTONUP, 200, 500));
  EXPECT_TRUE(view.events.empty());
  window->handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 160, 0));
  window->handleEvent(mouse(SDL_MOUSEMOTION, 480, 480));
  window->handleEvent(mouse(SDL_MOUSEBUTTONUP, 950, 960));  // strayed into the bar: on the edge
  ASSERT_EQ(view.events.size(), 3u);
  const Point expected[] = {{0, 0}, {160, 240}, {320, 480}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(view.events[i].second.location.x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(view.events[i].second.location.y, expected[i].y) << i;
  }
}

TEST_F(WindowTest, FingersAreTouchesAndLosingTheFocusCancelsThem) {
  view.setMultipleTouchEnabled(true);
  SDL_Event finger;
  memset(&finger, 0, sizeof finger);
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.touchId = 7;
  finger.tfinger.fingerId = 100;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  window->handleEvent(finger);
  finger.tfinger.fingerId = 101;
  window->handleEvent(finger);
  SDL_Event mouseFromFinger = mouse(SDL_MOUSEBUTTONDOWN, 1, 1);
  mouseFromFinger.button.which = SDL_TOUCH_MOUSEID;
  window->handleEvent(mouseFromFinger);  // the same finger, seen as the mouse: dropped
  SDL_Event focus;
  memset(&focus, 0, sizeof focus);
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  window->handleEvent(focus);

  ASSERT_EQ(view.events.size(), 4u);
  EXPECT_EQ(view.events[0].first, 'b');
  EXPECT_FLOAT_EQ(view.events[0].second.location.x, 160);
  EXPECT_FLOAT_EQ(view.events[0].second.location.y, 120);
  EXPECT_EQ(view.events[1].second.identity, 2);
  EXPECT_EQ(view.events[2].first, 'c');
  EXPECT_EQ(view.events[3].first, 'c');
}

// The context draws straight into the window: presenting blackens the bars beside the picture,
// writes the picture alone as the screenshot and leaves the context's state as it was.
TEST_F(WindowTest, ADrawnFrameIsShownLetterboxedAndTheContextsStateKept) {
  const std::string shot = hosttest::testFolder() + "/shot.png";
  Options options = Application::shared().options();
  options.frames = 1;
  options.screenshotFile = shot;
  Application::shared().applyOptions(options);
  Application::shared().setStatusBarOrientation(INTERFACE_LANDSCAPE_LEFT);
  SDL_SetWindowSize(window->sdlWindow(), 960, 800);  // the picture: 960 by 640, GL rows 80 to 720
  const Window::FramebufferPlacement placement = window->framebufferPlacement();
  EXPECT_EQ(placement.quarterTurns, 1);
  EXPECT_EQ(placement.box.x, 0);
  EXPECT_EQ(placement.box.y, 80);
  EXPECT_EQ(placement.box.width, 960);
  EXPECT_EQ(placement.box.height, 640);

  std::unique_ptr<GLContext> context = GLContext::create(1);
  ASSERT_TRUE(context);
  EXPECT_FALSE(context->presentRenderbuffer());  // not current
  ASSERT_TRUE(GLContext::setCurrent(context.get()));
  glClearColor(1, 0, 0, 1);  // red everywhere, the bars too
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 400, 960, 320);  // the picture's top half green
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);

  ASSERT_TRUE(context->presentRenderbuffer());
  EXPECT_EQ(window->presentedFrames(), 1);
  EXPECT_EQ(GLContext::current(), context.get());
  GLint alignment = 0, scissor[4];
  GLfloat clearColor[4];
  GLboolean mask[4];
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(alignment, 8);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{0, 400, 960, 320}));
  EXPECT_EQ(std::vector<GLfloat>(clearColor, clearColor + 4), (std::vector<GLfloat>{0, 1, 0, 1}));
  EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4),
            (std::vector<GLboolean>{GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE}));

  hosttest::RgbaPicture picture;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
  ASSERT_EQ(picture.width, 960u);
  ASSERT_EQ(picture.height, 640u);
  EXPECT_EQ(picture.pixels[(10 * 960 + 480) * 4 + 1], 255);   // top: green
  EXPECT_EQ(picture.pixels[(630 * 960 + 480) * 4 + 0], 255);  // bottom: red
  int width, height;
  const std::vector<uint8_t> shown = window->shownPixels(width, height);
  ASSERT_EQ(height, 800);
  for (int row : {0, 79, 720, 799}) EXPECT_EQ(shown[(size_t(row) * width + 480) * 4], 0) << row;  // the bars
  EXPECT_EQ(shown[(size_t(80) * width + 480) * 4], 255);
  GLContext::setCurrent(nullptr);
}

// Without a display the swap shows nothing and waits for nothing: a frame is finished by the driver
// before its present returns, so that unpaced frames never pile up behind its drawing threads. (A
// fence put into the frame's drawing has been passed when the present returns.)
TEST_F(WindowTest, WithoutADisplayAFrameIsFinishedWhenItsPresentReturns) {
  std::unique_ptr<GLContext> context = GLContext::create(1);
  ASSERT_TRUE(context);
  ASSERT_TRUE(GLContext::setCurrent(context.get()));
  const EGLDisplay display = eglGetCurrentDisplay();
  const auto createSync = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
  const auto syncStatus =
      reinterpret_cast<PFNEGLGETSYNCATTRIBKHRPROC>(eglGetProcAddress("eglGetSyncAttribKHR"));
  const auto destroySync = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
  ASSERT_NE(strstr(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_fence_sync"), nullptr);
  // A frame that keeps the driver busy for a while: many blended quads over the whole window.
  const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, quad);
  for (int i = 0; i < 400; ++i) {
    glColor4f(float(i % 7) / 7, float(i % 5) / 5, float(i % 3) / 3, 0.5f);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
  const EGLSyncKHR drawn = createSync(display, EGL_SYNC_FENCE_KHR, nullptr);
  ASSERT_NE(drawn, EGL_NO_SYNC_KHR);
  ASSERT_TRUE(context->presentRenderbuffer());
  EGLint status = 0;
  EXPECT_TRUE(syncStatus(display, drawn, EGL_SYNC_STATUS_KHR, &status));
  EXPECT_EQ(status, EGL_SIGNALED_KHR);
  destroySync(display, drawn);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
  GLContext::setCurrent(nullptr);
}

// The last frame of --frames cannot be written: the run ends, as a failure.
TEST_F(WindowTest, AScreenshotThatCannotBeWrittenEndsTheRunAsAFailure) {
  Options options = Application::shared().options();
  options.frames = 1;
  options.screenshotFile = hosttest::testFolder() + "/missing/shot.png";
  Application::shared().applyOptions(options);
  ASSERT_EQ(Application::shared().exitStatus(), Application::EXIT_OK);
  const std::vector<uint8_t> pixels(4 * 6 * 4, 0x80);
  window->present(pixels.data(), 4, 6);
  EXPECT_EQ(Application::shared().exitStatus(), Application::EXIT_FAILED);
}

}  // namespace
