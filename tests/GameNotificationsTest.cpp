// Local notifications and full-screen video as the scripts use them, through the platform's
// scheduler and movie player on the main run loop.

#include "GameTestSupport.h"

#include <audio/iPhone/OpenALDevice.h>
#include <host/Application.h>
#include <host/Clock.h>
#include <host/LocalNotifications.h>
#include <host/RunLoop.h>
#include <pf/iphone/LocalNotificationsImpl.h>

#include <chrono>

namespace {

using gametest::GameFixture;
using host::LocalNotificationScheduler;

// Hands due notifications to the listeners, as the shell's application delegate does.
struct DeliveringDelegate : host::ApplicationDelegate {
  void didFinishLaunching() override {}
  // A notification whose event name comes back null is dropped here, so the listeners are only
  // called with a real name.
  void didReceiveLocalNotification(const host::LocalNotification& notification) override {
    if (const char* eventName = pf::LocalNotificationsImpl::getEventName(&notification))
      pf::LocalNotificationsImpl::notifyListeners(eventName);
  }
};

// Each test calls start() itself, so it can first change the player's settings or put files in the
// data folder. Time stands still unless a test moves the clock. The member order matters: members
// are destroyed in reverse, so the scoped clock goes before the clock it was given.
class GameNotificationsTest : public GameFixture {
 protected:
  host::ManualClock clock{5000000};
  host::ScopedClock installed{clock};
  DeliveringDelegate delegate;

  void SetUp() override {
    // Every delivery appends its name and a comma, so the string shows order and repeats: "lives,"
    // means exactly one delivery.
    writeGameLogic("function onNotification(name) received = (received or '') .. name .. ',' end\n");
    host::UserDefaults::standard().setBool("notifications", true);
    host::UserDefaults::standard().synchronize();
    host::Application::shared().setDelegate(&delegate);
  }
  // The application and the scheduler are shared by the whole process, while the delegate dies
  // with the fixture. The pointer has to be cleared, and leftover notifications cancelled, before
  // the next test.
  void TearDown() override {
    host::Application::shared().setDelegate(nullptr);
    LocalNotificationScheduler::shared().cancelAll();
  }

  static std::vector<std::string> scheduledTexts() {
    std::vector<std::string> texts;
    for (const host::LocalNotification& n : LocalNotificationScheduler::shared().scheduledNotifications())
      texts.push_back(n.alertBody);
    return texts;
  }
  // The clock moves first, so that this turn of the loop already finds what has fallen due. The
  // step is in microseconds: 10000000 is ten seconds.
  void runLoopAfter(int64_t micros) {
    clock.advance(micros);
    host::RunLoop::main().runPending();
  }
  // The script global stays nil until the first delivery, which reads as an empty string here.
  std::string received() {
    return scripts().isString("received") ? scripts().getString("received").c_str() : "";
  }
};

TEST_F(GameNotificationsTest, ScheduledReplacedRemovedAndDeliveredToTheCallback) {
  start();
  // The second 'lives' takes the place of the first, and both calls still answer true.
  run("first = addNotificationAfter('lives', 10, 'Lives are back')\n"
      "again = addNotificationAfter('lives', 20, 'Lives are back again')\n"
      "addNotificationAfter('bonus', 30, 'Bonus')");
  EXPECT_TRUE(scripts().getBoolean("first"));
  EXPECT_TRUE(scripts().getBoolean("again"));
  EXPECT_EQ(scheduledTexts(), (std::vector<std::string>{"Lives are back again", "Bonus"}));

  run("removed = removeNotification('bonus') removedAgain = removeNotification('bonus')");
  EXPECT_TRUE(scripts().getBoolean("removed"));
  EXPECT_FALSE(scripts().getBoolean("removedAgain"));
  EXPECT_EQ(scheduledTexts(), (std::vector<std::string>{"Lives are back again"}));

  run("setNotificationCallback('onNotification')");
  runLoopAfter(10000000);
  EXPECT_EQ(received(), "");  // the replaced one never fires
  // Together the two steps make 20 s, exactly the delay of the replacement, so a notification
  // fires at its due time and not only after it.
  runLoopAfter(10000000);
  EXPECT_EQ(received(), "lives,");
  EXPECT_TRUE(scheduledTexts().empty());

  run("addNotificationAfter('a', 1, 'A') addNotificationAfter('b', 1, 'B') removeAllNotifications()");
  EXPECT_TRUE(scheduledTexts().empty());
}

TEST_F(GameNotificationsTest, SwitchedOffByThePlayerNothingIsScheduled) {
  // Overrides the fixture's setting before the game starts.
  host::UserDefaults::standard().setBool("notifications", false);
  host::UserDefaults::standard().synchronize();
  start();
  run("scheduled = addNotificationAfter('lives', 10, 'Lives are back')");
  EXPECT_FALSE(scripts().getBoolean("scheduled"));
  EXPECT_TRUE(scheduledTexts().empty());
}

// A failing callback is reported and the delivery goes on to the next notification.
TEST_F(GameNotificationsTest, AFailingCallbackIsReportedAndTheGameGoesOn) {
  start();
  run("function failing(name) error('callback failure') end setNotificationCallback('failing')\n"
      "addNotificationAfter('one', 1, 'One')");
  // The script error is reported on standard output, so that is captured while the loop runs.
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(runLoopAfter(1000000));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("EXCEPTION: "), std::string::npos);
  run("setNotificationCallback('onNotification') addNotificationAfter('two', 1, 'Two')");
  runLoopAfter(1000000);
  // Only "two," is there: the notification whose callback failed is not delivered a second time.
  EXPECT_EQ(received(), "two,");
}

TEST_F(GameNotificationsTest, VideoPausesTheGameUntilItsPlaybackEnds) {
  start();
  // Sound is switched on first, so that finding it off later can only come from the video.
  app->activateAudio(true);
  os.calls.clear();
  run("playVideo('movies/intro.m4v')");
  EXPECT_EQ(os.calls, (std::vector<std::string>{"stopUpdate"}));
  EXPECT_FALSE(app->audioActive());
  host::RunLoop::main().runPending();  // the stand-in's playback ends on the next turn
  EXPECT_EQ(os.calls, (std::vector<std::string>{"stopUpdate", "startUpdate"}));
  EXPECT_TRUE(app->audioActive());
}

// The sample's intro (3 s) plays silent here (no sound device): the game gets its frames and sound
// back once, when the movie has played to its end by the clock.
TEST_F(GameNotificationsTest, TheGameComesBackOnceAfterTheWholeMovie) {
  host::Paths::makeDirectories(data + "/movies");
  gametest::writeFile(data + "/movies/intro.mp4",
                      gametest::readFile(VE_BUNDLE_DIR "/data_iphone/movies/intro.mp4"));
  // The factory is process-wide, hence the reset once the movie is over.
  audio::OpenALDevice::setFactory(
      [] { return lang::Ptr<audio::OpenALDevice>(new audio::OpenALDevice(nullptr, nullptr)); });
  start();
  app->activateAudio(true);
  os.calls.clear();
  const int64_t started = clock.nowMicros();
  run("playVideo('movies/intro.mp4')");
  // The limit is real time, since the test's own clock advances on every turn whether or not the
  // movie makes progress. At 16667 microseconds a turn, 3 s takes about 180 turns.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (os.calls.size() < 2 && std::chrono::steady_clock::now() < deadline) runLoopAfter(16667);
  audio::OpenALDevice::setFactory(nullptr);
  EXPECT_EQ(os.calls, (std::vector<std::string>{"stopUpdate", "startUpdate"}));
  // A lower bound, because the clock moves in whole steps: 180 of them make 3000060 microseconds.
  EXPECT_GE(clock.nowMicros() - started, 3000000);
  EXPECT_TRUE(app->audioActive());
  // Further turns would bring out a second restart of the game; the count must stay at two.
  for (int i = 0; i < 10; ++i) runLoopAfter(16667);
  EXPECT_EQ(os.calls.size(), 2u);
}

}  // namespace
