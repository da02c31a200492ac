#ifndef HOST_SOURCE_SESSIONSERVICE_H
#define HOST_SOURCE_SESSIONSERVICE_H

// A desktop service on the user's session bus that any part of host's core may use at any time,
// private to the core: the notification service, the launchers' badge and the user's systemd are
// reached through it. Its client (DBusClient.h) is made on first use and made again when the
// session bus is another one (its address changed, SessionBus.h: what waited goes without); what is
// asked before the bus told whether the service is there waits for that answer. While the service
// is absent each use goes to its fallback, and one log line per absence says so (as ServiceLog lets
// it; a service on another bus is another). Main thread only.

#include "DBusClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::dbus {

class SessionService {
 public:
  // Given the client while the service is on the bus, null while it is not.
  using Use = std::function<void(ServiceClient* client)>;

  // serviceName's logged name is what; fallback says, for the log, what happens without it.
  SessionService(std::string serviceName, ServiceClient::Activation activation, std::string what,
                 std::string fallback);

  void use(Use use);
  // Told when the service, once on the bus, is gone from it (it left, or the session bus is another
  // one): what it was asked and had yet to answer will not be answered.
  void setLeftHandler(std::function<void()> left) { m_left = std::move(left); }
  // Whether the service is on the bus; unknown until the bus answered (the first ask starts looking).
  std::optional<bool> presence();

 private:
  const std::string m_serviceName;
  const ServiceClient::Activation m_activation;
  const std::string m_what;
  const std::string m_fallback;
  std::unique_ptr<ServiceClient> m_client;
  std::optional<std::string> m_address;  // of the bus m_client is on ("" for none), once used
  std::optional<bool> m_present;         // unknown until the bus answers
  bool m_wasPresent = false;
  ServiceLog m_log;
  std::vector<Use> m_waiting;
  std::function<void()> m_left;

  void connectTo(const std::string& address);
  void presenceChanged(bool present);
};

}  // namespace host::dbus

#endif
