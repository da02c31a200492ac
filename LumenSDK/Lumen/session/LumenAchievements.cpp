/*
 * Serves achievement data from what the fetch manager holds and queues a fetch when it holds none.
 * The asker then gets nothing at first; when the fetch's notice arrives, the data is read again
 * and passed to the delegate.
 */
#include "LumenAchievements.h"

#include "LMFetchManager.h"
#include "LMPrivateSession.h"
#include "LMServerDataTypes.h"

LumenAchievements& LumenAchievements::sharedInstance() {
  return LMClientPart<LumenAchievements>::current().get();
}

void LumenAchievements::releaseSharedInstance() {
  LMClientPart<LumenAchievements>::current().release();
}

LumenAchievements::~LumenAchievements() {
  // The queued callback captures this object, so it must not stay registered beyond it.
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

std::string LumenAchievements::urlForAchievements() const {
  return m_parts.session->requestHeaders().achievementDataUrl();
}

std::optional<host::Dictionary> LumenAchievements::dataForAchievements() {
  const std::string url = urlForAchievements();
  std::optional<host::Dictionary> held = LMReaderFetch::heldData(*m_parts.fetchManager, url);
  if (!held) {
    LMReaderFetch::queue(*m_parts.fetchManager, this, std::make_shared<LMAchievementData>(url),
                         LMFetchManager::PRIORITY_LEADERBOARDS,
                         [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
  }
  return held;
}

// Gives a null value while no answer is held, and that same call queues the fetch.
host::Value LumenAchievements::getAchievementsUnlocked() {
  const std::optional<host::Dictionary> answer = dataForAchievements();
  return answer ? host::Value::lookup(*answer, "achievements") : host::Value();
}

void LumenAchievements::fetchUpdateNotification(const host::Notification& notice) {
  // Any status but 1 ends here, without word to the delegate.
  if (LMReaderFetch::status(notice) != 1) return;
  // An answer that did not decode is filed without data: it is no answer.
  const std::optional<host::Dictionary> answer = LMReaderFetch::heldData(*m_parts.fetchManager, notice.name);
  if (answer && m_delegate)
    m_delegate->lumenAchievementsUpdated(host::Value::lookup(*answer, "achievements"));
}
