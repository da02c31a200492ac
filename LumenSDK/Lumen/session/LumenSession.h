#ifndef LUMENSESSION_H
#define LUMENSESSION_H

#include "LMError.h"
#include "LumenSessionDelegate.h"

#include <host/SystemLog.h>
#include <host/Value.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The public API log switch, on at start; workaround setting 8 turns it.
inline bool AllowPublicAPILog() {
  return host::SystemLog::isPublicApiLogAllowed();
}
inline void EnablePublicAPILog(bool allowed) {
  host::SystemLog::setPublicApiLogAllowed(allowed);
}

// The one entry point through which the host application drives the social-network client:
// starting it, opening and closing its screens, changing its settings, posting achievements and
// leaderboard results and passing on rotation and system events. Class operations only; each
// forwards to the session (creating it on first use) after writing its "--> " line to the system
// log while the public API log is on. The client answers through LumenSessionDelegate.
class LumenSession {
 public:
  LumenSession() = delete;

  // --- Start, settings and orientation --------------------------------------------------------
  // A missing appId leaves the client unable to open its screens; the failure is only logged.
  static void initWithAppID(const std::optional<std::string>& appId, LumenSessionDelegate* delegate,
                            double version, const std::optional<std::string>& theme,
                            const std::string& secretKey);
  static void lockToOrientation(int orientation);
  static void lockToOrientationList(const std::vector<int>& orientations);
  // A null value removes the setting (see LMWorkaroundSettings).
  static void activateLumenSetting(int setting, const host::Value& value);
  static void closeLumenSession();
  static void willRotateToInterfaceOrientation(int orientation, double duration);
  static void didRotateFromInterfaceOrientation(int fromOrientation);

  // --- Opening and closing the screens ----------------------------------------------------------
  static void activateLumenUI();
  static void activateLumenUIAtProfile();
  static void activateLumenUIAtChallenges();
  static void activateLumenUIAtLeaderboards();
  static void activateLumenUIAtLeaderboardWithId(const std::string& leaderboardId);
  static void activateLumenUIAtAchievements();
  static void activateLumenUIAtAddFriends();
  static void activateLumenUIAtSettings();
  static void activateLumenUIAtGifting();
  static void activateLumenUIAtGiftsAndMarket();
  static void activateLumenUIAtVirtualGoods();
  static void activateLumenUIAtVirtualCurrencies();
  static void activateLumenUIAtFindFriends();
  static void activateLumenUIAtInviteFriends();
  static void inviteFriendsViaFacebook();
  static void inviteFriendsViaTwitter();
  // Ends with lumenUiDeactivated to the delegate, also when no screen is open.
  static void deactivateLumenUI();
  static bool isLumenUIActive();
  static void displaySplashScreen() {}
  // Whether the client's screens were ever opened on this device.
  static bool userIsSignedIntoLumen();
  static void postLoginAnalytics() {}

  // --- The pull-in overlay, by edge name ("bottom", "right", "top", "left") -------------------
  // An unknown edge name is logged as an error and nothing more happens. Each opening logs a usage
  // record; while an overlay is up, further openings change nothing. Closed: only the tab strip
  // shows.
  static void activateLumenPullTabFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnProfileFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnAchievementsFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnNewsFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnLeaderboardsFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnLeaderboardWithId(const std::string& leaderboardId,
                                                      const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnChallengesFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnFindFriendsFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnSettingsFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnGiftsFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnVirtualGoodsFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnVirtualCurrenciesFromScreenEdge(const std::string& edge,
                                                                    bool closed = true);
  static void activateLumenPullTabOnGiftsAndMarketFromScreenEdge(const std::string& edge, bool closed = true);
  static void activateLumenPullTabOnFriendsFromScreenEdge(const std::string& edge, bool closed = true);
  // A strip of the tabs named (tab ids such as "news", "profile", "settings"); an empty list is
  // refused. Named apart from the form with a leaderboard so that no literal binds to the wrong
  // parameter.
  static void activateLumenPullTabOn(const std::vector<std::string>& tabIds, const std::string& edge,
                                     bool closed = true);
  static void activateLumenPullTabOnWithLeaderboardId(const std::vector<std::string>& tabIds,
                                                      const std::optional<std::string>& leaderboardId,
                                                      const std::string& edge, bool closed = true);

  // --- The pull-in overlay, by edge number (0 bottom, 1 right, 2 top, 3 left) -----------------
  static void activateLumenPullTabUIFromScreenEdge(int edge, bool closed = true);
  static void activateLumenPullTabUIOnNewsFromScreenEdge(int edge, bool closed = true);
  static void activateLumenPullTabUIOnProfileFromScreenEdge(int edge, bool closed = true);
  static void activateLumenPullTabUIOnLeaderboardsFromScreenEdge(int edge, bool closed = true);
  static void activateLumenPullTabUIOnLeaderboardWithId(const std::string& leaderboardId, int edge,
                                                        bool closed = true);
  static void activateLumenPullTabUIOnAchievementsFromScreenEdge(int edge, bool closed = true);
  static void activateLumenPullTabUIOnChallengesFromScreenEdge(int edge, bool closed = true);
  static void activateLumenPullTabUIOnGiftsFromScreenEdge(int edge, bool closed = true);
  static void activateLumenPullTabUIOnFindFriendsFromScreenEdge(int edge, bool closed = true);
  // Tab codes: 1 news, 2 profile, 3 leaderboards, 4 achievements, 5 challenges, 6 gifting,
  // 7 virtual currencies; other codes are skipped, and a list without a known code is refused.
  static void activateLumenPullTabUIOn(const std::vector<int>& tabCodes, int edge, bool closed = true);
  static void activateLumenPullTabOnSwitchUserFromScreenEdge(int edge, bool closed = true);
  // Slides the overlay out; nothing more without one.
  static void deactivateLumenPullTab();
  // Pulls an open overlay back to its tab strip.
  static void resetLumenPullTabState();

  // --- Posting ------------------------------------------------------------------------------
  // The synchronous operations run on the caller's thread; the asynchronous ones, and every
  // leaderboard operation, hand their arguments to the main thread.
  static bool postAchievement(const std::string& achievementId, bool obtained,
                              const std::optional<std::string>& description, bool alwaysPopup);
  static void postAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                   const std::optional<std::string>& description, bool alwaysPopup);
  static void doPostAchievement(const host::Dictionary& arguments);
  static bool postAchievement(const std::string& achievementId, bool obtained,
                              const std::optional<std::string>& description, bool alwaysPopup,
                              const std::optional<std::string>& gameCenterAchievementId);
  static void postAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                   const std::optional<std::string>& description, bool alwaysPopup,
                                   const std::optional<std::string>& gameCenterAchievementId);
  static void doPostAchievementForGameCenter(const host::Dictionary& arguments);
  static void postAchievementProgressWithLumenId(const std::string& achievementId,
                                                 const std::string& gameCenterId, double percentageComplete,
                                                 const std::string& description);
  static void postLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst);
  static void postLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                                    bool isTimeBased);
  // The Game Center variants; named apart so that a literal id never binds to the time flag.
  static void postLeaderboardResultForGameCenter(double result, const std::string& leaderboardId,
                                                 bool lowestValFirst,
                                                 const std::string& gameCenterLeaderboardId);
  static void postLeaderboardResultForGameCenter(double result, const std::string& leaderboardId,
                                                 bool lowestValFirst,
                                                 const std::string& gameCenterLeaderboardId,
                                                 bool isTimeBased);
  static void doPostLeaderboardResultForGameCenter(const host::Dictionary& arguments);
  static void postOffer(const std::string& offerId);
  static void postChallengeResultForLastChallenge(double result, bool withLumenDialog);

  // --- System events and test operations ------------------------------------------------------
  static bool applicationDidFinishLaunchingWithOptions(const host::Dictionary& options);
  static bool applicationHandleOpenUrl(const std::optional<std::string>& url);
  static void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const host::Data& token);
  static void applicationDidFailToRegisterForRemoteNotificationsWithError(const LMError& error);
  static void applicationDidReceiveRemoteNotification(const host::Dictionary& userInfo);
  static bool appWasStartedFromPendingUrl();
  static bool appWasStartedFromPendingChallenge() { return appWasStartedFromPendingUrl(); }
  static void activateLumenUIFromPendingUrl();
  static bool isGameCenterAvailableOnDevice();
  static void authenticateLocalPlayerWithCompletionHandler(
      std::function<void(const std::optional<LMError>&)> handler);
  // Loads Game Center's friends and logs the first one's alias, or the error.
  static void TEST_GameCenterFunc();
  // Empties the data store and writes its file.
  static void TEST_deleteLumenUserData();

  // --- Conversions for a host that binds the client into another engine -----------------------
  // A reference to LumenPlayer gives the JSON envelope of the record it holds; an array or a
  // dictionary its JSON text; anything else (or a player without a record) none.
  static std::optional<std::string> convertToNSString(const host::Value& object);
  // The value the JSON text reads as; none for no text, empty text or text that is not JSON.
  static std::optional<host::Value> convertDataStringToObject(const std::optional<std::string>& text);
};

#endif
