#ifndef HOST_LOCALNOTIFICATIONS_H
#define HOST_LOCALNOTIFICATIONS_H

#include <host/RunLoop.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// A notification the application schedules for itself.
struct LocalNotification {
  static constexpr const char* DEFAULT_SOUND_NAME = "default";

  int64_t fireDate = 0;  // microseconds since the epoch, by Clock
  bool inDefaultTimeZone = false;
  std::string alertBody;
  std::optional<std::string> alertAction;
  std::string soundName;  // empty: silent
  int applicationIconBadgeNumber = 0;
  std::optional<std::map<std::string, std::string>> userInfo;
  uint64_t identifier = 0;  // given when scheduled
};

// The system's list of an application's scheduled local notifications. A notification that comes
// due while the application runs leaves the list and goes to the application delegate's
// didReceiveLocalNotification on the main run loop. The desktop keeps the list only while the
// program runs.
class LocalNotificationScheduler {
 public:
  static LocalNotificationScheduler& shared();

  // Answers the identifier given to the scheduled copy.
  uint64_t schedule(const LocalNotification& notification);
  // In the order they were scheduled.
  std::vector<LocalNotification> scheduledNotifications() const;
  // Answers whether a notification with that identifier was scheduled.
  bool cancel(uint64_t identifier);
  void cancelAll();

 private:
  struct Entry {
    LocalNotification notification;
    RunLoop::TimerId timer;
  };
  std::vector<Entry> m_scheduled;
  uint64_t m_nextIdentifier = 1;

  std::vector<Entry>::iterator find(uint64_t identifier);
  void deliver(uint64_t identifier);
};

}  // namespace host

#endif
