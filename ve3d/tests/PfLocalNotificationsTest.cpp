#include "ShellTestSupport.h"

#include <host/Clock.h>
#include <host/Device.h>
#include <host/LocalNotifications.h>
#include <host/UserDefaults.h>
#include <pf/LocalNotifications.h>
#include <pf/iphone/LocalNotificationsImpl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using host::LocalNotificationScheduler;

struct Listener : pf::LocalNotificationsListener {
  std::vector<std::string> received;
  void notificationReceived(const lang::String& name) override { received.push_back(name.c_str()); }
};

class PfLocalNotificationsTest : public ::testing::Test {
 protected:
  host::ManualClock clock{1000000000};
  host::ScopedClock installed{clock};
  pf::LocalNotifications notifications;

  void SetUp() override {
    host::Device::setSystemVersion("4.1");
    host::UserDefaults::setStandardFile(shelltest::testFolder() + "/UserDefaults.txt");
    setSetting("notifications", true);
  }
  void TearDown() override {
    LocalNotificationScheduler::shared().cancelAll();
    host::Device::setSystemVersion("4.1");
  }

  static void setSetting(const char* key, bool value) {
    host::UserDefaults::standard().setBool(key, value);
    host::UserDefaults::standard().synchronize();
  }
  static std::vector<host::LocalNotification> scheduled() {
    return LocalNotificationScheduler::shared().scheduledNotifications();
  }
};

TEST_F(PfLocalNotificationsTest, SchedulesUnderTheEventName) {
  ASSERT_TRUE(notifications.addNotificationAfter("lives", 90.5f, "Your lives are back"));
  const std::vector<host::LocalNotification> list = scheduled();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fireDate, 1000000000 + 90500000);
  EXPECT_EQ(list[0].alertBody, "Your lives are back");
  EXPECT_FALSE(list[0].alertAction);
  EXPECT_EQ(list[0].soundName, "");
  EXPECT_EQ(list[0].applicationIconBadgeNumber, 1);
  EXPECT_TRUE(list[0].inDefaultTimeZone);
  EXPECT_EQ(*list[0].userInfo, (std::map<std::string, std::string>{{"eventName", "lives"}}));

  setSetting("notificationsSound", true);
  notifications.addNotificationAfter("sound", 1, "");
  EXPECT_EQ(scheduled().back().soundName, host::LocalNotification::DEFAULT_SOUND_NAME);
}

// Seconds past what a date can hold give the farthest date (the notification waits), not one in
// the past (delivered at once); NaN counts as none.
TEST_F(PfLocalNotificationsTest, AFarFireDateIsTheFarthest) {
  const int64_t FARTHEST = std::numeric_limits<int64_t>::max();
  const struct {
    float seconds;
    int64_t fireDate;
  } cases[] = {{std::numeric_limits<float>::infinity(), FARTHEST},
               {1e30f, FARTHEST},
               {9.3e12f, FARTHEST},
               {std::nanf(""), 1000000000}};
  for (const auto& c : cases) {
    ASSERT_TRUE(notifications.addNotificationAfter("far", c.seconds, "far"));
    EXPECT_EQ(scheduled().back().fireDate, c.fireDate) << c.seconds;
  }
}

// The game's texts are bounded as the scheduler bounds them: a long message is cut, a long event
// name refused.
TEST_F(PfLocalNotificationsTest, LongTextsAreBounded) {
  const std::string megabyte(1 << 20, 'x');
  EXPECT_FALSE(notifications.addNotificationAfter(megabyte.c_str(), 10, "long name"));
  EXPECT_TRUE(scheduled().empty());
  EXPECT_TRUE(notifications.addNotificationAfter("long message", 10, megabyte.c_str()));
  EXPECT_EQ(scheduled().back().alertBody.size(), LocalNotificationScheduler::MAX_BODY_BYTES);
}

TEST_F(PfLocalNotificationsTest, TheSameNameTwiceLeavesTheLaterOne) {
  notifications.addNotificationAfter("lives", 10, "first");
  notifications.addNotificationAfter("other", 10, "other");
  notifications.addNotificationAfter("lives", 20, "second");
  const std::vector<host::LocalNotification> list = scheduled();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].alertBody, "other");
  EXPECT_EQ(list[1].alertBody, "second");
}

TEST_F(PfLocalNotificationsTest, NothingIsScheduledUnlessTheSettingIsOn) {
  host::UserDefaults::standard().remove("notifications");
  host::UserDefaults::standard().synchronize();
  EXPECT_FALSE(notifications.addNotificationAfter("lives", 10, "absent setting"));
  setSetting("notifications", false);
  EXPECT_FALSE(notifications.addNotificationAfter("lives", 10, "switched off"));
  EXPECT_TRUE(scheduled().empty());
}

TEST_F(PfLocalNotificationsTest, RemovesByExactName) {
  notifications.addNotificationAfter("lives", 10, "");
  notifications.addNotificationAfter("lives2", 10, "");
  EXPECT_FALSE(notifications.removeNotification("live"));
  EXPECT_TRUE(notifications.removeNotification("lives"));
  EXPECT_FALSE(notifications.removeNotification("lives"));
  ASSERT_EQ(scheduled().size(), 1u);
  notifications.removeAllNotifications();
  EXPECT_TRUE(scheduled().empty());
}

TEST_F(PfLocalNotificationsTest, ANotificationWithoutEventNameIsNeverFound) {
  host::LocalNotification foreign;
  foreign.fireDate = clock.nowMicros() + 1000;
  foreign.userInfo = std::map<std::string, std::string>{{"other", "lives"}};
  LocalNotificationScheduler::shared().schedule(foreign);
  LocalNotificationScheduler::shared().schedule(host::LocalNotification());
  EXPECT_FALSE(notifications.removeNotification("lives"));
  EXPECT_EQ(pf::LocalNotificationsImpl::getEventName(&scheduled()[0]), nullptr);
  EXPECT_EQ(pf::LocalNotificationsImpl::getEventName(&scheduled()[1]), nullptr);
  EXPECT_EQ(pf::LocalNotificationsImpl::getEventName(nullptr), nullptr);
}

TEST_F(PfLocalNotificationsTest, BelowSystemFourNothingHappens) {
  notifications.addNotificationAfter("kept", 10, "");
  host::Device::setSystemVersion("3.1.3");
  EXPECT_FALSE(notifications.addNotificationAfter("lives", 10, ""));
  EXPECT_FALSE(notifications.removeNotification("kept"));
  notifications.removeAllNotifications();
  EXPECT_EQ(scheduled().size(), 1u);
}

TEST_F(PfLocalNotificationsTest, ListenersAreKeptOnceInRegistrationOrder) {
  Listener a, b;
  notifications.addListener(&a);
  notifications.addListener(&b);
  pf::LocalNotifications().addListener(&a);  // the list is shared
  pf::LocalNotificationsImpl::notifyListeners("first");
  notifications.removeListener(&a);
  notifications.removeListener(&a);
  pf::LocalNotificationsImpl::notifyListeners("second");
  notifications.removeListener(&b);
  EXPECT_EQ(a.received, std::vector<std::string>({"first"}));
  EXPECT_EQ(b.received, std::vector<std::string>({"first", "second"}));
}

}  // namespace
