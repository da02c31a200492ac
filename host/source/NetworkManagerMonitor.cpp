#include "NetworkManagerMonitor.h"

#include <host/Log.h>
#include <host/Reachability.h>

namespace host {

namespace {

const char SERVICE[] = "org.freedesktop.NetworkManager";
const char MANAGER_PATH[] = "/org/freedesktop/NetworkManager";
const char MANAGER_INTERFACE[] = "org.freedesktop.NetworkManager";
const char FALLBACK[] = "the network counts as reachable over Wi-Fi";

// NetworkManager's NMConnectivityState and NMState values.
const uint32_t CONNECTIVITY_UNKNOWN = 0;
const uint32_t CONNECTIVITY_FULL = 4;
const uint32_t STATE_CONNECTED_SITE = 60;  // a default route, whatever the check says

}  // namespace

NetworkManagerMonitor::NetworkManagerMonitor()
    : m_client(G_BUS_TYPE_SYSTEM, SERVICE, dbus::ServiceClient::Activation::NONE,
               [this](bool present) { presenceChanged(present); }) {
  m_client.subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged", MANAGER_PATH,
                     [this](const char*, GVariant* parameters) { propertiesChanged(parameters); });
}

void NetworkManagerMonitor::presenceChanged(bool present) {
  m_read = false;
  if (present) {
    m_wasPresent = true;
    m_client.getProperties(MANAGER_PATH, MANAGER_INTERFACE,
                           [this](GVariant* reply, const GError* error) { answered(reply, error); });
    return;
  }
  log("reachability: NetworkManager %s the system bus; %s", m_wasPresent ? "left" : "is not on", FALLBACK);
  Reachability::setNetwork(std::nullopt);
}

void NetworkManagerMonitor::answered(GVariant* reply, const GError* error) {
  if (!reply) {
    log("reachability: NetworkManager gave no state (%s); %s", dbus::reason(error).c_str(), FALLBACK);
    Reachability::setNetwork(std::nullopt);
    return;
  }
  GVariant* properties = g_variant_get_child_value(reply, 0);
  m_read = true;
  update(properties);
  g_variant_unref(properties);
}

void NetworkManagerMonitor::propertiesChanged(GVariant* parameters) {
  if (!m_read || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  const char* interface = nullptr;
  GVariant* changed = nullptr;
  g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
  if (std::string(interface) == MANAGER_INTERFACE) update(changed);
  g_variant_unref(changed);
}

void NetworkManagerMonitor::update(GVariant* properties) {
  g_variant_lookup(properties, "Connectivity", "u", &m_connectivity);
  g_variant_lookup(properties, "State", "u", &m_state);
  const char* type = nullptr;
  if (g_variant_lookup(properties, "PrimaryConnectionType", "&s", &type)) m_primaryConnectionType = type;
  Reachability::Network network;
  network.reachable = m_connectivity == CONNECTIVITY_FULL ||
                      (m_connectivity == CONNECTIVITY_UNKNOWN && m_state >= STATE_CONNECTED_SITE);
  network.cellular =
      network.reachable && (m_primaryConnectionType == "gsm" || m_primaryConnectionType == "cdma");
  Reachability::setNetwork(network);
}

}  // namespace host
