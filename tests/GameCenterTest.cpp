// The game service driven through the platform's local stand-in: authentication changes, the
// gameCenter table, scores and achievements reported once, and the views pausing the game.

#include "GameTestSupport.h"

#include <GameCenter.h>

#include <host/AlertView.h>
#include <host/Application.h>
#include <host/Device.h>
#include <host/GameKit.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>

#include <chrono>
#include <cmath>

namespace {

using gametest::GameFixture;
using host::GameKit;

class GameCenterTest : public GameFixture {
 protected:
  void SetUp() override {
    writeGameLogic(
        "achievements = { first = { id = 'game.first', icon = 'first.png' }, [1] = { id = 'game.second' } }\n"
        "leaderboards = { total = 'game.total' }\n");
    GameKit::shared().setCategories({{"game.total", "TOTAL"}, {"game.level1", "LEVEL 1"}});
    GameKit::shared().setAchievementDescriptions(
        {{"game.first", "First", "You did it"}, {"game.second", "Second", "Again"}});
    host::AlertView::forgetShownAlerts();
  }
  void TearDown() override {
    host::Device::setSystemVersion("4.1");
    host::Reachability::setState(host::Reachability::ONLINE);
    host::Reachability::setNetwork(std::nullopt);
    GameKit::shared().reset();
  }

  // Turns the main run loop until a turn runs nothing. All of the service's work is queued on this
  // thread, so that turn comes; the bound only turns a loop that never rests into a failure.
  void settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (host::RunLoop::main().runPending()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the main run loop is still busy after a minute";
        return;
      }
    }
  }
  GameApp* startAndSettle() {
    start();
    settle();
    return app.get();
  }
  lua::LuaTable gameCenter() { return scripts().getTable("gameCenter"); }
  lua::LuaTable leaderboard(const char* category) {
    return gameCenter().getTable("leaderboards").getTable(category);
  }
  lua::LuaTable achievement(const char* identifier) {
    return gameCenter().getTable("achievements").getTable(identifier);
  }
  int count(const std::string& callback) {
    const std::string all = "," + calls();
    int n = 0;
    for (size_t at = all.find("," + callback + ","); at != std::string::npos;
         at = all.find("," + callback + ",", at + 1))
      ++n;
    return n;
  }
  std::vector<std::string> alertTitles() {
    std::vector<std::string> titles;
    for (const host::AlertView& alert : host::AlertView::shownAlerts()) titles.push_back(alert.title());
    return titles;
  }
};

TEST_F(GameCenterTest, AvailableFromSystem41WhenThePlatformHasTheService) {
  startAndSettle();
  const struct {
    const char* version;
    bool available;
  } cases[] = {{"4.0", false}, {"4.0.2", false}, {"4.1", true}, {"4.2", true}, {"4.10", true}, {"5.0", true}};
  for (const auto& c : cases) {
    host::Device::setSystemVersion(c.version);
    EXPECT_EQ(GameCenter(app.get(), &scripts().gameCenterListener(), context.get()).isGameCenterAvailable(),
              c.available)
        << c.version;
  }
  GameKit::shared().setAvailable(false);
  EXPECT_FALSE(GameCenter(app.get(), &scripts().gameCenterListener(), context.get()).isGameCenterAvailable());
}

TEST_F(GameCenterTest, AuthenticationFillsTheTableAndSigningOutDisables) {
  startAndSettle();
  EXPECT_TRUE(scripts().getBoolean("gameCenterSupported"));
  EXPECT_TRUE(scripts().getBoolean("gameCenterEnabled"));
  EXPECT_STREQ(gameCenter().getString("localPlayerID").c_str(), "G:1");
  EXPECT_STREQ(gameCenter().getString("localPlayerAlias").c_str(), "Player");
  EXPECT_EQ(count("enableGameCenter"), 1);
  EXPECT_EQ(count("hideLoadingInitGameCenter"), 1);
  EXPECT_EQ(count("postTotalHighScores"), 0);  // no levelOrder_allLevels

  EXPECT_FALSE(gameCenter().getTable("leaderboards").getBoolean("loading"));
  EXPECT_STREQ(leaderboard("game.total").getString("title").c_str(), "TOTAL");
  EXPECT_FALSE(leaderboard("game.total").getBoolean("posted"));
  EXPECT_TRUE(leaderboard("game.level1").getBoolean("loading"));  // no scores yet: the load tells nothing

  EXPECT_FALSE(gameCenter().getTable("achievements").getBoolean("loading"));
  EXPECT_STREQ(achievement("game.first").getString("title").c_str(), "First");
  EXPECT_STREQ(achievement("game.first").getString("achievedText").c_str(), "You did it");
  EXPECT_FALSE(achievement("game.first").getBoolean("completed"));
  EXPECT_STREQ(achievement("game.first").getString("icon").c_str(), "first.png");
  EXPECT_FALSE(achievement("game.second").isString("icon"));  // its list entry has no string key

  GameKit::shared().signOut();
  settle();
  EXPECT_FALSE(scripts().getBoolean("gameCenterEnabled"));
  EXPECT_EQ(scripts().getNumber("localPlayerID"), 0.0f);
  EXPECT_EQ(count("disableGameCenter"), 1);
  EXPECT_EQ(count("hideLoadingInitGameCenter"), 2);
  EXPECT_TRUE(alertTitles().empty());
}

TEST_F(GameCenterTest, AuthenticationErrorsAlertOnlyOnTheScriptsRequest) {
  GameKit::shared().setAuthenticationError(5);
  startAndSettle();
  EXPECT_FALSE(scripts().getBoolean("gameCenterEnabled"));
  EXPECT_TRUE(alertTitles().empty());  // the start-up sign-in shows nothing
  run("initGameCenter()");
  settle();
  ASSERT_EQ(alertTitles(), (std::vector<std::string>{"The player could not be signed in."}));
  EXPECT_EQ(host::AlertView::shownAlerts()[0].buttons(), (std::vector<std::string>{"OK"}));
  for (int code : {GameKit::CANCELLED, GameKit::IN_PROGRESS}) {
    GameKit::shared().setAuthenticationError(code);
    run("initGameCenter()");
    settle();
  }
  EXPECT_EQ(alertTitles().size(), 1u);
}

// As a player who dismissed the sign-in at the start: signed out without a word, and let in by the
// next sign-in.
TEST_F(GameCenterTest, ASignInDismissedAtTheStartLeavesThePlayerOutUntilTheNext) {
  GameKit::shared().dismissNextSignIn();
  startAndSettle();
  EXPECT_FALSE(scripts().getBoolean("gameCenterEnabled"));
  EXPECT_TRUE(alertTitles().empty());
  run("initGameCenter()");
  settle();
  EXPECT_TRUE(scripts().getBoolean("gameCenterEnabled"));
  EXPECT_TRUE(alertTitles().empty());
}

TEST_F(GameCenterTest, NotSupportedGivesTheServiceUpForGood) {
  GameKit::shared().setAuthenticationError(GameKit::NOT_SUPPORTED);
  startAndSettle();
  EXPECT_TRUE(alertTitles().empty());
  EXPECT_FALSE(scripts().getBoolean("gameCenterSupported"));
  EXPECT_FALSE(scripts().getBoolean("gameCenterEnabled"));
  EXPECT_EQ(count("disableGameCenter"), 1);
  // No authentication change reaches the game any more.
  GameKit::shared().setAuthenticationError(0);
  run("initGameCenter()");
  settle();
  EXPECT_FALSE(scripts().getBoolean("gameCenterEnabled"));
}

TEST_F(GameCenterTest, ScoresReachTheServiceOncePerCategoryAndLoadBack) {
  startAndSettle();
  run("postHighscore('game.total', 99.7, true)");  // skipped
  settle();
  run("postHighscore('game.total', 99.7, false) postHighscore('game.unknown', 5, false)");
  settle();
  EXPECT_TRUE(leaderboard("game.total").getBoolean("posted"));
  // The category is in the edition's list: its top score was loaded again.
  EXPECT_EQ(leaderboard("game.total").getTable(1).getNumber("score"), 99.0f);
  EXPECT_STREQ(leaderboard("game.total").getTable(1).getString("playerID").c_str(), "G:1");
  EXPECT_STREQ(leaderboard("game.total").getTable(1).getString("alias").c_str(), "");
  EXPECT_EQ(leaderboard("game.total").getNumber("range"), 1.0f);
  EXPECT_EQ(leaderboard("game.total").getNumber("localRank"), 1.0f);
  EXPECT_EQ(leaderboard("game.total").getNumber("localScore"), 99.0f);

  run("postHighscore('game.total', 500, false)");  // already posted since the categories loaded
  settle();
  run("postHighscore('game.level1', -0.5, false)");
  settle();
  run("getLeaderboardScoresForRange('game.level1', 1.9, 5.2)");
  settle();
  EXPECT_EQ(leaderboard("game.level1").getTable(1).getNumber("score"), 0.0f);
  EXPECT_EQ(errorOf("getLeaderboardScoresForRange('game.level1', 0/0, 1/0) "
                    "getLeaderboardScoresForRange('game.none', 1, 1)"),
            "");
  settle();

  // Reported today, loaded tomorrow: a new start finds the stored best score.
  app.reset();
  GameKit::shared().reset();
  startAndSettle();
  EXPECT_EQ(leaderboard("game.total").getTable(1).getNumber("score"), 99.0f);
}

// Fault mended: a score that is not a finite number is never reported.
TEST_F(GameCenterTest, NonFiniteScoresAreRefused) {
  startAndSettle();
  run("postHighscore('game.total', 0/0, false) postHighscore('game.total', 1/0, false)");
  settle();
  EXPECT_FALSE(leaderboard("game.total").getBoolean("posted"));
  GameCenter* service = app->getGameCenter();
  service->postHighscore("game.total", std::nan(""));
  service->postHighscore("game.total", 1e300);
  settle();
  EXPECT_FALSE(leaderboard("game.total").getBoolean("posted"));
  EXPECT_FALSE(leaderboard("game.total").isTable(1));
}

TEST_F(GameCenterTest, AnAchievementIsReportedUntilTheServiceHasIt) {
  startAndSettle();
  run("unlockAchievement('game.first', 'First!') unlockAchievement('game.unknown', 'none')");
  settle();
  EXPECT_EQ(count("showAchievementPopUp"), 1);
  EXPECT_STREQ(gameCenter().getTable("achievements").getString("showPopUpID").c_str(), "game.first");
  EXPECT_TRUE(achievement("game.first").getBoolean("completed"));
  run("unlockAchievement('game.first', 'First!')");
  settle();
  EXPECT_EQ(count("showAchievementPopUp"), 1);

  // The player's achievements load back complete.
  app.reset();
  GameKit::shared().reset();
  startAndSettle();
  EXPECT_TRUE(achievement("game.first").getBoolean("completed"));
  EXPECT_EQ(achievement("game.first").getNumber("percentComplete"), 100.0f);
  EXPECT_FALSE(achievement("game.second").getBoolean("completed"));
}

TEST_F(GameCenterTest, ViewsPauseTheGameUntilTheyClose) {
  startAndSettle();
  app->activateAudio(true);
  os.calls.clear();
  run("showLeaderboards()");
  settle();
  EXPECT_EQ(count("hideLoadingLeaderboards"), 1);
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::LEADERBOARD);
  EXPECT_EQ(os.calls, (std::vector<std::string>{"stopUpdate"}));
  EXPECT_TRUE(app->audioActive());  // only the shell's pause for the leaderboards
  GameKit::shared().finishPresentedView();
  settle();
  EXPECT_EQ(os.calls, (std::vector<std::string>{"stopUpdate", "startUpdate"}));
  EXPECT_EQ(host::Application::shared().statusBarOrientation(), host::INTERFACE_LANDSCAPE_LEFT);

  run("showAchievements()");
  settle();
  EXPECT_EQ(count("hideLoadingAchievements"), 1);
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::ACHIEVEMENTS);
  EXPECT_FALSE(app->audioActive());
  GameKit::shared().finishPresentedView();
  settle();
  EXPECT_EQ(os.calls.back(), "startUpdate");

  // Signed out: nothing at all.
  GameKit::shared().signOut();
  settle();
  run("showLeaderboards()");
  settle();
  EXPECT_EQ(count("hideLoadingLeaderboards"), 1);
}

// Without a network (--offline, or NetworkManager without connectivity) the service cannot be
// reached: the loading ends, an alert says why, and the game runs on.
TEST_F(GameCenterTest, OfflineAViewGivesAnAlertAndTheGameRunsOn) {
  startAndSettle();
  const struct {
    const char* how;
    void (*cut)();
  } offline[] = {{"--offline", [] { host::Reachability::setState(host::Reachability::OFFLINE); }},
                 {"no connectivity", [] {
                    host::Reachability::setNetwork(host::Reachability::Network{false, false});
                  }}};
  for (const auto& c : offline) {
    SCOPED_TRACE(c.how);
    c.cut();
    host::AlertView::forgetShownAlerts();
    clearCalls();
    os.calls.clear();
    run("showLeaderboards() showAchievements()");
    settle();
    EXPECT_EQ(calls(), "hideLoadingLeaderboards,hideLoadingAchievements,");
    EXPECT_EQ(alertTitles(), std::vector<std::string>(2, "The requested operation could not be completed."));
    EXPECT_TRUE(os.calls.empty());
    EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::NONE);
    host::Reachability::setState(host::Reachability::ONLINE);
    host::Reachability::setNetwork(std::nullopt);
  }
  run("showLeaderboards()");
  settle();
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::LEADERBOARD);
}

// Fault mended: signed in without a network, the boards and achievements never arrive; a won
// level's score and achievement go to the service all the same, which keeps them until it can be
// reached, and the next start loads them back.
TEST_F(GameCenterTest, AWinWithoutANetworkIsKeptUntilTheServiceAnswers) {
  host::Reachability::setState(host::Reachability::OFFLINE);
  startAndSettle();
  EXPECT_TRUE(gameCenter().getTable("leaderboards").getBoolean("loading"));
  run("postHighscore('game.total', 13160, false) unlockAchievement('game.first', 'First!')");
  settle();
  EXPECT_EQ(count("showAchievementPopUp"), 0);
  host::Reachability::setState(host::Reachability::ONLINE);

  app.reset();
  GameKit::shared().reset();
  startAndSettle();
  EXPECT_EQ(leaderboard("game.total").getTable(1).getNumber("score"), 13160.0f);
  EXPECT_TRUE(achievement("game.first").getBoolean("completed"));
}

// Fault mended: the delegate stops following the authentication before it goes, and results on
// their way find the service gone.
TEST_F(GameCenterTest, NothingReachesAServiceThatIsGone) {
  startAndSettle();
  run("postHighscore('game.total', 10, false)");
  app.reset();
  GameKit::shared().signOut();
  EXPECT_NO_FATAL_FAILURE(settle());
  EXPECT_EQ(GameKit::shared().presentedView(), GameKit::View::NONE);
}

// Fault mended: the service goes before the scripts' last run at the application's end, which books
// the play time; a score or an achievement posted there finds no service (as before the player
// signed in) and nothing of the freed one is used.
TEST_F(GameCenterTest, APostAtTheEndFindsTheServiceGone) {
  startAndSettle();
  run("function calculatePlaytime() postHighscore('game.total', 10, false) "
      "unlockAchievement('game.first', 'First!') end");
  app.reset();
  settle();

  GameKit::shared().reset();
  startAndSettle();
  EXPECT_FALSE(leaderboard("game.total").isTable(1));
  EXPECT_FALSE(achievement("game.first").getBoolean("completed"));
}

}  // namespace
