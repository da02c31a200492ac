#ifndef LUMENACHIEVEMENTS_H
#define LUMENACHIEVEMENTS_H

#include "LMReaderSupport.h"

#include <host/NotificationCenter.h>
#include <host/Value.h>

#include <optional>
#include <string>

// Told of the achievements the service has recorded as unlocked, when they arrive.
class LumenAchievementDelegate {
 public:
  virtual ~LumenAchievementDelegate() = default;
  // achievements: the answer's "achievements", as the service sends it (null when it has none).
  virtual void lumenAchievementsUpdated(const host::Value& achievements) { (void)achievements; }
};

// Reads the achievements the service has recorded as unlocked, through the fetch manager. Failed
// downloads are dropped: the host asks again. Main thread, apart from sharedInstance.
class LumenAchievements {
 public:
  static LumenAchievements& sharedInstance();
  static void releaseSharedInstance();

  ~LumenAchievements();
  LumenAchievements(const LumenAchievements&) = delete;
  LumenAchievements& operator=(const LumenAchievements&) = delete;

  std::string urlForAchievements() const;
  // The answer the fetch manager holds; none when it holds none, and then a download starts.
  std::optional<host::Dictionary> dataForAchievements();
  // The "achievements" of dataForAchievements (null when there is none).
  host::Value getAchievementsUnlocked();

  void fetchUpdateNotification(const host::Notification& notice);

  LumenAchievementDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(LumenAchievementDelegate* delegate) { m_delegate = delegate; }

 private:
  friend class LumenClient;
  explicit LumenAchievements(LMReaderParts parts) : m_parts(parts) {}

  const LMReaderParts m_parts;
  LumenAchievementDelegate* m_delegate = nullptr;
};

#endif
