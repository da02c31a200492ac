#ifndef LMPOSTINGBUFFERS_H
#define LMPOSTINGBUFFERS_H

#include "LMAchievementBuffer.h"
#include "LMLeaderboardBuffer.h"
#include "LMOffersBuffer.h"
#include "LMSessionLinks.h"

// The session's three posting buffers, as the session reaches them: achievements and leaderboard
// results, offers, leaderboard time stamps. Game Center's part goes through the session's Game
// Center scores link. Main thread.
class LMPostingBuffers : public LMScorePostingLink {
 public:
  // Each buffer loads what it posted from the data store.
  explicit LMPostingBuffers(LMBufferParts parts)
      : m_links(parts.links),
        m_achievementBuffer(parts),
        m_offerBuffer(parts),
        m_leaderboardBuffer(parts.dataStore) {}

  // Installs the buffers as the session's score posting.
  void installInSession() { m_links.scorePosting = this; }

  bool postAchievement(const std::string& achievementId, bool obtained,
                       const std::optional<std::string>& description, bool alwaysPopup,
                       const std::optional<std::string>& gameCenterId) override;
  void postLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                             const std::optional<std::string>& gameCenterLeaderboardId,
                             bool isTimeBased) override;
  // All three buffers forget what they posted.
  void clearBuffers() override;
  void postOffer(const std::string& offerId) override { m_offerBuffer.postOffer(offerId); }

  LMAchievementBuffer& achievementBuffer() { return m_achievementBuffer; }
  LMOffersBuffer& offerBuffer() { return m_offerBuffer; }
  LMLeaderboardBuffer& leaderboardBuffer() { return m_leaderboardBuffer; }

 private:
  LMSessionLinks& m_links;
  LMAchievementBuffer m_achievementBuffer;
  LMOffersBuffer m_offerBuffer;
  LMLeaderboardBuffer m_leaderboardBuffer;
};

#endif
