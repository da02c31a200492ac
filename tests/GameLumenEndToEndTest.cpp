// The game with the whole social-network client against the client's local test service: its
// theme unpacked from the bundle, its fetch and post queues, the UI toolkit's top window for its
// screens. The scripts open the client's screens, the game stops its frames and sound, a turn of
// the game reaches the client at once, and closing always ends with the scripts'
// lumenUiDeactivated.

#include "GameOnTheShell.h"

#include <LMGlobalNavController.h>
#include <LMScreens.h>
#include <LMSkinnedView.h>
#include <LMTheming.h>

#include <framework/iphone/AppController.h>
#include <host/Accelerometer.h>
#include <host/Application.h>
#include <host/NotificationCenter.h>
#include <host/Reachability.h>
#include <host/Screen.h>
#include <host/Window.h>
#include <host/ui/Window.h>

#include <pf/iphone/AccelerometerImpl.h>

#include <SDL.h>

#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using gametest::GameFixture;
using gametest::GameLumenOnTheShellTest;
using gametest::onScreen;
using gametest::useServiceSettings;

class GameLumenEndToEndTest : public GameFixture {
 protected:
  void SetUp() override {
    host::Paths::makeDirectories(bundle);
    std::filesystem::copy_file(LUMEN_THEME_ARCHIVE, bundle + "/plumbrook_003.lumentheme");
    host::Paths::setBundleDirectory(bundle);
    ASSERT_NO_FATAL_FAILURE(m_service.start(folder, m_credentials));
    host::Reachability::reset();
    useServiceSettings(m_service, m_credentials);
    // A client of the game's own this time, made at its first use, without the fixture's stand-ins.
    GameLumen::end();

    m_window = host::ui::make<host::ui::Window>(host::Screen::main().bounds());
    m_window->makeKeyAndVisible();

    writeGameLogic("function lumenUiDeactivated() record('lumenUiDeactivated') end\n");
    start();
  }
  void TearDown() override {
    pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, 0, 0);
    host::NotificationCenter::defaultCenter().removeObserver(this);
    app.reset();
    m_window = nullptr;
  }

  lumentest::ServiceCredentials m_credentials;
  lumentest::LumenTestService m_service;
  host::ui::Ref<host::ui::Window> m_window;
};

// The device turned while the screens are open: the client hears it at once and tells its views.
TEST_F(GameLumenEndToEndTest, TurningTheGameWhileOpenTurnsTheClient) {
  std::vector<std::string> notices;
  for (const char* name : {LMPrivateSession::LMOrientationWillChangeNotification,
                           LMPrivateSession::LMOrientationDidChangeNotification})
    host::NotificationCenter::defaultCenter().addObserver(
        this, name, nullptr,
        [&notices](const host::Notification& notice) { notices.push_back(notice.name); });
  run("activateLumenUI()");
  EXPECT_EQ(LMPrivateSession::sharedInstance().deviceOrientationLockList(), std::vector<int>{4});
  const int before = LMPrivateSession::sharedInstance().currentDeviceOrientation();

  pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, -1.0f, 0);  // the game turns to orientation 1
  app->update(1.0f / 30, context.get(), 3);
  EXPECT_EQ(LMPrivateSession::sharedInstance().deviceOrientationLockList(), std::vector<int>{3});
  EXPECT_EQ(LMPrivateSession::sharedInstance().currentDeviceOrientation(), 3);
  EXPECT_EQ(notices, (std::vector<std::string>{LMPrivateSession::LMOrientationWillChangeNotification,
                                               LMPrivateSession::LMOrientationDidChangeNotification}))
      << "from " << before;
  run("deactivateLumenUI()");
}

TEST_F(GameLumenEndToEndTest, OpeningStopsTheGameAndClosingAlwaysEndsWithTheScriptsCallback) {
  os.calls.clear();
  run("activateLumenUI()");
  EXPECT_EQ(os.calls, std::vector<std::string>{"stopUpdate"});
  EXPECT_FALSE(app->audioActive());
  EXPECT_EQ(LMPrivateSession::sharedInstance().currentTheme(), std::optional<std::string>("plumbrook_003"));
  EXPECT_EQ(LMTheming::sharedInstance().currentThemePath().value_or("").empty(), false);

  clearCalls();
  os.calls.clear();
  run("deactivateLumenUI()");
  EXPECT_EQ(calls(), "lumenUiDeactivated,");
  EXPECT_EQ(os.calls, (std::vector<std::string>{"startUpdate", "startUpdate"}));
  EXPECT_TRUE(app->audioActive());
}

// --- The game on the real shell -----------------------------------------------------------------

TEST_F(GameLumenOnTheShellTest, TheFriendsButtonOpensTheScreensOverTheStoppedGame) {
  runFrames(10);
  const std::string tapsBefore = scriptValue("settings.taps");
  EXPECT_TRUE(game().audioActive());

  // Not the first opening of the day, which would welcome the player first.
  GameLumen::client().loginHandler().setIsFirstUiActivationToday(false);
  // The title screen's button (the window shows the game's landscape screen as it is), clicked.
  const host::Point friends{0.875f, 0.37f};
  mouse(SDL_MOUSEBUTTONDOWN, friends);
  ASSERT_TRUE(runUntil([this] { return session().isLumenUIActive(); }));
  mouse(SDL_MOUSEBUTTONUP, friends);
  EXPECT_TRUE(m_controller.os()->isUpdateStopped());
  EXPECT_FALSE(m_controller.isUpdating());
  EXPECT_FALSE(game().audioActive());
  const std::string framesBefore = scriptValue("e2eFrames");

  // The home page comes from the service.
  ASSERT_TRUE(runUntil([this] { return shownRow("Send feedback") != nullptr; })) << shownRows();
  for (const char* row : {"Leaderboard", "Send feedback", "Elsewhere", "Start over"})
    EXPECT_NE(shownRow(row), nullptr) << row;
  savePicture("home");

  // The game draws no frame of its own meanwhile.
  EXPECT_EQ(scriptValue("settings.taps"), std::to_string(std::stoi(tapsBefore) + 1));
  EXPECT_EQ(scriptValue("e2eFrames"), framesBefore);
  EXPECT_EQ(scriptValue("e2eClosings"), "0");

  // Closed by the scripts: they hear it once and the game runs again with its sound.
  run("deactivateLumenUI()");
  ASSERT_TRUE(runUntil([this] { return !session().isLumenUIActive(); }));
  EXPECT_EQ(scriptValue("e2eClosings"), "1");
  EXPECT_TRUE(m_controller.isUpdating());
  EXPECT_TRUE(game().audioActive());
  runFrames(3);
  EXPECT_NE(scriptValue("e2eFrames"), framesBefore);
}

// The screens over the game walked through with clicks on the window: a row's link slides its page
// in, the bar's back button returns, a form filled in is posted, a question is answered and the
// bar's close button ends it all.
TEST_F(GameLumenOnTheShellTest, ClicksFollowLinksGoBackPostAFormAnswerAQuestionAndClose) {
  runFrames(5);
  GameLumen::client().loginHandler().setIsFirstUiActivationToday(false);
  run("activateLumenUI()");
  ASSERT_TRUE(waitForRow("Leaderboard")) << shownRows();
  auto* nav = dynamic_cast<LMGlobalNavController*>(GameLumen::client().screens().rootViewController());
  ASSERT_TRUE(nav);
  LMSkinnedView& bar = *nav->_landscapeNavBarView();
  ASSERT_TRUE(onScreen(bar));

  // The link's page slides in from the right, step by step on the held clock.
  m_clock.hold();
  tapRow("Leaderboard");
  advanceHeld(20000);  // the link leaves 0.01 s after the tap
  LMGenericTableViewController* incoming = nav->_incomingViewController();
  ASSERT_TRUE(incoming);
  const float home = nav->_primaryViewController()->view()->center().x;
  const auto shownAtX = [incoming] { return incoming->view()->presentation().center.x; };
  const float start = shownAtX();
  EXPECT_GT(start, home);
  advanceHeld(100000);
  EXPECT_LT(shownAtX(), start);
  EXPECT_GT(shownAtX(), home);
  advanceHeld(200000);
  EXPECT_EQ(nav->_primaryViewController(), incoming);
  EXPECT_FLOAT_EQ(shownAtX(), home);
  m_clock.release();
  ASSERT_TRUE(waitForRow("1.  Moss    18 250")) << shownRows();

  tapItem(bar, "backbutton");
  ASSERT_TRUE(waitForRow("Send feedback")) << shownRows();

  // The form: a name typed, the switch turned on, sent; the answer names what arrived.
  tapRow("Send feedback");
  ASSERT_TRUE(waitForRow("Reply")) << shownRows();
  tapItem(*shownRow("Name"), "textinput");
  type("Moss");
  // The switch: a tap on its row turns it on, one on the switch itself off, the row's again on.
  const auto replyIsOn = [this] {
    LMSkinnedView* row = shownRow("Reply");
    return row && row->depressedButton() == "switch";
  };
  tapRow("Reply");
  ASSERT_TRUE(runUntil(replyIsOn));
  tapItem(*shownRow("Reply"), "switch");
  EXPECT_FALSE(replyIsOn());
  tapRow("Reply");
  ASSERT_TRUE(runUntil(replyIsOn));
  tapRow("Send");
  ASSERT_TRUE(waitForRow("Thank you, Moss")) << shownRows();
  EXPECT_NE(shownRow("We will write back"), nullptr) << shownRows();
  nlohmann::json posted;
  for (const nlohmann::json& request : m_service.requests())
    if (request["method"] == "POST" && request["path"] == "/lumen/feedback_sent.cuid")
      posted = nlohmann::json::parse(request["body"].get<std::string>());
  EXPECT_EQ(posted["name"], "Moss");
  EXPECT_EQ(posted["reply"], 1);

  // The question: nothing is asked of the service until it is answered.
  tapItem(bar, "backbutton");
  ASSERT_TRUE(waitForRow("Start over")) << shownRows();
  tapRow("Start over");
  ASSERT_TRUE(waitForRow("Forget my progress")) << shownRows();
  tapRow("Forget my progress");
  LMSkinnedView* question = nullptr;
  ASSERT_TRUE(runUntil([&] {
    question = shownWith("body", "Forget all your progress?");
    return question && question->presentation().alpha == 1;
  }));
  savePicture("dialog");
  const auto asked = [this] {
    for (const nlohmann::json& request : m_service.requests())
      if (request["path"] == "/lumen/dialog_done.cuid") return true;
    return false;
  };
  EXPECT_FALSE(asked());
  tapItem(*question, "button1");
  ASSERT_TRUE(waitForRow("Your progress is forgotten")) << shownRows();
  EXPECT_TRUE(asked());

  // Closed from the bar: the scripts hear it once, and the game runs again with its sound.
  const std::string framesBefore = scriptValue("e2eFrames");
  tapItem(bar, "closebutton");
  ASSERT_TRUE(runUntil([this] { return !session().isLumenUIActive(); }));
  EXPECT_EQ(scriptValue("e2eClosings"), "1");
  EXPECT_TRUE(m_controller.isUpdating());
  EXPECT_TRUE(game().audioActive());
  runFrames(3);
  EXPECT_NE(scriptValue("e2eFrames"), framesBefore);
}

// Turned before the client started, the game locks the client to its new turn when it opens the
// screens; achievements unlocked by the scripts pop up one after
// the other over the running game.
TEST_F(GameLumenOnTheShellTest, OpeningAfterATurnLocksTheClientToItAndAchievementPopupsQueue) {
  runFrames(5);
  const gr::Context::OrientationType start = m_controller.context()->orientation();
  host::Accelerometer::shared().setSample({-1, 0, 0});  // tilted to the left
  ASSERT_TRUE(runUntil([&] { return m_controller.context()->orientation() != start; }));
  EXPECT_EQ(m_controller.context()->orientation(), gr::Context::ORIENTATION_90);

  GameLumen::client().loginHandler().setIsFirstUiActivationToday(false);
  run("activateLumenUI()");
  EXPECT_EQ(session().deviceOrientationLockList(), std::vector<int>{3});
  EXPECT_EQ(session().currentDeviceOrientation(), 3);
  // The client, started by this opening, takes the status bar's turn at once: no rotation to tell.
  EXPECT_TRUE(m_notices.empty());
  ASSERT_TRUE(runUntil([this] { return shownRow("Send feedback") != nullptr; })) << shownRows();
  run("deactivateLumenUI()");
  ASSERT_TRUE(runUntil([this] { return scriptValue("e2eClosings") == "1"; }));
  EXPECT_FALSE(session().isLumenUIActive());

  auto shownPopups = [this] {
    std::string bodies;
    for (LMSkinnedView* view : shownSkinnedViews())
      if (const std::string* body = host::Value::lookup(view->uiElement(), "body").string())
        bodies += *body + ";";
    return bodies;
  };
  m_clock.hold();
  run("unlockAchievement('first_flight', 'First flight') unlockAchievement('long_shot', 'Long shot')");
  advanceHeld(500000);
  EXPECT_EQ(shownPopups(), "First flight;");
  runFrames(2);
  savePicture("popup");
  advanceHeld(3000000);
  EXPECT_EQ(shownPopups(), "Long shot;");
  advanceHeld(3500000);  // its slide away has ended
  EXPECT_EQ(shownPopups(), "");
  m_clock.release();
}

}  // namespace

// Escape, the phone's Back key, goes back in the client's screens as it does in the game: a page
// back, a dialog answered with its No, and on the first page the screens close.
TEST_F(GameLumenOnTheShellTest, EscapeGoesBackAPageCancelsADialogAndClosesTheScreens) {
  const auto pressEscape = [] {
    for (const uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.keysym.sym = SDLK_ESCAPE;
      host::Window::main()->handleEvent(event);
    }
  };
  runFrames(5);
  GameLumen::client().loginHandler().setIsFirstUiActivationToday(false);
  run("activateLumenUI()");
  ASSERT_TRUE(waitForRow("Leaderboard")) << shownRows();
  tapRow("Leaderboard");
  ASSERT_TRUE(waitForRow("1.  Moss    18 250")) << shownRows();
  pressEscape();
  ASSERT_TRUE(waitForRow("Send feedback")) << shownRows();

  tapRow("Start over");
  ASSERT_TRUE(waitForRow("Forget my progress")) << shownRows();
  tapRow("Forget my progress");
  ASSERT_TRUE(runUntil([this] {
    LMSkinnedView* question = shownWith("body", "Forget all your progress?");
    return question && question->presentation().alpha == 1;
  }));
  pressEscape();
  ASSERT_TRUE(runUntil([this] { return !shownWith("body", "Forget all your progress?"); }));
  for (const nlohmann::json& request : m_service.requests())
    EXPECT_NE(request["path"], "/lumen/dialog_done.cuid") << "answered No: nothing is asked";
  EXPECT_NE(shownRow("Forget my progress"), nullptr) << shownRows();

  pressEscape();
  ASSERT_TRUE(waitForRow("Send feedback")) << shownRows();
  pressEscape();
  ASSERT_TRUE(runUntil([this] { return !session().isLumenUIActive(); }));
  EXPECT_EQ(scriptValue("e2eClosings"), "1");
  EXPECT_TRUE(m_controller.isUpdating());
}
