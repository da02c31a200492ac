#ifndef PF_COMMON_LOCALNOTIFICATIONS_H
#define PF_COMMON_LOCALNOTIFICATIONS_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

namespace pf {

class LocalNotificationsImpl;
class LocalNotificationsListener;

// Schedules and cancels the system's local notifications by event name. Needs system 4.0 or
// later; below, nothing is scheduled or cancelled.
class LocalNotifications : public lang::Object {
 public:
  LocalNotifications();
  ~LocalNotifications() override;

  // Listeners (not owned) are shared by all instances, in registration order, each once.
  void addListener(LocalNotificationsListener* listener);
  void removeListener(LocalNotificationsListener* listener);

  // Schedules a notification with message seconds from now, replacing one scheduled under the
  // same event name. Only while the setting "notifications" is true; it plays the default sound
  // when "notificationsSound" is true. Answers whether one was scheduled.
  bool addNotificationAfter(const lang::String& eventName, float seconds, const lang::String& message);
  // Cancels the first notification scheduled under eventName; false when there is none.
  bool removeNotification(const lang::String& eventName);
  void removeAllNotifications();
  // Arrivals are pushed by the shell: nothing to do.
  void checkForNotifications();

 private:
  lang::Ptr<LocalNotificationsImpl> m_impl;
};

}  // namespace pf

#endif
