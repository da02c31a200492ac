#include <host/NotificationCenter.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>

#include <atomic>
#include <mutex>
#include <set>

namespace host {

namespace {

std::atomic<Reachability::State> s_state{Reachability::ONLINE};
std::mutex s_mutex;
std::set<std::string> s_failedHosts;  // under s_mutex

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
  bool changed;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    changed = failed ? s_failedHosts.insert(host).second : s_failedHosts.erase(host) != 0;
  }
  if (changed) postChange(host);
}

}  // namespace

std::optional<unsigned> Reachability::defaultRouteFlags() {
  switch (s_state.load()) {
    case ONLINE:
      return REACHABLE;
    case OFFLINE:
      return 0u;
    case UNKNOWN:
      break;
  }
  return std::nullopt;
}

void Reachability::setState(State state) {
  if (s_state.exchange(state) != state) postChange("");
}

bool Reachability::isHostReachable(const std::string& host) {
  if (s_state.load() != ONLINE) return false;
  std::lock_guard<std::mutex> lock(s_mutex);
  return s_failedHosts.count(host) == 0;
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
}

}  // namespace host
