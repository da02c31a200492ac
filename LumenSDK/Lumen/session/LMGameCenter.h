#ifndef LMGAMECENTER_H
#define LMGAMECENTER_H

#include "LMAbstractServerData.h"
#include "LMError.h"
#include "LMGameCenterPostManager.h"
#include "LMSessionLinks.h"

#include <host/GameKit.h>
#include <host/LifeToken.h>
#include <host/NotificationCenter.h>
#include <host/ui/GameCenterViewControllers.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMSessionState;

// The session's Game Center side: availability, the local player's authentication and identity
// (handed to the session, whose requests carry it), friends, the system leaderboard and
// achievement screens, the copy of the service's history into Game Center, and the mirror of the
// client's results and achievements into the report queue, which it owns. Nothing happens unless
// Game Center support is on (workaround setting 5 "YES" and Game Center on the device). Main
// thread only, with the session that owns it.
class LMGameCenter : public LMGameCenterPostingGate,
                     public LMGameCenterScoresLink,
                     public host::ui::LeaderboardViewControllerDelegate,
                     public host::ui::AchievementViewControllerDelegate {
 public:
  using Completion = std::function<void(const std::optional<LMError>& error)>;
  using FriendIDsLoaded = std::function<void(const std::optional<std::vector<std::string>>& playerIDs,
                                             const std::optional<LMError>&)>;
  // Friends as players; where only their ids are known (an error, no friends), players without
  // aliases.
  using FriendsLoaded = std::function<void(const std::optional<std::vector<host::GameKit::Player>>& players,
                                           const std::optional<LMError>&)>;

  // Paths under the service base where the service keeps the player's history.
  static constexpr const char* LEADERBOARD_HISTORY_PATH = "game_center_leaderboards";
  static constexpr const char* ACHIEVEMENT_HISTORY_PATH = "game_center_achievements";
  // The historic sync runs at most once in this many seconds.
  static constexpr double SYNC_INTERVAL_SECONDS = 3600;

  // Follows the local player's changes from now on.
  // links: the screens that show its notices and the fetch manager whose pages it refreshes.
  LMGameCenter(LMSessionState& session, LMSessionLinks& links);
  ~LMGameCenter() override;
  LMGameCenter(const LMGameCenter&) = delete;
  LMGameCenter& operator=(const LMGameCenter&) = delete;

  bool isGameCenterAvailableOnDevice() const;
  bool isGameCenterSupportEnabled() const override;

  // --- The local player -------------------------------------------------------------------------
  // Support off: nothing happens and the handler is never called.
  void authenticateLocalPlayer(Completion handler);
  bool isLocalPlayerAuthenticated() const;
  // None while support is off or no player has signed in on the device.
  std::optional<std::string> getGameCenterLocalPlayerID() const;
  std::optional<std::string> getGameCenterLocalPlayerAlias() const;
  bool isGameCenterLocalPlayerUnderAge() const;
  // The friends known now; none until loaded, and asking starts the loading.
  std::optional<std::vector<std::string>> getGameCenterLocalPlayerFriendIDsList();
  void getGameCenterLocalPlayerFriendIDsList(FriendIDsLoaded handler);
  void getGameCenterLocalPlayerFriendsList(FriendsLoaded handler);
  void doGameCenterLocalPlayerChanged();
  void doGameCenterLocalPlayerAuthenticationChanged();
  // A new player id gets its secret; the session's requests carry the three.
  void handleGameCenterUserLogin(const std::string& playerID, const std::string& alias);
  void handleGameCenterUserLogout();

  // --- Results and achievements -----------------------------------------------------------------
  // Each replaces what waits in the queue for the same leaderboard or achievement, so the newest
  // report goes. A result is reported as its integer part.
  void doPostGameCenterLeaderboardResult(double result, const std::string& leaderboardId) override;
  void doPostGameCenterAchievement(const std::string& achievementId, bool obtained) override;
  void doPostGameCenterAchievementProgress(double percent, const std::string& achievementId);

  // --- The service's history --------------------------------------------------------------------
  // Whether the last sync is more than SYNC_INTERVAL_SECONDS ago (or there was none).
  bool canSyncGameCenterData() const;
  // Asked by the player: copies the whole history again, at most once an hour. The popup says what
  // happened: the sync started, or why it cannot run now.
  void doGameCenterSync();
  // Fetches the parts of the history not copied yet, for a signed-in player of the service.
  void requestHistoricLeaderboardAndAchievementData();
  // Fetch completions: copy the fetched history into Game Center.
  void postHistoricLeaderboardDataToGameCenter(const host::Notification& notification);
  void postHistoricAchievementDataToGameCenter(const host::Notification& notification);

  // --- The system screens, modal over the client's screens --------------------------------------
  // They list what the game service holds, as the game's own views do; a chosen category that the
  // service has shows its board alone.
  void displayGKLeaderboardViewControllerWithCategory(const std::string& category);
  void displayGKAchievementViewController();
  void leaderboardViewControllerDidFinish(host::ui::LeaderboardViewController&) override;
  void achievementViewControllerDidFinish(host::ui::AchievementViewController&) override;
  host::ui::LeaderboardViewController* leaderboardScreen() const { return m_gkLeaderboardVC.get(); }
  host::ui::AchievementViewController* achievementScreen() const { return m_gkAchievementVC.get(); }

  // --- The report queue -------------------------------------------------------------------------
  // Makes the queue once, while support is on, and starts it.
  void startGameCenterPostManager();
  // Null until made.
  LMGameCenterPostManager* gameCenterPostManager() const { return m_gcPostManager.get(); }

  // The queue's gate.
  bool isPostingHeld() const override;
  bool isServiceReachable() const override;
  std::optional<std::string> signedInPlayerID() const override;

 private:
  // The sync's notice on the screens, when they are installed.
  void showSyncPopup(const std::string& body) const;
  // Why the history cannot be asked for now, for the player; none when it can.
  std::optional<std::string> whyHistoryCannotBeRequested() const;

  LMSessionState& m_session;
  LMSessionLinks& m_links;
  std::unique_ptr<LMGameCenterPostManager> m_gcPostManager;
  host::ui::Ref<host::ui::LeaderboardViewController> m_gkLeaderboardVC;
  host::ui::Ref<host::ui::AchievementViewController> m_gkAchievementVC;
  // Handlers that Game Center calls after this is gone do nothing.
  host::LifeToken m_lifeToken;

  void registerForGameCenterNotifications();
  void unregisterFromGameCenterNotifications();
  // Under the signed-in player, or NO_PLAYER while none is known.
  std::string reportPlayerKey() const;
  void queueReport(const LMGameCenterReportPtr& report);
  // Queues a report of the service's history beside what waits already, once.
  void mergeHistoricReport(const LMGameCenterReportPtr& report);
  // Queues the fetch of a part of the history and copies it through copy when it arrives.
  void requestHistory(LMServerDataPtr request, void (LMGameCenter::*copy)(const host::Notification&));
  void markHistoryPosted(const char* key);
  host::ui::ViewController* presentingController() const;
  template <class Handler>
  auto whileAlive(Handler handler) const;
};

#endif
