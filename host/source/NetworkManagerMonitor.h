#ifndef HOST_SOURCE_NETWORKMANAGERMONITOR_H
#define HOST_SOURCE_NETWORKMANAGERMONITOR_H

// Follows NetworkManager on the system bus and tells Reachability what it says of the network (its
// connectivity, its state and its primary connection's type), private to host's core. While it is
// absent, when it gives no answer, and from an answer with one of these of another type than
// NetworkManager's own until its next answer, Reachability hears of no network service, with a line
// in the log (as dbus::ServiceLog lets it). What an instance said goes with it: one that comes back
// starts afresh. Main thread.

#include "DBusClient.h"

#include <cstdint>
#include <string>

namespace host {

class NetworkManagerMonitor {
 public:
  NetworkManagerMonitor();

 private:
  dbus::ServiceClient m_client;
  dbus::ServiceLog m_log;
  bool m_wasPresent = false;
  bool m_read = false;  // the first answer came: changes apply from then on
  // What the present instance said last.
  struct Manager {
    uint32_t connectivity = 0;
    uint32_t state = 0;
    std::string primaryConnectionType;
  };
  Manager m_manager;

  void presenceChanged(bool present);
  void answered(GVariant* reply, const GError* error);
  void propertiesChanged(GVariant* parameters);
  // Takes what properties (a{sv}) holds of the manager's state and passes the network on.
  void update(GVariant* properties);
};

}  // namespace host

#endif
