#include <host/NotificationCenter.h>
#include <host/Reachability.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::Reachability;

TEST(ReachabilityTest, SettingAndConnectionsDecideAndEveryChangeIsPostedOnce) {
  Reachability::reset();
  std::vector<std::string> changedHosts;
  host::NotificationCenter::defaultCenter().addObserver(
      &changedHosts, Reachability::CHANGED_NOTIFICATION, nullptr,
      [&](const host::Notification& n) { changedHosts.push_back(n.userInfo.at("host").stringValue()); });

  EXPECT_TRUE(Reachability::isHostReachable("svc"));
  Reachability::noteConnectionFailed("svc");
  Reachability::noteConnectionFailed("svc");  // no change, no post
  EXPECT_FALSE(Reachability::isHostReachable("svc"));
  EXPECT_TRUE(Reachability::isHostReachable("other"));
  Reachability::setState(Reachability::OFFLINE);
  EXPECT_FALSE(Reachability::isHostReachable("other"));
  EXPECT_EQ(Reachability::defaultRouteFlags(), 0u);
  Reachability::setState(Reachability::ONLINE);
  Reachability::noteConnectionSucceeded("svc");
  EXPECT_TRUE(Reachability::isHostReachable("svc"));

  EXPECT_EQ(changedHosts, (std::vector<std::string>{"svc", "", "", "svc"}));
  host::NotificationCenter::defaultCenter().removeObserver(&changedHosts);
}

}  // namespace
