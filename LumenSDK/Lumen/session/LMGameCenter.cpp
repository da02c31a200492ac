/*
 * Ties the session to the device's Game Center: keeps the session's player id, alias and secret in
 * step with who is signed in, sends scores and achievements to a post manager, and copies the
 * service's history into the same queue. A history copy starts with a fetch queued on the fetch
 * manager, goes on when that URL is announced, and ends with a "YES" mark in the data store that
 * stops later copies until a sync removes it. The post manager is made on first need and only
 * while support is enabled; without it reports are dropped. Screens, overlay and fetch manager are
 * looked up through the links at each use, since any may be null.
 */
#include "LMGameCenter.h"

#include "LMDataStore.h"
#include "LMRequestHeaders.h"
#include "LMServerDataTypes.h"
#include "LMSessionLog.h"
#include "LMSessionState.h"

#include <host/Clock.h>
#include <host/Device.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using host::GameKit;

namespace {

// The history fetches wait behind the pages the player asked for.
const int32_t HISTORY_FETCH_PRIORITY = 500;
// Seconds between 1970 and the platform's reference date, 1 January 2001.
const double REFERENCE_DATE_SINCE_1970 = 978307200;

const char* const SYNC_POPUP_TITLE = "Game Center Sync";

// The clock counts microseconds, so a reading of 978307260000000 becomes 978307260 seconds and
// then 60 seconds after the reference date.
double nowSinceReferenceDate() {
  return double(host::Clock::now()) / 1000000 - REFERENCE_DATE_SINCE_1970;
}

// Keeps "no error" as null, so handlers can test the result just as the kit's own callbacks do.
std::optional<LMError> lumenError(const std::optional<GameKit::Error>& error) {
  if (!error) return std::nullopt;
  return LMError{error->domain, error->code, error->localizedDescription};
}

// Toward zero, as the platform's conversion does; what has no integer part reports nothing useful,
// so it is held within the 64-bit range (a NaN as 0).
int64_t scoreValue(double result) {
  // Must come before the range tests: a NaN compares false with everything and would fall through
  // to the cast.
  if (std::isnan(result)) return 0;
  // The constant is 2^63 as a double, one more than the largest 64-bit integer, so equality must
  // be caught as well. Casting a double outside the range is undefined in C++. Inside it the
  // fraction is cut: 12.9 gives 12 and -12.9 gives -12.
  if (result >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (result <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(result);
}

// The number a text starts with, as the platform's string reads it (0 when none).
double leadingNumber(const std::string& text) {
  // "1", "1.0" and " 1" all give 1.0; text that does not start with a number gives 0.
  return std::strtod(text.c_str(), nullptr);
}

// The player is not compared, because the queue is already divided by player.
bool sameReport(const LMGameCenterReport& a, const LMGameCenterReport& b) {
  return a.kind == b.kind && a.gameCenterId == b.gameCenterId && a.value == b.value &&
         a.percentComplete == b.percentComplete;
}

}  // namespace

// Game Center answers later on the main loop; an answer for a session that is gone is dropped.
template <class Handler>
auto LMGameCenter::whileAlive(Handler handler) const {
  // The watch is taken now and copied into the callback, which asks it before running the handler.
  // That makes it possible for the handler to capture this. The return type is deduced, so this
  // definition has to stay above its uses.
  const host::LifeToken::Watch watch = m_lifeToken.watch();
  return [watch, handler](const auto&... results) {
    if (watch.alive()) handler(results...);
  };
}

// Starts listening at once, so a sign-in that happens before anything asks for Game Center still
// reaches the session.
LMGameCenter::LMGameCenter(LMSessionState& session, LMSessionLinks& links)
    : m_session(session), m_links(links) {
  registerForGameCenterNotifications();
}

void LMGameCenter::showSyncPopup(const std::string& body) const {
  if (LMScreensLink* screens = m_links.screens) screens->presentPopupNotification(SYNC_POPUP_TITLE, body);
}

// Each of these observers holds this object's pointer in its callback, so they have to go before
// the object does: first the kit's two, then the history observers on the notification centre.
LMGameCenter::~LMGameCenter() {
  unregisterFromGameCenterNotifications();
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

bool LMGameCenter::isGameCenterAvailableOnDevice() const {
  return GameKit::shared().isAvailable();
}

// Needs both the device's support and the GAME_CENTER setting. Observers and the result-posting
// methods test only the device; the setting then takes effect in startGameCenterPostManager, which
// makes no manager while it is off.
bool LMGameCenter::isGameCenterSupportEnabled() const {
  return isGameCenterAvailableOnDevice() &&
         m_session.workaroundSettings().isYes(LMWorkaroundSettings::GAME_CENTER);
}

void LMGameCenter::registerForGameCenterNotifications() {
  if (!isGameCenterAvailableOnDevice()) return;
  GameKit::shared().addPlayerChangeObserver(this, [this] { doGameCenterLocalPlayerChanged(); });
  GameKit::shared().addAuthenticationObserver(this,
                                              [this] { doGameCenterLocalPlayerAuthenticationChanged(); });
}

// Whatever the device says now: an observer left behind would call a session that is gone.
void LMGameCenter::unregisterFromGameCenterNotifications() {
  GameKit::shared().removePlayerChangeObserver(this);
  GameKit::shared().removeAuthenticationObserver(this);
}

// --- The local player ----------------------------------------------------------------------------

void LMGameCenter::authenticateLocalPlayer(Completion handler) {
  if (!isGameCenterSupportEnabled()) return;
  // Started before the sign-in, so that a manager exists when the authentication observer wants to
  // hand it the player.
  startGameCenterPostManager();
  // An already signed-in player is answered before this method returns; otherwise the handler runs
  // later from the kit's callback.
  if (GameKit::shared().isAuthenticated()) {
    handler(std::nullopt);
    return;
  }
  GameKit::shared().authenticate(whileAlive([this, handler](const std::optional<GameKit::Error>& error) {
    // Only the loading matters here, hence the empty handler.
    if (!error) getGameCenterLocalPlayerFriendIDsList([](const auto&, const auto&) {});
    handler(lumenError(error));
  }));
}

bool LMGameCenter::isLocalPlayerAuthenticated() const {
  return isGameCenterSupportEnabled() && GameKit::shared().isAuthenticated();
}

// The device's player has an id and an alias once signed in.
std::optional<std::string> LMGameCenter::getGameCenterLocalPlayerID() const {
  if (!isLocalPlayerAuthenticated()) return std::nullopt;
  return GameKit::shared().playerID();
}

std::optional<std::string> LMGameCenter::getGameCenterLocalPlayerAlias() const {
  if (!isLocalPlayerAuthenticated()) return std::nullopt;
  return GameKit::shared().alias();
}

bool LMGameCenter::isGameCenterLocalPlayerUnderAge() const {
  // With support off the answer is true, the more restrictive one.
  return !isGameCenterSupportEnabled() || GameKit::shared().isUnderage();
}

// Answers from what the kit holds now. When it holds no list, a load is started whose result is
// not awaited, so null can mean "ask again later" as well as "support is off".
std::optional<std::vector<std::string>> LMGameCenter::getGameCenterLocalPlayerFriendIDsList() {
  if (!isGameCenterSupportEnabled()) return std::nullopt;
  const std::optional<std::vector<std::string>>& friends = GameKit::shared().friends();
  if (!friends) GameKit::shared().loadFriends([](const auto&, const auto&) {});
  return friends;
}

void LMGameCenter::getGameCenterLocalPlayerFriendIDsList(FriendIDsLoaded handler) {
  if (!isGameCenterSupportEnabled()) return handler(std::nullopt, std::nullopt);
  GameKit::shared().loadFriends(
      [handler](const std::vector<std::string>& ids, const std::optional<GameKit::Error>& error) {
        // An error wins over the list: whatever ids came with it are replaced by null.
        handler(error ? std::nullopt : std::optional(ids), lumenError(error));
      });
}

// Works in two steps, ids first and then the players for those ids. The handler is called at once
// with two nulls when support is off.
void LMGameCenter::getGameCenterLocalPlayerFriendsList(FriendsLoaded handler) {
  if (!isGameCenterSupportEnabled()) return handler(std::nullopt, std::nullopt);
  // Keeps null and empty apart: no list stays null, while a player without friends gets an empty
  // list.
  auto withoutAliases = [](const std::optional<std::vector<std::string>>& ids) {
    if (!ids) return std::optional<std::vector<GameKit::Player>>();
    std::vector<GameKit::Player> players;
    for (const std::string& id : *ids) players.push_back({id, ""});
    return std::optional(players);
  };
  getGameCenterLocalPlayerFriendIDsList(
      [handler, withoutAliases](const std::optional<std::vector<std::string>>& ids,
                                const std::optional<LMError>& error) {
        // With nothing to look up the second request is skipped, and the first step's error, if
        // there is one, is passed on.
        if (error || !ids || ids->empty()) return handler(withoutAliases(ids), error);
        GameKit::shared().loadPlayers(*ids, [handler](const std::vector<GameKit::Player>& players,
                                                      const std::optional<GameKit::Error>& failure) {
          handler(players, lumenError(failure));
        });
      });
}

void LMGameCenter::doGameCenterLocalPlayerChanged() {
  // The request makes its own checks, so a change to no player ends there without a message.
  requestHistoricLeaderboardAndAchievementData();
}

void LMGameCenter::doGameCenterLocalPlayerAuthenticationChanged() {
  const GameKit& kit = GameKit::shared();
  if (kit.isAuthenticated()) {
    handleGameCenterUserLogin(kit.playerID(), kit.alias());
    // Reports queued while nobody was signed in wait under NO_PLAYER; the manager is now given the
    // id they can be posted for.
    if (m_gcPostManager)
      m_gcPostManager->convertNullUserDataToUseCurrentGameCenterUser(getGameCenterLocalPlayerID());
  } else {
    handleGameCenterUserLogout();
  }
}

// The secret ties the player to this device: signed over the player id and the device's own
// identifier (never the override) with the application's credentials.
void LMGameCenter::handleGameCenterUserLogin(const std::string& playerID, const std::string& alias) {
  // A repeated notice for the same player stops here, so the secret is not signed again.
  if (m_session.gcPlayerID() == playerID) return;
  m_session.set_gcSecret(
      m_session.requestHeaders().signatureForPrefix(playerID + host::Device::uniqueIdentifier()));
  m_session.set_gcPlayerID(playerID);
  m_session.set_gcPlayerAlias(alias);
}

void LMGameCenter::handleGameCenterUserLogout() {
  // The three values are set and cleared together, so a missing id means there is nothing to
  // clear.
  if (!m_session.gcPlayerID()) return;
  m_session.set_gcPlayerID(std::nullopt);
  m_session.set_gcPlayerAlias(std::nullopt);
  m_session.set_gcSecret(std::nullopt);
}

// --- Results and achievements --------------------------------------------------------------------

std::string LMGameCenter::reportPlayerKey() const {
  return getGameCenterLocalPlayerID().value_or(LMGameCenterPostManager::NO_PLAYER);
}

// Makes the newest report the one that counts: with 500 waiting for a leaderboard, a result of 700
// takes its place. Clearing has to come before scheduling, or the new report, having the same id,
// would be cleared too.
void LMGameCenter::queueReport(const LMGameCenterReportPtr& report) {
  if (!m_gcPostManager) return;
  const std::string player = reportPlayerKey();
  m_gcPostManager->clearPostQueueWithGameCenterId(report->gameCenterId, player);
  m_gcPostManager->scheduleDataForPost(report, player);
}

// Unlike queueReport this leaves waiting reports alone, so old history does not push out a fresh
// result: with 700 waiting, a historic 500 is added beside it, and a historic 700 is skipped as a
// duplicate.
void LMGameCenter::mergeHistoricReport(const LMGameCenterReportPtr& report) {
  if (!m_gcPostManager) return;
  const std::string player = reportPlayerKey();
  const LMGameCenterPostManager::Queue queue = m_gcPostManager->queue();
  const auto waiting = queue.find(player);
  if (waiting != queue.end()) {
    for (const LMGameCenterReportPtr& queued : waiting->second) {
      if (sameReport(*queued, *report)) return;
    }
  }
  m_gcPostManager->scheduleDataForPost(report, player);
}

void LMGameCenter::doPostGameCenterLeaderboardResult(double result, const std::string& leaderboardId) {
  if (!isGameCenterAvailableOnDevice()) return;
  startGameCenterPostManager();
  if (host::SystemLog::isPublicApiLogAllowed())
    LMSessionLog::write("Posting result to GameCenter leader board");
  // The queue carries whole scores, so a result of 1234.7 is reported as 1234.
  queueReport(LMGameCenterReport::score(leaderboardId, scoreValue(result)));
}

void LMGameCenter::doPostGameCenterAchievement(const std::string& achievementId, bool obtained) {
  if (!isGameCenterAvailableOnDevice()) return;
  startGameCenterPostManager();
  if (host::SystemLog::isPublicApiLogAllowed())
    LMSessionLog::write("Posting result for GameCenter achievement");
  // An achievement not obtained is still reported, at 0 percent.
  queueReport(LMGameCenterReport::achievement(achievementId, obtained ? 100.0 : 0.0));
}

void LMGameCenter::doPostGameCenterAchievementProgress(double percent, const std::string& achievementId) {
  if (!isGameCenterAvailableOnDevice()) return;
  startGameCenterPostManager();
  // The percentage goes on unchanged, on the scale where 100 means obtained.
  queueReport(LMGameCenterReport::achievement(achievementId, percent));
}

// --- The service's history -----------------------------------------------------------------------

bool LMGameCenter::canSyncGameCenterData() const {
  const host::Value lastSync = m_session.dataStore()->valueForKey(LMDataStore::GC_SYNC);
  // A store without a numeric time counts as never synced, and the sync is allowed.
  return !lastSync.isNumber() || nowSinceReferenceDate() - lastSync.doubleValue() > SYNC_INTERVAL_SECONDS;
}

// Null means the history can be requested. Otherwise the first check that fails supplies the text,
// which doGameCenterSync shows to the player and requestHistoricLeaderboardAndAchievementData uses
// only as a refusal.
std::optional<std::string> LMGameCenter::whyHistoryCannotBeRequested() const {
  if (!isGameCenterSupportEnabled()) return "Game Center is not available";
  if (!m_session.loginHandler()->isUserLoggedIn()) return "Sign in to sync with Game Center";
  if (!isLocalPlayerAuthenticated()) return "Sign in to Game Center first";
  return std::nullopt;
}

void LMGameCenter::doGameCenterSync() {
  if (!canSyncGameCenterData()) {
    LMScreensLink* screens = m_links.screens;
    // This notice gives way to a popup already on screen.
    if (screens && !screens->isPopupActive())
      showSyncPopup("Too soon since last sync, please try again in the future");
    return;
  }
  // A sync that cannot run says why, and leaves the hour to one that does.
  if (const std::optional<std::string> reason = whyHistoryCannotBeRequested()) {
    showSyncPopup(*reason);
    return;
  }
  LMDataStore& store = *m_session.dataStore();
  // Both marks must go before the request below, which reads them and would otherwise skip a
  // history copied earlier.
  store.removeValueForKey(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA);
  store.removeValueForKey(LMDataStore::POSTED_HISTORIC_ACHIEVEMENT_DATA);
  store.setValue(LMDataStore::GC_SYNC, nowSinceReferenceDate());
  store.writeToFile();
  requestHistoricLeaderboardAndAchievementData();
}

// Runs on a player change as well as on a sync, so the marks are what keep it from copying again
// each time. The two histories are independent: with leaderboards marked and achievements not,
// only achievements are fetched.
void LMGameCenter::requestHistoricLeaderboardAndAchievementData() {
  if (whyHistoryCannotBeRequested()) return;
  const LMDataStore& store = *m_session.dataStore();
  const std::string base = m_session.serviceBaseUrl();
  bool leaderboardsRequested = false;
  if (store.valueForKey(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA) != host::Value("YES")) {
    requestHistory(std::make_shared<LMGameCenterLeaderboardData>(base + LEADERBOARD_HISTORY_PATH),
                   &LMGameCenter::postHistoricLeaderboardDataToGameCenter);
    leaderboardsRequested = true;
  }
  if (store.valueForKey(LMDataStore::POSTED_HISTORIC_ACHIEVEMENT_DATA) == host::Value("YES")) {
    // The popup appears only when something was requested; with both marks set the method ends
    // silently.
    if (leaderboardsRequested) showSyncPopup("Syncronising with Game Center");
    return;
  }
  requestHistory(std::make_shared<LMGameCenterAchievementData>(base + ACHIEVEMENT_HISTORY_PATH),
                 &LMGameCenter::postHistoricAchievementDataToGameCenter);
  showSyncPopup("Syncronising with Game Center");
}

void LMGameCenter::requestHistory(LMServerDataPtr request,
                                  void (LMGameCenter::*copy)(const host::Notification&)) {
  LMFetchManagerLink* fetchManager = m_links.fetchManager;
  if (!fetchManager) return;
  // Read here because the request is moved away when it is queued.
  const std::string url = request->_url();
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  // Drops the observer of an earlier request for this URL, so one announcement does not run the
  // copy twice. The new observer is in place before queueing, so no announcement can come too
  // early.
  center.removeObserver(this, url, nullptr);
  center.addObserver(this, url, fetchManager->noticeSender(),
                     [this, copy](const host::Notification& notice) { (this->*copy)(notice); });
  fetchManager->queueServerData(std::move(request), HISTORY_FETCH_PRIORITY, 0);
}

// Scores come as numbers, each under its leaderboard's category.
void LMGameCenter::postHistoricLeaderboardDataToGameCenter(const host::Notification& notification) {
  if (!isGameCenterSupportEnabled()) return;
  const std::string url = notification.info("url").stringValue();
  LMFetchManagerLink* fetchManager = m_links.fetchManager;
  const auto history = std::dynamic_pointer_cast<LMGameCenterLeaderboardData>(
      fetchManager ? fetchManager->serverDataForURL(url) : nullptr);
  // A finished fetch is announced even when it failed. With no history to be found the observer
  // stays, so a later announcement of the same URL can still complete the copy.
  if (!history) return;
  // Needed before the loop, because mergeHistoricReport drops reports when there is no manager.
  startGameCenterPostManager();
  if (const std::optional<host::Dictionary>& scores = history->_mainDataDictionary()) {
    for (const auto& [category, value] : *scores) {
      // "meta" sits among the categories but is no leaderboard.
      if (category != "meta" && value.isNumber())
        mergeHistoricReport(LMGameCenterReport::score(category, scoreValue(value.doubleValue())));
    }
  }
  host::NotificationCenter::defaultCenter().removeObserver(this, notification.name, nullptr);
  // An answer without a main dictionary is left unmarked, so the next request fetches it again. An
  // empty dictionary does count as posted.
  if (history->_mainDataDictionary()) markHistoryPosted(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA);
}

// An achievement obtained on the service comes as the text "1" (or "1.0"); others are skipped.
void LMGameCenter::postHistoricAchievementDataToGameCenter(const host::Notification& notification) {
  if (!isGameCenterSupportEnabled()) return;
  const std::string url = notification.info("url").stringValue();
  LMFetchManagerLink* fetchManager = m_links.fetchManager;
  const auto history = std::dynamic_pointer_cast<LMGameCenterAchievementData>(
      fetchManager ? fetchManager->serverDataForURL(url) : nullptr);
  // As with the leaderboards, the observer is kept when there is no history to copy.
  if (!history) return;
  startGameCenterPostManager();
  if (const std::optional<host::Dictionary>& achievements = history->_mainDataDictionary()) {
    for (const auto& [identifier, value] : *achievements) {
      const std::string* text = value.string();
      // A value of "1.0" is reported at 100 percent; "0" is skipped, and so is a value that is not
      // text.
      if (identifier != "meta" && text && leadingNumber(*text) == 1.0)
        mergeHistoricReport(LMGameCenterReport::achievement(identifier, 100.0));
    }
  }
  host::NotificationCenter::defaultCenter().removeObserver(this, notification.name, nullptr);
  if (history->_mainDataDictionary()) markHistoryPosted(LMDataStore::POSTED_HISTORIC_ACHIEVEMENT_DATA);
}

void LMGameCenter::markHistoryPosted(const char* key) {
  LMDataStore& store = *m_session.dataStore();
  store.setValue(key, "YES");
  // Written out at once, so that the mark is still there on the next run.
  store.writeToFile();
}

// --- The system screens --------------------------------------------------------------------------

// The open screens' root controller; without screens, the pull-in overlay's (its Game Center rows
// show the service's screens over the running game).
host::ui::ViewController* LMGameCenter::presentingController() const {
  LMScreensLink* screens = m_links.screens;
  // The root is preferred whenever it exists; null is returned when neither place has a
  // controller, and callers must check for it.
  if (host::ui::ViewController* root = screens ? screens->rootViewController() : nullptr) return root;
  LMPullTabLink* overlay = m_links.pullTab;
  return overlay ? overlay->viewController() : nullptr;
}

void LMGameCenter::displayGKLeaderboardViewControllerWithCategory(const std::string& category) {
  host::ui::ViewController* root = presentingController();
  // Refuses while another modal screen is up or this one is still held. The member doubles as the
  // "already showing" mark until the delegate call clears it.
  if (!isGameCenterSupportEnabled() || !root || root->modalViewController() || m_gkLeaderboardVC) return;
  m_gkLeaderboardVC = host::ui::make<host::ui::LeaderboardViewController>();
  m_gkLeaderboardVC->setLeaderboardDelegate(this);
  m_gkLeaderboardVC->setCategory(category);
  host::GameKit::shared().fillScreen(*m_gkLeaderboardVC);
  root->presentModalViewController(m_gkLeaderboardVC, true);
}

void LMGameCenter::leaderboardViewControllerDidFinish(host::ui::LeaderboardViewController&) {
  if (host::ui::ViewController* root = presentingController()) root->dismissModalViewControllerAnimated(true);
  // Cleared even when there is no controller left to dismiss from; otherwise the leaderboard could
  // not be opened again.
  m_gkLeaderboardVC = nullptr;
}

void LMGameCenter::displayGKAchievementViewController() {
  host::ui::ViewController* root = presentingController();
  // The same conditions as for the leaderboard, with a member of its own as the mark.
  if (!isGameCenterSupportEnabled() || !root || root->modalViewController() || m_gkAchievementVC) return;
  m_gkAchievementVC = host::ui::make<host::ui::AchievementViewController>();
  m_gkAchievementVC->setAchievementDelegate(this);
  host::GameKit::shared().fillScreen(*m_gkAchievementVC);
  root->presentModalViewController(m_gkAchievementVC, true);
}

void LMGameCenter::achievementViewControllerDidFinish(host::ui::AchievementViewController&) {
  if (host::ui::ViewController* root = presentingController()) root->dismissModalViewControllerAnimated(true);
  // Lets the achievements screen be opened again.
  m_gkAchievementVC = nullptr;
}

// --- The report queue ----------------------------------------------------------------------------

void LMGameCenter::startGameCenterPostManager() {
  // Does nothing once a manager exists, so callers can call it before every report. With support
  // off m_gcPostManager stays null, and users of it have to test for that.
  if (!isGameCenterSupportEnabled() || m_gcPostManager) return;
  m_gcPostManager = std::make_unique<LMGameCenterPostManager>(*this);
  m_gcPostManager->startPosting();
}

bool LMGameCenter::isPostingHeld() const {
  return m_session.workaroundSettings().isYes(LMWorkaroundSettings::HOLD_BACKGROUND_WORK);
}

bool LMGameCenter::isServiceReachable() const {
  // Any status other than 0 counts as reachable.
  return m_session.reachabilityStatus() != 0;
}

std::optional<std::string> LMGameCenter::signedInPlayerID() const {
  // Null while support is off or nobody is signed in, unlike reportPlayerKey, which puts NO_PLAYER
  // in its place.
  return getGameCenterLocalPlayerID();
}
