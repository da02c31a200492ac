/*
 * Holds the state the client's parts share and turns calls from the game and the system into work
 * for those parts, which it reaches through the session links. The constructor installs hooks,
 * observers and a minute timer that all capture the session, and the destructor takes them back.
 * Activation stores the game's identity and theme, and only a start that validates goes on to make
 * the service's post queue. An incoming address from a launch, an opened URL or a push launch is
 * kept as pending and steers the next opening of the screens. Minute counts go to the data store
 * on the way, so that the next run can report them.
 */
#include "LMPrivateSession.h"

#include "LMAnalyticData.h"
#include "LMClientPart.h"
#include "LMClientSettings.h"
#include "LMDataStore.h"
#include "LMServerDataTypes.h"
#include "LMSessionLog.h"
#include "LMText.h"
#include "LMUIDescription.h"
#include "LumenSessionDelegate.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/Device.h>
#include <host/HttpClient.h>
#include <host/Reachability.h>
#include <host/SystemLog.h>
#include <host/Window.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const int64_t MICROS_PER_SECOND = 1000000;
const int64_t MINUTE_MICROS = 60 * MICROS_PER_SECOND;
// A coarse location is enough for the service.
const double LOCATION_ACCURACY_METRES = 1000;

// The clock's count becomes a double before the division, so fractions of a second survive:
// 1,500,000 gives 1.5, not 1.
double nowSecondsSince1970() {
  return double(host::Clock::now()) / MICROS_PER_SECOND;
}

}  // namespace

const char* const LMPrivateSession::LMOrientationWillChangeNotification =
    "LMOrientationWillChangeNotification";
const char* const LMPrivateSession::LMOrientationDidChangeNotification = "LMOrientationDidChangeNotification";
const char* const LMPrivateSession::LAUNCH_OPTIONS_URL_KEY = "LaunchOptionsURL";
const char* const LMPrivateSession::LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY =
    "LaunchOptionsRemoteNotification";
const char* const LMPrivateSession::CLIENT_VERSION = "2.3 build 0241";

// --- Life cycle --------------------------------------------------------------------------------

LMPrivateSession& LMPrivateSession::sharedInstance() {
  return LMClientPart<LMPrivateSession>::current().get();
}

bool LMPrivateSession::checkForSharedInstance() {
  return LMClientPart<LMPrivateSession>::madeOrNull() != nullptr;
}

void LMPrivateSession::releaseSharedInstance() {
  LMClientPart<LMPrivateSession>::current().release();
}

// The service host's monitor is the host's reachability, which any host name can have: the name
// was checked when the settings were read.
LMPrivateSession::LMPrivateSession(const LMClientSettings& settings, LMSessionLinks& links,
                                   LMPartHandle<LMDataStore> dataStore,
                                   LMPartHandle<LMLoginLink> loginHandler)
    : m_settings(settings),
      m_links(links),
      m_dataStore(dataStore),
      m_loginHandler(loginHandler),
      m_serviceBaseUrl(settings.serviceBaseUrl()),
      m_credentials(*this, settings, links) {
  // The hooks, the observer and the timer below capture this session by pointer. Whatever is added
  // here in that way must be undone in the destructor.
  installTransportHooks();
  // From any sender: the fetch manager may be installed after the session is made (as the game
  // does), and only its notices are taken.
  host::NotificationCenter::defaultCenter().addObserver(
      this, "", nullptr, [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
  // Must come before clockSessionMinutes(0), which overwrites the two stored values read here:
  // afterwards the previous run's length would read as 0 and the time since it as almost nothing.
  readLastSession();
  // A count of 0 marks the start of this run in the store; it is below the one minute at which
  // analytics are posted.
  clockSessionMinutes(0);
  m_everyMinuteTimer = host::RunLoop::main().addTimer(MINUTE_MICROS, true, [this] { everyMinuteMethod(); });
  // All four orientations are allowed until the game locks some. The order matters:
  // currentDeviceOrientation falls back to the first entry.
  m_deviceOrientationLockList = {host::INTERFACE_LANDSCAPE_RIGHT, host::INTERFACE_LANDSCAPE_LEFT,
                                 host::INTERFACE_PORTRAIT, host::INTERFACE_PORTRAIT_UPSIDE_DOWN};
  m_gameCenter = std::make_unique<LMGameCenter>(*this, m_links);
  // A scores link that is already installed stays; the destructor likewise clears the link only
  // when it is this session's own.
  if (!m_links.gameCenterScores) m_links.gameCenterScores = m_gameCenter.get();
}

LMPrivateSession::~LMPrivateSession() {
  // The comparison must come before the reset: once m_gameCenter is null it would no longer match,
  // and the link would keep pointing at a destroyed object.
  if (m_links.gameCenterScores == m_gameCenter.get()) m_links.gameCenterScores = nullptr;
  m_gameCenter.reset();
  // The header and cache hooks hold this session's pointer, so a request made after its end must
  // not find them.
  m_links.httpHooks = {};
  host::RunLoop::main().cancelTimer(m_everyMinuteTimer);
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

void LMPrivateSession::installTransportHooks() {
  host::HttpClient::shared().setExtraCaFile(m_settings.extraCaFile());
  LMServerDataHTTPHooks hooks;
  hooks.addHeadersToURLRequest = [this](host::HttpRequest& request) { addHeadersToURLRequest(request); };
  hooks.is2dotXOSVersion = &LMPrivateSession::is2dotXOSVersion;
  // The fetch manager is looked up at each call rather than captured, so one installed after the
  // session is found, and without one the hook does nothing.
  hooks.clearUrlFromCache = [this](const std::string& urlPrefix) {
    if (LMFetchManagerLink* fetchManager = m_links.fetchManager) fetchManager->clearUrlFromCache(urlPrefix);
  };
  m_links.httpHooks = std::move(hooks);
}

// Takes over what the previous run left through clockSessionMinutes. A missing or non-numeric
// count reads as 0 minutes; a missing time reads as -1, which keeps "no earlier run known" apart
// from "less than a minute ago".
void LMPrivateSession::readLastSession() {
  const host::Value minutes = m_dataStore->valueForKey(LMDataStore::CURRENT_SESSION_MINS);
  m_lastSessionMinutes = minutes.isNumber() ? int(minutes.integerValue()) : 0;
  const host::Value lastTick = m_dataStore->valueForKey(LMDataStore::LAST_SESSION_INTERVAL);
  // The stored time is in seconds and the cast drops the fraction: a last tick 150 seconds ago
  // gives 2 minutes. It counts from the last stored tick, not from the exact end of the run.
  m_minsSinceLastSession =
      lastTick.isNumber() ? int((nowSecondsSince1970() - lastTick.doubleValue()) / 60) : -1;
}

// --- Start and settings ------------------------------------------------------------------------

void LMPrivateSession::sessionActivatedWithAppID(const std::optional<std::string>& appId,
                                                 LumenSessionDelegate* delegate, double version,
                                                 const std::optional<std::string>& theme,
                                                 const std::string& secretKey) {
  m_delegate = delegate;
  m_appId = appId;
  m_version = version;
  m_secretKey = secretKey;
  // The log is told of the secret before this method writes its first line.
  host::SystemLog::hideSecret(secretKey);
  // A player who signed in to Game Center before the session started (the game signs in at its
  // launch) is followed as a sign-in now would be: the player's secret needs these credentials.
  m_gameCenter->doGameCenterLocalPlayerAuthenticationChanged();
  LMSessionLog::write("*** appId %s version %f theme %s lumen %s ***", LMSessionLog::text(appId).c_str(),
                      version, LMSessionLog::text(theme).c_str(), CLIENT_VERSION);
  m_shouldClearFetchManagerOnStartup = true;
  // Without a theme manager the current theme keeps its earlier value, which is none on a first
  // start, and the validation below then fails with code 2.
  if (LMThemeManagerLink* themes = m_links.themeManager) m_currentTheme = themes->setCurrentTheme(theme);

  LMError error;
  // A failed start leaves the id, delegate, version and key stored but starts no queue; the game
  // can call again with better values.
  if (!validateSessionAndTheme(&error)) {
    LMSessionLog::error("Session activation failed - %s", error.localizedDescription.c_str());
    return;
  }
  LMDataStore& store = *m_dataStore;
  store.moveUsageDataToReadyToGo();
  // The first run is marked only when no incoming address is pending. A first start that came from
  // an address leaves the mark unset for a later activation.
  if (store.valueForKey(LMDataStore::FIRST_RUN).isNull() && !m_pendingIncomingUrlString) {
    store.setValue(LMDataStore::FIRST_RUN, "YES");
    store.writeToFile();
  }
  startPostManager();
}

bool LMPrivateSession::validateSession(LMError* error) const {
  if (!m_appId) {
    *error = {"LumenSession", 1, "The application ID is unset"};
    return false;
  }
  if (!m_currentTheme) {
    *error = {"LumenSession", 2, "The theme is not setup"};
    return false;
  }
  return true;
}

// Only the theme manager makes a theme current, so a session that validates has one to ask.
bool LMPrivateSession::validateSessionAndTheme(LMError* error) const {
  return validateSession(error) && m_links.themeManager->validateTheme(error);
}

// Can be called repeatedly: the queue is made once, and later calls only start it again. If the
// links offer no way to make one, m_postManager stays null and scheduleDataForPost drops what it
// is given.
void LMPrivateSession::startPostManager() {
  if (!m_postManager && m_links.makePostManager) m_postManager = m_links.makePostManager(*this);
  if (m_postManager) m_postManager->startPosting();
  startGameCenterPosting();
}

void LMPrivateSession::startPostQueues() {
  if (m_postManager) m_postManager->startPosting();
  startGameCenterPosting();
}

void LMPrivateSession::startGameCenterPosting() {
  if (LMGameCenterPostManager* reports = m_gameCenter->gameCenterPostManager())
    reports->startPosting();
  else
    m_gameCenter->startGameCenterPostManager();
}

void LMPrivateSession::activateLumenSetting(int number, const host::Value& value) {
  // The value is stored before it is acted on, so that work started below already reads the new
  // setting.
  m_workarounds.set(number, value);
  const std::string* text = value.string();
  switch (number) {
    case LMWorkaroundSettings::HOLD_BACKGROUND_WORK:
      // Only the exact text "NO" releases the held queues. Removing the setting with a null value
      // does not start them here.
      if (text && *text == "NO") startPostQueues();
      break;
    case LMWorkaroundSettings::PUBLIC_API_LOG:
      // The sense is inverted: "YES" forbids the public log and any other text allows it. A null
      // or non-text value leaves the log as it was.
      if (text) host::SystemLog::setPublicApiLogAllowed(*text != "YES");
      break;
    case LMWorkaroundSettings::UDID_OVERRIDE:
      // Text sets the override and null lifts it; a value of another type, such as a number,
      // changes nothing in the data store.
      if (text)
        m_dataStore->setSpoofUdid(*text);
      else if (value.isNull())
        m_dataStore->setSpoofUdid(std::nullopt);
      break;
  }
}

bool LMPrivateSession::isUserSignedIn() const {
  return m_loginHandler->isUserLoggedIn();
}

bool LMPrivateSession::postAchievement(const std::string& achievementId, bool obtained,
                                       const std::optional<std::string>& description, bool alwaysPopup) {
  LMScorePostingLink* posting = m_links.scorePosting;
  // The result is false when no score posting is installed; the achievement is then not kept for
  // later.
  return posting &&
         posting->postAchievement(achievementId, obtained, description, alwaysPopup, std::string());
}

bool LMPrivateSession::postAchievement(const std::string& achievementId, bool obtained,
                                       const std::optional<std::string>& description, bool alwaysPopup,
                                       const std::optional<std::string>& gameCenterAchievementId) {
  // An obtained achievement no longer needs the replacement text stored under its Game Center id,
  // so that text goes before the post.
  if (obtained && gameCenterAchievementId) m_dataStore->removeTextForToken(*gameCenterAchievementId);
  LMScorePostingLink* posting = m_links.scorePosting;
  return posting &&
         posting->postAchievement(achievementId, obtained, description, alwaysPopup, gameCenterAchievementId);
}

void LMPrivateSession::postAchievementProgress(const std::string& achievementId,
                                               const std::string& gameCenterId, double percentageComplete,
                                               const std::string& description) {
  // The comparison is exact: 99.9 is still progress and goes to Game Center, while 100.0 takes the
  // full posting path, whose result is not passed on.
  if (percentageComplete == 100.0)
    postAchievement(achievementId, true, description, false, gameCenterId);
  else
    m_gameCenter->doPostGameCenterAchievementProgress(percentageComplete, gameCenterId);
  // Stored last on purpose: at 100 per cent postAchievement removes the text under the Game Center
  // id, which would wipe this description if both ids were the same.
  m_dataStore->setTextForToken(description, achievementId);
}

void LMPrivateSession::postLeaderboardResult(double result, const std::string& leaderboardId,
                                             bool lowestValFirst,
                                             const std::optional<std::string>& gameCenterLeaderboardId,
                                             bool isTimeBased) {
  if (LMScorePostingLink* posting = m_links.scorePosting)
    posting->postLeaderboardResult(result, leaderboardId, lowestValFirst, gameCenterLeaderboardId,
                                   isTimeBased);
}

void LMPrivateSession::postOffer(const std::string& offerId) {
  if (LMScorePostingLink* posting = m_links.scorePosting) posting->postOffer(offerId);
}

void LMPrivateSession::TEST_deleteLumenUserData() {
  m_dataStore->set_dictionary({});
  // Without the write, the file would still hold the old data for the next run.
  m_dataStore->writeToFile();
}

int LMPrivateSession::reachabilityStatus() const {
  return host::Reachability::networkStatus(serviceHostName());
}

std::string LMPrivateSession::serviceHostName() const {
  const size_t schemeEnd = m_serviceBaseUrl.find("://");
  const size_t start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  const std::string authority = m_serviceBaseUrl.substr(start, m_serviceBaseUrl.find('/', start) - start);
  return authority.substr(0, authority.rfind(':'));
}

// --- Minute clock and analytics ----------------------------------------------------------------

void LMPrivateSession::everyMinuteMethod() {
  // Minutes are counted even while background work is held, but are neither stored nor reported.
  // After five held ticks, the sixth, if released by then, clocks 6 and posts the analytics.
  ++m_currentSessionMinutes;
  if (m_workarounds.isYes(LMWorkaroundSettings::HOLD_BACKGROUND_WORK)) return;
  clockSessionMinutes(m_currentSessionMinutes);
}

void LMPrivateSession::clockSessionMinutes(int minutes) {
  // The test is "at least 1" rather than "exactly 1" because held ticks can skip the first minute.
  // The flag limits the post to one for each session object.
  if (!m_analyticsHaveBeenPosted && minutes >= 1) {
    postAnalyticData();
    m_analyticsHaveBeenPosted = true;
  }
  LMDataStore& store = *m_dataStore;
  store.setValue(LMDataStore::CURRENT_SESSION_MINS, minutes);
  store.setValue(LMDataStore::LAST_SESSION_INTERVAL, nowSecondsSince1970());
  // Written to the file at every tick, so a run that ends without notice still leaves its last
  // clocked minute for readLastSession.
  store.writeToFile();
}

void LMPrivateSession::postAnalyticData() {
  // The queue has to exist before the record is scheduled, or scheduleDataForPost would drop it.
  startPostManager();
  LMAnalyticData::SessionFacts facts;
  facts.appId = m_appId;
  facts.appVersion = m_version;
  // Length and gap describe the previous run, as the constructor read them; the store already
  // holds this run's values by now.
  facts.lastSessionLength = m_lastSessionMinutes;
  facts.minsSinceLast = m_minsSinceLastSession;
  facts.connection = connectionName();
  auto record = std::make_shared<LMAnalyticData>();
  record->populateWithCurrentData(facts, *m_dataStore);
  record->set_url(m_serviceBaseUrl + "analytics");
  scheduleDataForPost(record);
}

void LMPrivateSession::scheduleDataForPost(LMServerDataPtr data) {
  // Without a post queue the data is dropped silently, so callers that must not lose a post call
  // startPostManager first.
  if (m_postManager) m_postManager->scheduleDataForPost(std::move(data));
}

const char* LMPrivateSession::connectionName() const {
  // The order follows the numbers of reachabilityStatus, 0 to 2, which index the array directly. A
  // new status needs a name here too.
  static const char* const NAMES[] = {"none", "cell", "wifi"};
  return NAMES[reachabilityStatus()];
}

void LMPrivateSession::fetchUpdateNotification(const host::Notification& notification) {
  LMFetchManagerLink* fetchManager = m_links.fetchManager;
  // The observer is registered for every name and sender, so this comparison is what keeps other
  // parts' notices out.
  if (!fetchManager || notification.sender != fetchManager->noticeSender()) return;
  // Only a URL cached and no longer queued is looked at: the status, a number, is read first.
  if (notification.info("status").integerValue() != 1) return;
  const std::string* url = notification.info("url").string();
  if (!url) return;
  const LMServerDataPtr found = fetchManager->serverDataForURL(*url);
  // The cast gives null both when the manager has nothing for the URL and when the data is of
  // another type. found holds the page while it is examined.
  const auto* page = dynamic_cast<const LMUIDescription*>(found.get());
  if (page && page->isCacheControlUpdatePlayerData() && m_links.player) m_links.player->updatePlayerInfo();
}

// --- System events -----------------------------------------------------------------------------

bool LMPrivateSession::applicationDidFinishLaunchingWithOptions(const host::Dictionary& options) {
  host::Application::shared().setStatusBarHidden(true);
  // The push is read first and the URL second, so when a launch carries both, the URL replaces the
  // push message's address.
  const auto push = options.find(LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY);
  if (push != options.end()) {
    const host::Value& href = push->second["href"];
    if (href.string()) m_pendingIncomingUrlString = *href.string();
  }
  const auto url = options.find(LAUNCH_OPTIONS_URL_KEY);
  if (url != options.end() && url->second.string()) m_pendingIncomingUrlString = *url->second.string();
  LMSessionLog::diagnostic("didFinishLaunchingWithOptions 02: %s",
                           LMSessionLog::describe(host::Value(options)).c_str());
  return true;
}

bool LMPrivateSession::applicationHandleOpenUrl(const std::optional<std::string>& url) {
  LMSessionLog::diagnostic("handleOpenURL: %s", LMSessionLog::text(url).c_str());
  // A call without an address keeps one that is already pending. The address is only stored here;
  // a later opening of the screens uses it.
  if (url) m_pendingIncomingUrlString = url;
  return true;
}

// The token is a credential of this device: its bytes stay out of the log.
void LMPrivateSession::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const host::Data& token) {
  LMSessionLog::diagnostic("didRegisterForRemoteNotificationsWithDeviceToken (%zu bytes)", token.size());
  postDeviceToken(&token, true);
}

void LMPrivateSession::applicationDidFailToRegisterForRemoteNotificationsWithError(const LMError& error) {
  LMSessionLog::diagnostic("didFailToRegisterForRemoteNotificationsWithError %s",
                           error.localizedDescription.c_str());
  postDeviceToken(nullptr, false);
}

// Tells the service either the device's token or that push is off. Both a missing token and a
// false success lead to the "off" post, which carries no token.
void LMPrivateSession::postDeviceToken(const host::Data* token, bool success) {
  startPostManager();
  std::shared_ptr<LMDeviceToken> post;
  if (token && success) {
    post = std::make_shared<LMDeviceToken>(*token);
    post->set_url(m_serviceBaseUrl + "apns_device_token.apns");
    LMSessionLog::diagnostic("posting for push with url %s", post->_url().c_str());
  } else {
    post = std::make_shared<LMDeviceToken>();
    post->set_url(m_serviceBaseUrl + "apns_off.apns");
    LMSessionLog::diagnostic("posting for push turned off with %s", post->_url().c_str());
  }
  scheduleDataForPost(post);
}

void LMPrivateSession::applicationDidReceiveRemoteNotification(const host::Dictionary& userInfo) {
  const host::Value message(userInfo);
  LMSessionLog::diagnostic("didReceiveRemoteNotification %s", LMSessionLog::describe(message).c_str());
  const std::string* href = message["href"].string();
  LMScreensLink* screens = m_links.screens;
  // With the screens open, the message is shown inside them and needs both an address and an alert
  // text; if either is missing, nothing is shown. With them closed, a general popup appears, and
  // the address only chooses its title.
  if (isLumenUIActive()) {
    const std::string* alert = message["aps"]["alert"].string();
    if (href && alert) screens->displayIncomingPushNotice(*alert, m_serviceBaseUrl + *href, "challengestab");
  } else if (screens) {
    // rfind from position 0 can match only at the start, so this is a prefix test:
    // "challenge_results?id=7" is a result, "x/challenge_results" is not. A message without an
    // address counts as a plain challenge.
    const bool isResult = href && href->rfind("challenge_results", 0) == 0;
    screens->presentPopupNotification(isResult ? "Incoming Challenge Result" : "Incoming Challenge",
                                      "Please open Lumen for more information");
  }
}

bool LMPrivateSession::appWasStartedFromPendingUrl() const {
  return m_pendingIncomingUrlString && m_pendingIncomingUrlString->size() > 1;
}

// --- Challenges --------------------------------------------------------------------------------

std::string LMPrivateSession::startChallengeURLForChallengeId(const std::string& challengeId) const {
  return m_serviceBaseUrl + "challenge_start?challengeID=" + challengeId;
}

void LMPrivateSession::notifyStartChallengeConfirmed() {
  // Open screens get the second stage, with its lumenUiDeactivated call, as a callback. Nothing
  // below waits for it, so the delegate must not rely on the order of its two calls.
  deactivateLumenUI();
  if (LMPullTabLink* overlay = m_links.pullTab) overlay->resetLumenPullTabState();
  if (m_delegate)
    m_delegate->challengeStartedWithGameConfig(
        m_dataStore->valueForKey(LMDataStore::CHALLENGE_CONFIG).stringValue());
}

// --- Screens -----------------------------------------------------------------------------------

bool LMPrivateSession::isLumenUIActive() const {
  return m_links.screens && m_links.screens->isOpen();
}

void LMPrivateSession::activateLumenUIOnTabId(const std::optional<std::string>& tabId,
                                              const std::optional<std::string>& urlString,
                                              bool loginRequired) {
  LMError error;
  // Has to come first: the theme manager is used below without a null check, which only a passed
  // validation allows.
  if (!validateSessionAndTheme(&error)) {
    LMSessionLog::error("Unable to show Lumen UI - %s", error.localizedDescription.c_str());
    return;
  }
  host::Application::shared().setStatusBarHidden(true);
  m_links.themeManager->setCurrentTheme(m_currentTheme);
  // A pending address outranks the address and the log-in wish passed by the caller, which are
  // then ignored.
  if (m_pendingIncomingUrlString)
    activateMainUIFromPendingUrl(tabId);
  else
    activateMainUIOnTabId(tabId, urlString, loginRequired);
  startLocationManager();
}

// The pending address decides the page; whatever opens, it is used up.
void LMPrivateSession::activateMainUIFromPendingUrl(const std::optional<std::string>& tabId) {
  const std::vector<std::string> parts = splitAt(*m_pendingIncomingUrlString, "//");
  if (tabId == std::string("leaderboardtab")) {
    const std::vector<std::string> query =
        parts.size() == 2 ? splitAt(parts[1], "=") : std::vector<std::string>();
    if (query.size() == 2)
      activateMainUIOnTabId(tabId, m_serviceBaseUrl + "leaderboard_global.cuid?gameConfigID=" + query[1],
                            true);
  } else if (!tabId || tabId == std::string("challengestab")) {
    // With a scheme the second piece is the page, otherwise the whole string is. Either way it is
    // set behind the service base, so the address chooses a page but not a host.
    const std::string page = parts.size() == 2 ? parts[1] : *m_pendingIncomingUrlString;
    activateMainUIOnTabId(std::string("challengestab"), m_serviceBaseUrl + page, false);
  }
  m_pendingIncomingUrlString.reset();
}

void LMPrivateSession::activateMainUIOnTabId(const std::optional<std::string>& tabId,
                                             const std::optional<std::string>& urlString,
                                             bool loginRequired) {
  m_loginHandler->uiHasBeenActivated();
  // Opening the screens ends a hold on background work. Going through activateLumenSetting both
  // stores "NO" and starts the queues; setting the value alone would not start them.
  if (m_workarounds.isYes(LMWorkaroundSettings::HOLD_BACKGROUND_WORK))
    activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "NO");
  if (m_links.screens) m_links.screens->open(tabId, urlString, loginRequired);
}

void LMPrivateSession::activateLumenUIAtLeaderboardWithId(const std::string& leaderboardId) {
  activateLumenUIOnTabId("leaderboardtab",
                         m_serviceBaseUrl + "leaderboard_global.cuid?gameConfigID=" + leaderboardId, true);
}

void LMPrivateSession::activateLumenUIFromPendingUrl() {
  if (!appWasStartedFromPendingUrl()) return;
  LMDataStore& store = *m_dataStore;
  // The page name is looked for anywhere in the address and decides the tab. An address with
  // neither name opens nothing and stays pending.
  if (m_pendingIncomingUrlString->find("specific_challenge.cuid") != std::string::npos) {
    store.logUsageDataForUiActivatedWithType("CHALLENGES_PENDINGURL");
    activateLumenUIOnTabId("challengestab", m_serviceBaseUrl + "challenges.cuid");
  } else if (m_pendingIncomingUrlString->find("leaderboard_global.cuid") != std::string::npos) {
    store.logUsageDataForUiActivatedWithType("LEADERBOARDS_PENDINGURL");
    activateLumenUIOnTabId("leaderboardtab");
  }
}

void LMPrivateSession::deactivateLumenUI() {
  // Closed screens have no closing to wait for, so the second stage runs at once; the delegate is
  // therefore told even when nothing was open.
  if (isLumenUIActive())
    m_links.screens->close([this] { deactivateLumenUISecondStage(); });
  else
    deactivateLumenUISecondStage();
}

void LMPrivateSession::deactivateLumenUISecondStage() {
  stopLocationManager();
  // An address that arrived while the screens were open is dropped here and does not steer the
  // next opening.
  m_pendingIncomingUrlString.reset();
  if (m_delegate) m_delegate->lumenUiDeactivated();
}

// --- Location ----------------------------------------------------------------------------------

void LMPrivateSession::startLocationManager() {
  if (!m_locationManager) {
    m_locationManager = std::make_unique<host::LocationManager>();
    m_locationManager->setDesiredAccuracy(LOCATION_ACCURACY_METRES);
    // The delegate is set before updates start, so that the first report already reaches this
    // session. The manager is kept after stopping and used again at the next opening.
    m_locationManager->setDelegate(this);
  }
  m_locationManager->startUpdatingLocation();
}

void LMPrivateSession::stopLocationManager() {
  if (m_locationManager) m_locationManager->stopUpdatingLocation();
}

bool LMPrivateSession::locationServicesAvailable() const {
  return m_locationManager && host::LocationManager::locationServicesEnabled();
}

void LMPrivateSession::locationManagerDidUpdateToLocation(host::LocationManager&,
                                                          const host::Location& location,
                                                          const std::optional<host::Location>&) {
  m_currentLocation = location;
}

void LMPrivateSession::postChallengeResultForLastChallenge(double result, bool withLumenDialog) {
  // Stored before anything else, because postChallengeResult signs this member and not its
  // argument, and with the dialog that call can come much later.
  m_pendingResult = result;
  if (!withLumenDialog) {
    postChallengeResult(result, false);
    return;
  }
  m_links.themeManager->setCurrentTheme(m_currentTheme);
  if (m_links.screens) m_links.screens->showChallengeResultsDialog();
}

// Both ways use the stored pending result, which the callers pass.
void LMPrivateSession::postChallengeResult(double, bool startUi) {
  const host::Value challengeId = m_dataStore->valueForKey(LMDataStore::CHALLENGE_ID);
  // The result is part of the signed address, so the same address serves both as a page to open
  // and as a post without further data.
  const std::string url = m_requestHeaders.challengeResultUrl(challengeId.stringValue(), m_pendingResult);
  if (startUi)
    activateMainUIOnTabId(std::string("challengestab"), url);
  else
    scheduleDataForPost(std::make_shared<LMNullPost>(url));
}

void LMPrivateSession::activateSplashDialog(bool fullScreen) {
  LMError error;
  if (!validateSessionAndTheme(&error)) {
    LMSessionLog::error("Unable to show Lumen splash dialog - %s", error.localizedDescription.c_str());
    return;
  }
  m_links.themeManager->setCurrentTheme(m_currentTheme);
  if (m_links.screens) m_links.screens->showSplashDialog(fullScreen);
}

void LMPrivateSession::tellClientiPadPopoversActivated(bool activated) {
  if (m_delegate) m_delegate->lumeniPadPopoversActivated(activated);
}

// --- Orientation -------------------------------------------------------------------------------

void LMPrivateSession::observeOrientationNotices(const void* observer,
                                                 host::NotificationCenter::Handler willChange,
                                                 host::NotificationCenter::Handler didChange) const {
  // The session is given as the sender, so equal names posted by others do not reach the handlers.
  // The observer is registered twice and has to remove itself before it is destroyed.
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  center.addObserver(observer, LMOrientationWillChangeNotification, this, std::move(willChange));
  center.addObserver(observer, LMOrientationDidChangeNotification, this, std::move(didChange));
}

bool LMPrivateSession::isLockedTo(int orientation) const {
  const std::vector<int>& locks = m_deviceOrientationLockList;
  return std::find(locks.begin(), locks.end(), orientation) != locks.end();
}

int LMPrivateSession::currentDeviceOrientation() {
  // 0 means not yet known. With a portrait status bar and a lock list of landscape left only, the
  // answer is landscape left. With an empty list it stays 0 and the next call tries again; once
  // found, the value is no longer taken from the status bar.
  if (m_currentDeviceOrientation == 0) {
    const int statusBar = host::Application::shared().statusBarOrientation();
    if (isLockedTo(statusBar))
      m_currentDeviceOrientation = statusBar;
    else if (!m_deviceOrientationLockList.empty())
      m_currentDeviceOrientation = m_deviceOrientationLockList.front();
  }
  return m_currentDeviceOrientation;
}

int LMPrivateSession::currentInterfaceOrientation() {
  const int orientation = currentDeviceOrientation();
  // Values outside 2 to 4, such as the 0 of an unknown orientation, become 1, so callers get a
  // number from 1 to 4.
  return orientation >= 2 && orientation <= 4 ? orientation : 1;
}

host::AffineTransform LMPrivateSession::workaroundTransformForCurrentDeviceOrientation() {
  const float pi = float(M_PI);
  // Upside down is half a turn, and the landscapes are quarter turns in opposite directions.
  // Portrait and any other value get the default transform.
  switch (currentDeviceOrientation()) {
    case host::INTERFACE_PORTRAIT_UPSIDE_DOWN:
      return host::AffineTransform::makeRotation(pi);
    case host::INTERFACE_LANDSCAPE_RIGHT:
      return host::AffineTransform::makeRotation(pi / 2);
    case host::INTERFACE_LANDSCAPE_LEFT:
      return host::AffineTransform::makeRotation(-pi / 2);
    default:
      return host::AffineTransform();
  }
}

void LMPrivateSession::willRotateToInterfaceOrientation(int orientation, double duration) {
  if (!isLockedTo(orientation) || orientation == currentDeviceOrientation()) return;
  // Stored before the screens and observers are told, so that whoever asks for the orientation
  // while handling the notice gets the new one.
  m_currentDeviceOrientation = orientation;
  // Marks that a matching did-rotate is due. Rotations refused above leave the mark alone, so
  // their did-rotate passes without a notice.
  m_consumeNextDidRotate = true;
  if (isLumenUIActive()) m_links.screens->willRotateToInterfaceOrientation(orientation, duration);
  host::NotificationCenter::defaultCenter().post(LMOrientationWillChangeNotification, this);
}

void LMPrivateSession::didRotateFromInterfaceOrientation(int orientation) {
  if (!m_consumeNextDidRotate) return;
  // Cleared before anyone is told, so one accepted rotation is completed only once, even if a
  // handler causes another call.
  m_consumeNextDidRotate = false;
  if (isLumenUIActive()) m_links.screens->didRotateFromInterfaceOrientation(orientation);
  host::NotificationCenter::defaultCenter().post(LMOrientationDidChangeNotification, this);
}

// --- Device tests ------------------------------------------------------------------------------

bool LMPrivateSession::isOSVersion(const char* major) {
  const std::string version = host::Device::systemVersion();
  // Compares the whole part before the first dot: "4.3.1" gives "4", and "10.2" gives "10", which
  // does not match "1". A version without a dot is compared whole.
  return version.substr(0, version.find('.')) == major;
}

bool LMPrivateSession::isRunningOniPad() {
  // The device is asked once; storing 1 or 2 leaves 0 free to mean "not yet tested".
  if (m_isRunningOniPadCache == 0)
    m_isRunningOniPadCache = host::Device::userInterfaceIdiom() == host::USER_INTERFACE_IDIOM_PAD ? 2 : 1;
  return m_isRunningOniPadCache == 2;
}

host::Window* LMPrivateSession::getTopApplicationWindow() {
  return host::Window::main();
}
