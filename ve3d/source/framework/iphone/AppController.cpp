#include <framework/iphone/AppController.h>

#include <hgr/DefaultResourceManager.h>
#include <hgr/Globals.h>
#include <host/AudioSession.h>
#include <host/Clock.h>
#include <host/Device.h>
#include <host/FrameStats.h>
#include <host/LocalNotifications.h>
#include <host/Paths.h>
#include <host/Screen.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Throwable.h>
#include <pf/iphone/AccelerometerImpl.h>
#include <pf/iphone/LocalNotificationsImpl.h>

#include <chrono>
#include <cstdio>

#include <pmmintrin.h>
#include <xmmintrin.h>

namespace framework {

namespace {

// Denormal results and inputs are taken as zero and every floating-point exception stays
// masked. Set on the main thread before any other starts, so every later thread inherits it.
void setFloatingPointMode() {
  _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
  _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
  _MM_SET_EXCEPTION_MASK(_MM_MASK_MASK);
}

void lowerBadge() {
  host::Application& application = host::Application::shared();
  if (application.applicationIconBadgeNumber() > 0)
    application.setApplicationIconBadgeNumber(application.applicationIconBadgeNumber() - 1);
}

}  // namespace

void updateScrFunc() {
  if (auto* controller = dynamic_cast<AppController*>(host::Application::shared().delegate()))
    controller->present();
}

AppController::AppController(const Hooks& hooks) : m_hooks(hooks) {}

AppController::~AppController() {
  teardown();
}

// A notification that came due while the program was not running launches it: it is only logged.
void AppController::didFinishLaunching() {
  lowerBadge();
  lang::Debug::printf("UIApplication launching with options...\n");
  for (const host::LocalNotification& notification : host::Application::shared().launchNotifications())
    lang::Debug::printf("Launched by local notification: %s\n", notification.alertBody.c_str());
  applicationDidFinishLaunching();
}

void AppController::applicationDidFinishLaunching() {
  setFloatingPointMode();
  m_mainLoop.reset();
  m_allowUpdate = true;
  m_insideUpdate = false;
  host::AudioSession::setActive(false);
  host::Application::shared().setStatusBarHidden(true);
  const host::Rect bounds = host::Screen::main().bounds();
  m_os.reset(new IphoneOSInterface(this, ""));
  const lang::String documents = host::Paths::documentsDirectory().c_str();
  io::AppDataInputStream::setRootPath(documents);
  io::AppDataOutputStream::setRootPath(documents);
  host::Accelerometer::shared().setUpdateInterval(double(1.0f / 30));
  host::Accelerometer::shared().setDelegate(this);
  m_os->setDefaultDataPath(host::Paths::bundleDirectory().c_str());

  // The context gets the screen's size as it was before the game's hook could change it.
  const int width = int(bounds.width);
  const int height = int(bounds.height);
  m_config.width = width;
  m_config.height = height;
  m_config.orientation = 3;
  m_hooks.configure(m_config, *m_os);

  m_window.reset(new host::Window(bounds, m_config.depthbuffer ? MyEAGLView::DEPTH_BITS : 0));
  if (m_config.name.length() > 0) m_window->setTitle(m_config.name.c_str());
  m_contentView = MyEAGLView::create(bounds, m_config.bits, m_config.depthbuffer);
  if (!m_contentView) lang::throwError(lang::Exception(lang::Format("Cannot create the OpenGL ES view")));
  m_viewController.reset(new MyEAGLViewController(m_contentView.get()));
  m_window->addSubview(m_contentView.get());
  setStatusBarOrientation(m_config.orientation);
  m_context =
      m_hooks.createContext(width, height, gr::Context::OrientationType(m_config.orientation), updateScrFunc);
  m_viewController->setVe3dContext(m_context);
  if (host::Device::systemVersionNumber() >= 3.2f)
    m_context->setNativeSize(host::Screen::main().pixelWidth(), host::Screen::main().pixelHeight());
  else
    m_context->setNativeSize(width, height);
  m_window->makeKeyAndVisible();
  hgr::DefaultResourceManager::set(new hgr::DefaultResourceManager(m_context));
  m_app = m_hooks.init(m_os.get(), m_context);
}

void AppController::didBecomeActive() {
  for (; m_arrivalsWhileAway > 0; --m_arrivalsWhileAway) lowerBadge();
  m_allowUpdate = true;
  m_oldtime = host::Clock::now();
  if (!m_os->isUpdateStopped()) runGameStep([this] { startUpdate(); });
}

void AppController::willResignActive() {
  m_allowUpdate = false;
  if (!m_os->isUpdateStopped()) runGameStep([this] { stopUpdate(); });
}

void AppController::willTerminate() {
  lang::Debug::printf("applicationWillTerminate\n");
  m_allowUpdate = false;
  // Only frames that still run are stopped: an application that went to the background on its way
  // out was told then, and is not told it twice.
  if (isUpdating()) stopUpdate();
  teardown();
}

void AppController::teardown() {
  if (m_app) {
    App::deleteApp();
    hgr::Globals::cleanup();
    m_context = nullptr;
  }
  m_app = nullptr;
  host::Accelerometer::shared().setDelegate(nullptr);
  m_os.reset();
  m_viewController.reset();
  m_contentView.reset();
  m_window.reset();
}

// In front, the notification's badge goes as it arrives; in the background the launchers keep it
// until the player comes back.
void AppController::didReceiveLocalNotification(const host::LocalNotification& notification) {
  if (m_allowUpdate)
    lowerBadge();
  else
    ++m_arrivalsWhileAway;
  if (const char* eventName = pf::LocalNotificationsImpl::getEventName(&notification))
    pf::LocalNotificationsImpl::notifyListeners(eventName);
}

void AppController::didAccelerate(const host::Acceleration& a) {
  const gr::Context::OrientationType orientation =
      m_context ? m_context->orientation() : gr::Context::ORIENTATION_0;
  pf::AccelerometerImpl::setData(math::float3(float(a.x), float(a.y), float(a.z)), orientation);
}

void AppController::startUpdate() {
  m_viewController->resetTouches();
  if (m_app) {
    m_app->activate(true);
    m_app->activateAudio(true);
  }
  if (!m_mainLoop) m_mainLoop.reset(new FrameThread([this] { update(); }, this));
}

void AppController::stopUpdate() {
  host::RunLoop::main().cancelPerforms(this);
  if (m_viewController) m_viewController->resetTouches();
  m_mainLoop.reset();
  if (m_app) {
    m_app->activate(false);
    m_app->activateAudio(false);
  }
}

void AppController::update() {
  // No nested frames, and none from a request that arrives after frames stopped.
  if (m_insideUpdate || !m_mainLoop) return;
  m_insideUpdate = true;
  runGameStep([this] { runFrame(); });
  m_insideUpdate = false;
}

// The game's scripts run in frames and when the program is activated or sent to the background
// (the game saves there): a failure in any of them is reported and ends the program the same way.
void AppController::runGameStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const lang::Throwable& e) {
    lang::Debug::printf("Exception from game: %s\n", e.getMessage().format().c_str());
    e.showExceptionDialog();
    exitAfterException();
  } catch (...) {
    lang::Debug::printf("Unknown exception from game!\n");
    std::printf("EXCEPTION: Unknown exception from game!\n");
    exitAfterException();
  }
}

// The frame thread waits on the main run loop for this frame: it goes first, or the process's exit
// would wait for it forever while tearing the run loop down. The application object then goes as
// at termination, so that it saves what it keeps (the game its settings) and ends its own threads;
// the scripts are not told of a pause first, since they may be what failed.
void AppController::exitAfterException() {
  m_mainLoop.reset();
  teardown();
  host::Application::shared().exitProcess(0);
}

void AppController::runFrame() {
  const int64_t now = frameClock();
  float dt = float(now - m_oldtime) * 0.000001f;
  m_oldtime = now;
  if (!m_context->ready()) return;
  if (!(dt <= 0.1f)) dt = 0.1f;
  if (dt < 0) dt = 0;
  m_context->setTime(m_context->time() + dt);
  const auto start = std::chrono::steady_clock::now();
  m_app->update(dt, m_context, 3);
  host::FrameStats::shared().endFrame(host::FrameStats::elapsedMicros(start));
  if (m_app->quitRequested()) quitApplication();
}

// With a fixed frame step every frame advances the clock alike, however long it took: a session
// then runs the same way every time.
int64_t AppController::frameClock() const {
  if (host::Application::shared().options().fixedFrameStep)
    return m_oldtime + host::Options::FIXED_FRAME_MICROS;
  return host::Clock::now();
}

void AppController::quitApplication() {
  willTerminate();
  host::Application::shared().exitProcess(0);
}

void AppController::present() {
  if (m_contentView) m_contentView->present();
}

}  // namespace framework
