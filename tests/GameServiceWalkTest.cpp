// What a player of the game in its window reaches of the game service and the notifications, by
// clicks: the title's leaderboards and achievements buttons open the service's screens over the
// stopped game, showing a won level's score and the total, and offline an alert over the running
// game; a player who turned notifications on with the program's option is reminded some hours after
// leaving, by the desktop's notification service while the game waits in the background, and by a
// timer of the user's systemd once the game has ended. The game runs in its window on an X server of
// the test's own; the desktop's services are python3-dbusmock ones on a session bus of its own.

#include "GameOnTheShell.h"
// After the engine's headers: fcntl.h's LOCK_READ and LOCK_WRITE macros clash with their names.
#include "DBusTestSupport.h"
#include "ProcessTestSupport.h"

#include <XDisplay.h>

#include <host/AlertView.h>
#include <host/Clock.h>
#include <host/LocalNotifications.h>
#include <host/Paths.h>
#include <host/UserDefaults.h>
#include <host/ui/AlertView.h>
#include <host/ui/GameCenterViewControllers.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using gametest::GameLumenOnTheShellTest;

// The title's buttons of the game service, in the game's landscape points (480 x 320): their
// middles, where their icons are, and a point of their panels beside the icons.
const host::Point LEADERBOARDS{44, 201};
const host::Point ACHIEVEMENTS{111, 201};
const host::Point LEADERBOARDS_PANEL{18, 189};
const host::Point ACHIEVEMENTS_PANEL{85, 189};
const std::array<int, 3> SKY{40, 110, 200};
const std::array<int, 3> PANEL{50, 80, 150};
const std::array<int, 3> PODIUM{230, 190, 60};
const std::array<int, 3> CUP{255, 210, 40};

const char* const OFFLINE_ALERT = "The requested operation could not be completed.";

class GameServiceWalk : public GameLumenOnTheShellTest {
 protected:
  std::unique_ptr<hosttest::XDisplay> m_display;

  void SetUp() override {
    if (!hosttest::XDisplay::toolsInstalled())
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-deps installs them)";
    m_display = std::make_unique<hosttest::XDisplay>("1024x768x24");
    ASSERT_FALSE(m_display->display().empty()) << "Xvfb did not start";
    ASSERT_NO_FATAL_FAILURE(GameLumenOnTheShellTest::SetUp());
  }
  void TearDown() override {
    if (!m_display) return;
    GameLumenOnTheShellTest::TearDown();
    m_display.reset();
  }
  void configure(host::Options& options) override {
    options.headless = false;
    options.gameCenterError = 0;  // the player's sign-in succeeds
  }

  // A click at a point of the game's landscape screen, which the window shows as it is.
  static void click(host::Point at) {
    const host::Point place{at.x / 480, at.y / 320};
    mouse(SDL_MOUSEBUTTONDOWN, place);
    mouse(SDL_MOUSEBUTTONUP, place);
  }
  // Whether the picture shows about that colour at a point of the game's landscape screen.
  static bool shows(const host::Picture& picture, host::Point at, const std::array<int, 3>& colour) {
    const size_t x = size_t(at.x / 480 * float(picture.width)),
                 y = size_t(at.y / 320 * float(picture.height));
    const uint8_t* pixel = &picture.pixels.at((y * size_t(picture.width) + x) * 4);
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(pixel[i]) - colour[size_t(i)]) > 12) return false;
    return true;
  }
  // The title once the player's sign-in has shown its buttons.
  host::Picture signedInTitle() {
    EXPECT_TRUE(runUntil([this] { return scriptValue("gameCenterEnabled") == "true"; })) << "not signed in";
    runFrames(3);
    return savePicture(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // The controller of a stand-in screen of the service once it shows, and the game's frames stopped
  // under it.
  template <class Screen>
  Screen* screenShown() {
    host::ui::View* view = standInShowing<Screen>();
    EXPECT_TRUE(runUntil([this] { return !m_controller.isUpdating(); }))
        << "the game runs on under the screen";
    return view ? dynamic_cast<Screen*>(view->nextResponder()) : nullptr;
  }
  // Its "Done": the screen goes and the game's frames come back.
  void done(host::ui::ViewController& screen) {
    const host::ui::Ref<host::ui::View> sheet(screen.view());
    tap(*sheet->subviews()[0]);
    ASSERT_TRUE(runUntil([&] { return sheet->window() == nullptr; })) << "the screen stays";
    ASSERT_TRUE(runUntil([this] { return m_controller.isUpdating(); })) << "the game stays stopped";
    runFrames(2);
  }
};

// Having won the first level: the program itself played the sample's winning session in the same
// user data folder before this game starts.
class GameServiceWalkAfterAWin : public GameServiceWalk {
 protected:
  void configure(host::Options& options) override {
    GameServiceWalk::configure(options);
    const hosttest::AbsentBus noSystemBus(folder, G_BUS_TYPE_SYSTEM);  // the machine's network stays out
    proctest::Run won{{VE_GAME, "--headless", "--bundle", VE_BUNDLE_DIR, "--user-data",
                       options.userDataDirectory, "--replay", VE_SAMPLE_DIR "/replays/level1_win.txt"}};
    won.outputFile = folder + "/won.log";
    ASSERT_EQ(proctest::runProgram(won), 0);
    ASSERT_NE(gametest::readFile(won.outputFile).find("won level_1_1: score 13160"), std::string::npos);
  }
};

// The best score of the local player on the board of that title; -1 when it has none.
int64_t localBest(const host::ui::LeaderboardViewController& screen, const std::string& title) {
  for (const host::ui::LeaderboardCategory& board : screen.shownCategories()) {
    if (board.title != title) continue;
    for (const host::ui::LeaderboardScore& score : board.scores)
      if (score.isLocalPlayer) return score.value;
  }
  return -1;
}

TEST_F(GameServiceWalkAfterAWin, TheTitlesButtonsOpenTheBoardsAndAchievementsOverTheStoppedGame) {
  const host::Picture title = signedInTitle();
  EXPECT_TRUE(shows(title, LEADERBOARDS_PANEL, PANEL));
  EXPECT_TRUE(shows(title, LEADERBOARDS, PODIUM));
  EXPECT_TRUE(shows(title, ACHIEVEMENTS_PANEL, PANEL));
  EXPECT_TRUE(shows(title, ACHIEVEMENTS, CUP));

  click(LEADERBOARDS);
  auto* boards = screenShown<host::ui::LeaderboardViewController>();
  ASSERT_TRUE(boards);
  EXPECT_EQ(localBest(*boards, "HILLSIDE 1"), 13160);
  EXPECT_EQ(localBest(*boards, "TOTAL SCORE"), 13160);
  EXPECT_EQ(localBest(*boards, "HILLSIDE 2"), -1);
  ASSERT_TRUE(runUntil([this] { return stillScreen(); }));
  EXPECT_FALSE(shows(savePicture("game-service-leaderboards"), {24, 144}, SKY)) << "the title shows through";
  ASSERT_NO_FATAL_FAILURE(done(*boards));

  click(ACHIEVEMENTS);
  auto* achievements = screenShown<host::ui::AchievementViewController>();
  ASSERT_TRUE(achievements);
  std::vector<std::string> earned;
  for (const host::ui::AchievementEntry& entry : achievements->achievements())
    if (entry.completed) earned.push_back(entry.title);
  EXPECT_EQ(earned, std::vector<std::string>{"First Tower"});
  ASSERT_NO_FATAL_FAILURE(done(*achievements));
  EXPECT_TRUE(host::AlertView::shownAlerts().empty());
}

class GameServiceWalkOffline : public GameServiceWalk {
 protected:
  void configure(host::Options& options) override {
    GameServiceWalk::configure(options);
    options.offline = true;
  }
};

// The sign-in holds without a network, so the buttons show; what they ask for cannot come.
TEST_F(GameServiceWalkOffline, AScreenAskedForIsAnAlertOverTheRunningGame) {
  signedInTitle();
  host::AlertView::forgetShownAlerts();
  click(LEADERBOARDS);
  host::ui::AlertView* alert = nullptr;
  ASSERT_TRUE(runUntil([&] { return (alert = host::ui::AlertView::frontmost()) != nullptr; })) << "no alert";
  EXPECT_EQ(alert->title(), OFFLINE_ALERT);
  EXPECT_EQ(showing<host::ui::LeaderboardViewController>(), nullptr);
  const int frames = host::Window::main()->presentedFrames();
  ASSERT_TRUE(runUntil([&] { return host::Window::main()->presentedFrames() >= frames + 3; }))
      << "the game stopped under the alert";
  savePicture("game-service-offline");
  tap(*alert->subviews()[0]);  // OK
  ASSERT_TRUE(runUntil([] { return host::ui::AlertView::frontmost() == nullptr; })) << "the alert stays";
  // The wait ended: the button shows its icon again, and asks again.
  runFrames(3);
  EXPECT_TRUE(shows(savePicture("game-service-offline-after"), LEADERBOARDS, PODIUM));
  click(ACHIEVEMENTS);
  ASSERT_TRUE(runUntil([] { return host::AlertView::shownAlerts().size() == 2; })) << "asked once only";
}

// A player who turned the game's notifications on, with their sound, by the program's option.
// The desktop's notification service and the user's systemd are mocks on the test's session bus;
// the notifications the game schedules are kept in the user data folder, as the program keeps them.
class GameNotificationsWalk : public GameServiceWalk {
 protected:
  static constexpr const char* NOTIFICATIONS_PATH = "/org/freedesktop/Notifications";
  static constexpr const char* SYSTEMD_PATH = "/org/freedesktop/systemd1";
  static constexpr int64_t REMINDER_MICROS = int64_t(6) * 60 * 60 * 1000000;
  const char* const REMINDER = "THE TOWERS STAND AGAIN. COME AND TOPPLE THEM!";
  const char* const GAME_NAME = "Topple Town";  // the sample bundle's display_name

  std::unique_ptr<hosttest::PrivateSessionBus> m_bus;
  std::unique_ptr<hosttest::MockService> m_desktop;
  std::unique_ptr<hosttest::MockService> m_systemd;

  void SetUp() override {
    m_bus = std::make_unique<hosttest::PrivateSessionBus>(folder);
    ASSERT_FALSE(m_bus->address().empty());
    m_desktop = std::make_unique<hosttest::MockService>(*m_bus, folder, "notification_daemon",
                                                        "org.freedesktop.Notifications");
    m_systemd = std::make_unique<hosttest::MockService>(
        *m_bus, folder, VE_SOURCE_DIR "/host/tests/data/systemd_user_mock.py", "org.freedesktop.systemd1");
    ASSERT_NO_FATAL_FAILURE(GameServiceWalk::SetUp());
  }
  void TearDown() override {
    GameServiceWalk::TearDown();
    host::LocalNotificationScheduler::shared().cancelAll();
    host::LocalNotificationScheduler::shared().restore("");  // no longer kept
    m_systemd.reset();
    m_desktop.reset();
    m_bus.reset();
  }
  void configure(host::Options& options) override {
    GameServiceWalk::configure(options);
    const char* const choice[] = {"ve-game", "--notifications", "sound"};
    options.notifications = host::Options::parse(3, choice).notifications;
    // As the program takes up its kept notifications at its start.
    host::LocalNotificationScheduler::shared().restore(options.userDataDirectory + "/" +
                                                       host::LocalNotificationScheduler::FILE_NAME);
  }

  // The window minimised, or shown again, as the desktop does it.
  static void windowEvent(uint8_t what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    host::Window::main()->handleEvent(event);
  }
  static std::vector<host::LocalNotification> scheduled() {
    return host::LocalNotificationScheduler::shared().scheduledNotifications();
  }
  // Waits until the mock at path has had count calls of method; their names (the first argument).
  std::vector<std::string> namesOnceThereAre(size_t count, hosttest::MockService& mock, const char* path,
                                             const char* method) {
    std::vector<std::string> names;
    const bool there = runUntil([&] {
      names.clear();
      for (const auto& call : mock.recordedCalls(path, method)) names.push_back(call->text(0));
      return names.size() >= count;
    });
    EXPECT_TRUE(there) << count << " " << method << ", not " << names.size();
    return names;
  }
  // The user's systemd's timers started and not stopped.
  std::vector<std::string> timersLeft() {
    std::vector<std::string> left;
    for (const auto& started : m_systemd->recordedCalls(SYSTEMD_PATH, "StartTransientUnit"))
      left.push_back(started->text(0));
    for (const auto& stopped : m_systemd->recordedCalls(SYSTEMD_PATH, "StopUnit"))
      left.erase(std::remove(left.begin(), left.end(), stopped->text(0)), left.end());
    return left;
  }
  // Whether the launchers are told count as the badge's latest.
  bool badgeShown(const hosttest::BadgeListener& launcher, int64_t count) {
    return runUntil([&] {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      return !launcher.updates.empty() && launcher.updates.back().count == count;
    });
  }
  static std::vector<int64_t> badgeCounts(const hosttest::BadgeListener& launcher) {
    std::vector<int64_t> counts;
    for (const hosttest::BadgeListener::Update& update : launcher.updates) counts.push_back(update.count);
    return counts;
  }
  // The reminder set when the player leaves, due in six hours.
  void expectReminderSet(int64_t leftAt) {
    const std::vector<host::LocalNotification> set = scheduled();
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].alertBody, REMINDER);
    EXPECT_EQ(set[0].soundName, host::LocalNotification::DEFAULT_SOUND_NAME);
    EXPECT_EQ(set[0].applicationIconBadgeNumber, 1);
    EXPECT_GE(set[0].fireDate, leftAt + REMINDER_MICROS);
    EXPECT_LE(set[0].fireDate, host::Clock::now() + REMINDER_MICROS);
  }
};

TEST_F(GameNotificationsWalk, APlayerWhoLeavesIsRemindedAndOneWhoComesBackIsNot) {
  hosttest::BadgeListener launcher(m_bus->address());
  host::Application::shared().setApplicationIconBadgeNumber(0);  // as an earlier test may have left it
  EXPECT_TRUE(host::UserDefaults::standard().boolForKey("notifications"));
  EXPECT_TRUE(host::UserDefaults::standard().boolForKey("notificationsSound"));
  run("local arrived = reminderArrived\n"
      "function reminderArrived(name) e2eArrived = name arrived(name) end");
  runFrames(3);
  EXPECT_TRUE(scheduled().empty());

  // Away: the reminder is set, and handed to the user's systemd in case the game ends.
  int64_t leftAt = host::Clock::now();
  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  ASSERT_NO_FATAL_FAILURE(expectReminderSet(leftAt));
  const std::string firstTimer = namesOnceThereAre(1, *m_systemd, SYSTEMD_PATH, "StartTransientUnit").at(0);

  // Six hours later, the game still in the background: the desktop shows it under the game's name,
  // the game hears of it, the launchers show its badge while the player is away and the timer is
  // not needed any more.
  m_clock.hold();
  m_clock.advance(REMINDER_MICROS + 1000000);
  m_clock.release();
  namesOnceThereAre(1, *m_desktop, NOTIFICATIONS_PATH, "Notify");
  const auto shown = m_desktop->recordedCalls(NOTIFICATIONS_PATH, "Notify");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->text(0), GAME_NAME);
  EXPECT_EQ(shown[0]->text(3), GAME_NAME);
  EXPECT_EQ(shown[0]->text(4), REMINDER);
  ASSERT_TRUE(runUntil([this] { return scriptValue("e2eArrived") == "towersStandAgain"; }));
  EXPECT_TRUE(scheduled().empty());
  EXPECT_EQ(namesOnceThereAre(1, *m_systemd, SYSTEMD_PATH, "StopUnit"), std::vector<std::string>{firstTimer});
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 1);
  EXPECT_TRUE(badgeShown(launcher, 1));

  // Back: the badge goes, and the level select greets the player in place of its heading.
  windowEvent(SDL_WINDOWEVENT_RESTORED);
  EXPECT_TRUE(badgeShown(launcher, 0));
  EXPECT_EQ(badgeCounts(launcher), (std::vector<int64_t>{1, 0}));
  runFrames(2);
  click({240, 140});
  runFrames(3);
  EXPECT_TRUE(shows(savePicture("game-notifications-welcome"), {52, 16}, {30, 40, 70})) << "no greeting";

  // Away and back again: the reminder set on leaving goes with the return.
  windowEvent(SDL_WINDOWEVENT_MINIMIZED);
  ASSERT_EQ(scheduled().size(), 1u);
  windowEvent(SDL_WINDOWEVENT_RESTORED);
  EXPECT_TRUE(scheduled().empty());
  const std::vector<std::string> started =
      namesOnceThereAre(2, *m_systemd, SYSTEMD_PATH, "StartTransientUnit");
  EXPECT_EQ(namesOnceThereAre(2, *m_systemd, SYSTEMD_PATH, "StopUnit").at(1), started.at(1));

  // The game ends: the reminder is set once more, as the game goes to the background on its way
  // out (and not again as it ends), kept for the next start and with the user's systemd, which
  // shows it if the game has not started again by then.
  leftAt = host::Clock::now();
  host::Application::shared().resignActive();
  ASSERT_EQ(scheduled().size(), 1u);
  const uint64_t setOnLeaving = scheduled()[0].identifier;
  m_controller.willTerminate();
  ASSERT_NO_FATAL_FAILURE(expectReminderSet(leftAt));
  EXPECT_EQ(scheduled()[0].identifier, setOnLeaving) << "set again as the game ended";
  EXPECT_NE(
      gametest::readFile(folder + "/user/" + host::LocalNotificationScheduler::FILE_NAME).find(REMINDER),
      std::string::npos);
  EXPECT_TRUE(runUntil([&] { return timersLeft().size() == 1 && timersLeft()[0] != firstTimer; }))
      << timersLeft().size() << " timers left";
}

}  // namespace
