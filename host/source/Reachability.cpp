#include <host/Reachability.h>

#include <atomic>

namespace host {

namespace {

std::atomic<Reachability::State> s_state{Reachability::ONLINE};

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
  s_state = state;
}

}  // namespace host
