#ifndef HOST_SOURCE_DBUSCLIENT_H
#define HOST_SOURCE_DBUSCLIENT_H

// A client of one service on a D-Bus message bus, over GLib's GDBus, private to host's core: the
// desktop's services are reached through it. Its connection is its own, not GLib's shared one (which
// ends the process when its bus goes away), and opens without blocking; every call waits at most
// CALL_TIMEOUT_MILLIS for its reply; replies and signals come on the main run loop (GLib's events are
// pumped there while a client lives) and none comes after the client is gone. A bus that goes away
// takes the service with it for the client's life: the client does not connect again. Main thread
// only.

#include "GLibEvents.h"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::dbus {

// The longest a call waits for its reply.
constexpr int CALL_TIMEOUT_MILLIS = 5000;

class ServiceClient {
 public:
  // Whether the service is on the bus: true once its name has an owner, false while it has none or
  // the bus cannot be reached. The first answer always comes, later ones on each change.
  using PresenceHandler = std::function<void(bool present)>;
  // The reply's values (a tuple of replyType), or null with the reason: the service's error, a
  // time-out, a lost connection or a reply of another type.
  using ReplyHandler = std::function<void(GVariant* reply, const GError* error)>;
  // A signal's object path and values (a tuple).
  using SignalHandler = std::function<void(const char* objectPath, GVariant* parameters)>;

  // Whether the bus is asked to start the service when nobody owns its name (D-Bus activation).
  enum class Activation { NONE, START_SERVICE };

  // Connects to bus (G_BUS_TYPE_SYSTEM, at the address of DBUS_SYSTEM_BUS_ADDRESS or its default,
  // or G_BUS_TYPE_SESSION, where SessionBus.h finds it) and watches serviceName there.
  ServiceClient(GBusType bus, std::string serviceName, Activation activation, PresenceHandler presence);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  const std::string& serviceName() const { return m_serviceName; }
  // The client's own name on the bus (":1.42"); empty before the connection is open.
  std::string uniqueName() const;

  // Calls method of interface at objectPath with parameters (a tuple, or null for none; a floating
  // reference is taken). replyType (null: any) is the reply's type, e.g. "(o)". Meant for while the
  // service is present: before the connection is open the reply is an error at once.
  void call(const char* objectPath, const char* interface, const char* method, GVariant* parameters,
            const char* replyType, ReplyHandler reply);
  // The properties of interface at objectPath; the reply is (a{sv}).
  void getProperties(const char* objectPath, const char* interface, ReplyHandler reply);
  void setProperty(const char* objectPath, const char* interface, const char* name, GVariant* value,
                   ReplyHandler reply);
  // Sends signal member of interface from objectPath of this process to whoever listens on the bus
  // (a floating reference of parameters is taken); answers false, with the reason in error, when
  // the connection is not open or the signal cannot be sent.
  bool emitSignal(const char* objectPath, const char* interface, const char* member, GVariant* parameters,
                  GError** error);
  // Calls handler with each signal member of interface that the service sends from objectPath (null:
  // from any object), from now on until the client goes, across restarts of the service.
  void subscribe(const char* interface, const char* member, const char* objectPath, SignalHandler handler);
  // Whether a handler takes member of interface from objectPath (null: from any object).
  bool isSubscribed(const char* interface, const char* member, const char* objectPath) const;

 private:
  struct Subscription;

  glib::EventPump m_pump;
  const std::string m_serviceName;
  const Activation m_activation;
  PresenceHandler m_presence;
  GCancellable* m_cancellable;
  GDBusConnection* m_connection = nullptr;
  guint m_nameWatch = 0;
  int m_present = -1;  // unknown, false, true
  std::vector<std::unique_ptr<Subscription>> m_subscriptions;

  void connect(GBusType bus);
  void connected(GDBusConnection* connection);
  void setPresent(bool present);
  void activate(Subscription& subscription);
};

// The reason of error for a log line (without the D-Bus error name GDBus puts before it).
std::string reason(const GError* error);

// The least time between two lines about one service in the log.
constexpr int64_t LOG_INTERVAL_MICROS = 5000000;

// The log's lines about one service, at most one every LOG_INTERVAL_MICROS (by Clock; a clock set
// back counts as time gone by): a service that comes and goes, or answers nonsense, many times a
// second would otherwise fill the log. Each such line says what the program does without the
// service, which is the same every time, so that only repeats are left out; the next line that goes
// says how many were. Main thread only.
class ServiceLog {
 public:
  void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::optional<int64_t> m_lastMicros;  // of the last line written
  unsigned m_leftOut = 0;               // since then
};

}  // namespace host::dbus

#endif
