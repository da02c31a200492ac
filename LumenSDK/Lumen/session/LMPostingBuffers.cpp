/*
 * Passes the client's achievements and results on to the achievement buffer, and empties the three
 * posting buffers together.
 */
#include "LMPostingBuffers.h"

// The buffer's own answer is returned unchanged.
bool LMPostingBuffers::postAchievement(const std::string& achievementId, bool obtained,
                                       const std::optional<std::string>& description, bool alwaysPopup,
                                       const std::optional<std::string>& gameCenterId) {
  return m_achievementBuffer.postAchievement(achievementId, obtained, description, alwaysPopup, gameCenterId);
}

void LMPostingBuffers::postLeaderboardResult(double result, const std::string& leaderboardId,
                                             bool lowestValFirst,
                                             const std::optional<std::string>& gameCenterLeaderboardId,
                                             bool isTimeBased) {
  m_achievementBuffer.postLeaderboardResult(result, leaderboardId, lowestValFirst, gameCenterLeaderboardId,
                                            isTimeBased);
}

// All three go in one call, so no buffer keeps entries from before it. What a buffer remembered as
// posted is forgotten too, so the same offer can be posted again afterwards.
void LMPostingBuffers::clearBuffers() {
  m_achievementBuffer.clearBuffer();
  m_offerBuffer.clearBuffer();
  m_leaderboardBuffer.clearBuffer();
}
