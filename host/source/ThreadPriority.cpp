#include <host/Log.h>
#include <host/ThreadPriority.h>

#include "DBusClient.h"

#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace host {

namespace {

const char* const REALTIME_KIT = "org.freedesktop.RealtimeKit1";
const char* const REALTIME_KIT_PATH = "/org/freedesktop/RealtimeKit1";
const int HIGHEST_NICE_LEVEL = -20;

// Why the call failed, taking error.
std::string takeReason(GError* error) {
  std::string text = dbus::reason(error);
  g_clear_error(&error);
  return text;
}

// Asks RealtimeKit to set thread's nice level, on a connection of this call's own: the caller may
// be any thread, and GLib's shared connection would end the process if the bus went away. Answers
// "" once done, else why not.
std::string askRealtimeKit(pid_t thread, int niceLevel) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!address) return takeReason(error);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (!connection) return takeReason(error);
  GVariant* reply = g_dbus_connection_call_sync(
      connection, REALTIME_KIT, REALTIME_KIT_PATH, REALTIME_KIT, "MakeThreadHighPriority",
      g_variant_new("(ti)", guint64(thread), gint32(niceLevel)), G_VARIANT_TYPE("()"), G_DBUS_CALL_FLAGS_NONE,
      dbus::CALL_TIMEOUT_MILLIS, nullptr, &error);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  if (!reply) return takeReason(error);
  g_variant_unref(reply);
  return "";
}

bool isTimeSharing(int policy) {
  return policy == SCHED_OTHER || policy == SCHED_BATCH;
}

}  // namespace

bool raiseCallingThreadNiceLevel(int levels) {
  if (!isTimeSharing(sched_getscheduler(0))) return false;
  const pid_t thread = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return false;
  const int wanted = std::max(current - levels, HIGHEST_NICE_LEVEL);
  if (wanted == current) return false;

  const std::string refused = askRealtimeKit(thread, wanted);
  if (refused.empty()) return true;
  // Where RLIMIT_NICE (or the right to set any level) allows it, the thread needs no one.
  if (setpriority(PRIO_PROCESS, thread, wanted) == 0) return true;
  log("thread %d stays at nice level %d, not %d: RealtimeKit: %s; by itself: %s", int(thread), current,
      wanted, refused.c_str(), std::strerror(errno));
  return false;
}

}  // namespace host
