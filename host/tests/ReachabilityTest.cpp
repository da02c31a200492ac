/*
 * Checks how the host decides whether a machine can be reached and over which kind of network. The
 * answer draws on the online or offline setting, the current network, connections noted as failed
 * or successful, and NetworkManager on the system bus. Reachability keeps this behind static
 * calls, so it outlives a test, and tests put back what later ones could trip over. ChangeRecorder
 * collects the change notices to show that a change is posted once and a repeat not at all. The
 * NetworkManager tests use a private bus and turn the loop until the expected status or log line
 * appears.
 */
#include <host/Clock.h>
#include <host/NotificationCenter.h>
#include <host/Reachability.h>

#include "DBusTestSupport.h"
#include "HostTestSupport.h"

#include "../source/DBusClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using host::Reachability;

// Records the hosts of the change notices.
class ChangeRecorder {
 public:
  // Registers under its own address, the key by which the destructor removes it. Without that
  // removal a later notice would call into a recorder that is gone.
  ChangeRecorder() {
    host::NotificationCenter::defaultCenter().addObserver(
        this, Reachability::CHANGED_NOTIFICATION, nullptr,
        [this](const host::Notification& n) { hosts.push_back(n.userInfo.at("host").stringValue()); });
  }
  ~ChangeRecorder() { host::NotificationCenter::defaultCenter().removeObserver(this); }
  std::vector<std::string> hosts;
};

TEST(ReachabilityTest, SettingAndConnectionsDecideAndEveryChangeIsPostedOnce) {
  // The reset comes before the recorder exists, so a notice it might cause is not counted below.
  Reachability::reset();
  ChangeRecorder changes;

  // A host about which nothing is known counts as reachable; a failed connection then marks that
  // host alone, as "other" shows.
  EXPECT_TRUE(Reachability::isHostReachable("svc"));
  Reachability::noteConnectionFailed("svc");
  Reachability::noteConnectionFailed("svc");  // no change, no post
  EXPECT_FALSE(Reachability::isHostReachable("svc"));
  EXPECT_EQ(Reachability::hostStatus("svc"), Reachability::NOT_REACHABLE);
  EXPECT_TRUE(Reachability::isHostReachable("other"));
  EXPECT_EQ(Reachability::hostStatus("other"), Reachability::REACHABLE_VIA_WIFI);
  Reachability::setState(Reachability::OFFLINE);
  EXPECT_FALSE(Reachability::isHostReachable("other"));
  EXPECT_EQ(Reachability::defaultRouteFlags(), 0u);
  Reachability::setState(Reachability::ONLINE);
  // The mark on "svc" outlasted going offline and online again: this success still counts as a
  // change and posts a notice.
  Reachability::noteConnectionSucceeded("svc");
  EXPECT_TRUE(Reachability::isHostReachable("svc"));

  // Five calls, four notices: the first failure, offline, online and the success. The second
  // failure changed nothing.
  EXPECT_EQ(changes.hosts, (std::vector<std::string>{"svc", "", "", "svc"}));
}

TEST(ReachabilityTest, TheNetworkServiceDecidesTheKindOfNetworkAndAHostOfThisMachineNeedsNone) {
  ChangeRecorder changes;
  struct Case {
    std::optional<Reachability::Network> network;
    Reachability::Status status;
    unsigned flags;
  };
  const Case cases[] = {
      {std::nullopt, Reachability::REACHABLE_VIA_WIFI, Reachability::REACHABLE},
      {Reachability::Network{true, true}, Reachability::REACHABLE_VIA_WWAN,
       Reachability::REACHABLE | Reachability::IS_WWAN},
      {Reachability::Network{false, false}, Reachability::NOT_REACHABLE, 0},
      {Reachability::Network{true, false}, Reachability::REACHABLE_VIA_WIFI, Reachability::REACHABLE},
  };
  // Four cases give three notices: the first sets no network, which is what held before, so it
  // changes nothing. The mobile network, the loss of it and the Wi-Fi network post one each.
  for (const Case& c : cases) {
    Reachability::setNetwork(c.network);
    EXPECT_EQ(Reachability::networkStatus("svc.example"), c.status);
    EXPECT_EQ(Reachability::isHostReachable("svc.example"), c.status != Reachability::NOT_REACHABLE);
    EXPECT_EQ(Reachability::hostStatus("svc.example"), c.status);
    EXPECT_EQ(Reachability::defaultRouteFlags(), c.flags);
    // Loopback names stay reachable even in the case without a network, as they need none.
    for (const char* loopback : {"127.0.0.1", "localhost", "::1"})
      EXPECT_EQ(Reachability::networkStatus(loopback), Reachability::REACHABLE_VIA_WIFI) << loopback;
  }
  EXPECT_EQ(changes.hosts, (std::vector<std::string>{"", "", ""})) << "no service and a Wi-Fi network alike";

  Reachability::setNetwork(Reachability::Network{true, true});
  Reachability::setState(Reachability::OFFLINE);
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::NOT_REACHABLE);
  // The offline setting comes before the loopback exception, so even this machine counts as
  // unreachable.
  EXPECT_EQ(Reachability::networkStatus("127.0.0.1"), Reachability::NOT_REACHABLE) << "--offline rules";
  // Both settings would carry over into the tests that follow, so they go back to online and no
  // known network.
  Reachability::setState(Reachability::ONLINE);
  Reachability::setNetwork(std::nullopt);
}

const char NM_SERVICE[] = "org.freedesktop.NetworkManager";
const char NM_PATH[] = "/org/freedesktop/NetworkManager";
const char NM_INTERFACE[] = "org.freedesktop.NetworkManager";
// NetworkManager's NMConnectivityState and NMState.
enum : uint32_t {
  // The fixed uint32_t base lets these constants pass through GLib's variable arguments at the
  // 32-bit width that the format "u" reads.
  CONNECTIVITY_UNKNOWN = 0,
  CONNECTIVITY_NONE = 1,
  CONNECTIVITY_LIMITED = 3,
  CONNECTIVITY_FULL = 4
};
enum : uint32_t { STATE_DISCONNECTED = 20, STATE_CONNECTED_SITE = 60, STATE_CONNECTED_GLOBAL = 70 };

// NetworkManager played by python3-dbusmock's template on a private system bus.
class NetworkManagerTest : public ::testing::Test {
 protected:
  // The order of the members matters: the bus is built from the folder, so the folder must come
  // first.
  const std::string m_folder = hosttest::testFolder();
  hosttest::PrivateSystemBus m_bus{m_folder};
  ChangeRecorder m_changes;

  // Runs after the locals of the test body are gone but before the members are destroyed, so
  // following ends while the private bus still exists.
  void TearDown() override { Reachability::stopFollowingNetworkManager(); }

  // Adds PrimaryConnectionType, which the template lacks, so that setNetwork can update it later
  // along with the others.
  std::unique_ptr<hosttest::MockService> startNetworkManager() {
    auto manager = std::make_unique<hosttest::MockService>(m_bus, m_folder, "networkmanager", NM_SERVICE);
    manager->send(NM_PATH, "org.freedesktop.DBus.Mock", "AddProperty",
                  g_variant_new("(ssv)", NM_INTERFACE, "PrimaryConnectionType", g_variant_new_string("")));
    return manager;
  }

  // Sends the three properties in one call. Three calls could let a half-changed state through,
  // and tests that expect exactly one notice per change would then miscount. The final
  // g_variant_new consumes the builder, so it needs no clearing.
  static void setNetwork(hosttest::MockService& manager, uint32_t connectivity, uint32_t state,
                         const char* primaryConnectionType) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "Connectivity", g_variant_new_uint32(connectivity));
    g_variant_builder_add(&properties, "{sv}", "State", g_variant_new_uint32(state));
    g_variant_builder_add(&properties, "{sv}", "PrimaryConnectionType",
                          g_variant_new_string(primaryConnectionType));
    manager.send(NM_PATH, "org.freedesktop.DBus.Mock", "UpdateProperties",
                 g_variant_new("(sa{sv})", NM_INTERFACE, &properties));
  }

  // Asks about a host that is not this machine, since loopback names ignore the network. A status
  // that already holds satisfies the wait without proving that news arrived, so callers move away
  // from the current status first.
  static bool becomes(Reachability::Status status) {
    return hosttest::runWithBusesUntil([&] { return Reachability::networkStatus("svc.example") == status; });
  }
};

TEST_F(NetworkManagerTest, ConnectivityAndThePrimaryConnectionDecideAndEachChangeIsPosted) {
  const auto manager = startNetworkManager();
  // Set before following starts, so that the first answer differs from the Wi-Fi status assumed
  // without a service and shows up as one notice.
  setNetwork(*manager, CONNECTIVITY_NONE, STATE_DISCONNECTED, "");
  Reachability::followNetworkManager();
  ASSERT_TRUE(becomes(Reachability::NOT_REACHABLE));
  EXPECT_EQ(Reachability::defaultRouteFlags(), 0u);
  EXPECT_EQ(m_changes.hosts.size(), 1u);

  struct Case {
    const char* what;
    uint32_t connectivity, state;
    const char* type;
    Reachability::Status status;
  };
  // Each a change from the one before.
  const Case cases[] = {
      {"Wi-Fi", CONNECTIVITY_FULL, STATE_CONNECTED_GLOBAL, "802-11-wireless",
       Reachability::REACHABLE_VIA_WIFI},
      {"a modem", CONNECTIVITY_FULL, STATE_CONNECTED_GLOBAL, "gsm", Reachability::REACHABLE_VIA_WWAN},
      {"a wire", CONNECTIVITY_FULL, STATE_CONNECTED_GLOBAL, "802-3-ethernet",
       Reachability::REACHABLE_VIA_WIFI},
      {"a CDMA modem", CONNECTIVITY_FULL, STATE_CONNECTED_GLOBAL, "cdma", Reachability::REACHABLE_VIA_WWAN},
      {"no network", CONNECTIVITY_NONE, STATE_DISCONNECTED, "", Reachability::NOT_REACHABLE},
      {"unchecked, a default route", CONNECTIVITY_UNKNOWN, STATE_CONNECTED_SITE, "gsm",
       Reachability::REACHABLE_VIA_WWAN},
      {"a network without the Internet", CONNECTIVITY_LIMITED, STATE_CONNECTED_SITE, "802-11-wireless",
       Reachability::NOT_REACHABLE},
  };
  // The last two cases share the state 60 but differ in connectivity: unknown counts as reachable,
  // limited does not. So the state matters where connectivity was not determined and does not
  // overrule it where it was. A wired connection is reported as Wi-Fi, both modem types as WWAN.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t changesBefore = m_changes.hosts.size();
    setNetwork(*manager, c.connectivity, c.state, c.type);
    EXPECT_TRUE(becomes(c.status));
    // Exactly one more: a single update must not post separate notices for connectivity, state and
    // type.
    EXPECT_EQ(m_changes.hosts.size(), changesBefore + 1);
  }
  EXPECT_EQ(m_changes.hosts, std::vector<std::string>(m_changes.hosts.size(), ""));

  setNetwork(*manager, CONNECTIVITY_FULL, STATE_CONNECTED_GLOBAL, "gsm");
  ASSERT_TRUE(becomes(Reachability::REACHABLE_VIA_WWAN));
  EXPECT_EQ(Reachability::defaultRouteFlags(), Reachability::REACHABLE | Reachability::IS_WWAN);
  Reachability::setState(Reachability::OFFLINE);
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::NOT_REACHABLE) << "--offline rules";
  // TearDown stops the following but leaves this setting alone, so the test itself must go back
  // online.
  Reachability::setState(Reachability::ONLINE);
}

TEST_F(NetworkManagerTest, WhileItIsAbsentOrGoneTheNetworkCountsAsReachableOverWifiWithALogLine) {
  // Log lines about the service are limited by this clock, so the test decides when the next may
  // appear. It is declared before the ScopedClock and so outlives it.
  host::ManualClock clock;
  const host::ScopedClock installed(clock);
  const hosttest::LogCapture log(m_folder + "/log.txt");
  Reachability::followNetworkManager();
  ASSERT_TRUE(
      hosttest::runWithBusesUntil([&] { return log.contains("NetworkManager is not on the system bus"); }));
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);

  const auto manager = startNetworkManager();  // it comes later: followed from then on
  // No connectivity is the telling choice here: the status was already Wi-Fi, so a full network
  // would not show that the newcomer is followed.
  setNetwork(*manager, CONNECTIVITY_NONE, STATE_DISCONNECTED, "");
  ASSERT_TRUE(becomes(Reachability::NOT_REACHABLE));
  clock.advance(host::dbus::LOG_INTERVAL_MICROS);  // the next line about it may go
  manager->stop();
  ASSERT_TRUE(becomes(Reachability::REACHABLE_VIA_WIFI));
  EXPECT_EQ(log.count("NetworkManager left the system bus; the network counts as reachable over Wi-Fi"), 1u)
      << log.text();
}

TEST_F(NetworkManagerTest, NoBusAtAllIsNoNetworkManager) {
  // Points the system bus at a socket path in the test's folder where no bus listens. This must
  // precede followNetworkManager, which then has nothing to connect to and gives the same log line
  // and fallback as a bus without the service.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_folder + "/no-bus").c_str(), 1);
  const hosttest::LogCapture log(m_folder + "/log.txt");
  Reachability::followNetworkManager();
  ASSERT_TRUE(
      hosttest::runWithBusesUntil([&] { return log.contains("NetworkManager is not on the system bus"); }));
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);
}

// Each a NetworkManager property of another type than its own, with a value that would make sense in
// the right type. Such an answer is not taken: the network counts as reachable over Wi-Fi until the
// next answer, whether it is the first answer or a change.
TEST_F(NetworkManagerTest, APropertyOfTheWrongTypeIsNonsenseWithALogLine) {
  host::ManualClock clock;
  const host::ScopedClock installed(clock);
  const hosttest::LogCapture log(m_folder + "/log.txt");
  // The value is a function because each case sends it twice: a new GVariant starts with a
  // floating reference that the message takes over, so a second use needs a fresh one.
  const struct {
    const char* property;
    GVariant* (*value)();
    const char* line;
  } cases[] = {
      {"Connectivity", [] { return g_variant_new_int32(CONNECTIVITY_FULL); },
       "Connectivity of type i rather than u"},
      {"Connectivity", [] { return g_variant_new_string("4"); }, "Connectivity of type s rather than u"},
      {"State", [] { return g_variant_new_string("70"); }, "State of type s rather than u"},
      {"PrimaryConnectionType", [] { return g_variant_new_uint32(1); },
       "PrimaryConnectionType of type u rather than s"},
  };
  const auto manager = startNetworkManager();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    // The first pass breaks the property while following is stopped, so the bad value is in the
    // first answer. The second pass finds following still on, so the same value arrives as a
    // change.
    for (bool first : {true, false}) {
      // Lets a full interval pass, or the line expected below would be held back.
      clock.advance(host::dbus::LOG_INTERVAL_MICROS);
      // Makes the properties well formed again and the status unreachable, so that the fall back
      // to Wi-Fi after the bad value is visible.
      setNetwork(*manager, CONNECTIVITY_NONE, STATE_DISCONNECTED, "");
      if (first) Reachability::followNetworkManager();
      ASSERT_TRUE(becomes(Reachability::NOT_REACHABLE));
      if (first) Reachability::stopFollowingNetworkManager();
      // Counted just before the bad value is sent, so that lines from earlier passes cannot end
      // the wait.
      const size_t linesBefore = log.count("reachability:");
      manager->send(NM_PATH, "org.freedesktop.DBus.Mock", "UpdateProperties",
                    g_variant_new_parsed("(%s, {%s: %v})", NM_INTERFACE, c.property, c.value()));
      if (first) Reachability::followNetworkManager();
      ASSERT_TRUE(hosttest::runWithBusesUntil([&] { return log.count("reachability:") > linesBefore; }))
          << (first ? "first answer" : "change");
      EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);
      // The log spans the whole test, so the count builds up: one line after the first answer, two
      // after the change. The lines differ between cases by property or type, so one case does not
      // add to another's count.
      EXPECT_EQ(log.count(std::string("NetworkManager gave ") + c.line +
                          "; the network counts as reachable over Wi-Fi\n"),
                first ? 1u : 2u)
          << log.text();
    }
  }
}

// What one instance said goes with it: here, that its connection was a modem.
TEST_F(NetworkManagerTest, AServiceThatComesBackStartsAfresh) {
  auto manager = startNetworkManager();
  setNetwork(*manager, CONNECTIVITY_FULL, STATE_CONNECTED_GLOBAL, "gsm");
  Reachability::followNetworkManager();
  ASSERT_TRUE(becomes(Reachability::REACHABLE_VIA_WWAN));
  // Must precede the new service: the assignment below builds it before destroying the old one,
  // and both use the same bus name.
  manager->stop();
  ASSERT_TRUE(becomes(Reachability::REACHABLE_VIA_WIFI));
  // The template's own: fully connected, with no primary connection's type at all.
  manager = std::make_unique<hosttest::MockService>(m_bus, m_folder, "networkmanager", NM_SERVICE);
  manager->send(NM_PATH, "org.freedesktop.DBus.Mock", "SetConnectivity",
                g_variant_new("(u)", CONNECTIVITY_NONE));
  // The status was already Wi-Fi after the stop, so going unreachable first proves that the new
  // instance is being followed.
  ASSERT_TRUE(becomes(Reachability::NOT_REACHABLE));
  manager->send(NM_PATH, "org.freedesktop.DBus.Mock", "SetConnectivity",
                g_variant_new("(u)", CONNECTIVITY_FULL));
  // Waits for a status other than unreachable instead of for Wi-Fi, so that a remembered modem
  // would end the wait and show as WWAN in the next check.
  ASSERT_TRUE(hosttest::runWithBusesUntil(
      [&] { return Reachability::networkStatus("svc.example") != Reachability::NOT_REACHABLE; }));
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);
}

// Holds NetworkManager's name on the test's own connection, with the manager's connectivity "none",
// so that a test can make it come and go at once, as often as it likes.
class NameHolder {
 public:
  // Opens a connection of its own, not GLib's shared one, so closing it later disturbs no other
  // user. The message bus flag makes it register with the bus, which it must do before it can ask
  // for a name.
  explicit NameHolder(const hosttest::PrivateBus& bus) {
    m_connection = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    m_node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.NetworkManager'>"
        "<property name='Connectivity' type='u' access='read'/></interface></node>",
        nullptr);
    // Just the property getter is filled in, as the interface declares one readable property and
    // no methods. GLib runs it in the main context that was the thread's default at registration,
    // so answers need that context to be turning.
    static const GDBusInterfaceVTable vtable = {
        nullptr,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
          return g_variant_new_uint32(CONNECTIVITY_NONE);
        },
        nullptr,
        {}};
    g_dbus_connection_register_object(m_connection, NM_PATH, m_node->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
  }
  ~NameHolder() {
    // Closing also makes the bus give up the name if the test still held it.
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
    g_dbus_node_info_unref(m_node);
  }
  // A copy would hold the same two pointers and release them a second time.
  NameHolder(const NameHolder&) = delete;
  NameHolder& operator=(const NameHolder&) = delete;

  void take() { busCall("RequestName", g_variant_new("(su)", NM_SERVICE, 0u)); }
  void release() { busCall("ReleaseName", g_variant_new("(s)", NM_SERVICE)); }

 private:
  GDBusConnection* m_connection;
  GDBusNodeInfo* m_node;

  // Both bus methods reply with a single number, hence the one reply type "(u)". The call takes
  // over the floating parameters, so just the reply must be released.
  void busCall(const char* method, GVariant* parameters) {
    GVariant* reply = g_dbus_connection_call_sync(
        m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    ASSERT_NE(reply, nullptr) << method;
    g_variant_unref(reply);
  }
};

// A NetworkManager that comes and goes many times a second fills no log: one line about it, and the
// next only once the interval has gone by, saying how many were left out meanwhile.
TEST_F(NetworkManagerTest, AServiceThatComesAndGoesIsLoggedOncePerInterval) {
  host::ManualClock clock;
  const host::ScopedClock installed(clock);
  const hosttest::LogCapture log(m_folder + "/log.txt");
  NameHolder manager(m_bus);
  Reachability::followNetworkManager();
  ASSERT_TRUE(
      hosttest::runWithBusesUntil([&] { return log.contains("NetworkManager is not on the system bus"); }));
  // A failed ASSERT in here leaves the lambda, not the test. Waiting for both statuses makes sure
  // the follower saw the service come and go, so a round gives exactly one candidate log line.
  const auto comeAndGo = [&] {
    manager.take();
    ASSERT_TRUE(becomes(Reachability::NOT_REACHABLE));
    manager.release();
    ASSERT_TRUE(becomes(Reachability::REACHABLE_VIA_WIFI));
  };
  for (int i = 0; i < 10; ++i) comeAndGo();
  // One microsecond short of the interval since the first line, so this eleventh round is still
  // held back.
  clock.advance(host::dbus::LOG_INTERVAL_MICROS - 1);
  comeAndGo();
  EXPECT_EQ(log.count("NetworkManager"), 1u) << log.text();
  // Now the interval is complete: the twelfth round is logged and reports the 11 before it, ten
  // from the loop and one from just before the limit.
  clock.advance(1);
  comeAndGo();
  EXPECT_EQ(log.count("NetworkManager left the system bus; the network counts as reachable over Wi-Fi "
                      "(11 lines about it left out before this one)\n"),
            1u)
      << log.text();
  EXPECT_EQ(log.count("NetworkManager"), 2u) << log.text();

  clock.set(0);  // set back: time has gone by all the same
  comeAndGo();
  // The newline right after "Wi-Fi" keeps the earlier line with its count from matching; no line
  // was left out since then, so this one has no such addition.
  EXPECT_EQ(log.count("NetworkManager left the system bus; the network counts as reachable over Wi-Fi\n"), 1u)
      << log.text();
}

// A service that holds its name but answers nothing: the call gives up in its time.
TEST_F(NetworkManagerTest, AServiceThatDoesNotAnswerIsGivenUpOn) {
  const auto manager = startNetworkManager();
  // Set before the pause: had the service been read, the status would be unreachable, so Wi-Fi at
  // the end shows the fallback.
  setNetwork(*manager, CONNECTIVITY_NONE, STATE_DISCONNECTED, "");
  manager->pause();
  const hosttest::LogCapture log(m_folder + "/log.txt");
  Reachability::followNetworkManager();
  ASSERT_TRUE(hosttest::runWithBusesUntil([&] { return log.contains("NetworkManager gave no state"); }));
  manager->resume();
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);
}

}  // namespace
