/*
 * Opens a private bus connection, watches one service name on it and turns GIO's callbacks into
 * presence, reply and signal handlers. The constructor only starts the opening; once it is done,
 * connected() registers the subscriptions recorded so far and then starts the name watch, whose
 * answers go through setPresent(). Calls and the opening share one cancellable, by which a late
 * callback learns that its client is gone. ServiceLog stands apart and thins out repeated log
 * lines.
 */
#include "DBusClient.h"
#include "SessionBus.h"

#include <host/Clock.h>
#include <host/Log.h>
#include <host/RunLoop.h>

#include <cstdarg>
#include <cstdio>

namespace host::dbus {

namespace {

const char PROPERTIES_INTERFACE[] = "org.freedesktop.DBus.Properties";

// The cancellable is cancelled only in the client's destructor, so this error tells a callback
// that its client must not be touched any more.
bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Without a session bus GLib would try to start one; there is then no service.
char* busAddress(GBusType bus, GError** error) {
  if (bus == G_BUS_TYPE_SYSTEM) return g_dbus_address_get_for_bus_sync(bus, nullptr, error);
  const std::string session = sessionBusAddress();
  if (!session.empty()) return g_strdup(session.c_str());
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no session bus");
  return nullptr;
}

}  // namespace

// The record is both what isSubscribed() searches and the data GDBus hands back with each signal,
// so it must stay at one address while id is set. An id of 0 means it is not registered with the
// connection.
struct ServiceClient::Subscription {
  std::string interface;
  std::string member;
  std::string objectPath;  // empty: any
  SignalHandler handler;
  guint id = 0;
};

ServiceClient::ServiceClient(GBusType bus, std::string serviceName, Activation activation,
                             PresenceHandler presence)
    : m_serviceName(std::move(serviceName)),
      m_activation(activation),
      m_presence(std::move(presence)),
      m_cancellable(g_cancellable_new()) {
  connect(bus);
}

// Cancelling does not call the pending callbacks off: they still come, later, with the cancelled
// error, and return without using the client. The name watch and the signals carry no cancellable,
// so they are taken back by their ids, and this must happen before the members go, since GDBus
// holds pointers to the subscriptions.
ServiceClient::~ServiceClient() {
  RunLoop::main().cancelPerforms(this);
  g_cancellable_cancel(m_cancellable);
  if (m_nameWatch) g_bus_unwatch_name(m_nameWatch);
  if (m_connection) {
    for (const auto& subscription : m_subscriptions) {
      if (subscription->id) g_dbus_connection_signal_unsubscribe(m_connection, subscription->id);
    }
    // The close is only started here, with no callback, so that the destructor does not wait for
    // the bus.
    g_dbus_connection_close(m_connection, nullptr, nullptr, nullptr);
    g_object_unref(m_connection);
  }
  g_object_unref(m_cancellable);
}

void ServiceClient::connect(GBusType bus) {
  GError* error = nullptr;
  gchar* address = busAddress(bus, &error);
  if (!address) {
    g_error_free(error);
    // On a later turn, as every answer: the owner may not be ready for one while it makes the client.
    RunLoop::main().perform([this] { setPresent(false); }, this);
    return;
  }
  auto opened = +[](GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (cancelled(error)) {  // the client is gone
      g_error_free(error);
      return;
    }
    auto* self = static_cast<ServiceClient*>(data);
    if (connection) {
      self->connected(connection);
    } else {
      g_error_free(error);
      glib::guarded("dbus", "presence", [&] { self->setPresent(false); });
    }
  };
  g_dbus_connection_new_for_address(address,
                                    GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, m_cancellable, opened, this);
  g_free(address);
}

void ServiceClient::connected(GDBusConnection* connection) {
  m_connection = connection;
  // The bus went away while the connection opened: there is nothing to watch.
  if (g_dbus_connection_is_closed(connection)) {
    glib::guarded("dbus", "presence", [&] { setPresent(false); });
    return;
  }
  // Subscriptions made while the connection was opening are registered now, ahead of the name
  // watch, so that the signals are already asked for when the service is first reported present.
  for (const auto& subscription : m_subscriptions) activate(*subscription);
  auto appeared = +[](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    glib::guarded("dbus", "presence", [&] { static_cast<ServiceClient*>(data)->setPresent(true); });
  };
  // GDBus also calls this when the connection itself closes, so a lost bus is reported like a
  // service that left.
  auto vanished = +[](GDBusConnection*, const gchar*, gpointer data) {
    glib::guarded("dbus", "presence", [&] { static_cast<ServiceClient*>(data)->setPresent(false); });
  };
  const GBusNameWatcherFlags flags = m_activation == Activation::START_SERVICE
                                         ? G_BUS_NAME_WATCHER_FLAGS_AUTO_START
                                         : G_BUS_NAME_WATCHER_FLAGS_NONE;
  m_nameWatch = g_bus_watch_name_on_connection(m_connection, m_serviceName.c_str(), flags, appeared, vanished,
                                               this, nullptr);
}

std::string ServiceClient::uniqueName() const {
  const gchar* name = m_connection ? g_dbus_connection_get_unique_name(m_connection) : nullptr;
  return name ? name : "";
}

// The -1 that m_present starts with equals neither 0 nor 1, so the first answer passes whichever
// it is; after that a repeated one is dropped. For example false, false, true reaches the handler
// as false, true.
void ServiceClient::setPresent(bool present) {
  if (m_present == int(present)) return;
  m_present = present;
  m_presence(present);
}

void ServiceClient::call(const char* objectPath, const char* interface, const char* method,
                         GVariant* parameters, const char* replyType, ReplyHandler reply) {
  if (!m_connection) {
    // Sinking and then releasing frees a floating reference, so parameters are used up here just
    // as by a call that is sent, and the caller need not tell the two apart.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, "not connected to the bus");
    // Here the handler runs before call() returns, unlike a reply from the bus, and the error is
    // valid only during it.
    reply(nullptr, error);
    g_error_free(error);
    return;
  }
  auto answered = +[](GObject* connection, GAsyncResult* result, gpointer data) {
    // Takes back the handler that call() allocated, so that it is freed on each path, also when
    // the client is gone and the handler is not run.
    std::unique_ptr<ReplyHandler> reply(static_cast<ReplyHandler*>(data));
    GError* error = nullptr;
    GVariant* values = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
    if (!cancelled(error)) glib::guarded("dbus", "reply", [&] { (*reply)(values, error); });
    if (values) g_variant_unref(values);
    if (error) g_error_free(error);
  };
  g_dbus_connection_call(m_connection, m_serviceName.c_str(), objectPath, interface, method, parameters,
                         replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                         CALL_TIMEOUT_MILLIS, m_cancellable, answered, new ReplyHandler(std::move(reply)));
}

void ServiceClient::getProperties(const char* objectPath, const char* interface, ReplyHandler reply) {
  call(objectPath, PROPERTIES_INTERFACE, "GetAll", g_variant_new("(s)", interface), "(a{sv})",
       std::move(reply));
}

// The format's v wraps value in a variant, so callers pass the bare value, such as a boolean, and
// a floating reference to it is taken.
void ServiceClient::setProperty(const char* objectPath, const char* interface, const char* name,
                                GVariant* value, ReplyHandler reply) {
  call(objectPath, PROPERTIES_INTERFACE, "Set", g_variant_new("(ssv)", interface, name, value), "()",
       std::move(reply));
}

bool ServiceClient::emitSignal(const char* objectPath, const char* interface, const char* member,
                               GVariant* parameters, GError** error) {
  if (!m_connection) {
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, "not connected to the bus");
    return false;
  }
  // The null destination makes it a broadcast. True means that the connection took the message,
  // not that anybody received it.
  return g_dbus_connection_emit_signal(m_connection, nullptr, objectPath, interface, member, parameters,
                                       error);
}

void ServiceClient::subscribe(const char* interface, const char* member, const char* objectPath,
                              SignalHandler handler) {
  // Each record has its own allocation, so its address holds when the vector grows; activate()
  // gives that address to GDBus.
  m_subscriptions.push_back(std::make_unique<Subscription>(
      Subscription{interface, member, objectPath ? objectPath : "", std::move(handler)}));
  if (m_connection) activate(*m_subscriptions.back());
}

// The path is compared as it was subscribed: a subscription for any object does not count when one
// particular path is asked about, though it receives that object's signals too.
bool ServiceClient::isSubscribed(const char* interface, const char* member, const char* objectPath) const {
  const std::string path = objectPath ? objectPath : "";
  for (const auto& subscription : m_subscriptions) {
    if (subscription->interface == interface && subscription->member == member &&
        subscription->objectPath == path)
      return true;
  }
  return false;
}

// GDBus calls a subscription's handler only while it is subscribed, so the client's own record serves
// as the handler's data. A closed connection takes none: GDBus cannot ask the bus for the signals (and
// says so as a critical).
void ServiceClient::activate(Subscription& subscription) {
  if (g_dbus_connection_is_closed(m_connection)) return;
  auto received = +[](GDBusConnection*, const gchar*, const gchar* objectPath, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data) {
    glib::guarded("dbus", "signal",
                  [&] { static_cast<Subscription*>(data)->handler(objectPath, parameters); });
  };
  // The sender is given as the service's name, not as its owner's unique one, so the subscription
  // goes on when another process takes over the name.
  subscription.id = g_dbus_connection_signal_subscribe(
      m_connection, m_serviceName.c_str(), subscription.interface.c_str(), subscription.member.c_str(),
      subscription.objectPath.empty() ? nullptr : subscription.objectPath.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, received, &subscription, nullptr);
}

// A remote error's message reads like "GDBus.Error:org.example.Failed: no such item", of which "no
// such item" is kept. Stripping changes the error in place, hence the copy.
std::string reason(const GError* error) {
  if (!error) return "no reason given";
  GError* copy = g_error_copy(error);
  g_dbus_error_strip_remote_error(copy);
  std::string text = copy->message;
  g_error_free(copy);
  return text;
}

// With no line written yet, since is set to the full interval, so the first line goes out. A line
// at 0 s, then ones at 3 s and 6 s: the second is counted, the third is written and mentions one
// left out. A negative since, from a clock set back, is written too.
void ServiceLog::write(const char* format, ...) {
  const int64_t now = Clock::now();
  const int64_t since = m_lastMicros ? now - *m_lastMicros : LOG_INTERVAL_MICROS;
  if (since >= 0 && since < LOG_INTERVAL_MICROS) {
    ++m_leftOut;
    return;
  }
  // A longer text is cut at 1023 bytes; the note on lines left out is added afterwards and so is
  // not cut here.
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (m_leftOut > 0)
    log("%s (%u lines about it left out before this one)", line, m_leftOut);
  else
    log("%s", line);
  // The time moves on only with a written line; if left-out lines moved it too, a steady stream of
  // them would keep the log silent.
  m_lastMicros = now;
  m_leftOut = 0;
}

}  // namespace host::dbus
