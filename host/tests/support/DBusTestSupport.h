#ifndef HOST_TESTS_DBUSTESTSUPPORT_H
#define HOST_TESTS_DBUSTESTSUPPORT_H

// A private system or session bus for a test, and python3-dbusmock services or services' own
// daemons on it: the code under test finds the bus through DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS, as it finds the real one. Every wait is bounded; a bus or a service
// that does not come fails the test.

#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "XvfbServer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hosttest {

namespace dbustest {

// Debian's python3-dbusmock is installed for Debian's own interpreter.
constexpr const char* PYTHON = "/usr/bin/python3";
constexpr int CALL_TIMEOUT_MILLIS = 10000;

// Asks a child to end and waits for it, within the bound.
inline void end(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  finish(pid);
  pid = -1;
}

}  // namespace dbustest

// As runUntil, with the replies and signals of the clients' buses handed out here too: the run
// loop's pump hands them out by Clock, which a test's ManualClock stops.
inline bool runWithBusesUntil(const std::function<bool()>& done, int seconds = 30) {
  return runUntil(
      [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return done();
      },
      seconds);
}

// The variable that names the system or the session bus: what is set through this object holds while
// it lives, and the variable's value before it comes back at its end.
class BusAddressScope {
 public:
  explicit BusAddressScope(GBusType type)
      : m_variable(type == G_BUS_TYPE_SYSTEM ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS") {
    if (const char* previous = std::getenv(m_variable)) m_previous = previous;
  }
  ~BusAddressScope() {
    if (m_previous)
      setenv(m_variable, m_previous->c_str(), 1);
    else
      unsetenv(m_variable);
  }
  BusAddressScope(const BusAddressScope&) = delete;
  BusAddressScope& operator=(const BusAddressScope&) = delete;

  void set(const std::string& address) { setenv(m_variable, address.c_str(), 1); }

 private:
  const char* const m_variable;
  std::optional<std::string> m_previous;
};

// While it lives, the code under test (and the programs it starts) finds no bus of that type: its
// address names no socket. The machine's own services on it stay out of what they do.
class AbsentBus {
 public:
  AbsentBus(const std::string& folder, GBusType type) : m_scope(type) {
    m_scope.set("unix:path=" + folder + "/no-bus");
  }

 private:
  BusAddressScope m_scope;
};

// A message bus of the test's own, standing in for the system or the session bus: the variable of
// that bus names it while it lives. Anyone may own any name on it and call anything.
class PrivateBus {
 public:
  PrivateBus(const std::string& folder, GBusType type) : m_type(type), m_scope(type) {
    const std::string config = folder + "/bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        << "<busconfig><type>" << (type == G_BUS_TYPE_SYSTEM ? "system" : "session")
        << "</type><listen>unix:tmpdir=/tmp</listen>"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string addressFile = folder + "/bus.address";
    m_pid = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"}, "",
                  folder + "/bus.log", addressFile);
    std::string address;
    waitFor([&] {
      address = iotest::readFile(addressFile);
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
      return address.find('\n') != std::string::npos || m_pid <= 0;
    });
    m_address = address.substr(0, address.find('\n'));
    if (m_address.empty()) {
      ADD_FAILURE() << "the private bus did not start: " << iotest::readFile(folder + "/bus.log");
      return;
    }
    m_scope.set(m_address);
  }

  ~PrivateBus() {
    resume();
    dbustest::end(m_pid);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  GBusType type() const { return m_type; }
  const std::string& address() const { return m_address; }

  // The bus stops answering, until resume(): nobody connects to it or hears from it meanwhile.
  void pause() { kill(m_pid, SIGSTOP); }
  void resume() {
    if (m_pid > 0) kill(m_pid, SIGCONT);
  }

 private:
  const GBusType m_type;
  BusAddressScope m_scope;
  pid_t m_pid = -1;
  std::string m_address;
};

class PrivateSystemBus : public PrivateBus {
 public:
  explicit PrivateSystemBus(const std::string& folder) : PrivateBus(folder, G_BUS_TYPE_SYSTEM) {}
};

class PrivateSessionBus : public PrivateBus {
 public:
  explicit PrivateSessionBus(const std::string& folder) : PrivateBus(folder, G_BUS_TYPE_SESSION) {}
};

// A service on a private bus: a process of the test's own that owns busName once started, asked
// through a connection of the test's own.
class BusService {
 public:
  ~BusService() {
    if (m_pid > 0) resume();
    dbustest::end(m_pid);
    if (m_connection) g_object_unref(m_connection);
  }
  BusService(const BusService&) = delete;
  BusService& operator=(const BusService&) = delete;

  // The service leaves the bus; answers once its name has no owner.
  void stop() {
    dbustest::end(m_pid);
    EXPECT_TRUE(waitFor([this] { return !hasOwner(); })) << m_busName << " stays on the bus";
  }

  // The service stops answering while it keeps its name, until resume().
  void pause() { kill(m_pid, SIGSTOP); }
  void resume() { kill(m_pid, SIGCONT); }

  // Calls method of interface at path on the service (parameters: a tuple or null; a floating
  // reference is taken); the reply, or null after failing the test.
  GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(m_connection, m_busName.c_str(), path, interface, method,
                                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  dbustest::CALL_TIMEOUT_MILLIS, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return reply;
  }
  // As call, for a method without a reply worth keeping.
  void send(const char* path, const char* interface, const char* method, GVariant* parameters) {
    if (GVariant* reply = call(path, interface, method, parameters)) g_variant_unref(reply);
  }
  // A property of interface at path (null after failing the test).
  GVariant* property(const char* path, const char* interface, const char* name) {
    GVariant* reply =
        call(path, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

  // What the service wrote to its standard output and error.
  std::string log() const { return iotest::readFile(m_log); }

 protected:
  BusService(const PrivateBus& bus, std::string busName, std::string log)
      : m_busName(std::move(busName)), m_log(std::move(log)) {
    GError* error = nullptr;
    m_connection = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!m_connection) {
      ADD_FAILURE() << "cannot connect to the private bus: " << error->message;
      g_error_free(error);
    }
  }

  // Starts the service's process with args and waits until it owns its name.
  void start(const std::vector<std::string>& args) {
    if (!m_connection) return;
    m_pid = spawn(args, "", m_log, m_log);
    ASSERT_GT(m_pid, 0) << "cannot start " << args.front();
    waitFor([this] {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
      return m_pid <= 0 || hasOwner();
    });
    ASSERT_TRUE(hasOwner()) << m_busName << " did not start: " << log();
  }

 private:
  std::string m_busName;
  std::string m_log;
  GDBusConnection* m_connection = nullptr;
  pid_t m_pid = -1;

  bool hasOwner() const {
    GVariant* reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", m_busName.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        dbustest::CALL_TIMEOUT_MILLIS, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    return owned;
  }
};

// A call a python3-dbusmock service recorded: its arguments' values, by index.
class RecordedCall {
 public:
  explicit RecordedCall(GVariant* arguments) : m_arguments(arguments) {}
  ~RecordedCall() {
    for (GVariant* value : m_values) g_variant_unref(value);
    g_variant_unref(m_arguments);
  }
  RecordedCall(const RecordedCall&) = delete;
  RecordedCall& operator=(const RecordedCall&) = delete;

  // Lives as long as the call.
  GVariant* value(size_t index) const {
    GVariant* boxed = g_variant_get_child_value(m_arguments, index);
    m_values.push_back(g_variant_get_variant(boxed));
    g_variant_unref(boxed);
    return m_values.back();
  }
  std::string text(size_t index) const { return g_variant_get_string(value(index), nullptr); }

 private:
  GVariant* m_arguments;  // av
  mutable std::vector<GVariant*> m_values;
};

// A python3-dbusmock service on a private bus, made from one of dbusmock's templates or a template
// file of ours; it owns busName once made.
class MockService : public BusService {
 public:
  // The interface through which the mock is set up and tells what it was asked.
  static constexpr const char* MOCK_INTERFACE = "org.freedesktop.DBus.Mock";

  MockService(const PrivateBus& bus, const std::string& folder, const std::string& templateName,
              const std::string& busName)
      : BusService(bus, busName, folder + "/" + busName + ".log") {
    start({dbustest::PYTHON, "-m", "dbusmock", bus.type() == G_BUS_TYPE_SYSTEM ? "--system" : "--session",
           "--template", templateName});
  }

  // The calls of method the mock at path has had, oldest first.
  std::vector<std::unique_ptr<RecordedCall>> recordedCalls(const char* path, const char* method) {
    std::vector<std::unique_ptr<RecordedCall>> calls;
    GVariant* reply = call(path, MOCK_INTERFACE, "GetMethodCalls", g_variant_new("(s)", method));
    if (!reply) return calls;
    GVariant* list = g_variant_get_child_value(reply, 0);
    for (size_t i = 0; i < g_variant_n_children(list); ++i) {
      GVariant* recorded = g_variant_get_child_value(list, i);
      calls.push_back(std::make_unique<RecordedCall>(g_variant_get_child_value(recorded, 1)));
      g_variant_unref(recorded);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return calls;
  }
};

// A service's own daemon on a private bus, started with args; it owns busName once made.
class DaemonService : public BusService {
 public:
  DaemonService(const PrivateBus& bus, const std::string& folder, const std::string& busName,
                const std::vector<std::string>& args)
      : BusService(bus, busName, folder + "/" + busName + ".log") {
    start(args);
  }
};

// Listens on the test's session bus for the launchers' badge signal.
class BadgeListener {
 public:
  struct Update {
    std::string entry;
    int64_t count = -1;
    bool visible = false;
  };
  std::vector<Update> updates;

  explicit BadgeListener(const std::string& address) {
    m_connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    m_subscription = g_dbus_connection_signal_subscribe(
        m_connection, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          Update update;
          const char* entry = nullptr;
          GVariant* properties = nullptr;
          g_variant_get(parameters, "(&s@a{sv})", &entry, &properties);
          update.entry = entry;
          gboolean visible = FALSE;
          g_variant_lookup(properties, "count", "x", &update.count);
          g_variant_lookup(properties, "count-visible", "b", &visible);
          update.visible = visible;
          g_variant_unref(properties);
          static_cast<BadgeListener*>(data)->updates.push_back(update);
        },
        this, nullptr);
  }
  ~BadgeListener() {
    g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
    g_object_unref(m_connection);
  }
  BadgeListener(const BadgeListener&) = delete;
  BadgeListener& operator=(const BadgeListener&) = delete;

 private:
  GDBusConnection* m_connection = nullptr;
  guint m_subscription = 0;
};

}  // namespace hosttest

#endif
