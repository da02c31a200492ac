#include <host/DesktopNotifications.h>

#include <host/Log.h>

#include <libnotify/notify.h>

#include <cstdlib>

namespace host {

namespace {

// Without a session bus GLib would try to start one; there is then no service to ask.
bool hasSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return address && *address;
}

bool initialised(const std::string& name) {
  static const bool ok = notify_init(name.c_str());
  return ok;
}

}  // namespace

bool showDesktopNotification(const std::string& title, const std::string& body) {
  if (hasSessionBus() && initialised(title)) {
    NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (shown) return true;
    log("notification: the desktop did not show it (%s): %s", error ? error->message : "no reason given",
        body.c_str());
    if (error) g_error_free(error);
    return false;
  }
  log("notification (no notification service on the session bus): %s", body.c_str());
  return false;
}

}  // namespace host
