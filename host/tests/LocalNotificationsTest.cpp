#include <host/Application.h>
#include <host/Clock.h>
#include <host/LocalNotifications.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace host;

struct Receiver : ApplicationDelegate {
  std::vector<LocalNotification> received;
  void didFinishLaunching() override {}
  void didReceiveLocalNotification(const LocalNotification& n) override { received.push_back(n); }
};

class LocalNotificationsTest : public ::testing::Test {
 protected:
  ManualClock clock{1000000};
  ScopedClock installed{clock};
  Receiver receiver;
  LocalNotificationScheduler& scheduler = LocalNotificationScheduler::shared();

  void SetUp() override { Application::shared().setDelegate(&receiver); }
  void TearDown() override {
    scheduler.cancelAll();
    Application::shared().setDelegate(nullptr);
  }

  LocalNotification at(int64_t micros, const char* body) {
    LocalNotification n;
    n.fireDate = micros;
    n.alertBody = body;
    return n;
  }
};

TEST_F(LocalNotificationsTest, DeliversWhenDueAndLeavesTheList) {
  const uint64_t late = scheduler.schedule(at(3000000, "late"));
  scheduler.schedule(at(2000000, "early"));
  ASSERT_EQ(scheduler.scheduledNotifications().size(), 2u);
  EXPECT_EQ(scheduler.scheduledNotifications()[0].identifier, late);

  clock.set(1999999);
  RunLoop::main().runPending();
  EXPECT_TRUE(receiver.received.empty());
  clock.set(2500000);
  RunLoop::main().runPending();
  ASSERT_EQ(receiver.received.size(), 1u);
  EXPECT_EQ(receiver.received[0].alertBody, "early");
  ASSERT_EQ(scheduler.scheduledNotifications().size(), 1u);
  EXPECT_EQ(scheduler.scheduledNotifications()[0].alertBody, "late");
}

TEST_F(LocalNotificationsTest, CancelledNotificationsNeverArrive) {
  const uint64_t first = scheduler.schedule(at(2000000, "first"));
  scheduler.schedule(at(2000000, "second"));
  EXPECT_TRUE(scheduler.cancel(first));
  EXPECT_FALSE(scheduler.cancel(first));
  scheduler.cancelAll();
  EXPECT_TRUE(scheduler.scheduledNotifications().empty());
  clock.advance(5000000);
  RunLoop::main().runPending();
  EXPECT_TRUE(receiver.received.empty());
}

TEST_F(LocalNotificationsTest, APastFireDateArrivesAtTheNextTurn) {
  scheduler.schedule(at(0, "overdue"));
  RunLoop::main().runPending();
  ASSERT_EQ(receiver.received.size(), 1u);
}

}  // namespace
