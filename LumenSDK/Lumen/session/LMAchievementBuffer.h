#ifndef LMACHIEVEMENTBUFFER_H
#define LMACHIEVEMENTBUFFER_H

#include "LMBufferPosting.h"
#include "LMDataStore.h"
#include "LMStoredDictionary.h"

#include <host/Value.h>

#include <optional>
#include <string>

// Turns the game's achievements and leaderboard results into signed null posts on the session's
// post queue, only when they change the state last posted: an achievement's obtained flag, a
// leaderboard's best result (strictly better, by the leaderboard's direction). Remembers what was
// posted and which achievement popups were handled in the data store, drops stale cached copies
// of the service's achievement and leaderboard data, and mirrors each post to Game Center where
// the session's Game Center side is installed and on. Main thread.
class LMAchievementBuffer {
 public:
  static constexpr const char* POPUP_TITLE = "Achievement";

  // Loads the saved dictionaries.
  explicit LMAchievementBuffer(LMBufferParts parts) : m_parts(parts) { loadFromFile(); }

  void loadFromFile();
  // Stores the dictionaries in the data store and writes its file.
  void writeToFile();

  // Posts a change of the achievement's state; shows its popup the first time it is obtained with
  // a description (always with alwaysPopup). Answers true the first time the id is handled and
  // whenever a popup is forced.
  bool postAchievement(const std::string& achievementId, bool wasObtained,
                       const std::optional<std::string>& description, bool alwaysPopup,
                       const std::optional<std::string>& gameCenterAchievementId);
  // Posts a result better than the best posted one (smaller with lowestValFirst); a time-based
  // leaderboard posts its first result of each run and Pacific day whatever it is. A result
  // without a leaderboard id is refused on the log.
  void postLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                             const std::optional<std::string>& gameCenterLeaderboardId, bool isTimeBased);

  // The service's posts, replacing any waiting post of the same id; true when scheduled.
  bool doPostAchievement(const std::string& achievementId, bool wasObtained);
  bool doPostLeaderboardResult(double result, const std::string& leaderboardId);
  void clearPostQueueForAchievementId(const std::string& achievementId);
  void clearPostQueueForLeaderboardId(const std::string& leaderboardId);
  // Drops stale copies of the service's data from the fetch manager's cache of this run: the
  // first achievement data found (with every copy equal to it), every leaderboard's data of the id.
  void clearAchievementsCache();
  void clearLeaderboardCacheForLeaderboardId(const std::string& leaderboardId);

  // Whether the day of the month in the Pacific zone changed since the last call; the first call
  // of a run answers false.
  bool logTimeAndPassedMidnightPST();
  // Forgets every posted value and popup.
  void clearBuffer();

  const LMStoredDictionary& _previousValueDict() const { return m_previousValueDict; }
  const LMStoredDictionary& _popupDictionary() const { return m_popupDictionary; }
  const host::Dictionary& _havePostedThisSessionDict() const { return m_havePostedThisSessionDict; }

 private:
  const LMBufferParts m_parts;
  // Achievement id -> obtained (boolean), leaderboard id -> best result (single-precision real).
  LMStoredDictionary m_previousValueDict{m_parts.dataStore, LMDataStore::ACHIEVEMENT_BUFFER};
  // Achievement id -> true once its popup was handled.
  LMStoredDictionary m_popupDictionary{m_parts.dataStore, LMDataStore::ACHIEVEMENT_BUFFER_POPUPS};
  // Time-based leaderboards posted in this run and Pacific day.
  host::Dictionary m_havePostedThisSessionDict;
  std::optional<int> m_lastPostDay;  // day of the month, Pacific zone

  // The popup part of postAchievement.
  bool handlePopup(const std::string& achievementId, bool wasObtained,
                   const std::optional<std::string>& description, bool alwaysPopup);
  void presentPopup(const std::string& body) const;
};

#endif
