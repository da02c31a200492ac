#ifndef HOST_APPLICATION_H
#define HOST_APPLICATION_H

#include <host/Geometry.h>
#include <host/LocalNotifications.h>
#include <host/Options.h>
#include <host/TouchRecording.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace host {

class RunLoop;

// What the application is told of its life, all on the main thread.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void didFinishLaunching() = 0;
  virtual void didBecomeActive() {}
  virtual void willResignActive() {}
  // The last call: the application ends when it returns.
  virtual void willTerminate() {}
  // A local notification that came due while the application runs.
  virtual void didReceiveLocalNotification(const LocalNotification&) {}
};

// The window the main loop hands its events to (host::Window, while it exists).
class ApplicationWindow {
 public:
  virtual ~ApplicationWindow() = default;
  // Mouse, finger, key, wheel and window events.
  virtual void handleEvent(const SDL_Event& event) = 0;
  // Turns the window to the status bar's orientation.
  virtual void orientationChanged() = 0;
};

// The running application: its life cycle, driven by the main run loop, and the state the system
// keeps for it (status bar, idle timer, icon badge).
class Application {
 public:
  static Application& shared();

  // The whole life of the process: reads the options (see Options), launches the delegate, makes
  // it active and runs the main run loop, delivering window events and touches, until the window
  // is closed or its display lost, SIGINT, SIGTERM or SIGHUP arrives, the frame count of --frames is reached
  // or terminate() is called; then the delegate resigns active and terminates. Answers the exit status: 0, 2
  // for bad options (EXIT_BAD_OPTIONS), or the status given to terminate() (EXIT_FAILED when the screenshot
  // of --frames could not be written); EXIT_FAILED too when the file of --replay cannot be replayed, the one
  // of --record cannot be written or the user data folder cannot be made or is in use by another run (in
  // these three nothing is launched). name names the window and the default user data folder.
  int run(int argc, char** argv, ApplicationDelegate& delegate, const std::string& name);

  // Takes the options in force without running (run() does this itself, and switches the client's
  // public API log by --client-log, which this leaves as it is). A fresh touch session starts with
  // them. run() opens the user's settings and writes the choices the options make into them
  // (--notifications) only once the run is sure to go on: a refused run changes nothing there.
  void applyOptions(const Options& options);
  const Options& options() const { return m_options; }

  // Services of the layers above that take options of their own (alerts, pickers, Game Center)
  // register a taker where they are defined, as the program starts; applyOptions hands each the
  // options it applies. Answers true, for a registration at namespace scope.
  using OptionsTaker = void (*)(const Options& options);
  static bool addOptionsTaker(OptionsTaker taker);
  // What a bundle folder must hold beyond being a folder, as the program above knows it: answers
  // why the folder will not do, or nothing. run() asks it before it takes the user data folder, so
  // that a run refused for its bundle changes nothing there. Answers true, for a registration at
  // namespace scope.
  using BundleCheck = std::optional<std::string> (*)(const std::string& bundleDirectory);
  static bool setBundleCheck(BundleCheck check);

  // Not owned; null when there is none.
  void setWindow(ApplicationWindow* window) { m_window = window; }

  ApplicationDelegate* delegate() const { return m_delegate; }
  // Not owned; run() sets it for its duration.
  void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }

  // Whether there is no display to show a window on (--headless, or SDL's offscreen driver).
  bool isHeadless() const;

  // The touches of this run, recorded or replayed as the options say (see Options).
  TouchSession& touchSession() { return m_touchSession; }

  bool isActive() const { return m_active; }
  // Activation changes as the desktop makes them (the window minimised and restored).
  void becomeActive();
  void resignActive();

  enum ExitStatus { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_BAD_OPTIONS = 2 };
  // Ends run() at the main loop's next turn; callable from any thread. A status other than
  // EXIT_OK is what run() answers, even if another terminate() follows.
  void terminate(int status = EXIT_OK) {
    if (status != EXIT_OK) m_exitStatus = status;
    m_terminateRequested = true;
  }
  // What run() will answer, as terminate() left it.
  int exitStatus() const { return m_exitStatus; }
  // Ends the process at once with status, after closing the window; a test may catch it instead.
  void exitProcess(int status);
  void setExitHandler(std::function<void(int)> handler) { m_exitHandler = std::move(handler); }

  InterfaceOrientation statusBarOrientation() const { return m_statusBarOrientation; }
  // Turns the window and the device orientation with it.
  void setStatusBarOrientation(InterfaceOrientation orientation);
  // How long the status bar takes to turn, in seconds.
  double statusBarOrientationAnimationDuration() const { return 0.3; }
  bool isStatusBarHidden() const { return m_statusBarHidden; }
  void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }

  // While disabled, the desktop's screen saver stays off.
  bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
  void setIdleTimerDisabled(bool disabled);

  // The local notifications that came due while the program was not running, as the launch found
  // them (the schedule is taken up again before the delegate launches).
  const std::vector<LocalNotification>& launchNotifications() const { return m_launchNotifications; }

  // The name the desktop shows the application's notifications by (those of its user's timers
  // too): the application's name (Paths::applicationName) until one is set. The kept notifications
  // are taken up as the application launches, so a name read from the bundle is set as the options
  // are applied.
  std::string displayName() const;
  void setDisplayName(const std::string& name) { m_displayName = name; }

  // Shown on the desktop's launchers while above 0 (see LauncherBadge.h).
  int applicationIconBadgeNumber() const { return m_badge; }
  void setApplicationIconBadgeNumber(int number);

 private:
  Options m_options;
  TouchSession m_touchSession;
  ApplicationDelegate* m_delegate = nullptr;
  ApplicationWindow* m_window = nullptr;
  bool m_active = false;
  std::atomic<bool> m_terminateRequested{false};
  std::atomic<int> m_exitStatus{EXIT_OK};
  std::function<void(int)> m_exitHandler;
  InterfaceOrientation m_statusBarOrientation = INTERFACE_PORTRAIT;
  bool m_statusBarHidden = false;
  bool m_idleTimerDisabled = false;
  int m_badge = 0;
  std::string m_displayName;
  std::vector<LocalNotification> m_launchNotifications;

  // The options in force, nothing written: what run() takes before its checks.
  void takeOptions(const Options& options);
  // The user's settings opened on the user data folder of the options, and the choices the options
  // make written into them.
  void openUserData();
  // Launch, the main loop and termination.
  void live(ApplicationDelegate& delegate);
  // False after reporting that the bundle folder of --bundle is missing: the game would fail on
  // its first data file with a message that names none.
  bool checkBundle(const std::string& name) const;
  // The replay named by the options; false after reporting a file that cannot be replayed.
  bool startReplay(const std::string& name);
  // False after reporting that the file of --record cannot be written: found at the end, that
  // would cost the session.
  bool checkRecordingFile(const std::string& name) const;
  // Takes the user data folder for this run, making it when missing; false after reporting that
  // it cannot be made or that another run holds it (two runs would overwrite each other's files).
  // The lock goes with the process, however it ends.
  bool lockUserData(const std::string& name);
  int m_userDataLock = -1;
  // What the options ask for at the end: the recording written, the frame times shown. Answers
  // the exit status.
  int finishSession(const std::string& name);
  bool shouldRun() const;
  // Hands the window the display's events; answers whether there were any.
  bool pumpEvents();
  int64_t watchWakers(RunLoop& loop);
  std::vector<uint64_t> m_wakerWatches;  // the main loop's watches of the signal pipe and the display
};

}  // namespace host

#endif
