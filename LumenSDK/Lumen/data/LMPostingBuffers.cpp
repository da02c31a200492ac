/*
 * Gives the session one object for posting achievements, progress and leaderboard results. The
 * achievement buffer takes finished achievements and leaderboard results alike, while partial
 * progress and requests for historic data go to the Game Center link and are skipped when none is
 * set.
 */
#include "LMPostingBuffers.h"

#include "LMPrivateSession.h"

void LMPostingBuffers::installInSession() {
  // The static object is made on the first call and lives until the program exits, so the pointer
  // stored in the links stays valid.
  static LMPostingBuffers buffers;
  LMPrivateSession::links().scorePosting = &buffers;
}

bool LMPostingBuffers::postAchievement(const std::string& achievementId, bool obtained,
                                       const std::optional<std::string>& description, bool alwaysPopup,
                                       const std::optional<std::string>& gameCenterId) {
  return m_achievementBuffer.postAchievement(achievementId, obtained, description, alwaysPopup, gameCenterId);
}

void LMPostingBuffers::postAchievementProgress(const std::string& achievementId,
                                               const std::string& gameCenterId, double percentageComplete,
                                               const std::string& description) {
  // Only exactly 100.0 is posted as an obtained achievement; 99.9 goes to Game Center as progress
  // and never reaches the buffer.
  if (percentageComplete == 100.0) {
    m_achievementBuffer.postAchievement(achievementId, true, description, false, gameCenterId);
  } else if (LMGameCenterScoresLink* gameCenter = LMPrivateSession::links().gameCenterScores) {
    gameCenter->doPostGameCenterAchievementProgress(percentageComplete, gameCenterId);
  }
  // The description is stored under the achievement's id on both paths, even when no Game Center
  // link took the progress.
  LMDataStore::sharedInstance()->setTextForToken(description, achievementId);
}

void LMPostingBuffers::postLeaderboardResult(double result, const std::string& leaderboardId,
                                             bool lowestValFirst,
                                             const std::optional<std::string>& gameCenterLeaderboardId,
                                             bool isTimeBased) {
  m_achievementBuffer.postLeaderboardResult(result, leaderboardId, lowestValFirst, gameCenterLeaderboardId,
                                            isTimeBased);
}

void LMPostingBuffers::clearBuffers() {
  m_achievementBuffer.clearBuffer();
  m_offerBuffer.clearBuffer();
  m_leaderboardBuffer.clearBuffer();
}

void LMPostingBuffers::requestHistoricLeaderboardAndAchievementData() {
  if (LMGameCenterScoresLink* gameCenter = LMPrivateSession::links().gameCenterScores)
    gameCenter->requestHistoricLeaderboardAndAchievementData();
}
