#ifndef LMGAMECENTERPOSTMANAGER_H
#define LMGAMECENTERPOSTMANAGER_H

#include "LMArchiveFile.h"

#include <host/LifeToken.h>
#include <host/Value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One report for Game Center: a score for a leaderboard or an achievement's progress.
struct LMGameCenterReport {
  enum Kind { SCORE, ACHIEVEMENT };
  Kind kind = SCORE;
  std::string gameCenterId;    // the leaderboard's category or the achievement's identifier
  int64_t value = 0;           // scores
  double percentComplete = 0;  // achievements

  static std::shared_ptr<LMGameCenterReport> score(std::string category, int64_t value);
  static std::shared_ptr<LMGameCenterReport> achievement(std::string identifier, double percent);
};
// Reports are told apart by identity: the same report object, not an equal one.
using LMGameCenterReportPtr = std::shared_ptr<LMGameCenterReport>;

// What a sending pass asks of the session before it reports anything.
class LMGameCenterPostingGate {
 public:
  virtual ~LMGameCenterPostingGate() = default;
  // Workaround setting 2 holds all background posting.
  virtual bool isPostingHeld() const = 0;
  virtual bool isServiceReachable() const = 0;
  // The local player's id while Game Center support is on and the player is signed in.
  virtual std::optional<std::string> signedInPlayerID() const = 0;
};

// Keeps the client's Game Center reports, per Game Center player, until Game Center accepted them:
// persisted whole as FILE_NAME in the Documents folder, sent two at a time for the signed-in player
// when the gate allows, a failed report kept and tried again only after retryAllPosts (or in a
// later run). Reports made while no player was known wait under NO_PLAYER until one signs in.
// Whoever changes the queue (Game Center's completion handlers included) writes the file at once,
// under the queue's one lock. A file that does not read as a queue is set aside (LMArchiveFile)
// and the queue starts empty.
class LMGameCenterPostManager {
 public:
  static constexpr const char* FILE_NAME = "GCPostManager";
  static constexpr const char* NO_PLAYER = "none";
  // Reports handed to Game Center in one pass.
  static constexpr int PASS_BUDGET = 2;

  using Queue = std::map<std::string, std::vector<LMGameCenterReportPtr>>;

  // Reads the file and follows the service's reachability; the gate outlives the queue.
  explicit LMGameCenterPostManager(const LMGameCenterPostingGate& gate);
  // Writes the file.
  ~LMGameCenterPostManager();
  LMGameCenterPostManager(const LMGameCenterPostManager&) = delete;
  LMGameCenterPostManager& operator=(const LMGameCenterPostManager&) = delete;

  std::string saveFilePath() const;
  // Replaces the file with the queue; false (the old file kept) when that failed.
  bool writeToFile();
  void readFromFile();

  // Moves the reports made while no player was known to the player now signed in (replacing
  // what that player had queued) and writes the file.
  void convertNullUserDataToUseCurrentGameCenterUser(const std::optional<std::string>& playerID);
  // Appends report to the player's queue, starts a pass while posting, and writes the file.
  void scheduleDataForPost(LMGameCenterReportPtr report, const std::string& player);
  // Drops the player's waiting reports for the leaderboard or achievement; the file is not written.
  void clearPostQueueWithGameCenterId(const std::string& gameCenterId, const std::string& player);

  void startPosting();
  // Reports already handed to Game Center still complete.
  void stopPosting();
  bool isPosting() const;
  // Stops posting and empties the queue in memory; the file keeps it until the next write.
  void clearData();
  // Writes the file, forgets the failures and starts a pass.
  void retryAllPosts();
  // One sending pass: at most PASS_BUDGET of the signed-in player's reports that are neither on
  // their way nor failed.
  void processOutstandingData();

  bool isItemBeingPosted(const LMGameCenterReportPtr& report, const std::string& player) const;
  bool hasItemBeenPostedAndFailed(const LMGameCenterReportPtr& report, const std::string& player) const;
  // A copy of the queue.
  Queue queue() const;

 private:
  const LMGameCenterPostingGate& m_gate;
  mutable std::recursive_mutex m_mutex;
  Queue m_serverDataDictionary;    // persisted
  Queue m_requestsBeingProcessed;  // handed to Game Center, not answered yet
  Queue m_requestsFailed;          // answered with an error
  bool m_isPosting = false;
  LMArchiveFile m_file{"Game Center queue"};
  // Game Center's answers and the follow-up passes find the queue gone once this is.
  host::LifeToken m_lifeToken;

  void doGameCenterPost(const LMGameCenterReportPtr& report, const std::string& player);
  void postItemFinished(const LMGameCenterReportPtr& report, const std::string& player, bool success);
  void postItemSucceeded(const LMGameCenterReportPtr& report, const std::string& player);
  void reachabilityChanged();
};

#endif
