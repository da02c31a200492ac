#include <host/Log.h>
#include <host/ThreadPriority.h>

#include "DBusClient.h"

#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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

// Cancels cancellable once millis have passed, unless it goes first.
class Deadline {
 public:
  Deadline(GCancellable* cancellable, int millis)
      : m_timer([this, cancellable, millis] {
          std::unique_lock<std::mutex> lock(m_mutex);
          if (!m_ended.wait_for(lock, std::chrono::milliseconds(millis), [this] { return m_over; }))
            g_cancellable_cancel(cancellable);
        }) {}
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_over = true;
    }
    m_ended.notify_one();
    m_timer.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex m_mutex;
  std::condition_variable m_ended;
  bool m_over = false;
  std::thread m_timer;
};

// A connection of this call's own to the system bus (the caller may be any thread, and GLib's
// shared connection would end the process if the bus went away), or null with the reason in
// error. The bus's answer is waited for at most the call's bound, or until cancellable is cancelled.
GDBusConnection* connectToSystemBus(GCancellable* cancellable, GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, error);
  if (!address) return nullptr;
  GDBusConnection* connection = nullptr;
  {
    const Deadline deadline(cancellable, dbus::CALL_TIMEOUT_MILLIS);
    connection = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, error);
  }
  g_free(address);
  return connection;
}

// Asks RealtimeKit to set thread's nice level. Answers "" once done, else why not.
std::string askRealtimeKit(pid_t thread, int niceLevel, GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* connection = connectToSystemBus(cancellable, &error);
  if (!connection) return takeReason(error);
  GVariant* reply = g_dbus_connection_call_sync(
      connection, REALTIME_KIT, REALTIME_KIT_PATH, REALTIME_KIT, "MakeThreadHighPriority",
      g_variant_new("(ti)", guint64(thread), gint32(niceLevel)), G_VARIANT_TYPE("()"), G_DBUS_CALL_FLAGS_NONE,
      dbus::CALL_TIMEOUT_MILLIS, cancellable, &error);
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

// What RealtimeKit is asked, shared by the raised thread and the thread that asks.
struct NiceLevelRaise::Question {
  const pid_t thread;
  const int current;
  const int wanted;
  const std::string byItself;  // why the thread could not set the level itself
  GCancellable* const cancellable = g_cancellable_new();
  std::atomic<bool> withdrawn{false};

  Question(pid_t thread, int current, int wanted, std::string byItself)
      : thread(thread), current(current), wanted(wanted), byItself(std::move(byItself)) {}
  ~Question() { g_object_unref(cancellable); }
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;

  void ask() const {
    const std::string refused = askRealtimeKit(thread, wanted, cancellable);
    if (refused.empty() || withdrawn) return;
    log("thread %d stays at nice level %d, not %d: RealtimeKit: %s; by itself: %s", int(thread), current,
        wanted, refused.c_str(), byItself.c_str());
  }
};

NiceLevelRaise::NiceLevelRaise(int levels) {
  if (!isTimeSharing(sched_getscheduler(0))) return;
  const pid_t thread = gettid();
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return;
  const int wanted = std::max(current - levels, HIGHEST_NICE_LEVEL);
  if (wanted == current) return;
  // Where RLIMIT_NICE (or the right to set any level) allows it, the thread needs no one.
  if (setpriority(PRIO_PROCESS, thread, wanted) == 0) return;
  // RealtimeKit may take up to two calls' bounds to answer, which the thread does not wait for.
  m_question = std::make_shared<Question>(thread, current, wanted, std::strerror(errno));
  std::thread([question = m_question] { question->ask(); }).detach();
}

NiceLevelRaise::~NiceLevelRaise() {
  if (!m_question) return;
  m_question->withdrawn = true;
  g_cancellable_cancel(m_question->cancellable);
}

}  // namespace host
