#include "HostTestSupport.h"
#include "IoTestSupport.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/LocalNotifications.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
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

namespace {

// Two runs of the program, one after the other, each with its own scheduler over the same file.
class KeptNotificationsTest : public LocalNotificationsTest {
 protected:
  std::string file;

  void SetUp() override {
    LocalNotificationsTest::SetUp();
    file = hosttest::testFolder() + "/" + LocalNotificationScheduler::FILE_NAME;
  }
  LocalNotification named(int64_t micros, const char* body, const char* eventName) {
    LocalNotification n = at(micros, body);
    n.userInfo = std::map<std::string, std::string>{{"eventName", eventName}};
    n.soundName = LocalNotification::DEFAULT_SOUND_NAME;
    n.applicationIconBadgeNumber = 1;
    return n;
  }
};

TEST_F(KeptNotificationsTest, ScheduledInOneRunDeliveredInTheNext) {
  {
    LocalNotificationScheduler firstRun;
    EXPECT_TRUE(firstRun.restore(file).empty());
    firstRun.schedule(named(5000000, "come back", "energy"));
    const uint64_t cancelled = firstRun.schedule(named(6000000, "never", "bonus"));
    firstRun.schedule(named(2000000, "while away", "daily"));
    firstRun.cancel(cancelled);
  }  // the program ends
  clock.set(3000000);
  LocalNotificationScheduler secondRun;
  const std::vector<LocalNotification> missed = secondRun.restore(file);
  // What fell due in between is the launch's, not the delegate's.
  ASSERT_EQ(missed.size(), 1u);
  EXPECT_EQ(missed[0].alertBody, "while away");
  ASSERT_EQ(secondRun.scheduledNotifications().size(), 1u);
  RunLoop::main().runPending();
  EXPECT_TRUE(receiver.received.empty());

  clock.set(5000000);
  RunLoop::main().runPending();
  ASSERT_EQ(receiver.received.size(), 1u);
  const LocalNotification& arrived = receiver.received[0];
  EXPECT_EQ(arrived.alertBody, "come back");
  EXPECT_EQ(arrived.userInfo->at("eventName"), "energy");
  EXPECT_EQ(arrived.soundName, LocalNotification::DEFAULT_SOUND_NAME);
  EXPECT_EQ(arrived.applicationIconBadgeNumber, 1);
  // Delivered, it is gone from the file too.
  LocalNotificationScheduler thirdRun;
  EXPECT_TRUE(thirdRun.restore(file).empty());
  EXPECT_TRUE(thirdRun.scheduledNotifications().empty());
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A schedule file of count notifications, the first firing at first microseconds, one a second.
std::string scheduleText(int count, int64_t first) {
  std::string text = "{\"version\": 1, \"notifications\": [";
  for (int i = 0; i < count; ++i) {
    text += std::string(i ? ", " : "") + "{\"identifier\": " + std::to_string(i + 1) +
            ", \"fireDate\": " + std::to_string(first + int64_t(i) * 1000000) +
            ", \"inDefaultTimeZone\": true, \"alertBody\": \"n" + std::to_string(i) +
            "\", \"soundName\": \"\", \"applicationIconBadgeNumber\": 1}";
  }
  return text + "]}";
}

// Each damaged schedule is kept under a name of its own: none replaces one set aside before.
TEST_F(KeptNotificationsTest, ADamagedScheduleIsSetAsideAndTheListStartsEmpty) {
  const std::string damaged[] = {
      "{\"version\": 1, \"notifications\": [{\"identifier\": 1, \"fireDate\": ",  // cut short
      "{\"version\": 2, \"notifications\": []}",
      "{\"version\": 1, \"notifications\": [{\"identifier\": 1}]}",
      "[1, 2, 3]",
      "{\"version\": 1, \"notifications\": [{\"identifier\": 0, \"fireDate\": 5, \"inDefaultTimeZone\": "
      "true, "
      "\"alertBody\": \"\", \"soundName\": \"\", \"applicationIconBadgeNumber\": 1}]}",
      scheduleText(1, 5000000) + std::string(4 << 20, ' '),  // larger than any schedule written
  };
  int setAside = 0;
  for (const std::string& text : damaged) {
    std::ofstream(file, std::ios::trunc) << text;
    LocalNotificationScheduler run;
    EXPECT_TRUE(run.restore(file).empty()) << text.substr(0, 80);
    EXPECT_TRUE(run.scheduledNotifications().empty()) << text.substr(0, 80);
    const std::string aside = file + ".damaged" + (setAside++ ? "-" + std::to_string(setAside) : "");
    EXPECT_EQ(fileText(aside), text) << aside;
    // The schedule goes on in a fresh file.
    run.schedule(named(5000000, "fresh", "e"));
    LocalNotificationScheduler next;
    next.restore(file);
    EXPECT_EQ(next.scheduledNotifications().size(), 1u) << text.substr(0, 80);
  }
  EXPECT_EQ(fileText(file + ".damaged"), damaged[0]);
}

// A FIFO in its place would block the start for good.
TEST_F(KeptNotificationsTest, ANonRegularFileIsSetAsideWithoutBlocking) {
  iotest::makeFifo(file);
  LocalNotificationScheduler run;
  EXPECT_TRUE(run.restore(file).empty());
  struct stat aside;
  ASSERT_EQ(lstat((file + ".damaged").c_str(), &aside), 0);
  EXPECT_TRUE(S_ISFIFO(aside.st_mode));
  run.schedule(named(5000000, "fresh", "e"));
  EXPECT_NE(fileText(file).find("fresh"), std::string::npos);
}

// Like the system, the list keeps the soonest notifications, from a file as when scheduling.
TEST_F(KeptNotificationsTest, TheListKeepsTheSoonestSixtyFour) {
  const int64_t now = clock.now();
  const size_t most = LocalNotificationScheduler::MAX_SCHEDULED;
  std::ofstream(file, std::ios::trunc) << scheduleText(20000, now - 3600 * 1000000LL);
  {
    LocalNotificationScheduler run;
    const std::vector<LocalNotification> missed = run.restore(file);
    ASSERT_EQ(missed.size(), most);  // all due: each is shown, the rest were never kept
    EXPECT_EQ(missed.back().alertBody, "n63");
    EXPECT_TRUE(run.scheduledNotifications().empty());
  }

  std::ofstream(file, std::ios::trunc) << scheduleText(20000, now + 1000000);
  LocalNotificationScheduler run;
  EXPECT_TRUE(run.restore(file).empty());
  ASSERT_EQ(run.scheduledNotifications().size(), most);
  EXPECT_EQ(run.scheduledNotifications().back().alertBody, "n63");
  // A sooner one takes the latest's place; a later one is not kept.
  run.schedule(named(now + 500000, "sooner", "s"));
  run.schedule(named(now + 3600 * 1000000LL, "later", "l"));
  std::vector<std::string> bodies;
  for (const LocalNotification& n : run.scheduledNotifications()) bodies.push_back(n.alertBody);
  ASSERT_EQ(bodies.size(), most);
  EXPECT_EQ(bodies.back(), "sooner");
  EXPECT_EQ(bodies[most - 2], "n62");
  LocalNotificationScheduler next;
  next.restore(file);
  EXPECT_EQ(next.scheduledNotifications().size(), most);
}

}  // namespace
