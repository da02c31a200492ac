#ifndef HOST_SOURCE_NETWORKMANAGERMONITOR_H
#define HOST_SOURCE_NETWORKMANAGERMONITOR_H

// Follows NetworkManager on the system bus and tells Reachability what it says of the network (its
// connectivity, its state and its primary connection's type), private to host's core. While it is
// absent, or when it gives no answer, Reachability hears of no network service, with a line in the
// log. Main thread.

#include "DBusClient.h"

#include <cstdint>
#include <string>

namespace host {

class NetworkManagerMonitor {
 public:
  NetworkManagerMonitor();

 private:
  dbus::ServiceClient m_client;
  bool m_wasPresent = false;
  bool m_read = false;  // the first answer came: changes apply from then on
  uint32_t m_connectivity = 0;
  uint32_t m_state = 0;
  std::string m_primaryConnectionType;

  void presenceChanged(bool present);
  void answered(GVariant* reply, const GError* error);
  void propertiesChanged(GVariant* parameters);
  // Takes what properties (a{sv}) holds of the manager's state and passes the network on.
  void update(GVariant* properties);
};

}  // namespace host

#endif
