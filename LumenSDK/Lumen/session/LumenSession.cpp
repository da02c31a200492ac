/*
 * Passes the host application's static calls on to the one shared LMPrivateSession, as a rule
 * after writing a log line. The fixed screen openings are constant Opening rows run through
 * open(), which logs, records usage and then asks the session for a tab and page. Asynchronous
 * achievement posts and leaderboard posts pack their arguments into a host::Dictionary, queue it
 * on the main run loop and unpack it there in a doPost handler, so the keys written and read must
 * agree. No changing state is kept here; it all lives behind the shared instances.
 */
#include "LumenSession.h"

#include "LMClientPart.h"
#include "LMDataStore.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMSessionLog.h"
#include "LumenPlayer.h"

#include <host/Json.h>
#include <host/RunLoop.h>

namespace {

// Returns a string by value, so text(x).c_str() may be used only inside the log call itself: the
// temporary lives until that full expression ends, and a pointer kept beyond it would dangle.
std::string text(const std::optional<std::string>& value) {
  return LMSessionLog::text(value);
}

LMPrivateSession& session() {
  return LMPrivateSession::sharedInstance();
}

// Where an opening operation takes the player: its usage record, tab, page (after the service
// base) and whether the page asks for a logged-in player.
struct Opening {
  const char* operation;  // names the "--> " line
  const char* usageType;  // null: no usage record
  const char* tabId;      // null: the controller's own choice
  const char* page;       // null: the tab's own page
  bool loginRequired;
};

// The type, tab and page texts are passed on exactly as written and need not resemble the
// operation: FIND_FRIENDS, for instance, is recorded as INV_LUMEN and opens under profiletab. With
// a null page, as here, the session receives no page and the tab shows its own.
const Opening PROFILE = {"activateLumenUIAtProfile", "PROFILE", "profiletab", nullptr, true};
const Opening CHALLENGES = {"activateLumenUIAtChallenges", "CHALLENGES", "challengestab", "challenges.cuid",
                            true};
const Opening LEADERBOARDS = {"activateLumenUIAtLeaderboards", "LEADERBOARDS", "leaderboardtab", nullptr,
                              true};
const Opening ACHIEVEMENTS = {"activateLumenUIAtAchievements", "ACHIEVEMENTS", "achievementstab", nullptr,
                              true};
const Opening ADD_FRIENDS = {"activateLumenUIAtAddFriends", "ADDFRIENDS", "profiletab", "friends.cuid", true};
const Opening SETTINGS = {"activateLumenUIAtSettings", "SETTINGS", "profiletab", "account_settings.cuid",
                          true};
const Opening GIFTING = {"activateLumenUIAtGifting", "GIFTING", "giftingtab", "promotional_gifts.cuid", true};
const Opening GIFTS_AND_MARKET = {"activateLumenUIAtGiftsAndMarket", "GIFTING_AND_MARKET", "giftingtab",
                                  "gifts_and_market.cuid", true};
const Opening VIRTUAL_GOODS = {"activateLumenUIAtVirtualGoods", "VIRTUALGOODS", "giftingtab",
                               "virtual_goods_store.cuid", true};
const Opening VIRTUAL_CURRENCIES = {"activateLumenUIAtVirtualCurrencies", "VIRTUALCURRENCIES", "giftingtab",
                                    "virtual_currencies.cuid", true};
const Opening FIND_FRIENDS = {"activateLumenUIAtFindFriends", "INV_LUMEN", "profiletab", "find_friends.cuid",
                              true};
const Opening INVITE_FRIENDS = {"activateLumenUIAtInviteFriends", "INV_FRIENDS", "profiletab",
                                "suggest_via_external_friend.cuid", true};
// This row and INVITE_VIA_TWITTER are the two that pass false for loginRequired; the other rows,
// the tablet one included, pass true.
const Opening INVITE_VIA_FACEBOOK = {"inviteFriendsViaFacebook", "INV_FACEBOOK", "profiletab",
                                     "facebook_invite.cuid", false};
const Opening INVITE_VIA_TWITTER = {"inviteFriendsViaTwitter", "INV_TWITTER", "profiletab",
                                    "twitter_invite.cuid", false};

// Building a std::string from a null pointer is undefined behaviour, so null has to become an
// empty optional before any string is made.
std::optional<std::string> optionalText(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// For CHALLENGES this writes the log line, records usage type CHALLENGES, then opens challengestab
// with the service base followed by challenges.cuid. The operation name is a separate parameter so
// that a row can be opened under another method's name. The name is logged through "%s" and is
// never itself the format string.
void open(const Opening& opening, const char* operation) {
  LMSessionLog::api("%s", operation);
  LMPrivateSession& lumen = session();
  // Recorded before the session is asked to open anything, so the record does not tell whether a
  // screen really appeared.
  if (opening.usageType) lumen.dataStore()->logUsageDataForUiActivatedWithType(opening.usageType);
  // The two parts are joined with nothing in between, so any separator has to come from the base.
  // The base is read afresh at each opening and is not stored in the row.
  const std::optional<std::string> page =
      opening.page ? std::optional<std::string>(lumen.serviceBaseUrl() + opening.page) : std::nullopt;
  lumen.activateLumenUIOnTabId(optionalText(opening.tabId), page, opening.loginRequired);
}

// The usual form, for rows whose own operation name is the public method being called.
void open(const Opening& opening) {
  open(opening, opening.operation);
}

// The hand-over dictionaries carry what was given; a missing entry reads as nil or NO.
void putText(host::Dictionary& arguments, const char* key, const std::optional<std::string>& value) {
  // An absent value leaves its key out altogether, while a present one is stored even when it is
  // empty. That keeps "not given" distinct from "given as empty" across the hand-over.
  if (value) arguments[key] = *value;
}

// A missing key and an entry that holds something other than text both give none. The text is
// copied out, so the result does not depend on the dictionary staying alive.
std::optional<std::string> takeText(const host::Dictionary& arguments, const char* key) {
  const auto entry = arguments.find(key);
  if (entry == arguments.end() || !entry->second.string()) return std::nullopt;
  return *entry->second.string();
}

// A misspelt key raises no error here: it simply reads as false. When renaming a key, change the
// writer and the doPost handlers together.
bool takeFlag(const host::Dictionary& arguments, const char* key) {
  const auto entry = arguments.find(key);
  return entry != arguments.end() && entry->second.boolValue();
}

// A missing entry reads as 0, which cannot be told apart from a stored 0;
// handOverLeaderboardResult therefore always stores the result.
double takeNumber(const host::Dictionary& arguments, const char* key) {
  const auto entry = arguments.find(key);
  return entry == arguments.end() ? 0 : entry->second.doubleValue();
}

// A call deferred past the end of the client (the game ended) goes with it.
void performOnMain(void (*operation)(const host::Dictionary&), host::Dictionary arguments) {
  // The job captures its own copy of the dictionary, because the caller returns without waiting
  // and its strings may be gone when the job runs. The operation is a plain function pointer, so
  // only static or free functions fit.
  host::RunLoop::main().perform([operation, arguments] {
    // Tested when the job runs, not when it is queued, since the client can end in between.
    // Without the test the operation would call session() after the client's end.
    if (LMClientPart<LMPrivateSession>::isRunning()) operation(arguments);
  });
}

// Builds the part shared by both asynchronous achievement posts. The flags are always present and
// the two texts only when given; doPostAchievement and doPostAchievementForGameCenter read them
// back under these same keys.
host::Dictionary achievementArguments(const std::optional<std::string>& achievementId, bool obtained,
                                      const std::optional<std::string>& description, bool alwaysPopup) {
  host::Dictionary arguments{{"obtained", obtained}, {"alwaysPopup", alwaysPopup}};
  putText(arguments, "achievementId", achievementId);
  putText(arguments, "description", description);
  return arguments;
}

// Common last step of the leaderboard posts, with or without a Game Center id. Note that
// lowestValFirst travels under the key "lowestFirst", the name the handler looks up.
void handOverLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                               const std::optional<std::string>& gameCenterLeaderboardId, bool isTimeBased) {
  host::Dictionary arguments{{"result", result},
                             {"leaderboardId", leaderboardId},
                             {"lowestFirst", lowestValFirst},
                             {"isTimeBased", isTimeBased}};
  putText(arguments, "gameCenterLeaderboardId", gameCenterLeaderboardId);
  // The dictionary is moved into the call and must not be used after this line.
  performOnMain(LumenSession::doPostLeaderboardResultForGameCenter, std::move(arguments));
}

}  // namespace

// --- Start, settings and orientation -----------------------------------------------------------

void LumenSession::initWithAppID(const std::optional<std::string>& appId, LumenSessionDelegate* delegate,
                                 double version, const std::optional<std::string>& theme,
                                 const std::string& secretKey) {
  // Logs none of its arguments, the secret key among them; keep it that way if a log line is
  // added.
  session().sessionActivatedWithAppID(appId, delegate, version, theme, secretKey);
}

void LumenSession::lockToOrientation(int orientation) {
  LMSessionLog::api("lockToOrientation: [%d]", orientation);
  session().lockToOrientation(orientation);
}

void LumenSession::lockToOrientationList(const std::vector<int>& orientations) {
  // Built only so that describe() can print the list; the session receives the original vector.
  host::Array numbers(orientations.begin(), orientations.end());
  LMSessionLog::api("lockToOrientationList: [%s]", LMSessionLog::describe(numbers).c_str());
  session().lockToOrientationList(orientations);
}

void LumenSession::activateLumenSetting(int setting, const host::Value& value) {
  // Logged before the setting takes effect. A call that uses setting 8 to turn the public API log
  // off therefore still gets its line, while one that turns it on does not.
  LMSessionLog::api("activateLumenSetting: [set %d][val %s]", setting, LMSessionLog::describe(value).c_str());
  session().activateLumenSetting(setting, value);
}

void LumenSession::closeLumenSession() {
  LMSessionLog::api("closeLumenSession");
}

// Takes the orientation being turned to, whereas didRotateFromInterfaceOrientation takes the one
// being left; swapping the two would report the turn backwards.
void LumenSession::willRotateToInterfaceOrientation(int orientation, double duration) {
  LMSessionLog::api("willRotateToInterfaceOrientation: [to %d][duration %f]", orientation, duration);
  session().willRotateToInterfaceOrientation(orientation, duration);
}

void LumenSession::didRotateFromInterfaceOrientation(int fromOrientation) {
  LMSessionLog::api("didRotateFromInterfaceOrientation: [from %d]", fromOrientation);
  session().didRotateFromInterfaceOrientation(fromOrientation);
}

// --- Opening and closing the screens -----------------------------------------------------------

void LumenSession::activateLumenUI() {
  // Tablets open on the side bar's own choice, without a usage record.
  static const Opening TABLET = {"activateLumenUI", nullptr, nullptr, nullptr, true};
  // The name is passed explicitly because the PROFILE row would otherwise log
  // activateLumenUIAtProfile. On a phone this gives the log line activateLumenUI, a PROFILE usage
  // record and profiletab; on a tablet the same log line, no record and no tab.
  open(session().isRunningOniPad() ? TABLET : PROFILE, "activateLumenUI");
}

void LumenSession::activateLumenUIAtProfile() {
  open(PROFILE);
}
void LumenSession::activateLumenUIAtChallenges() {
  open(CHALLENGES);
}
void LumenSession::activateLumenUIAtLeaderboards() {
  open(LEADERBOARDS);
}
void LumenSession::activateLumenUIAtAchievements() {
  open(ACHIEVEMENTS);
}
void LumenSession::activateLumenUIAtAddFriends() {
  open(ADD_FRIENDS);
}
void LumenSession::activateLumenUIAtSettings() {
  open(SETTINGS);
}
void LumenSession::activateLumenUIAtGifting() {
  open(GIFTING);
}
void LumenSession::activateLumenUIAtGiftsAndMarket() {
  open(GIFTS_AND_MARKET);
}
void LumenSession::activateLumenUIAtVirtualGoods() {
  open(VIRTUAL_GOODS);
}
void LumenSession::activateLumenUIAtVirtualCurrencies() {
  open(VIRTUAL_CURRENCIES);
}
void LumenSession::activateLumenUIAtFindFriends() {
  open(FIND_FRIENDS);
}
void LumenSession::activateLumenUIAtInviteFriends() {
  open(INVITE_FRIENDS);
}
void LumenSession::inviteFriendsViaFacebook() {
  open(INVITE_VIA_FACEBOOK);
}
void LumenSession::inviteFriendsViaTwitter() {
  open(INVITE_VIA_TWITTER);
}

// Does not go through open(), since an Opening row has no place for a leaderboard id. It repeats
// the same order by hand (log, usage record, open) and shares the LEADERBOARDS usage type with the
// general opening, so the records do not tell the two apart.
void LumenSession::activateLumenUIAtLeaderboardWithId(const std::string& leaderboardId) {
  LMSessionLog::api("activateLumenUIAtLeaderboardWithId");
  LMPrivateSession& lumen = session();
  lumen.dataStore()->logUsageDataForUiActivatedWithType("LEADERBOARDS");
  lumen.activateLumenUIAtLeaderboardWithId(leaderboardId);
}

void LumenSession::deactivateLumenUI() {
  LMSessionLog::api("deactivateLumenUI");
  session().deactivateLumenUI();
}

bool LumenSession::isLumenUIActive() {
  return session().isLumenUIActive();
}

bool LumenSession::userIsSignedIntoLumen() {
  return LMLoginHandler::sharedInstance().isUserLoggedIn();
}

// --- Posting -----------------------------------------------------------------------------------

bool LumenSession::postAchievement(const std::string& achievementId, bool obtained,
                                   const std::optional<std::string>& description, bool alwaysPopup) {
  // The bools are promoted to int when passed as variable arguments, so %d fits them and prints 0
  // or 1.
  LMSessionLog::api("postAchievement: [achievementId %s][obt %d][dsc %s][popup %d]", achievementId.c_str(),
                    obtained, text(description).c_str(), alwaysPopup);
  // Runs directly on the caller's thread, which is why the session's answer can be returned; the
  // asynchronous form has none to give.
  return session().postAchievement(achievementId, obtained, description, alwaysPopup);
}

// Returns before anything is posted. One call normally leaves two log lines, this one and that of
// doPostAchievement; the second is absent while the job is still queued or if the client ended
// first.
void LumenSession::postAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                        const std::optional<std::string>& description, bool alwaysPopup) {
  LMSessionLog::api("postAchievementAsync: [achievementId %s][obt %d][dsc %s][popup %d]",
                    text(achievementId).c_str(), obtained, text(description).c_str(), alwaysPopup);
  performOnMain(doPostAchievement, achievementArguments(achievementId, obtained, description, alwaysPopup));
}

// The main-thread half of postAchievementAsync, called through performOnMain with the dictionary
// from achievementArguments.
void LumenSession::doPostAchievement(const host::Dictionary& arguments) {
  const std::optional<std::string> achievementId = takeText(arguments, "achievementId");
  const std::optional<std::string> description = takeText(arguments, "description");
  const bool obtained = takeFlag(arguments, "obtained"), alwaysPopup = takeFlag(arguments, "alwaysPopup");
  LMSessionLog::api("doPostAchievement: [achievementId %s][obt %d][dsc %s][popup %d]",
                    text(achievementId).c_str(), obtained, text(description).c_str(), alwaysPopup);
  // A missing id goes on as empty text and does not stop the post, while a missing description
  // stays missing. The session's result is dropped, as the original caller has long since
  // returned.
  session().postAchievement(achievementId.value_or(""), obtained, description, alwaysPopup);
}

// Overload picked by the fifth argument. Even when that argument is none, the call goes to the
// session's five-argument form.
bool LumenSession::postAchievement(const std::string& achievementId, bool obtained,
                                   const std::optional<std::string>& description, bool alwaysPopup,
                                   const std::optional<std::string>& gameCenterAchievementId) {
  LMSessionLog::api("postAchievement: [achievementId %s][obt %d][dsc %s][popup %d][gamecenter id %s]",
                    achievementId.c_str(), obtained, text(description).c_str(), alwaysPopup,
                    text(gameCenterAchievementId).c_str());
  return session().postAchievement(achievementId, obtained, description, alwaysPopup,
                                   gameCenterAchievementId);
}

void LumenSession::postAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                        const std::optional<std::string>& description, bool alwaysPopup,
                                        const std::optional<std::string>& gameCenterAchievementId) {
  LMSessionLog::api("postAchievementAsync: [achievementId %s][obt %d][dsc %s][popup %d][gamecenter id %s]",
                    text(achievementId).c_str(), obtained, text(description).c_str(), alwaysPopup,
                    text(gameCenterAchievementId).c_str());
  host::Dictionary arguments = achievementArguments(achievementId, obtained, description, alwaysPopup);
  // Added after the shared part is built, and only when given, so the handler sees none for an id
  // that was not supplied.
  putText(arguments, "gameCenterAchievementId", gameCenterAchievementId);
  // Needs its own handler: doPostAchievement never reads gameCenterAchievementId, so the id would
  // be lost without any error.
  performOnMain(doPostAchievementForGameCenter, std::move(arguments));
}

void LumenSession::doPostAchievementForGameCenter(const host::Dictionary& arguments) {
  const std::optional<std::string> achievementId = takeText(arguments, "achievementId");
  const std::optional<std::string> description = takeText(arguments, "description");
  const std::optional<std::string> gameCenterId = takeText(arguments, "gameCenterAchievementId");
  const bool obtained = takeFlag(arguments, "obtained"), alwaysPopup = takeFlag(arguments, "alwaysPopup");
  LMSessionLog::api(
      "doPostAchievementForGameCenter: [achievementId %s][obt %d][dsc %s][popup %d][gamecenter id %s]",
      text(achievementId).c_str(), obtained, text(description).c_str(), alwaysPopup,
      text(gameCenterId).c_str());
  // Only the achievement id falls back to empty text; the Game Center id keeps its "none", so the
  // session can still tell that it was not given.
  session().postAchievement(achievementId.value_or(""), obtained, description, alwaysPopup, gameCenterId);
}

void LumenSession::postAchievementProgressWithLumenId(const std::string& achievementId,
                                                      const std::string& gameCenterId,
                                                      double percentageComplete,
                                                      const std::string& description) {
  // The line carries the shorter name postAchievementProgress, and gdId in it is the Game Center
  // id. The percentage is logged and passed on as given, without scaling or clamping.
  LMSessionLog::api("postAchievementProgress: [id %s][gdId %s][perc %f][desc %s]", achievementId.c_str(),
                    gameCenterId.c_str(), percentageComplete, description.c_str());
  session().postAchievementProgress(achievementId, gameCenterId, percentageComplete, description);
}

// Shorthand for a result that is not time based. Because each stage logs, a single call writes up
// to three lines: this one, that of the longer overload and that of the main-thread handler.
void LumenSession::postLeaderboardResult(double result, const std::string& leaderboardId,
                                         bool lowestValFirst) {
  LMSessionLog::api("postLeaderboardResult: [res %f][id %s][lvf %d]", result, leaderboardId.c_str(),
                    lowestValFirst);
  postLeaderboardResult(result, leaderboardId, lowestValFirst, false);
}

void LumenSession::postLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                                         bool isTimeBased) {
  LMSessionLog::api("postLeaderboardResult: [res %f][id %s][lvf %d][timeBased %d]", result,
                    leaderboardId.c_str(), lowestValFirst, isTimeBased);
  // With no Game Center id the key is left out of the dictionary, and the shared handler then
  // reads it as none.
  handOverLeaderboardResult(result, leaderboardId, lowestValFirst, std::nullopt, isTimeBased);
}

void LumenSession::postLeaderboardResultForGameCenter(double result, const std::string& leaderboardId,
                                                      bool lowestValFirst,
                                                      const std::string& gameCenterLeaderboardId) {
  // Logged as postLeaderboardResult, like the plain forms; the gamecenter id field is what marks
  // this variant in the log.
  LMSessionLog::api("postLeaderboardResult: [res %f][id %s][lvf %d][gamecenter id %s]", result,
                    leaderboardId.c_str(), lowestValFirst, gameCenterLeaderboardId.c_str());
  postLeaderboardResultForGameCenter(result, leaderboardId, lowestValFirst, gameCenterLeaderboardId, false);
}

void LumenSession::postLeaderboardResultForGameCenter(double result, const std::string& leaderboardId,
                                                      bool lowestValFirst,
                                                      const std::string& gameCenterLeaderboardId,
                                                      bool isTimeBased) {
  LMSessionLog::api("postLeaderboardResult: [res %f][id %s][lvf %d][gamecenter id %s][timeBased %d]", result,
                    leaderboardId.c_str(), lowestValFirst, gameCenterLeaderboardId.c_str(), isTimeBased);
  handOverLeaderboardResult(result, leaderboardId, lowestValFirst, gameCenterLeaderboardId, isTimeBased);
}

// Every leaderboard post ends here, also those without a Game Center id. For example,
// postLeaderboardResult(42.5, "7", true) arrives as result 42.5, leaderboardId "7", lowestFirst
// true and isTimeBased false, and goes to the session with no Game Center id.
void LumenSession::doPostLeaderboardResultForGameCenter(const host::Dictionary& arguments) {
  const double result = takeNumber(arguments, "result");
  const std::optional<std::string> leaderboardId = takeText(arguments, "leaderboardId");
  const std::optional<std::string> gameCenterId = takeText(arguments, "gameCenterLeaderboardId");
  const bool lowestFirst = takeFlag(arguments, "lowestFirst"),
             isTimeBased = takeFlag(arguments, "isTimeBased");
  LMSessionLog::api(
      "doPostLeaderboardResultForGameCenter: [res %f][id %s][lvf %d][gamecenter id %s][timeBased %d]", result,
      text(leaderboardId).c_str(), lowestFirst, text(gameCenterId).c_str(), isTimeBased);
  session().postLeaderboardResult(result, leaderboardId.value_or(""), lowestFirst, gameCenterId, isTimeBased);
}

void LumenSession::postOffer(const std::string& offerId) {
  LMSessionLog::api("postOffer: [offerId %s]", offerId.c_str());
  session().postOffer(offerId);
}

// No challenge id is passed: which challenge counts as the last one is for the session to know.
void LumenSession::postChallengeResultForLastChallenge(double result, bool withLumenDialog) {
  LMSessionLog::api("postChallengeResultForLastChallenge: [res %f][doDialog %d]", result, withLumenDialog);
  session().postChallengeResultForLastChallenge(result, withLumenDialog);
}

// --- System events and test operations ---------------------------------------------------------

bool LumenSession::applicationDidFinishLaunchingWithOptions(const host::Dictionary& options) {
  session().applicationDidFinishLaunchingWithOptions(options);
  // A constant answer: it reflects nothing of what the session did with the options.
  return true;
}

bool LumenSession::applicationHandleOpenUrl(const std::optional<std::string>& url) {
  session().applicationHandleOpenUrl(url);
  // Also constant, even when no url was given, so a caller cannot learn from it whether the url
  // was one for this client.
  return true;
}

// The system answers a registration request with either this callback or the failure one below, so
// the host should forward both.
void LumenSession::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const host::Data& token) {
  session().applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
}

void LumenSession::applicationDidFailToRegisterForRemoteNotificationsWithError(const LMError& error) {
  session().applicationDidFailToRegisterForRemoteNotificationsWithError(error);
}

void LumenSession::applicationDidReceiveRemoteNotification(const host::Dictionary& userInfo) {
  session().applicationDidReceiveRemoteNotification(userInfo);
}

bool LumenSession::appWasStartedFromPendingUrl() {
  return session().appWasStartedFromPendingUrl();
}

void LumenSession::activateLumenUIFromPendingUrl() {
  // Uses write(), so the "--> " prefix is spelled out in the text; the api() calls leave it out.
  LMSessionLog::write("--> activateLumenUIFromPendingUrl");
  session().activateLumenUIFromPendingUrl();
}

bool LumenSession::isGameCenterAvailableOnDevice() {
  return session().isGameCenterAvailableOnDevice();
}

void LumenSession::authenticateLocalPlayerWithCompletionHandler(
    std::function<void(const std::optional<LMError>&)> handler) {
  // The handler is moved on to the session, so whatever it captures must stay valid until it has
  // run.
  session().authenticateLocalPlayer(std::move(handler));
}

void LumenSession::TEST_GameCenterFunc() {
  session().gameCenter().getGameCenterLocalPlayerFriendsList(
      [](const std::optional<std::vector<host::GameKit::Player>>& players,
         const std::optional<LMError>& error) {
        // An error takes precedence over any list. A missing or empty list logs nothing, and the
        // empty test must come before front(), which is undefined on an empty vector.
        if (error)
          LMSessionLog::api("error in TEST_GameCenterFunc %s", error->localizedDescription.c_str());
        else if (players && !players->empty())
          LMSessionLog::api("player alias %s", players->front().alias.c_str());
      });
}

void LumenSession::TEST_deleteLumenUserData() {
  session().TEST_deleteLumenUserData();
}

// --- Conversions -------------------------------------------------------------------------------

std::optional<std::string> LumenSession::convertToNSString(const host::Value& object) {
  // Tried first, because a player reference is neither an array nor a dictionary and would
  // otherwise fall through to none.
  if (const LumenPlayer* player = object.object<LumenPlayer>()) {
    const std::string envelope = player->playerData() ? player->playerData()->JSONRepresentation() : "";
    // Empty text becomes none, so a player without a record and a record that writes nothing look
    // the same to the caller.
    return envelope.empty() ? std::nullopt : std::optional<std::string>(envelope);
  }
  // Only containers are written: a bare number or a plain string gives none, not its JSON form.
  if (object.array() || object.dictionary()) return host::writeJson(object);
  return std::nullopt;
}

std::optional<host::Value> LumenSession::convertDataStringToObject(const std::optional<std::string>& text) {
  // The presence test must come first, since text->empty() on an empty optional is undefined.
  // Inside this method the parameter hides the text() helper from the top.
  if (!text || text->empty()) return std::nullopt;
  return host::parseJson(*text);
}
