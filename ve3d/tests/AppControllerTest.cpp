/*
 * Runs the iPhone shell's controller through launch, activation, frames and termination, with a
 * stub application and a stub context in place of a game. The tests call the controller's delegate
 * methods directly, or let the main loop deliver posted frames, accelerometer samples and
 * notifications. Time comes from a clock moved by hand, so frame steps are exact. What happened is
 * read from the stub's log, the recorded exits and the state of the host's shared objects, which
 * outlive a test and are therefore put back or set anew.
 */
#include "GlContextTest.h"
#include "ShellTestSupport.h"

#include <framework/iphone/AppController.h>
#include <gr/Shader.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/GlFunctions.h>
#include <hgr/Globals.h>
#include <host/AudioSession.h>
#include <host/Clock.h>
#include <host/Device.h>
#include <host/LocalNotifications.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <io/AppDataOutputStream.h>
#include <lang/Exception.h>
#include <pf/LocalNotifications.h>
#include <pf/iphone/AccelerometerImpl.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <xmmintrin.h>
#include <thread>

namespace {

using framework::App;
using framework::AppController;
using gr::Context;
using shelltest::Log;
using shelltest::StubApp;
using shelltest::StubContext;

// One millisecond in the clock's unit, the microsecond.
const int64_t MS = 1000;

// Holds a controller that has not been launched yet, so that a test can still choose the
// configuration and the system version. The launch hooks fill in app and context.
class AppControllerTest : public ::testing::Test {
 protected:
  static AppControllerTest* sm_test;  // for the launch hooks, which are plain functions

  // The clock and its installation come before the controller: members are built in this order and
  // destroyed in reverse, so the controller lives wholly within the manual time.
  host::ManualClock clock{5000 * MS};
  host::ScopedClock installedClock{clock};
  const std::string folder = shelltest::testFolder();
  // Read before a launch changes the thread's floating-point mode, and written back in TearDown.
  const unsigned int savedFpuMode = _mm_getcsr();
  AppController controller{{&configure, &init, &createContext}};
  // Set by the launch hooks and not cleared when the objects are deleted. After a termination, ask
  // controller.app() or App::get() instead.
  StubApp* app = nullptr;
  StubContext* context = nullptr;
  std::function<void(App::Configuration&)> configureHook;
  std::vector<int> exits;
  bool appDeleted = false;
  // The value of appDeleted at the moment of the exit call, which shows the order of the two
  // events.
  bool appDeletedAtExit = false;

  void SetUp() override {
    // Must be set before a launch, because the hooks reach the fixture through it.
    sm_test = this;
    useSystemVersion("4.1");
    host::Application& application = host::Application::shared();
    application.setDelegate(&controller);
    // Records the exit status and returns, so the test goes on after the program's supposed end.
    application.setExitHandler([this](int status) {
      exits.push_back(status);
      appDeletedAtExit = appDeleted;
    });
  }

  void TearDown() override {
    // Comes first, while the delegate and sm_test are still in place. It also runs after tests
    // that have already ended the application or never launched it.
    controller.willTerminate();
    host::Application& application = host::Application::shared();
    application.setDelegate(nullptr);
    application.setExitHandler(nullptr);
    application.setStatusBarOrientation(host::INTERFACE_PORTRAIT);
    _mm_setcsr(savedFpuMode);
    sm_test = nullptr;
  }

  // Has to be called before the launch whose outcome depends on the version; it applies the
  // headless options afresh with the same folder.
  void useSystemVersion(const char* version) {
    host::Options options = shelltest::headlessOptions(folder);
    options.systemVersion = version;
    host::Application::shared().applyOptions(options);
  }

  static void configure(App::Configuration& config, framework::OSInterface&) {
    // An empty hook leaves the configuration at the controller's defaults.
    if (sm_test->configureHook) sm_test->configureHook(config);
  }
  // The shell deletes this object when the application ends; the flag lets the test see that after
  // app has gone stale.
  static App* init(framework::OSInterface* os, Context*) {
    sm_test->app = new StubApp(os);
    sm_test->app->deletedFlag = &sm_test->appDeleted;
    return sm_test->app;
  }
  static Context* createContext(int width, int height, Context::OrientationType orientation, void (*)()) {
    return sm_test->context = new StubContext(width, height, orientation);
  }

  // Empties the log at the end, so a test sees only the entries it causes itself.
  void launchAndActivate() {
    controller.didFinishLaunching();
    controller.didBecomeActive();
    app->take();
  }
  // Calls the update directly, without waiting for the frame thread, so the step is exactly the
  // time given.
  void frameAfter(int64_t micros) {
    clock.advance(micros);
    controller.update();
  }
  // The frame that the frame thread posted, run by the main loop.
  void runPostedFrame() {
    // Waits for the frame thread's post first, since running the pending work at once could find
    // nothing there.
    host::RunLoop::main().waitForWork(60 * 1000 * MS);
    host::RunLoop::main().runPending();
  }
};

AppControllerTest* AppControllerTest::sm_test = nullptr;

// Of the framebuffer the current GL context draws into.
int framebufferDepthBits() {
  // Stays negative if the query writes nothing, so neither a test for 0 nor one for at least 16
  // passes by accident.
  GLint bits = -1;
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  return bits;
}

// The colour 0xAARRGGBB of the framebuffer's middle pixel.
uint32_t centrePixel() {
  // With a viewport of {0, 0, 320, 480} the pixel read is (160, 240).
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  uint8_t rgba[4];
  glReadPixels(viewport[0] + viewport[2] / 2, viewport[1] + viewport[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba);
  // The bytes arrive as R, G, B, A: {0, 255, 0, 255} becomes 0xFF00FF00. The casts come before the
  // shifts because 255 << 24 does not fit a signed int.
  return uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

// A quad over the whole screen at device depth z, drawn depth-tested in one colour (0xAARRGGBB).
void drawScreenQuad(Context& screen, float z, uint32_t color) {
  gr::VertexFormat format;
  format.addPosition(gr::VertexFormat::FLOAT3).addDiffuse(gr::VertexFormat::BYTE4);
  lang::Ptr<gr::Primitive> quad =
      screen.createPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 6, 0, Context::USAGE_DYNAMIC);
  {
    // The inner scope releases the lock before the quad is drawn.
    gr::ContextObject::Lock lock(quad, gr::ContextObject::LOCK_WRITE);
    // Clockwise, the front face.
    const math::float4 corners[6] = {{-1, 1, z, 1}, {1, 1, z, 1},  {1, -1, z, 1},
                                     {-1, 1, z, 1}, {1, -1, z, 1}, {-1, -1, z, 1}};
    // Components run from 0 to 255, not to 1: 0xFF00FF00 gives (0, 255, 0, 255).
    const math::float4 rgba255(float(color >> 16 & 0xFF), float(color >> 8 & 0xFF), float(color & 0xFF),
                               float(color >> 24));
    quad->setVertexPositions(0, corners, 6);
    // One vertex per call, because there is a single colour to point at; a count of 6 would read
    // past it.
    for (int i = 0; i < 6; ++i) quad->setVertexDiffuseColors(i, &rgba255, 1);
  }
  lang::Ptr<gr::Shader> shader = screen.createShader("unlit-plain", 0);  // depth-tested
  drawWith(*quad, *shader);
}

TEST_F(AppControllerTest, LaunchBuildsTheShellAroundTheApplication) {
  // The badge and the audio session start in the state that the launch has to change: 3 must
  // become 2, and active must become inactive.
  host::Application::shared().setApplicationIconBadgeNumber(3);
  host::AudioSession::setActive(true);
  configureHook = [](App::Configuration& config) { config.width = 999; };  // must not reach the context
  controller.didFinishLaunching();

  // The configuration keeps the hook's 999 while the context below still gets 480, the width of
  // the turned screen.
  EXPECT_EQ(controller.config().width, 999);
  EXPECT_EQ(controller.config().height, 480);
  EXPECT_EQ(controller.config().orientation, 3);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->orientation(), Context::ORIENTATION_270);
  EXPECT_EQ(context->height(), 320);  // 320 by 480 points, turned
  EXPECT_EQ(context->width(), 480);
  EXPECT_EQ(context->nativeWidth(), 640);  // the 2x screen's pixels
  EXPECT_EQ(context->nativeHeight(), 960);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(App::get(), app);
  EXPECT_EQ(app->os(), controller.os());

  host::Application& application = host::Application::shared();
  EXPECT_EQ(application.statusBarOrientation(), host::INTERFACE_LANDSCAPE_LEFT);
  EXPECT_TRUE(application.isStatusBarHidden());
  EXPECT_EQ(application.applicationIconBadgeNumber(), 2);
  EXPECT_FALSE(host::AudioSession::isActive());
  EXPECT_STREQ(controller.os()->getDefaultDataPath().c_str(), (folder + "/bundle").c_str());
  EXPECT_EQ(controller.getViewController()->view(), controller.contentView());
  ASSERT_NE(hgr::Globals::get(), nullptr);
  EXPECT_NE(hgr::Globals::get()->resourceManager, nullptr);

  // The view was laid out: its framebuffer is the window's own, the picture turned into all of it.
  EXPECT_EQ(controller.contentView()->framebuffer(), 0u);
  EXPECT_EQ(EAGLBackbufferFrameBuffer, 0u);
  const gr::ScreenPlacement& placement = gr::EAGLBackbufferPlacement;
  EXPECT_EQ(placement.quarterTurns, 1);
  EXPECT_EQ(placement.x, 0);
  EXPECT_EQ(placement.y, 0);
  // The picture keeps the 3:2 shape of 480 by 320, whatever its scale: 480 * 2 = 320 * 3.
  EXPECT_EQ(placement.width * 2, placement.height * 3);
  EXPECT_EQ(controller.contentView()->backingWidth(), 320);
  // The hook set neither bits nor depthbuffer, so these are the default buffers: 16-bit colour and
  // no depth.
  EXPECT_EQ(controller.contentView()->colorFormat(), host::ColorFormat::RGB565);
  EXPECT_EQ(framebufferDepthBits(), 0);

  // The temporary stream is destroyed at the end of this statement, before stat looks for the
  // file.
  io::AppDataOutputStream("probe.txt").write("x", 1);
  struct stat info;
  EXPECT_EQ(stat((folder + "/user/Documents/probe.txt").c_str(), &info), 0);
}

TEST_F(AppControllerTest, NativeSizeIsTheScreenModeFromSystem32On) {
  useSystemVersion("3.1.3");
  controller.didFinishLaunching();
  EXPECT_EQ(context->nativeWidth(), 320);
  EXPECT_EQ(context->nativeHeight(), 480);
}

TEST_F(AppControllerTest, ColourBitsAndDepthChooseTheViewsBuffers) {
  configureHook = [](App::Configuration& config) {
    config.bits = 32;
    config.depthbuffer = true;
  };
  controller.didFinishLaunching();
  EXPECT_EQ(controller.contentView()->colorFormat(), host::ColorFormat::RGBA8);
  EXPECT_TRUE(controller.contentView()->createFramebuffer());
  // A lower bound, because an implementation may give more depth bits than asked for, such as 24.
  EXPECT_GE(framebufferDepthBits(), 16);
}

// A far quad drawn behind a near one stays hidden until the frame's clear empties the depth buffer.
TEST_F(AppControllerTest, TheScreensDepthBufferIsClearedWithTheFrame) {
  configureHook = [](App::Configuration& config) { config.depthbuffer = true; };
  controller.didFinishLaunching();
  gr::EGL_State::resetAll();
  // The launch hook made only a StubContext; reading back pixels needs a context that draws
  // through GL.
  lang::Ptr<Context> screen = gr::EGL_createContext(320, 480, Context::ORIENTATION_0, nullptr);
  screen->setOrthographicProjection();
  const uint32_t black = 0xFF000000, green = 0xFF00FF00, red = 0xFFFF0000;
  screen->clear(black, true, true, false);
  drawScreenQuad(*screen, -0.5f, green);
  // Depth 0.5 lies behind the -0.5 already stored, so red fails the depth test and the middle
  // stays green.
  drawScreenQuad(*screen, 0.5f, red);
  EXPECT_EQ(centrePixel(), green);
  screen->clear(black, true, true, false);
  // Had the clear emptied only the colour, the stored -0.5 would reject red again and the middle
  // would be black.
  drawScreenQuad(*screen, 0.5f, red);
  EXPECT_EQ(centrePixel(), red);
}

TEST_F(AppControllerTest, LaunchSetsFlushToZeroAndMasksFloatingPointTraps) {
  // Starts from the processor's default mode, in which the flush bits are off, so finding them set
  // proves that the launch did it.
  _mm_setcsr(0x1F80);
  controller.didFinishLaunching();
  const unsigned int mode = _mm_getcsr();
  EXPECT_EQ(mode & 0x8000, 0x8000u);  // flush to zero
  EXPECT_EQ(mode & 0x0040, 0x0040u);  // denormals are zero
  EXPECT_EQ(mode & 0x1F80, 0x1F80u);  // every exception masked
  // Volatile keeps the product from being computed at compile time. 1e-30 * 1e-10 is 1e-40, below
  // the smallest normal float of about 1.2e-38, so it is 0 only when such results are flushed.
  volatile float small = 1e-30f;
  EXPECT_EQ(small * 1e-10f, 0.0f);
  unsigned int threadMode = 0;
  std::thread([&] { threadMode = _mm_getcsr(); }).join();  // later threads inherit the mode
  EXPECT_EQ(threadMode & 0xFFC0, mode & 0xFFC0);           // the control bits, not the sticky flags
}

TEST_F(AppControllerTest, FirstStepAfterActivationIsMeasuredFromTheActivation) {
  launchAndActivate();
  frameAfter(16 * MS);
  controller.willResignActive();
  // Ten seconds away must not count. Measured from the last frame, the next step would be clamped
  // to 0.1; measured from the activation it is 0.02, and the context's time is 0.016 + 0.02 =
  // 0.036.
  clock.advance(10000 * MS);
  controller.didBecomeActive();
  frameAfter(20 * MS);
  ASSERT_EQ(app->steps.size(), 2u);
  EXPECT_FLOAT_EQ(app->steps[0], 0.016f);
  EXPECT_FLOAT_EQ(app->steps[1], 0.02f);
  EXPECT_FLOAT_EQ(context->time(), 0.036f);
  EXPECT_EQ(app->log.back(), "update 3");
}

TEST_F(AppControllerTest, StepsAreClampedToATenthOfASecond) {
  launchAndActivate();
  // The cases run in sequence on one clock. After the step back of 3 ms, which gives 0, the next
  // frame is measured from the earlier time: 99 ms give 0.099, where keeping the later time would
  // give 0.096.
  const std::pair<int64_t, float> cases[] = {
      {500 * MS, 0.1f}, {100 * MS, 0.1f}, {-3 * MS, 0.f}, {99 * MS, 0.099f}};
  for (const auto& [elapsed, step] : cases) {
    frameAfter(elapsed);
    EXPECT_FLOAT_EQ(app->steps.back(), step) << elapsed;
  }
}

// The 50 ms that pass while the context is not ready are dropped, neither given to the game nor
// added to the context's time. The next step is therefore 0.03 and not 0.08.
TEST_F(AppControllerTest, AContextNotReadyGetsNoFrameButItsTimeIsSpent) {
  launchAndActivate();
  context->isReady = false;
  frameAfter(50 * MS);
  EXPECT_TRUE(app->steps.empty());
  EXPECT_EQ(context->time(), 0);
  context->isReady = true;
  frameAfter(30 * MS);
  EXPECT_EQ(app->steps, std::vector<float>({0.03f}));
}

// Frames need two things at once: the program is active and the game has not called stopUpdate.
// The log shows which changes of either the game is told about.
TEST_F(AppControllerTest, FramesRunOnlyWhileActiveAndNotPausedByTheGame) {
  controller.didFinishLaunching();
  framework::IphoneOSInterface* os = controller.os();
  controller.didBecomeActive();
  EXPECT_EQ(app->take(), Log({"activate true", "activateAudio true"}));
  EXPECT_TRUE(controller.isUpdating());

  os->stopUpdate();
  EXPECT_EQ(app->take(), Log({"activate false", "activateAudio false"}));
  EXPECT_FALSE(controller.isUpdating());
  frameAfter(10 * MS);  // a frame request arriving after the stop runs nothing
  // Going away and coming back does not lift the game's own pause, and the game, already told that
  // it stopped, hears nothing.
  controller.willResignActive();
  controller.didBecomeActive();
  EXPECT_FALSE(controller.isUpdating());
  EXPECT_TRUE(app->take().empty());

  os->startUpdate();
  EXPECT_EQ(app->take(), Log({"activate true", "activateAudio true"}));
  EXPECT_TRUE(controller.isUpdating());

  controller.willResignActive();
  EXPECT_EQ(app->take(), Log({"activate false", "activateAudio false"}));
  os->stopUpdate();  // stops again, whether or not frames run
  EXPECT_EQ(app->take(), Log({"activate false", "activateAudio false"}));
  os->startUpdate();  // while inactive: only forgets the pause
  EXPECT_FALSE(controller.isUpdating());
  EXPECT_TRUE(app->take().empty());
  controller.didBecomeActive();
  EXPECT_TRUE(controller.isUpdating());
  // No frame ran in the whole test, not even for the request made after the stop.
  EXPECT_TRUE(app->steps.empty());
}

// The game hears that it leaves the front once, before it ends: as it ends when it is in front, when
// it went to the background before (as the window closes) not again.
TEST_F(AppControllerTest, AnEndingApplicationIsDeactivatedOnce) {
  // The second pass launches the same controller again after the first has terminated it.
  for (const bool awayFirst : {false, true}) {
    SCOPED_TRACE(awayFirst ? "away first" : "in front");
    launchAndActivate();
    int deactivations = 0;
    // Set after the activation, and counts only calls with false. In the second pass
    // willResignActive already makes the count 1, so willTerminate must add nothing.
    app->onActivate = [&deactivations](bool active) { deactivations += active ? 0 : 1; };
    if (awayFirst) controller.willResignActive();
    controller.willTerminate();
    EXPECT_EQ(deactivations, 1);
    EXPECT_EQ(controller.app(), nullptr);
  }
}

TEST_F(AppControllerTest, TheGameStopsFramesFromInsideAFrameWithoutDeadlock) {
  launchAndActivate();
  // Needs a frame posted by the frame thread: a direct update would not have that thread waiting
  // while it is being stopped.
  app->onUpdate = [this] { controller.os()->stopUpdate(); };
  runPostedFrame();  // the frame thread waits for this very frame while it stops the thread
  EXPECT_EQ(app->take(), Log({"update 3", "activate false", "activateAudio false"}));
  EXPECT_FALSE(controller.isUpdating());
}

TEST_F(AppControllerTest, QuitDeletesTheApplicationBeforeTheProcessEnds) {
  launchAndActivate();
  app->onUpdate = [this] { app->quit(7); };
  runPostedFrame();
  // The process ends with 0, not with the 7 given to quit.
  EXPECT_EQ(exits, std::vector<int>({0}));
  EXPECT_TRUE(appDeletedAtExit);
  EXPECT_EQ(App::get(), nullptr);
  EXPECT_EQ(controller.app(), nullptr);
  EXPECT_EQ(host::Window::main(), nullptr);
  EXPECT_EQ(hgr::Globals::get(), nullptr);
  EXPECT_FALSE(controller.isUpdating());
}

// The application object is deleted before the process ends, as at termination, so that it saves
// what it keeps: after a failure in a frame, and in the game's own handling of the program going to
// the background or coming back.
TEST_F(AppControllerTest, AnExceptionFromTheGameEndsTheProcessAfterTheApplication) {
  // One failure is a lang::Exception with a message, the other a plain int, which only a catch for
  // anything at all can take.
  const std::function<void()> failures[] = {[] { lang::throwError(lang::Exception(lang::Format("broken"))); },
                                            [] { throw 42; }};
  enum class Where { FRAME, TO_BACKGROUND, FROM_BACKGROUND };
  for (const std::function<void()>& failure : failures) {
    for (const Where where : {Where::FRAME, Where::TO_BACKGROUND, Where::FROM_BACKGROUND}) {
      SCOPED_TRACE(int(where));
      // Each pass launches a new application, so the marks of the one deleted before must go
      // first.
      appDeleted = appDeletedAtExit = false;
      launchAndActivate();
      testing::internal::CaptureStdout();
      if (where == Where::FRAME) {
        app->onUpdate = failure;
        frameAfter(MS);
      } else if (where == Where::TO_BACKGROUND) {
        // Throws only on the way out. The reference to failure stays valid, since the list of
        // failures outlives each application.
        app->onActivate = [&](bool active) {
          if (!active) failure();
        };
        controller.willResignActive();
      } else {
        // Leaves before the hook is set, so that the throw can come only from the return.
        controller.willResignActive();
        app->onActivate = [&](bool active) {
          if (active) failure();
        };
        controller.didBecomeActive();
      }
      const std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(printed == "EXCEPTION: broken\n" || printed == "EXCEPTION: Unknown exception from game!\n")
          << printed;
      // Frames stop first: the process's exit must not wait for a frame thread that waits for it.
      EXPECT_FALSE(controller.isUpdating());
      EXPECT_TRUE(appDeletedAtExit);
      EXPECT_EQ(App::get(), nullptr);
    }
  }
  // Two failures in three places make six exits, each with status 0.
  EXPECT_EQ(exits, std::vector<int>(6, 0));
}

TEST_F(AppControllerTest, OrientationTurnsStatusBarAndContextOnlyWhenItChanges) {
  controller.didFinishLaunching();
  framework::IphoneOSInterface* os = controller.os();
  // The launch already chose this orientation, so nothing is logged.
  os->setOrientation(Context::ORIENTATION_270);
  EXPECT_TRUE(app->take().empty());
  // Starts at 0 and ends at 270, so from the launch's 270 onwards each step is a real change: 270,
  // 0, 90, 180, 270.
  const std::pair<Context::OrientationType, host::InterfaceOrientation> cases[] = {
      {Context::ORIENTATION_0, host::INTERFACE_PORTRAIT},
      {Context::ORIENTATION_90, host::INTERFACE_LANDSCAPE_RIGHT},
      {Context::ORIENTATION_180, host::INTERFACE_PORTRAIT_UPSIDE_DOWN},
      {Context::ORIENTATION_270, host::INTERFACE_LANDSCAPE_LEFT},
  };
  for (const auto& [orientation, statusBar] : cases) {
    os->setOrientation(orientation);
    EXPECT_EQ(context->orientation(), orientation);
    EXPECT_EQ(host::Application::shared().statusBarOrientation(), statusBar);
    EXPECT_EQ(app->take(), Log({"orientationChanged"}));
  }
}

TEST_F(AppControllerTest, ResolutionRebuildsTheViewAtTheNewScale) {
  controller.didFinishLaunching();
  // 640 pixels over the view's 320 points give the scale of 2.
  controller.os()->setResolution(640, 960);
  EXPECT_EQ(controller.contentView()->contentScaleFactor(), 2);
  EXPECT_EQ(controller.contentView()->backingWidth(), 640);
  EXPECT_EQ(controller.contentView()->backingHeight(), 960);
  // The shared framebuffer name must follow the rebuilt view, or drawing would go to the old one.
  EXPECT_EQ(EAGLBackbufferFrameBuffer, controller.contentView()->framebuffer());
  EXPECT_EQ(context->resets, (std::vector<std::pair<int, int>>{{640, 960}}));
  EXPECT_EQ(app->take(), Log({"resolutionChanged"}));
}

TEST_F(AppControllerTest, AllowSleepSwitchesTheIdleTimer) {
  controller.didFinishLaunching();
  // The sense is inverted: forbidding sleep disables the idle timer.
  controller.os()->allowSleep(false);
  EXPECT_TRUE(host::Application::shared().isIdleTimerDisabled());
  controller.os()->allowSleep(true);
  EXPECT_FALSE(host::Application::shared().isIdleTimerDisabled());
}

TEST_F(AppControllerTest, AccelerometerSamplesArriveTurnedEveryThirtiethOfASecond) {
  controller.didFinishLaunching();  // landscape, orientation 3
  host::Accelerometer::shared().setSample({0.5, -0.25, 1});
  // One sampling period: a thirtieth of a second is 33333 microseconds.
  clock.advance(33333);
  host::RunLoop::main().runPending();
  // The accelerometer is shared between tests, so it is put back; sm_data keeps the sample already
  // delivered.
  host::Accelerometer::shared().setSample(host::Acceleration());
  // In this orientation x and y change places and z changes sign: (0.5, -0.25, 1) arrives as
  // (-0.25, 0.5, -1).
  EXPECT_FLOAT_EQ(pf::AccelerometerImpl::sm_data.x, -0.25f);
  EXPECT_FLOAT_EQ(pf::AccelerometerImpl::sm_data.y, 0.5f);
  EXPECT_FLOAT_EQ(pf::AccelerometerImpl::sm_data.z, -1);
}

struct EventListener : pf::LocalNotificationsListener {
  std::vector<std::string> received;
  void notificationReceived(const lang::String& name) override { received.push_back(name.c_str()); }
};

TEST_F(AppControllerTest, ArrivingNotificationsReachTheListenersAndLowerTheBadge) {
  controller.didFinishLaunching();
  EventListener listener;
  pf::LocalNotifications notifications;
  notifications.addListener(&listener);
  // The unnamed one carries no event name, so two arrivals give the listener a single "lives".
  host::LocalNotification named, unnamed;
  named.userInfo = std::map<std::string, std::string>{{"eventName", "lives"}};
  host::Application::shared().setApplicationIconBadgeNumber(0);
  host::LocalNotificationScheduler::shared().schedule(named);
  host::LocalNotificationScheduler::shared().schedule(unnamed);
  host::RunLoop::main().runPending();
  EXPECT_EQ(listener.received, std::vector<std::string>({"lives"}));
  // Two arrivals at a badge of 0 leave it at 0: it never goes negative. From 2, one arrival below
  // gives 1.
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 0);

  host::Application::shared().setApplicationIconBadgeNumber(2);
  host::LocalNotificationScheduler::shared().schedule(named);
  host::RunLoop::main().runPending();
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 1);
  notifications.removeListener(&listener);
}

// Away, the arrival's badge stays on the launchers; it goes when the player is back.
TEST_F(AppControllerTest, NotificationsArrivingInTheBackgroundLeaveTheBadgeUntilTheReturn) {
  launchAndActivate();
  controller.willResignActive();
  EventListener listener;
  pf::LocalNotifications notifications;
  notifications.addListener(&listener);
  host::LocalNotification named;
  named.applicationIconBadgeNumber = 1;
  named.userInfo = std::map<std::string, std::string>{{"eventName", "lives"}};
  // Starts at 0, so the 1 found after the arrival comes from the notification's own badge number.
  host::Application::shared().setApplicationIconBadgeNumber(0);
  host::LocalNotificationScheduler::shared().schedule(named);
  host::RunLoop::main().runPending();
  EXPECT_EQ(listener.received, std::vector<std::string>({"lives"}));
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 1);

  controller.didBecomeActive();
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 0);
  notifications.removeListener(&listener);
}

TEST_F(AppControllerTest, ThePresentCallbackShowsTheView) {
  controller.didFinishLaunching();
  framework::updateScrFunc();
  // Exactly one frame: the launch itself presented none.
  EXPECT_EQ(host::Window::main()->presentedFrames(), 1);
}

}  // namespace
