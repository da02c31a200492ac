#include <host/DesktopNotifications.h>

#include "SessionService.h"

#include <host/LocalNotifications.h>
#include <host/Log.h>

#include <glib.h>

namespace host {

namespace {

const char SERVICE[] = "org.freedesktop.Notifications";
const char OBJECT_PATH[] = "/org/freedesktop/Notifications";
const char INTERFACE[] = "org.freedesktop.Notifications";
// The sound theme's name for the sound of a new message.
const char DEFAULT_SOUND[] = "message-new-instant";
// Shown for as long as the desktop shows notifications by default.
const int DEFAULT_EXPIRY = -1;

// Never destroyed: its connection ends with the process.
dbus::SessionService& notificationService() {
  static auto* service = new dbus::SessionService(SERVICE, dbus::ServiceClient::Activation::START_SERVICE,
                                                  "notification", "notifications go to the log");
  return *service;
}

GVariant* soundHints(const std::string& soundName) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  const std::string themeName = desktopSoundName(soundName);
  if (themeName.empty())
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  else
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(themeName.c_str()));
  return g_variant_builder_end(&hints);
}

// Notify's arguments: app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout.
// There is no icon of the application to give.
GVariant* notifyParameters(const DesktopNotification& notification) {
  return g_variant_new("(susss@as@a{sv}i)", notification.title.c_str(), 0u, "", notification.title.c_str(),
                       desktopBody(notification.body).c_str(), g_variant_new_strv(nullptr, 0),
                       soundHints(notification.soundName), DEFAULT_EXPIRY);
}

}  // namespace

std::string desktopBody(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  gchar* escaped = g_markup_escape_text(valid, -1);
  const std::string body = escaped;
  g_free(escaped);
  g_free(valid);
  return body;
}

std::string desktopSoundName(const std::string& soundName) {
  return soundName == LocalNotification::DEFAULT_SOUND_NAME ? DEFAULT_SOUND : soundName;
}

void showDesktopNotification(const DesktopNotification& notification) {
  notificationService().use([notification](dbus::ServiceClient* service) {
    if (!service) {
      log("notification: %s", notification.body.c_str());
      return;
    }
    service->call(OBJECT_PATH, INTERFACE, "Notify", notifyParameters(notification), "(u)",
                  [body = notification.body](GVariant* reply, const GError* error) {
                    if (!reply)
                      log("notification (not shown on the desktop: %s): %s", dbus::reason(error).c_str(),
                          body.c_str());
                  });
  });
}

}  // namespace host
