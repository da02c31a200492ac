#include <host/NotificationCenter.h>
#include <host/Reachability.h>

#include "DBusTestSupport.h"
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using host::Reachability;

// Records the hosts of the change notices.
class ChangeRecorder {
 public:
  ChangeRecorder() {
    host::NotificationCenter::defaultCenter().addObserver(
        this, Reachability::CHANGED_NOTIFICATION, nullptr,
        [this](const host::Notification& n) { hosts.push_back(n.userInfo.at("host").stringValue()); });
  }
  ~ChangeRecorder() { host::NotificationCenter::defaultCenter().removeObserver(this); }
  std::vector<std::string> hosts;
};

TEST(ReachabilityTest, SettingAndConnectionsDecideAndEveryChangeIsPostedOnce) {
  Reachability::reset();
  ChangeRecorder changes;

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
  Reachability::noteConnectionSucceeded("svc");
  EXPECT_TRUE(Reachability::isHostReachable("svc"));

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
  for (const Case& c : cases) {
    Reachability::setNetwork(c.network);
    EXPECT_EQ(Reachability::networkStatus("svc.example"), c.status);
    EXPECT_EQ(Reachability::isHostReachable("svc.example"), c.status != Reachability::NOT_REACHABLE);
    EXPECT_EQ(Reachability::hostStatus("svc.example"), c.status);
    EXPECT_EQ(Reachability::defaultRouteFlags(), c.flags);
    for (const char* loopback : {"127.0.0.1", "localhost", "::1"})
      EXPECT_EQ(Reachability::networkStatus(loopback), Reachability::REACHABLE_VIA_WIFI) << loopback;
  }
  EXPECT_EQ(changes.hosts, (std::vector<std::string>{"", "", ""})) << "no service and a Wi-Fi network alike";

  Reachability::setNetwork(Reachability::Network{true, true});
  Reachability::setState(Reachability::OFFLINE);
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::NOT_REACHABLE);
  EXPECT_EQ(Reachability::networkStatus("127.0.0.1"), Reachability::NOT_REACHABLE) << "--offline rules";
  Reachability::setState(Reachability::ONLINE);
  Reachability::setNetwork(std::nullopt);
}

const char NM_SERVICE[] = "org.freedesktop.NetworkManager";
const char NM_PATH[] = "/org/freedesktop/NetworkManager";
const char NM_INTERFACE[] = "org.freedesktop.NetworkManager";
// NetworkManager's NMConnectivityState and NMState.
enum : uint32_t {
  CONNECTIVITY_UNKNOWN = 0,
  CONNECTIVITY_NONE = 1,
  CONNECTIVITY_LIMITED = 3,
  CONNECTIVITY_FULL = 4
};
enum : uint32_t { STATE_DISCONNECTED = 20, STATE_CONNECTED_SITE = 60, STATE_CONNECTED_GLOBAL = 70 };

// NetworkManager played by python3-dbusmock's template on a private system bus.
class NetworkManagerTest : public ::testing::Test {
 protected:
  const std::string m_folder = hosttest::testFolder();
  hosttest::PrivateSystemBus m_bus{m_folder};
  ChangeRecorder m_changes;

  void TearDown() override { Reachability::stopFollowingNetworkManager(); }

  std::unique_ptr<hosttest::MockService> startNetworkManager() {
    auto manager = std::make_unique<hosttest::MockService>(m_bus, m_folder, "networkmanager", NM_SERVICE);
    manager->send(NM_PATH, "org.freedesktop.DBus.Mock", "AddProperty",
                  g_variant_new("(ssv)", NM_INTERFACE, "PrimaryConnectionType", g_variant_new_string("")));
    return manager;
  }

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

  static bool becomes(Reachability::Status status) {
    return hosttest::runUntil([&] { return Reachability::networkStatus("svc.example") == status; });
  }
};

TEST_F(NetworkManagerTest, ConnectivityAndThePrimaryConnectionDecideAndEachChangeIsPosted) {
  const auto manager = startNetworkManager();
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t changesBefore = m_changes.hosts.size();
    setNetwork(*manager, c.connectivity, c.state, c.type);
    EXPECT_TRUE(becomes(c.status));
    EXPECT_EQ(m_changes.hosts.size(), changesBefore + 1);
  }
  EXPECT_EQ(m_changes.hosts, std::vector<std::string>(m_changes.hosts.size(), ""));

  setNetwork(*manager, CONNECTIVITY_FULL, STATE_CONNECTED_GLOBAL, "gsm");
  ASSERT_TRUE(becomes(Reachability::REACHABLE_VIA_WWAN));
  EXPECT_EQ(Reachability::defaultRouteFlags(), Reachability::REACHABLE | Reachability::IS_WWAN);
  Reachability::setState(Reachability::OFFLINE);
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::NOT_REACHABLE) << "--offline rules";
  Reachability::setState(Reachability::ONLINE);
}

TEST_F(NetworkManagerTest, WhileItIsAbsentOrGoneTheNetworkCountsAsReachableOverWifiWithALogLine) {
  const hosttest::LogCapture log(m_folder + "/log.txt");
  Reachability::followNetworkManager();
  ASSERT_TRUE(hosttest::runUntil([&] { return log.contains("NetworkManager is not on the system bus"); }));
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);

  const auto manager = startNetworkManager();  // it comes later: followed from then on
  setNetwork(*manager, CONNECTIVITY_NONE, STATE_DISCONNECTED, "");
  ASSERT_TRUE(becomes(Reachability::NOT_REACHABLE));
  manager->stop();
  ASSERT_TRUE(becomes(Reachability::REACHABLE_VIA_WIFI));
  EXPECT_EQ(log.count("NetworkManager left the system bus; the network counts as reachable over Wi-Fi"), 1u)
      << log.text();
}

TEST_F(NetworkManagerTest, NoBusAtAllIsNoNetworkManager) {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + m_folder + "/no-bus").c_str(), 1);
  const hosttest::LogCapture log(m_folder + "/log.txt");
  Reachability::followNetworkManager();
  ASSERT_TRUE(hosttest::runUntil([&] { return log.contains("NetworkManager is not on the system bus"); }));
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);
}

// A service that holds its name but answers nothing: the call gives up in its time.
TEST_F(NetworkManagerTest, AServiceThatDoesNotAnswerIsGivenUpOn) {
  const auto manager = startNetworkManager();
  setNetwork(*manager, CONNECTIVITY_NONE, STATE_DISCONNECTED, "");
  manager->pause();
  const hosttest::LogCapture log(m_folder + "/log.txt");
  Reachability::followNetworkManager();
  ASSERT_TRUE(hosttest::runUntil([&] { return log.contains("NetworkManager gave no state"); }));
  manager->resume();
  EXPECT_EQ(Reachability::networkStatus("svc.example"), Reachability::REACHABLE_VIA_WIFI);
}

}  // namespace
