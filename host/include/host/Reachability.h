#ifndef HOST_REACHABILITY_H
#define HOST_REACHABILITY_H

// Network reachability, faked: the answer is a setting (reachable unless told otherwise, e.g. by
// the --offline option) and, per host, what the last connection to it showed (a failure to resolve
// or connect makes the host unreachable, any answer from it reachable again). No network is looked
// at: it cannot tell transient or on-demand connections apart, nor Wi-Fi from a cellular network
// (a reachable host counts as reached over Wi-Fi). A change of a host's answer is posted as
// CHANGED_NOTIFICATION through the default NotificationCenter, with the host under "host" (empty
// for a change of the setting), on the main run loop. Safe to use from any thread.

#include <optional>
#include <string>

namespace host {

class Reachability {
 public:
  enum Flag : unsigned { TRANSIENT_CONNECTION = 1u << 0, REACHABLE = 1u << 1, CONNECTION_REQUIRED = 1u << 2 };
  enum State { ONLINE, OFFLINE, UNKNOWN };
  static constexpr const char* CHANGED_NOTIFICATION = "ReachabilityChangedNotification";

  // The flags of the route to the all-zero IPv4 address (any network); none when they cannot be
  // read (state UNKNOWN).
  static std::optional<unsigned> defaultRouteFlags();
  static void setState(State state);

  // Whether host can be reached: the setting says online and the last connection to the host did
  // not fail to resolve or connect.
  static bool isHostReachable(const std::string& host);
  static void noteConnectionFailed(const std::string& host);
  static void noteConnectionSucceeded(const std::string& host);
  // Forgets what connections showed (tests).
  static void reset();
};

}  // namespace host

#endif
