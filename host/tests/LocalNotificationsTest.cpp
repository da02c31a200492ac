#include "DBusTestSupport.h"
#include "HostTestSupport.h"
#include "IoTestSupport.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/LocalNotifications.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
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

// Two runs of the program, one after the other, each with its own scheduler over the same file. The
// session bus is the test's own, so that no timer reaches the user's systemd.
class KeptNotificationsTest : public LocalNotificationsTest {
 protected:
  const std::string folder = hosttest::testFolder();
  hosttest::PrivateSessionBus bus{folder};
  const std::string file = folder + "/" + LocalNotificationScheduler::FILE_NAME;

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

// A schedule of one notification, with one of its fields written otherwise.
std::string withField(const std::string& field, const std::string& otherwise) {
  std::string text = scheduleText(1, 5000000);
  return text.replace(text.find(field), field.size(), otherwise);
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
      // Numbers no integer of the entry can hold: a fraction, beyond the range, below it.
      withField("\"fireDate\": 5000000", "\"fireDate\": 1e30"),
      withField("\"fireDate\": 5000000", "\"fireDate\": 9223372036854775808"),
      withField("\"identifier\": 1", "\"identifier\": -1"),
      withField("Number\": 1", "Number\": 2147483648"),
  };
  std::vector<std::string> keptBefore;
  for (const std::string& text : damaged) {
    std::ofstream(file, std::ios::trunc) << text;
    LocalNotificationScheduler run;
    EXPECT_TRUE(run.restore(file).empty()) << text.substr(0, 80);
    EXPECT_TRUE(run.scheduledNotifications().empty()) << text.substr(0, 80);
    const std::vector<std::string> kept = iotest::damagedCopies(file);
    std::vector<std::string> added;
    std::set_difference(kept.begin(), kept.end(), keptBefore.begin(), keptBefore.end(),
                        std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << text.substr(0, 80);
    EXPECT_EQ(iotest::readFile(added[0]), text) << added[0];
    keptBefore = kept;
    // The schedule goes on in a fresh file.
    run.schedule(named(5000000, "fresh", "e"));
    LocalNotificationScheduler next;
    next.restore(file);
    EXPECT_EQ(next.scheduledNotifications().size(), 1u) << text.substr(0, 80);
  }
}

// A FIFO in its place would block the start for good.
TEST_F(KeptNotificationsTest, ANonRegularFileIsSetAsideWithoutBlocking) {
  iotest::makeFifo(file);
  LocalNotificationScheduler run;
  EXPECT_TRUE(run.restore(file).empty());
  ASSERT_EQ(iotest::damagedCopies(file).size(), 1u);
  struct stat aside;
  ASSERT_EQ(lstat(iotest::damagedCopies(file)[0].c_str(), &aside), 0);
  EXPECT_TRUE(S_ISFIFO(aside.st_mode));
  run.schedule(named(5000000, "fresh", "e"));
  EXPECT_NE(iotest::readFile(file).find("fresh"), std::string::npos);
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

namespace {

const char NOTIFICATIONS[] = "org.freedesktop.Notifications";
const char NOTIFICATIONS_PATH[] = "/org/freedesktop/Notifications";
const char SYSTEMD[] = "org.freedesktop.systemd1";
const char SYSTEMD_PATH[] = "/org/freedesktop/systemd1";

using hosttest::RecordedCall;

// The desktop's services played by python3-dbusmock on the test's session bus: the notification
// service (dbusmock's template) and the user's systemd (a template of ours).
class DesktopServicesTest : public KeptNotificationsTest {
 protected:
  const std::string appName = Paths::applicationName();  // the desktop entry's and the timers'
  const std::string shownName = "Brick Yard";            // what the desktop shows notifications by

  void SetUp() override {
    KeptNotificationsTest::SetUp();
    ASSERT_FALSE(Application::shared().isActive());
    Application::shared().setDisplayName(shownName);
  }
  void TearDown() override {
    Application::shared().setDisplayName("");
    KeptNotificationsTest::TearDown();
  }

  std::unique_ptr<hosttest::MockService> startNotificationService() {
    return std::make_unique<hosttest::MockService>(bus, folder, "notification_daemon", NOTIFICATIONS);
  }
  std::unique_ptr<hosttest::MockService> startSystemd() {
    return std::make_unique<hosttest::MockService>(bus, folder, VE_TEST_DATA_DIR "/systemd_user_mock.py",
                                                   SYSTEMD);
  }

  // The run loop's timers stand still with the test's clock, GLib's pump among them.
  static bool waitUntil(const std::function<bool()>& done) { return hosttest::runWithBusesUntil(done); }

  // The calls of method the mock at path has had, oldest first, once there are count of them (and no
  // more).
  static std::vector<std::unique_ptr<RecordedCall>> callsOnceThereAre(size_t count,
                                                                      hosttest::MockService& mock,
                                                                      const char* path, const char* method) {
    std::vector<std::unique_ptr<RecordedCall>> calls;
    waitUntil([&] {
      calls = mock.recordedCalls(path, method);
      return calls.size() >= count;
    });
    EXPECT_EQ(calls.size(), count) << method;
    return calls;
  }
};

TEST_F(DesktopServicesTest, TheSoundSettingDecidesWhatTheDesktopIsAskedToPlay) {
  const auto service = startNotificationService();
  LocalNotification loud = named(clock.now(), "with sound", "a");
  LocalNotification silent = named(clock.now(), "without sound", "b");
  silent.soundName = "";
  scheduler.schedule(loud);
  scheduler.schedule(silent);
  RunLoop::main().runPending();
  const auto calls = callsOnceThereAre(2, *service, NOTIFICATIONS_PATH, "Notify");
  ASSERT_EQ(calls.size(), 2u);
  const struct {
    const char* body;
    const char* soundName;  // null: none
  } expected[] = {{"with sound", "message-new-instant"}, {"without sound", nullptr}};
  for (size_t i = 0; i < 2; ++i) {
    const RecordedCall& call = *calls[i];
    EXPECT_EQ(call.text(0), shownName);
    EXPECT_EQ(call.text(3), shownName);
    EXPECT_EQ(call.text(4), expected[i].body);
    const char* soundName = nullptr;
    gboolean suppressed = FALSE;
    g_variant_lookup(call.value(6), "sound-name", "&s", &soundName);
    g_variant_lookup(call.value(6), "suppress-sound", "b", &suppressed);
    EXPECT_STREQ(soundName, expected[i].soundName) << expected[i].body;
    EXPECT_EQ(bool(suppressed), !expected[i].soundName) << expected[i].body;
  }
}

TEST_F(DesktopServicesTest, ANotificationServiceThatLeavesIsLoggedOnceAndTheTextGoesToTheLog) {
  const hosttest::LogCapture log(folder + "/log.txt");
  auto service = startNotificationService();
  scheduler.schedule(named(clock.now(), "first", "a"));
  RunLoop::main().runPending();
  callsOnceThereAre(1, *service, NOTIFICATIONS_PATH, "Notify");
  service->stop();
  ASSERT_TRUE(waitUntil([&] { return log.contains("left the session bus"); }));
  scheduler.schedule(named(clock.now(), "second", "b"));
  scheduler.schedule(named(clock.now(), "third", "c"));
  RunLoop::main().runPending();
  EXPECT_TRUE(log.contains("notification: second"));
  EXPECT_TRUE(log.contains("notification: third"));
  EXPECT_EQ(log.count(NOTIFICATIONS), 1u);
}

TEST_F(DesktopServicesTest, TheBadgeShowsOnTheLaunchersUntilLoweredToNothing) {
  hosttest::BadgeListener launcher(bus.address());
  Application::shared().setApplicationIconBadgeNumber(0);  // as an earlier test may have left it
  // Due while the program is not in front, the notification gives the application its badge.
  scheduler.schedule(named(clock.now(), "badge", "a"));
  RunLoop::main().runPending();
  ASSERT_TRUE(waitUntil([&] { return !launcher.updates.empty() && launcher.updates.back().count == 1; }));
  EXPECT_EQ(launcher.updates.back().entry, "application://" + appName + ".desktop");
  EXPECT_TRUE(launcher.updates.back().visible);
  // As the arrival lowers it.
  const size_t before = launcher.updates.size();
  Application::shared().setApplicationIconBadgeNumber(0);
  ASSERT_TRUE(waitUntil([&] { return launcher.updates.size() > before; }));
  EXPECT_EQ(launcher.updates.back().count, 0);
  EXPECT_FALSE(launcher.updates.back().visible);
}

// A desktop service that is not there is one line on the log, which says why: the session has no
// bus, or the service is not on the session's bus (where the badge, which needs the bus alone, shows).
TEST_F(DesktopServicesTest, AnAbsentServiceSaysWhyOnTheLog) {
  const struct {
    const char* address;  // null: the test's bus, without the services
    std::vector<std::string> lines;
  } cases[] = {
      {nullptr,
       {"notification: org.freedesktop.Notifications is not on the session bus; notifications go to the log",
        "user timers: org.freedesktop.systemd1 is not on the session bus; what they would run waits for the "
        "next start"}},
      {"disabled:",
       {"notification: no session bus; notifications go to the log",
        "user timers: no session bus; what they would run waits for the next start",
        "launcher badge: no session bus; the badge is not shown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "the test's bus");
    hosttest::BusAddressScope session(G_BUS_TYPE_SESSION);
    if (c.address) session.set(c.address);
    const hosttest::LogCapture log(folder + "/log.txt");
    Application::shared().setApplicationIconBadgeNumber(0);
    LocalNotificationScheduler run;
    run.restore(file);
    run.schedule(named(clock.now(), "now", "a"));
    run.schedule(named(clock.now() + 60000000, "later", "b"));
    RunLoop::main().runPending();
    EXPECT_TRUE(waitUntil([&] {
      return std::all_of(c.lines.begin(), c.lines.end(),
                         [&](const std::string& line) { return log.contains(line); });
    })) << log.text();
    EXPECT_EQ(log.count("session bus"), c.lines.size()) << log.text();
    run.cancelAll();
  }
}

std::vector<std::string> strings(GVariant* array) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < g_variant_n_children(array); ++i) {
    GVariant* text = g_variant_get_child_value(array, i);
    texts.push_back(g_variant_get_string(text, nullptr));
    g_variant_unref(text);
  }
  return texts;
}

// A unit's property of that name, in properties (a(sv)); null when absent.
GVariant* unitProperty(GVariant* properties, const char* name) {
  for (size_t i = 0; i < g_variant_n_children(properties); ++i) {
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get_child(properties, i, "(&sv)", &key, &value);
    if (std::string(key) == name) return value;
    g_variant_unref(value);
  }
  return nullptr;
}

// An ExecStartEx-like property's one command line: its program, its arguments and its flags (each
// as "flag:" and its name).
std::vector<std::string> commandLine(GVariant* properties, const char* name) {
  GVariant* exec = unitProperty(properties, name);
  if (!exec || g_variant_n_children(exec) != 1) return {};
  const char* program = nullptr;
  GVariant* argv = nullptr;
  GVariant* flags = nullptr;
  g_variant_get_child(exec, 0, "(&s@as@as)", &program, &argv, &flags);
  std::vector<std::string> command = strings(argv);
  command.insert(command.begin(), program);
  for (const std::string& flag : strings(flags)) command.push_back("flag:" + flag);
  g_variant_unref(flags);
  g_variant_unref(argv);
  g_variant_unref(exec);
  return command;
}

// The service's properties of a StartTransientUnit call.
GVariant* serviceProperties(const RecordedCall& started) {
  GVariant* auxiliary = started.value(3);
  if (g_variant_n_children(auxiliary) != 1) return nullptr;
  GVariant* properties = nullptr;
  g_variant_get_child(auxiliary, 0, "(&s@a(sv))", nullptr, &properties);
  return properties;
}

TEST_F(DesktopServicesTest, ANotificationToComeIsATimerOfTheUsersSystemdUntilItLeavesTheList) {
  const auto systemd = startSystemd();
  LocalNotificationScheduler run;
  run.restore(file);
  // Text that a shell would take apart, or a program for an option.
  const std::string body = "--help $(touch /tmp/x); `id` \n*";
  const uint64_t first = run.schedule(named(6000000, body.c_str(), "energy"));
  const auto started = callsOnceThereAre(1, *systemd, SYSTEMD_PATH, "StartTransientUnit");
  ASSERT_EQ(started.size(), 1u);
  const std::string timer = started[0]->text(0);
  EXPECT_EQ(timer.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."),
            std::string::npos)
      << timer;
  EXPECT_EQ(timer.substr(timer.size() - 6), ".timer");
  GVariant* onCalendar = unitProperty(started[0]->value(2), "OnCalendar");
  ASSERT_TRUE(onCalendar);
  // A second after its time (the clock stands at one second after the epoch).
  EXPECT_STREQ(g_variant_get_string(onCalendar, nullptr), "1970-01-01 00:00:07 UTC");
  g_variant_unref(onCalendar);

  GVariant* auxiliary = started[0]->value(3);
  ASSERT_EQ(g_variant_n_children(auxiliary), 1u);
  const char* service = nullptr;
  GVariant* properties = nullptr;
  g_variant_get_child(auxiliary, 0, "(&s@a(sv))", &service, &properties);
  EXPECT_EQ(std::string(service), timer.substr(0, timer.size() - 6) + ".service");
  const std::vector<std::string> show = {"/usr/bin/notify-send",
                                         "/usr/bin/notify-send",
                                         "--app-name=" + shownName,
                                         "--hint=string:sound-name:message-new-instant",
                                         "--",
                                         shownName,
                                         body,
                                         "flag:no-env-expand"};
  EXPECT_EQ(commandLine(properties, "ExecStartEx"), show);
  const std::vector<std::string> mark = {"/usr/bin/touch", "/usr/bin/touch", "--", file + ".1.shown",
                                         "flag:no-env-expand"};
  EXPECT_EQ(commandLine(properties, "ExecStartPostEx"), mark);
  g_variant_unref(properties);

  // Cancelled, delivered by the running program or dropped for a sooner one, it is stopped.
  run.cancel(first);
  const auto stopped = callsOnceThereAre(1, *systemd, SYSTEMD_PATH, "StopUnit");
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0]->text(0), timer);
  run.schedule(named(2000000, "delivered", "daily"));
  clock.set(2000000);
  RunLoop::main().runPending();
  ASSERT_EQ(receiver.received.size(), 1u);
  EXPECT_EQ(callsOnceThereAre(2, *systemd, SYSTEMD_PATH, "StopUnit").size(), 2u);
  EXPECT_EQ(systemd->recordedCalls(SYSTEMD_PATH, "StartTransientUnit").size(), 2u);
}

// The timers that showed their notifications marked them; the others are shown at the next start,
// those of a user's systemd that left as those of one that never was.
TEST_F(DesktopServicesTest, WhatNoTimerShowedIsShownAtTheNextStart) {
  const auto notifications = startNotificationService();
  const hosttest::LogCapture log(folder + "/log.txt");
  {
    auto systemd = startSystemd();
    LocalNotificationScheduler firstRun;
    firstRun.restore(file);
    firstRun.schedule(named(2000000, "shown by its timer", "a"));
    firstRun.schedule(named(3000000, "its timer was lost", "b"));
    callsOnceThereAre(2, *systemd, SYSTEMD_PATH, "StartTransientUnit");
    systemd->stop();
    ASSERT_TRUE(waitUntil([&] { return log.contains("left the session bus"); }));
    firstRun.schedule(named(4000000, "no timer", "c"));
    firstRun.schedule(named(5000000, "no timer either", "d"));
    RunLoop::main().runPending();
  }  // the program ends
  EXPECT_EQ(log.count(SYSTEMD), 1u);
  std::ofstream(file + ".1.shown").flush();
  clock.set(10000000);
  LocalNotificationScheduler secondRun;
  EXPECT_EQ(secondRun.restore(file).size(), 4u);
  const auto shown = callsOnceThereAre(3, *notifications, NOTIFICATIONS_PATH, "Notify");
  std::vector<std::string> bodies;
  for (const auto& call : shown) bodies.push_back(call->text(4));
  EXPECT_EQ(bodies, (std::vector<std::string>{"its timer was lost", "no timer", "no timer either"}));
  EXPECT_EQ(notifications->recordedCalls(NOTIFICATIONS_PATH, "Notify").size(), 3u);
  struct stat mark;
  EXPECT_NE(stat((file + ".1.shown").c_str(), &mark), 0);
}

// What the desktop shows is the text as the game gave it: nothing of the environment replaced by
// the user's systemd, no markup rendered, invalid UTF-8 shown as such rather than refused by GLib.
TEST_F(DesktopServicesTest, TextsReachTheDesktopAsTheyAre) {
  const auto notifications = startNotificationService();
  const auto systemd = startSystemd();
  LocalNotificationScheduler run;
  run.restore(file);
  const std::string body =
      "$HOME x ${DBUS_SESSION_BUS_ADDRESS} y $$ $NAME <b>bold</b> <a href=\"u\">link</a> & \xff.";
  const std::string shown =
      "$HOME x ${DBUS_SESSION_BUS_ADDRESS} y $$ $NAME &lt;b&gt;bold&lt;/b&gt; &lt;a href=&quot;u&quot;&gt;"
      "link&lt;/a&gt; &amp; \xef\xbf\xbd.";
  run.schedule(named(6000000, body.c_str(), "later"));
  run.schedule(named(clock.now(), body.c_str(), "now"));
  RunLoop::main().runPending();

  // The timers of both: the one due now was listed until the run loop's turn.
  for (const auto& started : callsOnceThereAre(2, *systemd, SYSTEMD_PATH, "StartTransientUnit")) {
    GVariant* properties = serviceProperties(*started);
    ASSERT_TRUE(properties);
    const std::vector<std::string> show = commandLine(properties, "ExecStartEx");
    ASSERT_GE(show.size(), 2u);
    EXPECT_EQ(show[show.size() - 2], shown);
    EXPECT_EQ(show.back(), "flag:no-env-expand");
    EXPECT_EQ(commandLine(properties, "ExecStartPostEx").back(), "flag:no-env-expand");
    g_variant_unref(properties);
  }

  const auto shownNow = callsOnceThereAre(1, *notifications, NOTIFICATIONS_PATH, "Notify");
  ASSERT_EQ(shownNow.size(), 1u);
  EXPECT_EQ(shownNow[0]->text(4), shown);
}

// Whatever the game schedules, the file keeps it for the next start and each text fits into a
// program's argument (at most 128 KiB each).
TEST_F(DesktopServicesTest, TheScheduleHoldsWhatIsScheduledAndTheTimersCanRunIt) {
  const auto systemd = startSystemd();
  const size_t MAX_ARGUMENT_BYTES = 128 * 1024;
  const size_t MEGABYTE = 1 << 20;
  {
    LocalNotificationScheduler firstRun;
    firstRun.restore(file);
    // Markup characters grow sixfold as the desktop takes them, control characters in the file.
    for (const char c : {'x', '"', '\x01', 'y', 'z'})
      EXPECT_NE(firstRun.schedule(named(5000000, std::string(MEGABYTE, c).c_str(), "big")), 0u);
    // A character that crosses the bound goes whole.
    std::string accents = "x";
    for (size_t i = 0; i < LocalNotificationScheduler::MAX_BODY_BYTES; ++i) accents += "\xc3\xa9";
    EXPECT_NE(firstRun.schedule(named(5000000, accents.c_str(), "accents")), 0u);
    // A name that cannot be cut without losing what it names is refused.
    EXPECT_EQ(firstRun.schedule(named(5000000, "long name", std::string(MEGABYTE, 'n').c_str())), 0u);
    EXPECT_EQ(firstRun.scheduledNotifications().size(), 6u);
  }
  LocalNotificationScheduler secondRun;
  secondRun.restore(file);
  const std::vector<LocalNotification> kept = secondRun.scheduledNotifications();
  ASSERT_EQ(kept.size(), 6u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(kept[i].alertBody.size(), LocalNotificationScheduler::MAX_BODY_BYTES);
  EXPECT_EQ(kept[5].alertBody.size(), LocalNotificationScheduler::MAX_BODY_BYTES - 1);
  EXPECT_EQ(kept[5].alertBody.substr(kept[5].alertBody.size() - 2), "\xc3\xa9");

  // Each notification's timer, in both runs.
  for (const auto& started : callsOnceThereAre(12, *systemd, SYSTEMD_PATH, "StartTransientUnit")) {
    GVariant* properties = serviceProperties(*started);
    ASSERT_TRUE(properties);
    for (const std::string& argument : commandLine(properties, "ExecStartEx"))
      EXPECT_LT(argument.size(), MAX_ARGUMENT_BYTES);
    g_variant_unref(properties);
  }
}

// An entry of the schedule file, as the program writes it.
std::string fileEntry(uint64_t identifier, int64_t fireDate) {
  return "{\"identifier\": " + std::to_string(identifier) + ", \"fireDate\": " + std::to_string(fireDate) +
         ", \"inDefaultTimeZone\": true, \"alertBody\": \"far\", \"soundName\": \"\", "
         "\"applicationIconBadgeNumber\": 1}";
}

// A date beyond what the user's systemd takes (the year 2199) or beyond what counts at all is a
// notification that waits: no timer, no delivery, still listed at the next start; and the
// identifiers after the largest start again without taking one in use.
TEST_F(DesktopServicesTest, AFarFireDateWaitsForALaterStart) {
  const auto systemd = startSystemd();
  const hosttest::LogCapture log(folder + "/log.txt");
  const uint64_t LARGEST = std::numeric_limits<uint64_t>::max();
  const int64_t YEAR_2200 = 7258118400LL * 1000000;
  std::ofstream(file, std::ios::trunc)
      << "{\"version\": 1, \"notifications\": [" << fileEntry(LARGEST, std::numeric_limits<int64_t>::max())
      << ", " << fileEntry(LARGEST - 1, YEAR_2200) << "]}";
  {
    LocalNotificationScheduler firstRun;
    EXPECT_TRUE(firstRun.restore(file).empty());
    // Its timer elapses in the last second that a timer takes.
    EXPECT_EQ(firstRun.schedule(named(YEAR_2200 - 2000000, "in time", "a")), 1u);
    EXPECT_EQ(firstRun.schedule(named(YEAR_2200, "far", "b")), 2u);
    RunLoop::main().runPending();
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(log.count("outside the years 1970 to 2199"), 3u);
  }
  clock.set(3000000);
  LocalNotificationScheduler secondRun;
  EXPECT_TRUE(secondRun.restore(file).empty());
  RunLoop::main().runPending();
  EXPECT_TRUE(receiver.received.empty());
  std::vector<uint64_t> identifiers;
  for (const LocalNotification& n : secondRun.scheduledNotifications()) identifiers.push_back(n.identifier);
  EXPECT_EQ(identifiers, (std::vector<uint64_t>{LARGEST, LARGEST - 1, 1, 2}));
  // In both runs only "in time" had a date that a timer takes.
  EXPECT_EQ(callsOnceThereAre(2, *systemd, SYSTEMD_PATH, "StartTransientUnit").size(), 2u);
  EXPECT_EQ(log.count("outside the years 1970 to 2199"), 6u);
}

}  // namespace
