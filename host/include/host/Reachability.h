#ifndef HOST_REACHABILITY_H
#define HOST_REACHABILITY_H

// Network reachability. While NetworkManager is followed (followNetworkManager: the program does so
// unless --offline) and is on the system bus, it tells the network: reachable with full
// connectivity (or, before its first check or with checks off, with a default route), over a
// cellular network when its primary connection is a mobile broadband one (GSM, CDMA), else over
// Wi-Fi or a wire. Without it (absent, gone, answering nonsense, not followed) the network counts
// as reachable over Wi-Fi. A setting can make it unreachable whatever NetworkManager says (the
// --offline option). Per host, what the last connection to it showed counts too (a failure to
// resolve or connect makes the host unreachable, any answer from it reachable again), and a host of
// this machine (loopback) needs no network. Transient and on-demand connections are not told apart.
// A change of a host's answer is posted as CHANGED_NOTIFICATION through the default
// NotificationCenter, with the host under "host" (empty for a change of the setting or of the
// network), on the main run loop. Safe to use from any thread; NetworkManager is followed on the
// main run loop.

#include <optional>
#include <string>

namespace host {

class Reachability {
 public:
  enum Flag : unsigned {
    TRANSIENT_CONNECTION = 1u << 0,
    REACHABLE = 1u << 1,
    CONNECTION_REQUIRED = 1u << 2,
    IS_WWAN = 1u << 18,  // over a cellular network
  };
  enum State { ONLINE, OFFLINE, UNKNOWN };
  // How a host is reached.
  enum Status { NOT_REACHABLE = 0, REACHABLE_VIA_WWAN = 1, REACHABLE_VIA_WIFI = 2 };
  // The network as the desktop's network service tells it.
  struct Network {
    bool reachable = true;
    bool cellular = false;
    bool operator==(const Network& other) const {
      return reachable == other.reachable && cellular == other.cellular;
    }
  };
  static constexpr const char* CHANGED_NOTIFICATION = "ReachabilityChangedNotification";

  // The flags of the route to the all-zero IPv4 address (any network); none when they cannot be
  // read (state UNKNOWN).
  static std::optional<unsigned> defaultRouteFlags();
  static void setState(State state);
  // What the network service says from now on; none: there is no service.
  static void setNetwork(const std::optional<Network>& network);

  // How host is reached by the setting and the network alone ("" for any network).
  static Status networkStatus(const std::string& host);
  // Whether host can be reached: by the setting and the network, and the last connection to the
  // host did not fail to resolve or connect.
  static bool isHostReachable(const std::string& host);
  // How host is reached: networkStatus, or NOT_REACHABLE when isHostReachable says no (both in one
  // look).
  static Status hostStatus(const std::string& host);
  static void noteConnectionFailed(const std::string& host);
  static void noteConnectionSucceeded(const std::string& host);
  // Forgets what connections showed (tests).
  static void reset();

  // Follows NetworkManager on the system bus (its address as DBUS_SYSTEM_BUS_ADDRESS gives it) from
  // now on; a line in the log says when it is absent or goes. Main thread.
  static void followNetworkManager();
  // Stops following it; the network then counts as reachable over Wi-Fi again.
  static void stopFollowingNetworkManager();
};

}  // namespace host

#endif
