#include "LauncherBadge.h"

#include "SessionService.h"

#include <host/Log.h>
#include <host/Paths.h>

#include <cctype>
#include <string>

namespace host {

namespace {

const char INTERFACE[] = "com.canonical.Unity.LauncherEntry";

// Launchers listen to whoever sends the signal: the bus itself is all there must be.
// Never destroyed: its connection ends with the process.
dbus::SessionService& sessionBus() {
  static auto* bus = new dbus::SessionService("org.freedesktop.DBus", dbus::ServiceClient::Activation::NONE,
                                              "launcher badge", "the badge is not shown");
  return *bus;
}

// Any object path serves; one per application keeps them apart.
std::string objectPath(const std::string& applicationName) {
  std::string path = "/com/canonical/unity/launcherentry/";
  for (const unsigned char c : applicationName) path += std::isalnum(c) ? char(c) : '_';
  return path;
}

GVariant* updateParameters(const std::string& applicationName, int count) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count > 0));
  const std::string entry = "application://" + applicationName + ".desktop";
  return g_variant_new("(sa{sv})", entry.c_str(), &properties);
}

}  // namespace

void showLauncherBadge(int count) {
  sessionBus().use([count](dbus::ServiceClient* bus) {
    if (!bus) return;
    const std::string name = Paths::applicationName();
    GError* error = nullptr;
    if (!bus->emitSignal(objectPath(name).c_str(), INTERFACE, "Update", updateParameters(name, count),
                         &error)) {
      log("launcher badge: not shown (%s); the badge is %d", dbus::reason(error).c_str(), count);
      g_error_free(error);
    }
  });
}

}  // namespace host
