#ifndef HOST_REACHABILITY_H
#define HOST_REACHABILITY_H

#include <optional>

namespace host {

// Network reachability, faked: the answer is a setting (reachable unless told otherwise, e.g. by
// the --offline option), and no network is looked at. It cannot tell transient or on-demand
// connections apart, nor report changes. Safe to use from any thread.
class Reachability {
 public:
  enum Flag : unsigned { TRANSIENT_CONNECTION = 1u << 0, REACHABLE = 1u << 1, CONNECTION_REQUIRED = 1u << 2 };
  enum State { ONLINE, OFFLINE, UNKNOWN };

  // The flags of the route to the all-zero IPv4 address (any network); none when they cannot be
  // read (state UNKNOWN).
  static std::optional<unsigned> defaultRouteFlags();
  static void setState(State state);
};

}  // namespace host

#endif
