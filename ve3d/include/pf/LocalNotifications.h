#ifndef PF_LOCALNOTIFICATIONS_H
#define PF_LOCALNOTIFICATIONS_H

#include <lang/String.h>

namespace pf {

// Told the event name of each local notification that arrives while the application runs.
class LocalNotificationsListener {
 public:
  virtual ~LocalNotificationsListener() = default;
  virtual void notificationReceived(const lang::String& eventName) = 0;
};

}  // namespace pf

#include <pf/common/LocalNotifications.h>

#endif
