/*
 * Finds the session bus address from the environment or the runtime directory's socket, and can
 * mark its absence in the environment for later lookups.
 */
#include "SessionBus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace host::dbus {

namespace {

// An address no library connects to, standing for "no session bus".
const char NO_BUS[] = "disabled:";

}  // namespace

std::string sessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return std::string(address) == NO_BUS ? "" : address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return "";
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info;
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return "";
  // The path may hold characters that have a meaning in a D-Bus address, so it is escaped; the
  // result is GLib's to free.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  const std::string found = std::string("unix:path=") + escaped;
  g_free(escaped);
  return found;
}

void keepAbsentSessionBusAbsent() {
  if (!hasSessionBus()) setenv("DBUS_SESSION_BUS_ADDRESS", NO_BUS, 1);
}

}  // namespace host::dbus
