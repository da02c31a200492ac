/*
 * Schedules, replaces and cancels local notifications by event name, and passes event names on to
 * registered listeners. The name travels in a notification's userInfo, where findNotification
 * looks for it later, so no separate table of scheduled events is kept here. The listener list is
 * static and thus common to all LocalNotifications instances.
 */
#include <pf/LocalNotifications.h>
#include <pf/common/AppSettings.h>
#include <pf/iphone/LocalNotificationsImpl.h>

#include <host/Application.h>
#include <host/Clock.h>
#include <host/Device.h>
#include <host/LocalNotifications.h>

#include <cstring>
#include <optional>

namespace pf {

// Holds plain pointers that nothing here deletes: a listener must be removed before it is
// destroyed.
lang::Array<LocalNotificationsListener*> LocalNotificationsImpl::sm_listeners;

namespace {

const char* const EVENT_NAME_KEY = "eventName";

// The -1 for an unknown listener lets addListener keep each one only once and removeListener
// ignore strangers.
int indexOfListener(LocalNotificationsListener* listener) {
  const lang::Array<LocalNotificationsListener*>& listeners = LocalNotificationsImpl::sm_listeners;
  for (int i = 0; i < listeners.size(); ++i) {
    if (listeners[i] == listener) return i;
  }
  return -1;
}

// The first scheduled notification whose event name is exactly eventName.
std::optional<host::LocalNotification> findNotification(const lang::String& eventName) {
  for (const host::LocalNotification& notification :
       host::LocalNotificationScheduler::shared().scheduledNotifications()) {
    const char* name = LocalNotificationsImpl::getEventName(&notification);
    // The lengths must agree before the bytes are compared, so "bonus" does not match "bonus2" and
    // memcmp stays inside both texts.
    if (name && strlen(name) == size_t(eventName.length()) && !memcmp(name, eventName.c_str(), strlen(name)))
      return notification;
  }
  return std::nullopt;
}

// False when there was nothing to cancel as well as when the scheduler reports failure.
bool cancel(const std::optional<host::LocalNotification>& notification) {
  return notification && host::LocalNotificationScheduler::shared().cancel(notification->identifier);
}

}  // namespace

void LocalNotificationsImpl::notifyListeners(const lang::String& eventName) {
  // The size is read again on each pass, so the index stays within the list even if a callback
  // changes it.
  for (int i = 0; i < sm_listeners.size(); ++i) sm_listeners[i]->notificationReceived(eventName);
}

// The returned pointer refers to text inside the notification's own userInfo and must not outlive
// it. Null means no notification, no userInfo or no name entry.
const char* LocalNotificationsImpl::getEventName(const host::LocalNotification* notification) {
  if (!notification || !notification->userInfo) return nullptr;
  auto entry = notification->userInfo->find(EVENT_NAME_KEY);
  return entry == notification->userInfo->end() ? nullptr : entry->second.c_str();
}

bool LocalNotificationsImpl::isNotificationSupportAvailable() {
  return host::Device::systemVersionNumber() >= 4.0f;
}

bool LocalNotificationsImpl::addNotification(const lang::String& eventName, int64_t fireDate,
                                             const lang::String& message) {
  host::LocalNotification notification;
  notification.fireDate = fireDate;
  notification.inDefaultTimeZone = true;
  notification.alertBody = message.c_str();
  if (AppSettings().getBoolean("notificationsSound"))
    notification.soundName = host::LocalNotification::DEFAULT_SOUND_NAME;
  notification.applicationIconBadgeNumber = 1;
  notification.userInfo = std::map<std::string, std::string>{{EVENT_NAME_KEY, eventName.c_str()}};
  // A zero from the scheduler counts as failure.
  return host::LocalNotificationScheduler::shared().schedule(notification) != 0;
}

LocalNotifications::LocalNotifications() : m_impl(new LocalNotificationsImpl) {}

LocalNotifications::~LocalNotifications() = default;

void LocalNotifications::addListener(LocalNotificationsListener* listener) {
  if (indexOfListener(listener) < 0) LocalNotificationsImpl::sm_listeners.add(listener);
}

void LocalNotifications::removeListener(LocalNotificationsListener* listener) {
  const int index = indexOfListener(listener);
  if (index >= 0) LocalNotificationsImpl::sm_listeners.remove(index);
}

bool LocalNotifications::addNotificationAfter(const lang::String& eventName, float seconds,
                                              const lang::String& message) {
  AppSettings settings;
  // The "notifications" setting must be both stored and true. A refusal returns before the
  // scheduler is touched, so a notification already scheduled under this name stays.
  if (!LocalNotificationsImpl::isNotificationSupportAvailable() || !settings.getBoolean("notifications") ||
      !settings.isBoolean("notifications"))
    return false;
  // A date too far off to count is the farthest one (it waits for a later start).
  const int64_t fireDate = host::addMicros(host::Clock::now(), host::microsFromSeconds(seconds));
  // An earlier notification found under this name gives way to the new one. The result is ignored,
  // since having none to cancel is normal.
  cancel(findNotification(eventName));
  return LocalNotificationsImpl::addNotification(eventName, fireDate, message);
}

bool LocalNotifications::removeNotification(const lang::String& eventName) {
  // The support check comes first, so the scheduler is not even searched on a system below 4.0.
  return LocalNotificationsImpl::isNotificationSupportAvailable() && cancel(findNotification(eventName));
}

void LocalNotifications::removeAllNotifications() {
  if (LocalNotificationsImpl::isNotificationSupportAvailable())
    host::LocalNotificationScheduler::shared().cancelAll();
}

void LocalNotifications::checkForNotifications() {}

}  // namespace pf
