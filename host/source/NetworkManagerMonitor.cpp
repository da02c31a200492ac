/*
 * Derives reachability from three NetworkManager properties on the system bus. When the service
 * appears, presenceChanged() asks for all its properties; answered() takes the first reply, and
 * from then on propertiesChanged() applies the signals. Both paths end in update(), which merges
 * the values into m_manager and hands Reachability a network, or nullopt when a value has an
 * unexpected type.
 */
#include "NetworkManagerMonitor.h"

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

// The manager's properties that are read, with their types.
const struct {
  const char* name;
  const char* type;
} PROPERTIES[] = {{"Connectivity", "u"}, {"State", "u"}, {"PrimaryConnectionType", "s"}};

// Says which of PROPERTIES properties (a{sv}) holds with another type, if one does.
bool hasWrongType(GVariant* properties, std::string& problem) {
  for (const auto& property : PROPERTIES) {
    // Looked up with no expected type, so that a value of another type is found and not taken for
    // a missing one. Missing properties are fine: a change signal carries only some of them.
    GVariant* value = g_variant_lookup_value(properties, property.name, nullptr);
    if (!value) continue;
    const std::string type = g_variant_get_type_string(value);
    g_variant_unref(value);
    if (type == property.type) continue;
    problem = std::string(property.name) + " of type " + type + " rather than " + property.type;
    return true;
  }
  return false;
}

}  // namespace

NetworkManagerMonitor::NetworkManagerMonitor()
    : m_client(G_BUS_TYPE_SYSTEM, SERVICE, dbus::ServiceClient::Activation::NONE,
               [this](bool present) { presenceChanged(present); }) {
  m_client.subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged", MANAGER_PATH,
                     [this](const char*, GVariant* parameters) { propertiesChanged(parameters); });
}

void NetworkManagerMonitor::presenceChanged(bool present) {
  // Closes the gate for signals until the new reply arrives and drops the old values, so that
  // nothing of an earlier instance is merged with the next one's.
  m_read = false;
  m_manager = Manager();
  if (present) {
    m_wasPresent = true;
    m_client.getProperties(MANAGER_PATH, MANAGER_INTERFACE,
                           [this](GVariant* reply, const GError* error) { answered(reply, error); });
    return;
  }
  m_log.write("reachability: NetworkManager %s the system bus; %s", m_wasPresent ? "left" : "is not on",
              FALLBACK);
  Reachability::setNetwork(std::nullopt);
}

void NetworkManagerMonitor::answered(GVariant* reply, const GError* error) {
  if (!reply) {
    m_log.write("reachability: NetworkManager gave no state (%s); %s", dbus::reason(error).c_str(), FALLBACK);
    Reachability::setNetwork(std::nullopt);
    return;
  }
  // The reply is a tuple whose first child is the a{sv}; the child comes as a new reference,
  // released below.
  GVariant* properties = g_variant_get_child_value(reply, 0);
  m_read = true;
  update(properties);
  g_variant_unref(properties);
}

void NetworkManagerMonitor::propertiesChanged(GVariant* parameters) {
  // Signals before the first reply are dropped, since they would be merged into empty defaults.
  // The type test must come before g_variant_get(), which requires a matching format.
  if (!m_read || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  const char* interface = nullptr;
  GVariant* changed = nullptr;
  // "&s" borrows the string from parameters, while "@a{sv}" yields a reference to release; the
  // null skips the list of invalidated names.
  g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
  if (std::string(interface) == MANAGER_INTERFACE) update(changed);
  g_variant_unref(changed);
}

void NetworkManagerMonitor::update(GVariant* properties) {
  std::string problem;
  // Checked before any value is taken, so a bad answer leaves m_manager as it was instead of half
  // updated.
  if (hasWrongType(properties, problem)) {
    m_log.write("reachability: NetworkManager gave %s; %s", problem.c_str(), FALLBACK);
    Reachability::setNetwork(std::nullopt);
    return;
  }
  // A lookup that finds nothing leaves its target alone, so a signal with only State keeps the
  // connectivity known before.
  g_variant_lookup(properties, "Connectivity", "u", &m_manager.connectivity);
  g_variant_lookup(properties, "State", "u", &m_manager.state);
  const char* type = nullptr;
  if (g_variant_lookup(properties, "PrimaryConnectionType", "&s", &type))
    m_manager.primaryConnectionType = type;
  Reachability::Network network;
  // Connectivity 4 is reachable whatever the state. With connectivity 0 the state decides: 70 is
  // reachable, 50 is not. Connectivity 1 to 3 is unreachable even with state 70.
  network.reachable =
      m_manager.connectivity == CONNECTIVITY_FULL ||
      (m_manager.connectivity == CONNECTIVITY_UNKNOWN && m_manager.state >= STATE_CONNECTED_SITE);
  network.cellular = network.reachable &&
                     (m_manager.primaryConnectionType == "gsm" || m_manager.primaryConnectionType == "cdma");
  Reachability::setNetwork(network);
}

}  // namespace host
