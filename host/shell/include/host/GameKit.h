#ifndef HOST_GAMEKIT_H
#define HOST_GAMEKIT_H

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace host {

namespace ui {
class AchievementViewController;
class LeaderboardViewController;
}  // namespace ui

// The game service (players, leaderboards, achievements), faked locally. There is one local
// player, whose sign-in succeeds or fails with the error code of a setting (--game-center-error),
// and whose first sign-in a setting has the player dismiss (--game-center-signed-out);
// the leaderboard categories, achievement descriptions, scores and achievements are kept in
// FILE_NAME in the user's data folder (written whole: temp file, sync, rename), so that what is
// reported today is loaded tomorrow, and so are the local player's friends; a file that does not
// read (no regular file, larger than 1 MiB, nested deeper than the state goes, no JSON object, a
// part of another shape than the service writes) is set aside as FILE_NAME.damaged-TIME and the
// service starts afresh, and a state that would be larger is not stored. A file whose read fails
// (too many open files, an I/O error) is left as it is, with one line: the request fails, and the
// next one reads it again. A score or achievement the
// signed-in player reports while the service cannot be reached fails as it would, but is kept in
// the file and reaches the service when it can be reached again with that player signed in (the
// network back, a later run). The state is read once and kept until the file changes. Every completion
// handler and authentication- or player-change notification runs later on the main run loop,
// never inside the call that asked. The local player is never under age. The leaderboard and
// achievement views are the UI toolkit's screens (host/ui/GameCenterViewControllers.h) listing
// what the file holds, presented modally in the UI's window (made over the program's window when
// there is none yet) and closed by their "Done" or finishPresentedView(). Without the program's
// window they show nothing. It cannot reach other players or rank scores by time scope. Main
// thread only.
class GameKit {
 public:
  static constexpr const char* FILE_NAME = "GameKit.json";
  // The leaderboards and achievements the game's developer set up, in the bundle folder.
  static constexpr const char* CONFIGURATION_FILE_NAME = "game-service.json";
  static constexpr const char* ERROR_DOMAIN = "GKErrorDomain";
  enum ErrorCode {
    CANCELLED = 2,
    COMMUNICATIONS_FAILURE = 3,
    IN_PROGRESS = 7,
    NOT_SUPPORTED = 16,
    INVALID_PARAMETER = 17
  };

  struct Error {
    std::string domain;
    int code = 0;
    std::string localizedDescription;
  };
  struct Score {
    std::string playerID;
    int rank = 0;
    int64_t value = 0;
  };
  struct AchievementDescription {
    std::string identifier, title, achievedDescription;
  };
  struct Achievement {
    std::string identifier;
    bool completed = false;
    double percentComplete = 0;
    bool hidden = false;
  };
  struct Player {
    std::string playerID, alias;
  };
  struct ScoreRange {
    std::vector<Score> scores;
    int maxRange = 0;
    std::optional<Score> localPlayerScore;
  };
  enum class View { NONE, LEADERBOARD, ACHIEVEMENTS };

  using Completion = std::function<void(const std::optional<Error>&)>;

  static GameKit& shared();

  // Settings of the stand-in. A sign-in error code of 0 lets the player in.
  void setAuthenticationError(int code) { m_authenticationError = code; }
  // The next sign-in is dismissed by the player (CANCELLED), as a player who dismisses the sign-in
  // the game asks for at its start; the sign-ins after it go on.
  void dismissNextSignIn() { m_dismissNextSignIn = true; }
  // While offline, or while the network counts as unreachable (host/Reachability.h), every request
  // but the sign-in fails with COMMUNICATIONS_FAILURE.
  void setOffline(bool offline);
  void setAvailable(bool available) { m_available = available; }
  bool isAvailable() const { return m_available; }

  // The local player.
  const std::string& playerID() const { return m_playerID; }
  const std::string& alias() const { return m_alias; }
  bool isAuthenticated() const { return m_authenticated; }
  void authenticate(Completion handler);
  bool isUnderage() const { return false; }
  // Signs the player out, as the system's settings would (for tests and diagnostics).
  void signOut();
  // Another player signs in on the device, as the system's settings would (for tests).
  void switchPlayer(const std::string& playerID, const std::string& alias);

  // Called on every change of the player's authentication, until removed.
  void addAuthenticationObserver(const void* owner, std::function<void()> observer);
  void removeAuthenticationObserver(const void* owner);
  // Called when another player takes the device, until removed.
  void addPlayerChangeObserver(const void* owner, std::function<void()> observer);
  void removePlayerChangeObserver(const void* owner);

  // The local player's friends' ids: none until loadFriends answered.
  const std::optional<std::vector<std::string>>& friends() const { return m_friends; }
  void loadFriends(
      std::function<void(const std::vector<std::string>& playerIDs, const std::optional<Error>&)> handler);
  // The players known to the service among playerIDs.
  void loadPlayers(const std::vector<std::string>& playerIDs,
                   std::function<void(const std::vector<Player>&, const std::optional<Error>&)> handler);

  void loadCategories(std::function<void(const std::vector<std::string>& categories,
                                         const std::vector<std::string>& titles, const std::optional<Error>&)>
                          handler);
  // Ranks count from 1; the best score of each player, highest first.
  void loadScores(const std::string& category, int start, int length,
                  std::function<void(const ScoreRange&, const std::optional<Error>&)> handler);
  void reportScore(const std::string& category, int64_t value, Completion handler);
  void reportAchievement(const std::string& identifier, double percent, Completion handler);
  void loadAchievementDescriptions(
      std::function<void(const std::vector<AchievementDescription>&, const std::optional<Error>&)> handler);
  void loadAchievements(
      std::function<void(const std::vector<Achievement>&, const std::optional<Error>&)> handler);

  // The views: one at a time; finishing closes the view (animated) and calls its finish handler
  // later.
  void presentView(View view, std::function<void()> onFinish);
  View presentedView() const { return m_presentedView; }
  void finishPresentedView();
  // Fills a leaderboard or achievement screen with what the file holds, as the views list it, for a
  // caller that presents the screen itself. A damaged file, set aside, lists nothing of its own, nor
  // does one that could not be read.
  void fillScreen(ui::LeaderboardViewController& screen) const;
  void fillScreen(ui::AchievementViewController& screen) const;

  // What the service holds, as configured by the game's developer.
  void setCategories(const std::vector<std::pair<std::string, std::string>>& idsAndTitles);
  void setAchievementDescriptions(const std::vector<AchievementDescription>& descriptions);
  // The local player's friends, known to the service as players.
  void setFriends(const std::vector<Player>& friends);
  // Forgets the player's state, the settings and every result still on its way, and closes a
  // view at once; the file stays (for tests).
  void reset();

 private:
  int m_authenticationError = 0;
  bool m_dismissNextSignIn = false;
  bool m_offline = false;
  bool m_available = true;
  bool m_authenticated = false;
  std::string m_playerID = "G:1";
  std::string m_alias = "Player";
  std::optional<std::vector<std::string>> m_friends;
  using Observers = std::map<const void*, std::function<void()>>;
  Observers m_observers;
  Observers m_playerObservers;
  View m_presentedView = View::NONE;
  std::function<void()> m_onFinish;

  static std::string file();
  static Error error(int code, const std::string& description);
  static Error uncompletedError();
  static Error storeError();
  // Why a sign-in failed with code, in the player's words.
  static Error signInError(int code);
  bool isReachable() const;
  std::optional<Error> requestError() const;
  // Runs use on the stored state, then stores it when asked; the request's failure (offline, not
  // signed in, a file that could not be read or stored, which is then left alone) is the answer.
  std::optional<Error> useState(const std::function<void(nlohmann::json&)>& use, bool store) const;
  // Stores a report in its part of the state, or in unsentPart while the service cannot be reached.
  std::optional<Error> storeReport(const char* part, const char* unsentPart,
                                   const std::function<void(nlohmann::json&)>& report) const;
  // Sends the signed-in player's reports kept unsent, when the service can be reached.
  void sendUnsent();
  void notifyAuthenticationChanged() { notify(m_observers); }
  void notify(Observers& observers);
};

}  // namespace host

#endif
