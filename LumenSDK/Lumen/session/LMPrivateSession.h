#ifndef LMPRIVATESESSION_H
#define LMPRIVATESESSION_H

#include "LMClientPart.h"
#include "LMError.h"
#include "LMGameCenter.h"
#include "LMRequestHeaders.h"
#include "LMSessionCredentials.h"
#include "LMSessionLinks.h"
#include "LMSessionState.h"
#include "LMWorkaroundSettings.h"
#include "TwitterContext.h"

#include <host/AffineTransform.h>
#include <host/LocationManager.h>
#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/Value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMDataStore;
class LumenSessionDelegate;
namespace host {
class Window;
}

// The client's session: one object for the process holding what the host gave at start, the
// workaround settings, the minute clock and the state the client's parts share. The client hands
// it the client's settings, the data store and the log-in handler; LumenSession forwards to it,
// the client's other parts are handed it. The parts that do the session's social, form and
// overlay work (LMSessionFacebook, LMSessionTwitter, LMSessionForms, LMSessionPullTab) are the
// client's too: whoever uses one asks the client for it. Main thread only, apart from
// sharedInstance.
class LMPrivateSession : public host::LocationManagerDelegate, public LMSessionState, public TwitterContext {
 public:
  // Where the session's orientation notices go (default notification centre, the session as
  // sender, no user information).
  static const char* const LMOrientationWillChangeNotification;
  static const char* const LMOrientationDidChangeNotification;
  // Registers observer for both orientation notices of the session.
  void observeOrientationNotices(const void* observer, host::NotificationCenter::Handler willChange,
                                 host::NotificationCenter::Handler didChange) const;
  // The launch options that carry an incoming address: an address string, or a push message's
  // dictionary holding "href".
  static const char* const LAUNCH_OPTIONS_URL_KEY;
  static const char* const LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY;
  // The client's version, as the start-up line names it.
  static const char* const CLIENT_VERSION;

  // The running client's session, made on first use (under a lock, so that two threads make one).
  static LMPrivateSession& sharedInstance();
  // Whether the running client has made its session.
  static bool checkForSharedInstance();
  static void releaseSharedInstance();

  ~LMPrivateSession() override;
  LMPrivateSession(const LMPrivateSession&) = delete;
  LMPrivateSession& operator=(const LMPrivateSession&) = delete;

  // --- Start and settings ---------------------------------------------------------------------
  // Stores what the host gives, makes the theme current and validates; a failed start is only
  // logged. A missing appId fails validation; an empty one does not.
  void sessionActivatedWithAppID(const std::optional<std::string>& appId, LumenSessionDelegate* delegate,
                                 double version, const std::optional<std::string>& theme,
                                 const std::string& secretKey);
  // True, or false with error set: code 1 without an application id, 2 without a current theme.
  bool validateSession(LMError* error) const;
  // The session, then the theme; what every opening of the screens and the overlay checks first.
  bool validateSessionAndTheme(LMError* error) const;
  // Makes the service's post queue once and starts it; starts Game Center's report queue every
  // time, making it when Game Center support is on.
  void startPostManager();
  // Starts the service's post queue when it has been made, and Game Center's report queue.
  void startPostQueues();
  // The service's post queue, null until startPostManager made it.
  LMServicePostQueueLink* postManager() const { return m_postManager.get(); }
  // Stores (a null value removes) the workaround setting and applies the ones that act at once.
  void activateLumenSetting(int number, const host::Value& value);
  const host::Value& valueForWorkaroundSetting(int number) const { return m_workarounds.valueFor(number); }
  const LMWorkaroundSettings& workaroundSettings() const override { return m_workarounds; }
  void sessionDeactivated() {}
  bool isUserSignedIn() const;
  bool postAchievement(const std::string& achievementId, bool obtained,
                       const std::optional<std::string>& description, bool alwaysPopup);
  bool postAchievement(const std::string& achievementId, bool obtained,
                       const std::optional<std::string>& description, bool alwaysPopup,
                       const std::optional<std::string>& gameCenterAchievementId);
  // 100 per cent posts the achievement as obtained; less reports the progress to Game Center only.
  // Either way the description becomes the replacement text of the achievement's token.
  void postAchievementProgress(const std::string& achievementId, const std::string& gameCenterId,
                               double percentageComplete, const std::string& description);
  void postLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                             const std::optional<std::string>& gameCenterLeaderboardId, bool isTimeBased);
  void postOffer(const std::string& offerId);
  // Empties the data store and writes its file.
  void TEST_deleteLumenUserData();
  // Game Center: the local player, the system screens, the service's history and the report queue.
  LMGameCenter& gameCenter() { return *m_gameCenter; }
  bool isGameCenterAvailableOnDevice() const override {
    return m_gameCenter->isGameCenterAvailableOnDevice();
  }
  bool isGameCenterSupportEnabled() const { return m_gameCenter->isGameCenterSupportEnabled(); }
  void authenticateLocalPlayer(LMGameCenter::Completion completion) {
    m_gameCenter->authenticateLocalPlayer(std::move(completion));
  }

  // The client's settings, data store and log-in handler, for the parts the session makes.
  const LMClientSettings& settings() const override { return m_settings; }
  LMPartHandle<LMDataStore> dataStore() const override { return m_dataStore; }
  LMPartHandle<LMLoginLink> loginHandler() const override { return m_loginHandler; }
  // The theme's pictures for the session's own dialogs; null while no theme is installed.
  LMThemeImages* themeImages() const override { return m_links.themeImages; }

  const std::optional<std::string>& appId() const override { return m_appId; }
  double version() const override { return m_version; }
  const std::string& secretKey() const override { return m_secretKey; }
  const std::optional<std::string>& currentTheme() const { return m_currentTheme; }
  LumenSessionDelegate* delegate() const { return m_delegate; }
  // The service base of every page, post and signed address: "https://<host>/lumen/".
  const std::string& serviceBaseUrl() const override { return m_serviceBaseUrl; }
  // The service's host name, as reachability knows it.
  std::string serviceHostName() const;
  // The client's headers and signatures, made from the session's credentials. The session
  // installs them in the transport, so every request of the client to its service carries them.
  LMRequestHeaders& requestHeaders() override { return m_requestHeaders; }
  void addHeadersToURLRequest(host::HttpRequest& request) {
    m_requestHeaders.addHeadersToURLRequest(request);
  }
  std::string hexHashForString(const std::string& text) const {
    return LMRequestHeaders::hexHashForString(text);
  }

  // The Game Center player, as its log-in handling sets it; none until then.
  const std::optional<std::string>& gcPlayerID() const override { return m_gcPlayerID; }
  void set_gcPlayerID(std::optional<std::string> playerId) override { m_gcPlayerID = std::move(playerId); }
  const std::optional<std::string>& gcPlayerAlias() const override { return m_gcPlayerAlias; }
  void set_gcPlayerAlias(std::optional<std::string> alias) override { m_gcPlayerAlias = std::move(alias); }
  const std::optional<std::string>& gcSecret() const override { return m_gcSecret; }
  void set_gcSecret(std::optional<std::string> secret) override { m_gcSecret = std::move(secret); }
  // 0 not reachable, 1 over the cellular network, 2 over Wi-Fi (or a wire): the service's host by
  // the network (host::Reachability::networkStatus).
  int reachabilityStatus() const override;
  // Until the first opening with a connection has cleaned the fetch caches.
  bool shouldClearFetchManagerOnStartup() const { return m_shouldClearFetchManagerOnStartup; }
  void setShouldClearFetchManagerOnStartup(bool clear) { m_shouldClearFetchManagerOnStartup = clear; }

  // --- Minute clock and analytics ---------------------------------------------------------------
  int lastSessionMinutes() const { return m_lastSessionMinutes; }
  int minsSinceLastSession() const { return m_minsSinceLastSession; }
  int currentSessionMinutes() const { return m_currentSessionMinutes; }
  bool analyticsHaveBeenPosted() const { return m_analyticsHaveBeenPosted; }
  // The 60-second timer's tick.
  void everyMinuteMethod();
  // Stores the count and the time of this tick; queues the run's analytics at its first minute.
  void clockSessionMinutes(int minutes);
  void postAnalyticData();
  // A completion notice of the fetch manager.
  void fetchUpdateNotification(const host::Notification& notification);

  // --- System events ----------------------------------------------------------------------------
  bool applicationDidFinishLaunchingWithOptions(const host::Dictionary& options);
  bool applicationHandleOpenUrl(const std::optional<std::string>& url);
  void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const host::Data& token);
  void applicationDidFailToRegisterForRemoteNotificationsWithError(const LMError& error);
  void applicationDidReceiveRemoteNotification(const host::Dictionary& userInfo);
  void postDeviceToken(const host::Data* token, bool success);
  // Whether a pending incoming address longer than one character is held.
  bool appWasStartedFromPendingUrl() const;
  const std::optional<std::string>& pendingIncomingUrlString() const { return m_pendingIncomingUrlString; }

  // --- Challenges -------------------------------------------------------------------------------
  std::string startChallengeURLForChallengeId(const std::string& challengeId) const;
  // Closes the screens, then tells the delegate the stored game configuration.
  void notifyStartChallengeConfirmed();
  double pendingResult() const { return m_pendingResult; }

  // --- Location ---------------------------------------------------------------------------------
  // Every opening of the screens starts location updates (making the manager the first time, at a
  // kilometre's accuracy) and every closing stops them; each report replaces the current location.
  void startLocationManager();
  void stopLocationManager();
  // A location manager exists and the platform has location services on.
  bool locationServicesAvailable() const;
  const std::optional<host::Location>& currentLocation() const { return m_currentLocation; }
  // host::LocationManagerDelegate
  void locationManagerDidUpdateToLocation(host::LocationManager& manager, const host::Location& location,
                                          const std::optional<host::Location>& previous) override;

  // --- Screens ----------------------------------------------------------------------------------
  bool isLumenUIActive() const;
  void activateLumenUIOnTabId(const std::optional<std::string>& tabId,
                              const std::optional<std::string>& urlString = std::nullopt,
                              bool loginRequired = true);
  // Logs the player in, lets held background work run and shows the page (login not required by
  // default).
  void activateMainUIOnTabId(const std::optional<std::string>& tabId,
                             const std::optional<std::string>& urlString = std::nullopt,
                             bool loginRequired = false);
  void activateLumenUIAtLeaderboardWithId(const std::string& leaderboardId);
  void activateLumenUIFromPendingUrl();
  void deactivateLumenUI();
  void deactivateLumenUISecondStage();
  // Keeps the result; with the dialog asks the player whether to see the results, without it
  // posts the result.
  void postChallengeResultForLastChallenge(double result, bool withLumenDialog);
  // The signed result of the stored challenge, for the pending result: opens the screens on it
  // with startUi, else posts it.
  void postChallengeResult(double result, bool startUi);
  // Splash dialogs, shown once the session and its theme are valid; nothing in the game asks for them.
  void activateSplashDialog() { activateSplashDialog(false); }
  void activateFullScreenSplashDialog() { activateSplashDialog(true); }
  void tellClientiPadPopoversActivated(bool activated);

  // --- Orientation ------------------------------------------------------------------------------
  void lockToOrientation(int orientation) { lockToOrientationList({orientation}); }
  void lockToOrientationList(const std::vector<int>& orientations) {
    m_deviceOrientationLockList = orientations;
  }
  const std::vector<int>& deviceOrientationLockList() const { return m_deviceOrientationLockList; }
  // The stored orientation; the first time the status bar's when the lock list holds it, else the
  // list's first entry.
  int currentDeviceOrientation() override;
  void setCurrentDeviceOrientation(int orientation) { m_currentDeviceOrientation = orientation; }
  // The current orientation when it is 2, 3 or 4, else 1.
  int currentInterfaceOrientation();
  // Turns the client's views that stand straight in the window, which the platform does not turn.
  host::AffineTransform workaroundTransformForCurrentDeviceOrientation() override;
  // Taken only for an orientation in the lock list other than the current one.
  void willRotateToInterfaceOrientation(int orientation, double duration);
  // Completes a taken will-rotate; ignored otherwise.
  void didRotateFromInterfaceOrientation(int orientation);

  // --- Device tests -----------------------------------------------------------------------------
  static bool is2dotXOSVersion() { return isOSVersion("2"); }
  static bool is3dotXOSVersion() { return isOSVersion("3"); }
  static bool is4dotXOSVersion() { return isOSVersion("4"); }
  static bool isOnPreiOS5() { return is2dotXOSVersion() || is3dotXOSVersion() || is4dotXOSVersion(); }
  bool isRunningOniPad() override;
  static host::Window* getTopApplicationWindow();

 private:
  // Only the client makes one.
  friend class LumenClient;
  // settings and links are the client's, which outlive the session.
  LMPrivateSession(const LMClientSettings& settings, LMSessionLinks& links,
                   LMPartHandle<LMDataStore> dataStore, LMPartHandle<LMLoginLink> loginHandler);
  static bool isOSVersion(const char* major);

  // Every request of the client carries the session's headers; the CA file of the settings is
  // trusted besides the system's.
  void installTransportHooks();

  void readLastSession();
  void activateMainUIFromPendingUrl(const std::optional<std::string>& tabId);
  void activateSplashDialog(bool fullScreen);
  bool isLockedTo(int orientation) const;
  // On the service's post queue, once there is one.
  void scheduleDataForPost(LMServerDataPtr data);
  void startGameCenterPosting();
  // "none", "cell" or "wifi", as the service host is reachable.
  const char* connectionName() const;

  const LMClientSettings& m_settings;
  // The parts the session drives (see LMSessionLinks).
  LMSessionLinks& m_links;
  const LMPartHandle<LMDataStore> m_dataStore;
  const LMPartHandle<LMLoginLink> m_loginHandler;
  const std::string m_serviceBaseUrl;
  LMSessionCredentials m_credentials;
  LMRequestHeaders m_requestHeaders{m_credentials};
  int m_lastSessionMinutes = 0;
  int m_minsSinceLastSession = -1;
  std::optional<std::string> m_appId;
  double m_version = 0;
  std::unique_ptr<LMServicePostQueueLink> m_postManager;
  LumenSessionDelegate* m_delegate = nullptr;  // not owned
  std::string m_secretKey;
  double m_pendingResult = 0;
  std::optional<std::string> m_pendingIncomingUrlString;
  std::optional<std::string> m_currentTheme;
  std::vector<int> m_deviceOrientationLockList;
  int m_currentDeviceOrientation = 0;
  bool m_shouldClearFetchManagerOnStartup = false;
  host::RunLoop::TimerId m_everyMinuteTimer = 0;
  int m_currentSessionMinutes = 0;
  bool m_analyticsHaveBeenPosted = false;
  LMWorkaroundSettings m_workarounds;
  bool m_consumeNextDidRotate = false;
  int m_isRunningOniPadCache = 0;  // 0 not yet tested, 1 phone, 2 tablet
  std::optional<std::string> m_gcPlayerID;
  std::optional<std::string> m_gcPlayerAlias;
  std::optional<std::string> m_gcSecret;
  std::unique_ptr<host::LocationManager> m_locationManager;  // made at the first opening
  std::optional<host::Location> m_currentLocation;
  std::unique_ptr<LMGameCenter> m_gameCenter;  // made last: it follows the player at once
};

#endif
