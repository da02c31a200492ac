#ifndef PF_IPHONE_LOCALNOTIFICATIONSIMPL_H
#define PF_IPHONE_LOCALNOTIFICATIONSIMPL_H

#include <lang/Array.h>
#include <lang/Object.h>
#include <lang/String.h>

#include <cstdint>

namespace host {
struct LocalNotification;
}

namespace pf {

class LocalNotificationsListener;

class LocalNotificationsImpl : public lang::Object {
 public:
  // Calls every listener with the event name, first registered first.
  static void notifyListeners(const lang::String& eventName);
  // The notification's "eventName" user-info text (owned by the notification), or null.
  static const char* getEventName(const host::LocalNotification* notification);
  // Local notifications need system 4.0 or later.
  static bool isNotificationSupportAvailable();

  // Schedules the notification at fireDate (microseconds since the epoch); answers false when it is
  // refused for its size (see host::LocalNotificationScheduler).
  static bool addNotification(const lang::String& eventName, int64_t fireDate, const lang::String& message);

  static lang::Array<LocalNotificationsListener*> sm_listeners;
};

}  // namespace pf

#endif
