#include <host/Application.h>

#include "LauncherBadge.h"
#include "SessionBus.h"

#include <host/Accelerometer.h>
#include <host/Device.h>
#include <host/FrameStats.h>
#include <host/LocationManager.h>
#include <host/Log.h>
#include <host/Paths.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/SystemLog.h>
#include <host/UserDefaults.h>
#include <host/Video.h>

#include <SDL.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// Where the display's events wake no wait (a display without a descriptor to watch), the main loop
// waits at most this long for work between looks at them.
const int64_t EVENT_POLL_MICROS = 2000;
// Otherwise it sleeps until something comes: a request, a timer, a watched descriptor (the
// display's among them), a signal.
const int64_t UNTIL_WORK_MICROS = INT64_MAX;

volatile sig_atomic_t s_signalled = 0;
// A signal writes to it, so that it wakes the main loop wherever that waits.
int s_signalPipe[2] = {-1, -1};

const char* orientationName(InterfaceOrientation orientation) {
  switch (orientation) {
    case INTERFACE_PORTRAIT:
      return "portrait";
    case INTERFACE_PORTRAIT_UPSIDE_DOWN:
      return "portrait upside down";
    case INTERFACE_LANDSCAPE_RIGHT:
      return "landscape right";
    case INTERFACE_LANDSCAPE_LEFT:
      return "landscape left";
  }
  return "an unknown orientation";
}

void onTerminationSignal(int) {
  s_signalled = 1;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = write(s_signalPipe[1], &byte, 1);
  errno = saved;
}

Application::BundleCheck& bundleCheck() {
  static Application::BundleCheck check = nullptr;
  return check;
}

std::vector<Application::OptionsTaker>& optionsTakers() {
  static std::vector<Application::OptionsTaker> takers;
  return takers;
}

// The desktop's services that the device's own stand on, followed while the program runs unless
// an option stands in for them (tests follow those they test themselves): NetworkManager for the
// network, GeoClue2 for the position, the kernel's accelerometer for the tilt (not in a session
// that runs the same every time: headless, recorded or replayed).
class DeviceServices {
 public:
  explicit DeviceServices(const Options& options) {
    if (!options.offline) Reachability::followNetworkManager();
    if (!options.location) LocationManager::followLocationService();
    if (!options.tilt && !options.fixedFrameStep)
      Accelerometer::shared().followSensor(options.iioDevicesFolder);
  }
  ~DeviceServices() {
    Accelerometer::shared().followSensor("");
    LocationManager::stopFollowingLocationService();
    Reachability::stopFollowingNetworkManager();
  }
  DeviceServices(const DeviceServices&) = delete;
  DeviceServices& operator=(const DeviceServices&) = delete;
};

// The player's choice of the game's notifications, as the system's settings screen keeps it: in
// the user's settings, for this run and every later one.
void keepNotificationsChoice(Options::Notifications choice) {
  UserDefaults& settings = UserDefaults::standard();
  settings.setBool("notifications", choice != Options::Notifications::OFF);
  settings.setBool("notificationsSound", choice == Options::Notifications::SOUND);
  settings.synchronize();
}

void installSignalHandlers() {
  if (s_signalPipe[0] < 0 && pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    s_signalPipe[0] = s_signalPipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal went away: end and save as for the others
}

}  // namespace

Application& Application::shared() {
  static Application application;
  return application;
}

int Application::run(int argc, char** argv, ApplicationDelegate& delegate, const std::string& name) {
  // Before anything asks for a session bus: where there is none, none is started for the program.
  dbus::keepAbsentSessionBusAbsent();
  Paths::setApplicationName(name);
  try {
    const Options options = Options::parse(argc, argv);
    // The usage alone: nothing that taking the options starts (the desktop's services) has a say.
    if (options.help) {
      printf("usage: %s [options]\n%s", name.c_str(), Options::usage());
      return 0;
    }
    takeOptions(options);
  } catch (const std::invalid_argument& e) {
    fprintf(stderr, "%s: %s\n%s", name.c_str(), e.what(), Options::usage());
    return EXIT_BAD_OPTIONS;
  }
  // A program's run keeps the client's public API lines to itself unless asked; in-process users of
  // the shell (the tests) keep the log's own default and read it through a sink.
  SystemLog::setPublicApiLogAllowed(m_options.clientLog);
  if (!checkBundle(name) || !startReplay(name) || !checkRecordingFile(name) || !lockUserData(name))
    return EXIT_FAILED;
  openUserData();
  installSignalHandlers();
  m_exitStatus = EXIT_OK;
  m_delegate = &delegate;
  try {
    live(delegate);
  } catch (...) {
    m_delegate = nullptr;
    throw;
  }
  m_delegate = nullptr;
  video::stop();
  return finishSession(name);
}

bool Application::checkBundle(const std::string& name) const {
  const std::string& folder = m_options.bundleDirectory;
  struct stat status;
  if (!folder.empty() && (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
    fprintf(stderr, "%s: bundle not found: %s\n", name.c_str(), folder.c_str());
    return false;
  }
  const BundleCheck check = bundleCheck();
  const std::optional<std::string> problem = check ? check(Paths::bundleDirectory()) : std::nullopt;
  if (problem) fprintf(stderr, "%s: %s\n", name.c_str(), problem->c_str());
  return !problem;
}

bool Application::startReplay(const std::string& name) {
  if (m_options.replayFile.empty()) return true;
  try {
    TouchRecording replay = TouchRecording::read(m_options.replayFile);
    // Without a frame count of its own the run ends where the recorded session ended.
    if (m_options.frames == 0) m_options.frames = replay.frames;
    m_touchSession.startReplay(std::move(replay));
    return true;
  } catch (const TouchRecordingError& e) {
    fprintf(stderr, "%s: cannot replay %s\n", name.c_str(), e.what());
    return false;
  }
}

bool Application::checkRecordingFile(const std::string& name) const {
  const std::string& file = m_options.recordFile;
  if (file.empty()) return true;
  const bool existed = access(file.c_str(), F_OK) == 0;
  const int descriptor = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    fprintf(stderr, "%s: cannot write the recording %s: %s\n", name.c_str(), file.c_str(), strerror(errno));
    return false;
  }
  close(descriptor);
  if (!existed) unlink(file.c_str());
  return true;
}

bool Application::lockUserData(const std::string& name) {
  const std::string folder = Paths::userDataDirectory();
  if (!Paths::makeDirectories(folder)) {
    fprintf(stderr, "%s: cannot make the user data folder %s: %s (--user-data DIR names another)\n",
            name.c_str(), folder.c_str(), strerror(errno));
    return false;
  }
  const std::string lockFile = folder + "/lock";
  if (m_userDataLock < 0) m_userDataLock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_userDataLock < 0) {
    fprintf(stderr, "%s: cannot open %s: %s\n", name.c_str(), lockFile.c_str(), strerror(errno));
    return false;
  }
  if (flock(m_userDataLock, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EWOULDBLOCK)
    fprintf(stderr, "%s: another run of %s is using %s; only one may run on a user data folder\n",
            name.c_str(), name.c_str(), folder.c_str());
  else
    fprintf(stderr, "%s: cannot lock %s: %s\n", name.c_str(), lockFile.c_str(), strerror(errno));
  return false;
}

int Application::finishSession(const std::string& name) {
  int status = m_exitStatus;
  if (!m_options.recordFile.empty() && !m_touchSession.recorded().write(m_options.recordFile)) {
    fprintf(stderr, "%s: cannot write the recording %s: %s\n", name.c_str(), m_options.recordFile.c_str(),
            strerror(errno));
    status = EXIT_FAILED;
  }
  if (m_options.stats) {
    fputs(FrameStats::shared().report().c_str(), stdout);
    fputs(FrameStats::shared().startupReport().c_str(), stdout);
  }
  return status;
}

void Application::live(ApplicationDelegate& delegate) {
  RunLoop& loop = RunLoop::main();
  const DeviceServices services(m_options);
  Paths::makeDirectories(Paths::userDataDirectory());
  m_launchNotifications = LocalNotificationScheduler::shared().restore(Paths::userDataDirectory() + "/" +
                                                                       LocalNotificationScheduler::FILE_NAME);
  delegate.didFinishLaunching();
  becomeActive();
  const int64_t idleWait = watchWakers(loop);
  while (shouldRun()) {
    const bool handled = pumpEvents();
    if (loop.runPending() || handled || !shouldRun()) continue;
    // Events read off the display's connection while the turn showed a frame wake no wait.
    if (!video::eventsPending()) loop.waitForWork(idleWait);
  }
  for (RunLoop::WatchId watch : m_wakerWatches) loop.cancelWatch(watch);
  m_wakerWatches.clear();
  resignActive();
  delegate.willTerminate();
  // What requests still queued hold goes now, while all it may reach is there, rather than with the
  // loop at the process's exit.
  loop.cancelPerforms(nullptr);
}

bool Application::addOptionsTaker(OptionsTaker taker) {
  optionsTakers().push_back(taker);
  return true;
}

bool Application::setBundleCheck(BundleCheck check) {
  bundleCheck() = check;
  return true;
}

void Application::applyOptions(const Options& options) {
  takeOptions(options);
  openUserData();
}

// Changes nothing on disk: a run may still be refused after it.
void Application::takeOptions(const Options& options) {
  m_options = options;
  m_touchSession = TouchSession();
  if (!options.recordFile.empty()) m_touchSession.startRecording();
  FrameStats::shared().setEnabled(options.stats);
  if (!options.bundleDirectory.empty()) Paths::setBundleDirectory(options.bundleDirectory);
  if (!options.userDataDirectory.empty()) Paths::setUserDataDirectory(options.userDataDirectory);
  Device::setSystemVersion(options.systemVersion);
  Reachability::setState(options.offline ? Reachability::OFFLINE : Reachability::ONLINE);
  LocationManager::setFixedLocation(options.location);
  Accelerometer::shared().setSample(options.tilt.value_or(Acceleration()));
  for (OptionsTaker taker : optionsTakers()) taker(options);
  Screen::main().configure(float(options.screenWidth), float(options.screenHeight),
                           float(options.screenScale));
  if (options.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
}

// The settings are read (a damaged file set aside) and written only here, once the run is sure to
// go on.
void Application::openUserData() {
  if (!m_options.userDataDirectory.empty())
    UserDefaults::setStandardFile(m_options.userDataDirectory + "/UserDefaults.txt");
  if (m_options.notifications) keepNotificationsChoice(*m_options.notifications);
}

bool Application::isHeadless() const {
  return m_options.headless || video::isOffscreen();
}

bool Application::shouldRun() const {
  return !m_terminateRequested && !s_signalled;
}

// A signal, and an event of the display, wake the main loop's wait through descriptors it watches
// (their handlers need do nothing: the loop's next look takes the events). Answers how long the
// loop may wait: until work comes, unless the display's events cannot wake it.
int64_t Application::watchWakers(RunLoop& loop) {
  const auto drain = [](int fd, unsigned) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
  };
  if (s_signalPipe[0] >= 0)
    m_wakerWatches.push_back(loop.watchDescriptor(s_signalPipe[0], RunLoop::IO_READ, drain));
  const int display = video::eventDescriptor();
  if (display >= 0)
    m_wakerWatches.push_back(loop.watchDescriptor(display, RunLoop::IO_READ, [](int, unsigned) {}));
  const bool displayWakes = display >= 0 || !video::isStarted() || video::isOffscreen();
  return s_signalPipe[0] >= 0 && displayWakes ? UNTIL_WORK_MICROS : EVENT_POLL_MICROS;
}

bool Application::pumpEvents() {
  if (!video::isStarted()) return false;
  SDL_Event event;
  bool handled = false;
  // Once the display is gone, its events are stale and the loop only has to end.
  while (!video::isDisplayLost() && SDL_PollEvent(&event)) {
    handled = true;
    if (event.type == SDL_QUIT)
      terminate();
    else if (m_window)
      m_window->handleEvent(event);
  }
  return handled;
}

void Application::becomeActive() {
  if (m_active) return;
  m_active = true;
  if (m_delegate) m_delegate->didBecomeActive();
}

void Application::resignActive() {
  if (!m_active) return;
  m_active = false;
  if (m_delegate) m_delegate->willResignActive();
}

void Application::exitProcess(int status) {
  if (m_exitHandler) {
    m_exitHandler(status);
    return;
  }
  video::stop();
  fflush(nullptr);
  std::exit(status);
}

// The desktop's screen does not turn with the device, so a turn while the application runs is told.
void Application::setStatusBarOrientation(InterfaceOrientation orientation) {
  if (m_active && orientation != m_statusBarOrientation)
    log("the screen turned to %s", orientationName(orientation));
  m_statusBarOrientation = orientation;
  Device::setOrientation(DeviceOrientation(orientation));
  if (m_window) m_window->orientationChanged();
}

std::string Application::displayName() const {
  return m_displayName.empty() ? Paths::applicationName() : m_displayName;
}

void Application::setApplicationIconBadgeNumber(int number) {
  if (number == m_badge) return;
  m_badge = number;
  showLauncherBadge(number);
}

void Application::setIdleTimerDisabled(bool disabled) {
  m_idleTimerDisabled = disabled;
  video::applyIdleTimer(disabled);
}

}  // namespace host
