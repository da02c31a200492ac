#include <host/Application.h>
#include <host/Clock.h>
#include <host/LocalNotifications.h>

#include <algorithm>

namespace host {

LocalNotificationScheduler& LocalNotificationScheduler::shared() {
  static LocalNotificationScheduler scheduler;
  return scheduler;
}

uint64_t LocalNotificationScheduler::schedule(const LocalNotification& notification) {
  const uint64_t identifier = m_nextIdentifier++;
  const int64_t delay = std::max<int64_t>(0, notification.fireDate - Clock::now());
  const RunLoop::TimerId timer =
      RunLoop::main().addTimer(delay, false, [this, identifier] { deliver(identifier); });
  m_scheduled.push_back(Entry{notification, timer});
  m_scheduled.back().notification.identifier = identifier;
  return identifier;
}

std::vector<LocalNotification> LocalNotificationScheduler::scheduledNotifications() const {
  std::vector<LocalNotification> notifications;
  for (const Entry& entry : m_scheduled) notifications.push_back(entry.notification);
  return notifications;
}

bool LocalNotificationScheduler::cancel(uint64_t identifier) {
  auto it = find(identifier);
  if (it == m_scheduled.end()) return false;
  RunLoop::main().cancelTimer(it->timer);
  m_scheduled.erase(it);
  return true;
}

void LocalNotificationScheduler::cancelAll() {
  for (const Entry& entry : m_scheduled) RunLoop::main().cancelTimer(entry.timer);
  m_scheduled.clear();
}

std::vector<LocalNotificationScheduler::Entry>::iterator LocalNotificationScheduler::find(
    uint64_t identifier) {
  return std::find_if(m_scheduled.begin(), m_scheduled.end(),
                      [&](const Entry& e) { return e.notification.identifier == identifier; });
}

void LocalNotificationScheduler::deliver(uint64_t identifier) {
  auto it = find(identifier);
  if (it == m_scheduled.end()) return;
  const LocalNotification notification = it->notification;
  m_scheduled.erase(it);
  if (ApplicationDelegate* delegate = Application::shared().delegate())
    delegate->didReceiveLocalNotification(notification);
}

}  // namespace host
