#include "NetworkManagerMonitor.h"

#include <host/NotificationCenter.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

namespace host {

namespace {

std::atomic<Reachability::State> s_state{Reachability::ONLINE};
std::mutex s_mutex;
std::set<std::string> s_failedHosts;  // under s_mutex
// s_failedHosts.size(), read without the lock: mostly no host has failed, and every connection that
// ends, and every request of the client, asks.
std::atomic<size_t> s_failedHostCount{0};
std::optional<Reachability::Network> s_network;  // under s_mutex
// Main thread. A plain pointer, never ended at exit: the process may exit while following
// NetworkManager, and the client must not end after the run loop it uses.
NetworkManagerMonitor* s_networkManager = nullptr;

void postChange(const std::string& host) {
  Notification notification{Reachability::CHANGED_NOTIFICATION, nullptr, Dictionary{{"host", Value(host)}}};
  if (RunLoop::main().isOwnerThread()) {
    NotificationCenter::defaultCenter().post(notification);
  } else {
    NotificationCenter::defaultCenter().postOnMain(std::move(notification));
  }
}

// Records the host's new answer; posts when it changed.
void noteHost(const std::string& host, bool failed) {
  if (!failed && s_failedHostCount.load() == 0) return;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    changed = failed ? s_failedHosts.insert(host).second : s_failedHosts.erase(host) != 0;
    s_failedHostCount = s_failedHosts.size();
  }
  if (changed) postChange(host);
}

// Without a network service the network counts as reachable over Wi-Fi.
Reachability::Network currentNetwork() {
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_network.value_or(Reachability::Network());
}

bool isLoopback(const std::string& host) {
  return host == "localhost" || host.compare(0, 4, "127.") == 0 || host == "::1" || host == "[::1]";
}

}  // namespace

std::optional<unsigned> Reachability::defaultRouteFlags() {
  if (s_state.load() == UNKNOWN) return std::nullopt;
  switch (networkStatus("")) {
    case REACHABLE_VIA_WWAN:
      return REACHABLE | IS_WWAN;
    case REACHABLE_VIA_WIFI:
      return REACHABLE;
    case NOT_REACHABLE:
      break;
  }
  return 0u;
}

void Reachability::setState(State state) {
  if (s_state.exchange(state) != state) postChange("");
}

void Reachability::setNetwork(const std::optional<Network>& network) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    changed = !(network.value_or(Network()) == s_network.value_or(Network()));
    s_network = network;
  }
  if (changed) postChange("");
}

Reachability::Status Reachability::networkStatus(const std::string& host) {
  if (s_state.load() != ONLINE) return NOT_REACHABLE;
  if (isLoopback(host)) return REACHABLE_VIA_WIFI;
  const Network network = currentNetwork();
  if (!network.reachable) return NOT_REACHABLE;
  return network.cellular ? REACHABLE_VIA_WWAN : REACHABLE_VIA_WIFI;
}

bool Reachability::isHostReachable(const std::string& host) {
  return hostStatus(host) != NOT_REACHABLE;
}

Reachability::Status Reachability::hostStatus(const std::string& host) {
  const Status status = networkStatus(host);
  if (status == NOT_REACHABLE || s_failedHostCount.load() == 0) return status;
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_failedHosts.count(host) == 0 ? status : NOT_REACHABLE;
}

void Reachability::noteConnectionFailed(const std::string& host) {
  noteHost(host, true);
}

void Reachability::noteConnectionSucceeded(const std::string& host) {
  noteHost(host, false);
}

void Reachability::reset() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_failedHosts.clear();
  s_failedHostCount = 0;
}

void Reachability::followNetworkManager() {
  if (!s_networkManager) s_networkManager = new NetworkManagerMonitor;
}

void Reachability::stopFollowingNetworkManager() {
  delete std::exchange(s_networkManager, nullptr);
  setNetwork(std::nullopt);
}

}  // namespace host
