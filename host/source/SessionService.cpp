/*
 * Hands callers a bus client, or null when the service is absent, and queues them while the answer
 * is unknown. Every request first compares the bus address and reconnects if it changed; the
 * client's presence callback then settles the state and empties the queue.
 */
#include "SessionService.h"
#include "SessionBus.h"

#include <utility>

namespace host::dbus {

SessionService::SessionService(std::string serviceName, ServiceClient::Activation activation,
                               std::string what, std::string fallback)
    : m_serviceName(std::move(serviceName)),
      m_activation(activation),
      m_what(std::move(what)),
      m_fallback(std::move(fallback)) {}

void SessionService::use(Use use) {
  if (!presence()) {
    m_waiting.push_back(std::move(use));
    return;
  }
  use(*m_present ? m_client.get() : nullptr);
}

std::optional<bool> SessionService::presence() {
  const std::string address = sessionBusAddress();
  // A client stays on the bus it was made for.
  if (!m_address || address != *m_address) connectTo(address);
  return m_present;
}

// What waited for another bus goes without. Without a session bus the service is absent at once.
void SessionService::connectTo(const std::string& address) {
  // The exchange empties the list first, so a callback that queues another use does not alter the
  // list being walked.
  for (Use& waiting : std::exchange(m_waiting, {})) waiting(nullptr);
  if (m_present.value_or(false) && m_left) m_left();
  m_address = address;
  m_present.reset();
  m_wasPresent = false;
  m_log = ServiceLog();
  m_client.reset();
  // m_address is already set here, as presenceChanged() dereferences it.
  if (address.empty()) {
    presenceChanged(false);
    return;
  }
  m_client = std::make_unique<ServiceClient>(G_BUS_TYPE_SESSION, m_serviceName, m_activation,
                                             [this](bool present) { presenceChanged(present); });
}

void SessionService::presenceChanged(bool present) {
  if (!present && m_address->empty()) {
    m_log.write("%s: no session bus; %s", m_what.c_str(), m_fallback.c_str());
  } else if (!present) {
    m_log.write("%s: %s %s the session bus; %s", m_what.c_str(), m_serviceName.c_str(),
                m_wasPresent ? "left" : "is not on", m_fallback.c_str());
  }
  // Taken before m_present is overwritten; a first answer of "absent" is therefore not a
  // departure.
  const bool left = !present && m_present.value_or(false);
  // Set before the callbacks run, so a use made inside one sees the new answer.
  m_present = present;
  m_wasPresent = m_wasPresent || present;
  if (left && m_left) m_left();
  for (Use& waiting : std::exchange(m_waiting, {})) waiting(present ? m_client.get() : nullptr);
}

}  // namespace host::dbus
