// The game's glue to the social-network client: the session started on first use, the orientation
// lock, the screens opened over a paused game and closed again, the background-activity switch,
// and scores and achievements posted; all seen through the client's public calls.

#include "GameTestSupport.h"

#include <pf/iphone/AccelerometerImpl.h>

namespace {

using gametest::GameFixture;

// The session start's calls, as the client's log names them.
const char* const SESSION_START =
    "lockToOrientation: [4] | activateLumenSetting: [set 3][val YES] | activateLumenSetting: [set 1][val "
    "YES]";

class GameLumenTest : public GameFixture {
 protected:
  void SetUp() override {
    writeGameLogic("function lumenUiDeactivated() record('lumenUiDeactivated') end\n");
    start();
  }
  void TearDown() override { pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, 0, 0); }

  void frame() { app->update(1.0f / 30, context.get(), 3); }
  // Tilts the device so that the game turns to orientation 1 (left) or 3.
  void turn(int orientation) {
    pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, orientation == 1 ? -1.0f : 1.0f, 0);
    frame();
  }
  bool scriptAnswer(const std::string& expression) {
    run("answer = " + expression);
    return scripts().getBoolean("answer");
  }
  // Starts the session through a query, leaving the log empty.
  void startSession() {
    scriptAnswer("isLumenUIShowing()");
    lumen.takeLog();
  }
  std::string osCalls() {
    std::string text;
    for (const std::string& call : os.calls) text += call + ",";
    os.calls.clear();
    return text;
  }
};

TEST_F(GameLumenTest, TheFirstUseOfAnyFunctionStartsTheSessionWithTheEditionsCredentials) {
  EXPECT_FALSE(LMPrivateSession::checkForSharedInstance()) << "start-up only stores the credentials";
  EXPECT_EQ(lumen.takeLog(), "");
  EXPECT_FALSE(scriptAnswer("isLumenUIShowing()"));
  EXPECT_EQ(lumen.takeLog(), SESSION_START);
  const LMPrivateSession& session = LMPrivateSession::sharedInstance();
  EXPECT_EQ(session.appId(), std::optional<std::string>("game-app-9"));
  EXPECT_EQ(session.secretKey(), "game-secret");
  EXPECT_EQ(session.version(), 2.2);
  EXPECT_EQ(session.delegate() != nullptr, true);

  // Once per process.
  EXPECT_FALSE(scriptAnswer("isLumenSplashShowing()"));
  EXPECT_FALSE(scriptAnswer("userEnabledLumen()"));
  EXPECT_EQ(lumen.takeLog(), "");
}

// The glue keeps the client settings it read the credentials from for every client it makes.
TEST_F(GameLumenTest, TheGluesNextClientHasTheSameSettings) {
  EXPECT_EQ(GameLumen::client().settings().appId(), "game-app-9");
  GameLumen::end();
  EXPECT_EQ(GameLumen::clientSettings().appId(), "game-app-9");
  EXPECT_EQ(GameLumen::client().settings().serviceHost(), "lumen.test");
}

TEST_F(GameLumenTest, TheSplashIsNeverShownSoItsFlagStaysSet) {
  run("showLumenSplash()");
  EXPECT_EQ(lumen.takeLog(), SESSION_START);
  EXPECT_TRUE(scriptAnswer("isLumenSplashShowing()"));
  EXPECT_FALSE(scriptAnswer("userEnabledLumen()"));
}

TEST_F(GameLumenTest, OpeningPausesTheGameAndClosingEndsWithTheScriptsCallback) {
  startSession();
  osCalls();
  run("activateLumenUI()");
  EXPECT_EQ(osCalls(), "stopUpdate,");
  EXPECT_FALSE(app->audioActive());
  EXPECT_EQ(lumen.takeLog(), "activateLumenUI");
  EXPECT_EQ(lumen.screens.calls, (std::vector<std::string>{"open profiletab nil 1"}));
  EXPECT_TRUE(scriptAnswer("isLumenUIShowing()"));

  clearCalls();
  run("deactivateLumenUI()");
  // The glue restarts the game, then the client's callback does so again.
  EXPECT_EQ(osCalls(), "startUpdate,startUpdate,");
  EXPECT_TRUE(app->audioActive());
  EXPECT_EQ(calls(), "lumenUiDeactivated,");
  EXPECT_EQ(lumen.takeLog(), "deactivateLumenUI");
  EXPECT_FALSE(scriptAnswer("isLumenUIShowing()"));

  // The player leaving from inside the client ends the same way.
  run("activateLumenUIAtProfile()");
  EXPECT_EQ(lumen.screens.calls.back(), "open profiletab nil 1");
  EXPECT_EQ(osCalls(), "stopUpdate,");
  clearCalls();
  LumenSession::deactivateLumenUI();
  EXPECT_EQ(osCalls(), "startUpdate,");
  EXPECT_EQ(calls(), "lumenUiDeactivated,");
  EXPECT_FALSE(scriptAnswer("isLumenUIShowing()"));
}

TEST_F(GameLumenTest, TheClientClosingBeforeTheGameOpenedItTouchesNothing) {
  startSession();
  clearCalls();
  LumenSession::deactivateLumenUI();
  EXPECT_EQ(calls(), "");
  EXPECT_EQ(osCalls(), "");
}

TEST_F(GameLumenTest, OrientationReportsWaitForTheNextOpeningOrGoAtOnceWhileOpen) {
  struct Step {
    const char* action;  // a script call, or "turn N"
    std::string calls;
  };
  const Step steps[] = {
      {"turn 1", ""},  // only recorded while closed
      {"activateLumenUI()",
       std::string(SESSION_START) +
           " | lockToOrientation: [3] | willRotateToInterfaceOrientation: [to 3][duration 0.000000]"
           " | didRotateFromInterfaceOrientation: [from 4] | activateLumenUI"},
      {"turn 3",
       "lockToOrientation: [4] | willRotateToInterfaceOrientation: [to 4][duration 0.000000]"
       " | didRotateFromInterfaceOrientation: [from 3]"},
      {"deactivateLumenUI()", "deactivateLumenUI"},
      {"activateLumenUIAtProfile()", "activateLumenUI"},  // nothing pending: no rotation
      {"deactivateLumenUI()", "deactivateLumenUI"},
      {"turn 1", ""},
      {"showLumenSplash()",
       "lockToOrientation: [3] | willRotateToInterfaceOrientation: [to 3][duration 0.000000]"
       " | didRotateFromInterfaceOrientation: [from 4]"},
  };
  for (const Step& step : steps) {
    const std::string action = step.action;
    if (action.rfind("turn ", 0) == 0) {
      turn(action.back() - '0');
    } else {
      run(action);
    }
    EXPECT_EQ(lumen.takeLog(), step.calls) << action;
  }
  // The rotation the open screens heard, and the lock the client keeps.
  EXPECT_EQ(lumen.screens.calls[1], "will rotate 4");
  EXPECT_EQ(lumen.screens.calls[2], "did rotate 3");
  EXPECT_EQ(LMPrivateSession::sharedInstance().deviceOrientationLockList(), std::vector<int>{3});
}

TEST_F(GameLumenTest, TheBackgroundSwitchIsSentOnChangeAndLiftedForAnAchievement) {
  startSession();
  const std::pair<const char*, std::string> steps[] = {
      {"avoidLumenBackgroundActivity(false)", ""},
      {"avoidLumenBackgroundActivity(true)", "activateLumenSetting: [set 2][val YES]"},
      {"avoidLumenBackgroundActivity(true)", ""},
      {"postHighscore('game.total', 1200, true)",
       "postLeaderboardResult: [res 1200.000000][id game.total][lvf 0]"
       " | postLeaderboardResult: [res 1200.000000][id game.total][lvf 0][timeBased 0]"},
      {"unlockAchievement('game.first', 'First!')",
       "activateLumenSetting: [set 2][val NO] | postAchievement: [achievementId game.first][obt 1][dsc "
       "First!][popup 0]"},
      {"avoidLumenBackgroundActivity(false)", ""},
  };
  for (const auto& [chunk, expected] : steps) {
    run(chunk);
    EXPECT_EQ(lumen.takeLog(), expected) << chunk;
  }
  host::RunLoop::main().runPending();  // the score's hand-over to the main thread
  EXPECT_EQ(lumen.scorePosting.calls, (std::vector<std::string>{"achievement game.first 1 First! 0 ",
                                                                "leaderboard 1200 game.total 0 nil 0"}));
}

TEST_F(GameLumenTest, EachAchievementReachesTheClientOnceAcrossRuns) {
  startSession();
  run("unlockAchievement('bird1', 'Flew!') unlockAchievement('bird1', 'Flew!')");
  EXPECT_EQ(lumen.takeLog(), "postAchievement: [achievementId bird1][obt 1][dsc Flew!][popup 0]");
  EXPECT_TRUE(scripts().getTable("lumenAchStatus").getBoolean("a_bird1"));

  // While Game Center is on, the client gets no description (and shows no popup).
  scripts().setBoolean("gameCenterEnabled", true);
  run("unlockAchievement('bird2', 'Again!')");
  EXPECT_EQ(lumen.takeLog(), "postAchievement: [achievementId bird2][obt 1][dsc (null)][popup 0]");

  // The next run reads what the client was told from the player's file.
  app.reset();
  start();
  run("unlockAchievement('bird1', 'Flew!') unlockAchievement('bird2', 'Again!')");
  EXPECT_EQ(lumen.takeLog(), "");
}

// Fault mended: a dotted identifier's key cannot be written at the top level of the player's file;
// the scripts go on, and the client hears of it once in this run.
TEST_F(GameLumenTest, ADottedAchievementIsToldOncePerRunThoughItsRecordCannotBeSaved) {
  startSession();
  EXPECT_EQ(errorOf("unlockAchievement('town.first', 'Up!') unlockAchievement('town.first', 'Up!')"), "");
  EXPECT_EQ(lumen.takeLog(), "postAchievement: [achievementId town.first][obt 1][dsc Up!][popup 0]");
}

// Fault mended: the client goes before the scripts' last run at the application's end; a score or an
// achievement posted there finds it gone, as the game service is, and starts no client of its own.
// The achievement is not recorded as told, so that the next run tells the client.
TEST_F(GameLumenTest, APostAtTheEndFindsTheClientGone) {
  startSession();
  run("function calculatePlaytime() postHighscore('total', 10, true) "
      "unlockAchievement('bird1', 'Flew!') end");
  app.reset();
  EXPECT_FALSE(LMPrivateSession::checkForSharedInstance());
  EXPECT_EQ(lumen.takeLog(), "");

  // The next game starts a client again.
  start();
  EXPECT_FALSE(scripts().getTable("lumenAchStatus").isBoolean("a_bird1"));
  scriptAnswer("isLumenUIShowing()");
  EXPECT_TRUE(LMPrivateSession::checkForSharedInstance());
}

TEST_F(GameLumenTest, BadArgumentsAreScriptErrors) {
  EXPECT_NE(errorOf("avoidLumenBackgroundActivity('yes')"), "");
  EXPECT_NE(errorOf("avoidLumenBackgroundActivity()"), "");
  EXPECT_FALSE(LMPrivateSession::checkForSharedInstance());
}

}  // namespace
