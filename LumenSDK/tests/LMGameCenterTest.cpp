#include "LMAsyncPostManager.h"
#include "LMFetchManager.h"
#include "LMGameCenter.h"
#include "LMPostingBuffers.h"
#include "LMServerDataTypes.h"
#include "ServiceSessionSupport.h"
#include "SessionTestSupport.h"

#include <host/Device.h>
#include <host/GameKit.h>
#include <host/PercentEncoding.h>
#include <host/Reachability.h>
#include <host/ui/Animation.h>
#include <host/ui/GameCenterViewControllers.h>
#include <host/ui/ViewController.h>
#include <host/ui/Window.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using host::GameKit;
using host::Value;

// The test clock is moved in microseconds, so an hour is 3600 times this.
const int64_t SECOND_MICROS = 1000000;

class LMGameCenterTest : public lumentest::SessionTest {
 protected:
  // The session gets a plain pointer to this. It stays valid through TearDown, because members are
  // destroyed after that.
  lumentest::CachingFetchManager m_fetchManager;

  void SetUp() override {
    SessionTest::SetUp();
    client().sessionLinks().fetchManager = &m_fetchManager;
  }
  // GameKit is one object for the whole process. Without the reset, its player, friends, offline
  // state and errors would carry over into the next test.
  void TearDown() override {
    GameKit::shared().reset();
    SessionTest::TearDown();
  }

  // The session started as the game starts it, with Game Center support on.
  LMPrivateSession& startWithGameCenter() {
    // The setting is switched on before the start, so that the session can take over a player who
    // is already signed in to Game Center.
    LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
    return start();
  }
  static LMGameCenter& gameCenter() { return LMPrivateSession::sharedInstance().gameCenter(); }
  static void turns() {
    while (host::RunLoop::main().runPending()) {
    }
  }
  // Ends the screens' slides now rather than in a later test.
  static void endSlides() {
    // Switching animation off ends the slides under way. It is switched on again at once because
    // the setting is shared with the later tests.
    host::ui::Animation::setEnabled(false);
    host::ui::Animation::setEnabled(true);
    turns();
  }
  static void signIn() {
    gameCenter().authenticateLocalPlayer([](const auto&) {});
    turns();
  }
  // The reports waiting for player, as "id=value" or "id=percent%".
  static std::vector<std::string> waiting(const std::string& player) {
    std::vector<std::string> shown;
    const LMGameCenterPostManager* queue = gameCenter().gameCenterPostManager();
    // Without Game Center support there is no queue, and that looks the same here as an empty one.
    // Tests that care check the pointer itself.
    if (!queue) return shown;
    // Percentages are shown in tenths so that one decimal can be compared as text: 42.5 gives
    // "425/10%" and 100 gives "1000/10%".
    LMGameCenterPostManager::Queue reports = queue->queue();
    for (const LMGameCenterReportPtr& report : reports[player])
      shown.push_back(report->gameCenterId + "=" +
                      (report->kind == LMGameCenterReport::SCORE
                           ? std::to_string(report->value)
                           : std::to_string(int(report->percentComplete * 10)) + "/10%"));
    return shown;
  }
  // Letting go of the hold also sets posting going: the waiting reports leave on the following
  // turns without another call.
  static void holdPosting(bool hold) {
    LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK,
                                                            hold ? "YES" : "NO");
  }
  static nlohmann::json storedByGameCenter() {
    std::ifstream in(host::Paths::userDataDirectory() + "/" + GameKit::FILE_NAME);
    return in ? nlohmann::json::parse(in) : nlohmann::json::object();
  }
};

// Support needs both the setting and an available Game Center, and each row lacks one of them.
// Calls must then do nothing harmful, and the friends calls must still answer, so that their
// callers do not wait forever.
TEST_F(LMGameCenterTest, WithoutSupportNothingReachesGameCenter) {
  const struct {
    const char* what;
    bool available;
    const char* setting;
  } off[] = {
      {"setting 5 absent", true, nullptr}, {"setting 5 NO", true, "NO"}, {"no Game Center", false, "YES"}};
  for (const auto& way : off) {
    SCOPED_TRACE(way.what);
    GameKit::shared().reset();
    GameKit::shared().setAvailable(way.available);
    LMPrivateSession& session = start();
    if (way.setting) session.activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, way.setting);
    // Each handler adds its own decimal place: 1 for the authentication, 10 for the friend IDs and
    // 100 for the friends. The total of 110 therefore shows which handlers ran and that none ran
    // twice.
    int answers = 0;
    gameCenter().authenticateLocalPlayer([&](const auto&) { ++answers; });
    gameCenter().getGameCenterLocalPlayerFriendIDsList(
        [&](const auto& ids, const auto& error) { answers += 10 * (!ids && !error); });
    gameCenter().getGameCenterLocalPlayerFriendsList(
        [&](const auto& players, const auto& error) { answers += 100 * (!players && !error); });
    gameCenter().doPostGameCenterLeaderboardResult(10, "gc.total");
    gameCenter().doPostGameCenterAchievement("gc.first", true);
    turns();
    EXPECT_EQ(110, answers);  // both friends handlers at once, never the authentication's
    EXPECT_EQ(nullptr, gameCenter().gameCenterPostManager());
    EXPECT_FALSE(GameKit::shared().isAuthenticated());
    // Without support the player counts as under age, the more careful of the two answers.
    EXPECT_TRUE(gameCenter().isGameCenterLocalPlayerUnderAge());
    EXPECT_EQ(std::nullopt, gameCenter().getGameCenterLocalPlayerID());
    // The next row needs a session of its own, without the setting that this one was given.
    LMPrivateSession::releaseSharedInstance();
  }
}

// Follows one identity from sign-in through a change of player to sign-out, and checks at each
// stage what the session would send with a request.
TEST_F(LMGameCenterTest, SigningInHandsThePlayersIdentityToTheSessionsRequests) {
  LMPrivateSession& session = startWithGameCenter();
  std::vector<std::optional<LMError>> answers;
  gameCenter().authenticateLocalPlayer(
      [&](const std::optional<LMError>& error) { answers.push_back(error); });
  EXPECT_TRUE(answers.empty());  // Game Center answers later
  turns();
  ASSERT_EQ(1u, answers.size());
  EXPECT_FALSE(answers[0]);
  EXPECT_TRUE(gameCenter().isLocalPlayerAuthenticated());
  EXPECT_FALSE(gameCenter().isGameCenterLocalPlayerUnderAge());
  ASSERT_NE(nullptr, gameCenter().gameCenterPostManager());

  // The player changes inside GameKit, with no call to the client, and the session must follow.
  // The alias has spaces and an ampersand, so that a header sent without encoding would be
  // noticed.
  GameKit::shared().switchPlayer("G:42", "Ann Lee & Co");
  turns();
  EXPECT_EQ("G:42", session.gcPlayerID());
  EXPECT_EQ("Ann Lee & Co", session.gcPlayerAlias());
  // Signed over the player and the device's own identifier, never the override.
  LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::UDID_OVERRIDE, "spoofed");
  const auto [eleven, six] = client().settings().signingStrings();
  // The expected secret is put together by hand, so the order of the parts counts: the player's ID
  // comes first and the two signing strings last. The text is lower-cased before hashing, and the
  // hash is lower-cased again for the comparison.
  std::string signed_ = "G:42" + host::Device::uniqueIdentifier() + "app-7" + "s3cr3t-key" + eleven + six;
  std::transform(signed_.begin(), signed_.end(), signed_.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  std::string expected = LMRequestHeaders::hexHashForString(signed_);
  std::transform(expected.begin(), expected.end(), expected.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(expected, session.gcSecret());

  host::HttpRequest request;
  request.url = session.serviceBaseUrl() + "page/home";
  session.addHeadersToURLRequest(request);
  EXPECT_EQ("G:42", request.header("x-lumen-gcid"));
  EXPECT_EQ(host::percentEncode("Ann Lee & Co"), request.header("x-lumen-gcalias"));
  EXPECT_EQ(expected, request.header("x-lumen-gcsecret"));

  GameKit::shared().signOut();
  turns();
  EXPECT_EQ(std::nullopt, session.gcPlayerID());
  EXPECT_EQ(std::nullopt, session.gcSecret());
  // A fresh request is needed, since the first one already carries the headers of the signed-in
  // player.
  host::HttpRequest later;
  later.url = request.url;
  session.addHeadersToURLRequest(later);
  EXPECT_EQ("", later.header("x-lumen-gcid"));
}

// The game signs its player in to Game Center at its launch, before the client's session starts:
// that player is the session's from its start, signed over the session's credentials.
TEST_F(LMGameCenterTest, APlayerSignedInBeforeTheSessionStartsIsItsPlayer) {
  // GameKit is called directly because there is no session yet to sign in through.
  GameKit::shared().authenticate([](const auto&) {});
  turns();
  LMPrivateSession& session = startWithGameCenter();
  EXPECT_EQ("G:1", session.gcPlayerID());
  // The prefix is the player's ID followed by the device's identifier, the same beginning as in
  // the text put together by hand in the test above.
  EXPECT_EQ(session.requestHeaders().signatureForPrefix("G:1" + host::Device::uniqueIdentifier()),
            session.gcSecret());
}

// The domain and the code must reach the handler unchanged, so that a game can tell a cancelled
// sign-in from other failures. The session is left without a player.
TEST_F(LMGameCenterTest, AFailedSignInPassesGameCentersErrorOn) {
  startWithGameCenter();
  GameKit::shared().setAuthenticationError(GameKit::CANCELLED);
  std::optional<LMError> answer;
  gameCenter().authenticateLocalPlayer([&](const std::optional<LMError>& error) { answer = error; });
  turns();
  ASSERT_TRUE(answer);
  EXPECT_EQ(GameKit::ERROR_DOMAIN, answer->domain);
  EXPECT_EQ(GameKit::CANCELLED, answer->code);
  EXPECT_EQ(std::nullopt, LMPrivateSession::sharedInstance().gcPlayerID());
}

// Posting is held so that the queue can be read between the steps. The hold is lifted at the end
// to see what Game Center really receives.
TEST_F(LMGameCenterTest, ResultsAndAchievementsAreMirroredOnceTheNewestWinning) {
  startWithGameCenter();
  holdPosting(true);
  // Made before anyone signed in: they wait without a player.
  gameCenter().doPostGameCenterLeaderboardResult(1234.9, "gc.total");
  // Scores lose their fraction toward zero and are not rounded down: 1234.9 becomes 1234 and -5.7
  // becomes -5, not -6.
  gameCenter().doPostGameCenterLeaderboardResult(-5.7, "gc.level1");
  EXPECT_EQ((std::vector<std::string>{"gc.total=1234", "gc.level1=-5"}), waiting("none"));

  signIn();
  EXPECT_EQ((std::vector<std::string>{"gc.total=1234", "gc.level1=-5"}), waiting("G:1"));
  // A new score for a waiting ID takes the place of the old one and joins the end of the queue.
  // That is why gc.level1 comes first afterwards and gc.total=1234 is gone.
  gameCenter().doPostGameCenterLeaderboardResult(1500, "gc.total");
  // This call for an achievement not obtained and the next one for the same ID leave a single
  // report, at 100 percent.
  gameCenter().doPostGameCenterAchievement("gc.first", false);
  gameCenter().doPostGameCenterAchievement("gc.first", true);
  gameCenter().doPostGameCenterAchievementProgress(42.5, "gc.half");
  EXPECT_EQ(
      (std::vector<std::string>{"gc.level1=-5", "gc.total=1500", "gc.first=1000/10%", "gc.half=425/10%"}),
      waiting("G:1"));
  EXPECT_TRUE(logHas("Posting result to GameCenter leader board"));
  EXPECT_TRUE(logHas("Posting result for GameCenter achievement"));

  holdPosting(false);
  turns();
  EXPECT_TRUE(waiting("G:1").empty());
  const nlohmann::json stored = storedByGameCenter();
  EXPECT_EQ(1500, stored["scores"]["gc.total"]["G:1"].get<int>());
  EXPECT_EQ(-5, stored["scores"]["gc.level1"]["G:1"].get<int>());
  EXPECT_EQ(100.0, stored["achievements"]["G:1"]["gc.first"].get<double>());
}

TEST_F(LMGameCenterTest, TheReportQueueOfEachPlayerSurvivesARestartAndGoesWhenAllowed) {
  startWithGameCenter();
  signIn();
  holdPosting(true);
  gameCenter().doPostGameCenterLeaderboardResult(77, "gc.total");
  // Releasing the session stands for the end of a run. The report was saved when it was queued, so
  // the hold does not lose it.
  LMPrivateSession::releaseSharedInstance();
  GameKit::shared().reset();  // a new run: signed out

  startWithGameCenter();
  // Nobody is signed in during this run yet, but the report is still filed under G:1 and not under
  // "none".
  EXPECT_EQ(std::vector<std::string>{"gc.total=77"}, waiting("G:1"));
  // The network goes before the sign-in, which could otherwise send the report at once. Its return
  // is then the one thing that can set it off.
  host::Reachability::setState(host::Reachability::OFFLINE);
  signIn();
  turns();
  EXPECT_EQ(std::vector<std::string>{"gc.total=77"}, waiting("G:1"));
  host::Reachability::setState(host::Reachability::ONLINE);
  turns();
  EXPECT_TRUE(waiting("G:1").empty());
  EXPECT_EQ(77, storedByGameCenter()["scores"]["gc.total"]["G:1"].get<int>());
}

// Progress below 100 goes straight to the Game Center queue and leaves score posting alone. At 100
// it is handed to score posting as an obtained achievement, together with the Game Center ID.
TEST_F(LMGameCenterTest, ProgressOfAHundredPerCentIsAnObtainedAchievement) {
  LMPrivateSession& session = startWithGameCenter();
  holdPosting(true);
  // A text is stored under the Game Center ID beforehand, so that its removal at 100 percent can
  // be seen. At 99.9 it must still be there.
  LMDataStore::sharedInstance()->setTextForToken("old", "gc.4");
  session.postAchievementProgress("ach-4", "gc.4", 99.9, "Nearly there");
  EXPECT_EQ(std::vector<std::string>{"gc.4=999/10%"}, waiting("none"));
  EXPECT_TRUE(m_scorePosting.calls.empty());
  EXPECT_EQ("Nearly there", LMDataStore::sharedInstance()->textForToken("ach-4"));
  EXPECT_EQ("old", LMDataStore::sharedInstance()->textForToken("gc.4"));

  session.postAchievementProgress("ach-4", "gc.4", 100.0, "Done it");
  EXPECT_EQ(std::vector<std::string>{"achievement ach-4 1 Done it 0 gc.4"}, m_scorePosting.calls);
  EXPECT_EQ("Done it", LMDataStore::sharedInstance()->textForToken("ach-4"));
  EXPECT_EQ(std::nullopt, LMDataStore::sharedInstance()->textForToken("gc.4"));  // the Game Center id's
}

// The friends can be had in two ways: the call without a handler returns the IDs loaded so far,
// and the one with a handler answers on a later turn.
TEST_F(LMGameCenterTest, FriendsLoadWithTheirAliases) {
  startWithGameCenter();
  GameKit::shared().setFriends({{"G:7", "Amy"}, {"G:8", "Zed"}});
  // No list at all is returned before the sign-in, which is different from a list with no friends
  // in it.
  EXPECT_EQ(std::nullopt, gameCenter().getGameCenterLocalPlayerFriendIDsList());
  signIn();  // loads them
  EXPECT_EQ((std::vector<std::string>{"G:7", "G:8"}), gameCenter().getGameCenterLocalPlayerFriendIDsList());

  std::vector<std::string> aliases;
  gameCenter().getGameCenterLocalPlayerFriendsList([&](const auto& players, const auto& error) {
    EXPECT_FALSE(error);
    for (const GameKit::Player& player : players.value()) aliases.push_back(player.alias);
  });
  // This helper makes a friends request of its own and writes the outcome to the log: a line per
  // alias, or the error once GameKit is offline.
  LumenSession::TEST_GameCenterFunc();
  turns();
  EXPECT_EQ((std::vector<std::string>{"Amy", "Zed"}), aliases);
  EXPECT_TRUE(logHas("--> player alias Amy"));
  GameKit::shared().setOffline(true);
  LumenSession::TEST_GameCenterFunc();
  turns();
  EXPECT_TRUE(logHas("--> error in TEST_GameCenterFunc The requested operation could not be completed."));

  GameKit::shared().signOut();
  turns();
  // With support on but no player signed in, the handler gets an error. With support off it gets
  // neither a list nor an error, as the first test shows.
  std::optional<LMError> noPlayer;
  gameCenter().getGameCenterLocalPlayerFriendIDsList(
      [&](const auto&, const auto& error) { noPlayer = error; });
  turns();
  EXPECT_TRUE(noPlayer);
}

// The system screens need a controller to be presented from. The test goes through the cases in
// order: none, the client's own screens, and the pull-in overlay.
TEST_F(LMGameCenterTest, TheSystemScreensOpenOverTheClientsScreensAndFinish) {
  host::ui::Window window{host::Rect{0, 0, 320, 480}};
  host::ui::Ref<host::ui::ViewController> root = host::ui::make<host::ui::ViewController>();
  window.addSubview(root->view());
  startWithGameCenter();

  gameCenter().displayGKLeaderboardViewControllerWithCategory("gc.total");
  EXPECT_EQ(nullptr, gameCenter().leaderboardScreen());  // the client's screens are closed
  m_screens.root = root.get();
  gameCenter().displayGKLeaderboardViewControllerWithCategory("gc.total");
  ASSERT_NE(nullptr, gameCenter().leaderboardScreen());
  EXPECT_EQ(root->modalViewController(), gameCenter().leaderboardScreen());
  EXPECT_EQ("gc.total", gameCenter().leaderboardScreen()->category());
  // The leaderboard is still up, so this request is dropped and not kept for later.
  gameCenter().displayGKAchievementViewController();  // one at a time
  EXPECT_EQ(nullptr, gameCenter().achievementScreen());

  // Finishing has to do two things: dismiss the screen and clear the client's pointer to it. The
  // achievements screen can open next because the pointer is clear.
  gameCenter().leaderboardScreen()->done();
  EXPECT_EQ(nullptr, root->modalViewController());
  EXPECT_EQ(nullptr, gameCenter().leaderboardScreen());
  gameCenter().displayGKAchievementViewController();
  ASSERT_NE(nullptr, gameCenter().achievementScreen());
  EXPECT_EQ(root->modalViewController(), gameCenter().achievementScreen());
  gameCenter().achievementScreen()->done();
  EXPECT_EQ(nullptr, root->modalViewController());
  EXPECT_EQ(nullptr, gameCenter().achievementScreen());
  // From here on the client's screens offer no controller, which leaves the overlay as the one
  // place to present from.
  m_screens.root = nullptr;

  // Without the screens, the pull-in overlay that is up presents them over the game.
  std::vector<std::string> overlayCalls;
  lumentest::RecordingOverlay overlay(overlayCalls);
  overlay.controller = root.get();
  client().sessionLinks().pullTab = &overlay;
  gameCenter().displayGKAchievementViewController();
  ASSERT_NE(nullptr, gameCenter().achievementScreen());
  EXPECT_EQ(root->modalViewController(), gameCenter().achievementScreen());
  gameCenter().achievementScreen()->done();
  // The overlay is a local object, so the link to it must be cleared before the test returns and
  // the session is taken down.
  client().sessionLinks().pullTab = nullptr;
  endSlides();
}

// The screens list what the game service holds, as the game's own views do: the chosen category's
// board alone (every board without a category the service has), and every achievement with the
// local player's progress.
TEST_F(LMGameCenterTest, TheSystemScreensShowTheGameServicesBoardsAndAchievements) {
  // The store is written before the session starts, as if earlier runs had left it. G:1 has no
  // score in gc.level1, and both players have progress on gc.fell, so the local player's share can
  // be told apart.
  std::ofstream(host::Paths::userDataDirectory() + "/" + GameKit::FILE_NAME) << R"({
    "categories": [["gc.total", "Total"], ["gc.level1", "Level 1"]],
    "descriptions": [{"identifier": "gc.fly", "title": "First Flight", "achievedDescription": "Fly once"},
                     {"identifier": "gc.fell", "title": "Tower Down", "achievedDescription": "Fell a tower"}],
    "players": {"G:2": "Robin"},
    "scores": {"gc.total": {"G:2": 900, "G:1": 1500}, "gc.level1": {"G:2": 250}},
    "achievements": {"G:1": {"gc.fly": 100, "gc.fell": 40.5}, "G:2": {"gc.fell": 100}}})";
  host::ui::Window window{host::Rect{0, 0, 320, 480}};
  host::ui::Ref<host::ui::ViewController> root = host::ui::make<host::ui::ViewController>();
  window.addSubview(root->view());
  startWithGameCenter();
  m_screens.root = root.get();
  // Turns the open screen into text: a heading per board with the local player's rank, or "none"
  // without a score, followed by a line per score in the order shown.
  const auto shownBoards = [] {
    std::vector<std::string> lines;
    for (const host::ui::LeaderboardCategory& board : gameCenter().leaderboardScreen()->shownCategories()) {
      lines.push_back(board.title + " best " +
                      (board.localPlayerBest ? std::to_string(board.localPlayerBest->rank) : "none"));
      for (const host::ui::LeaderboardScore& score : board.scores)
        lines.push_back(std::to_string(score.rank) + " " + score.alias + " " + std::to_string(score.value) +
                        (score.isLocalPlayer ? " (you)" : ""));
    }
    return lines;
  };
  // One screen can be up at a time, so this one must be closed before the next is asked for.
  const auto finish = [] {
    gameCenter().leaderboardScreen()->done();
    endSlides();
  };

  gameCenter().displayGKLeaderboardViewControllerWithCategory("gc.total");
  ASSERT_NE(nullptr, gameCenter().leaderboardScreen());
  // Ranks go by value, highest first: 1500 is ahead of 900 although the file lists 900 first.
  EXPECT_EQ(shownBoards(), (std::vector<std::string>{"Total best 1", "1 Player 1500 (you)", "2 Robin 900"}));
  finish();
  for (const std::string category : {"", "gc.unknown"}) {
    gameCenter().displayGKLeaderboardViewControllerWithCategory(category);
    ASSERT_NE(nullptr, gameCenter().leaderboardScreen());
    // Both boards appear, in the order of the file's categories. "Level 1 best none" comes from
    // G:1 having no score there.
    EXPECT_EQ(shownBoards(), (std::vector<std::string>{"Total best 1", "1 Player 1500 (you)", "2 Robin 900",
                                                       "Level 1 best none", "1 Robin 250"}))
        << category;
    finish();
  }

  gameCenter().displayGKAchievementViewController();
  ASSERT_NE(nullptr, gameCenter().achievementScreen());
  std::vector<std::string> achievements;
  for (const host::ui::AchievementEntry& entry : gameCenter().achievementScreen()->achievements())
    achievements.push_back(entry.title + ": " + entry.description + " " +
                           std::to_string(int(entry.percentComplete)) + (entry.completed ? " earned" : ""));
  // The progress is the local player's own: gc.fell shows 40, cut from 40.5, and not the 100 that
  // G:2 has reached.
  EXPECT_EQ(achievements,
            (std::vector<std::string>{"First Flight: Fly once 100 earned", "Tower Down: Fell a tower 40"}));
  gameCenter().achievementScreen()->done();
  m_screens.root = nullptr;
  endSlides();
}

// Starts with everything the history needs: support on, the player logged in to the service and
// signed in to Game Center. Posting is held, so that copied reports stay in the queue where they
// can be counted.
class LMGameCenterHistoryTest : public LMGameCenterTest {
 protected:
  std::string m_leaderboards, m_achievements;

  void SetUp() override {
    LMGameCenterTest::SetUp();
    LMPrivateSession& session = startWithGameCenter();
    // The addresses are built from the running session's base address, so they can be set only
    // after the start.
    m_leaderboards = session.serviceBaseUrl() + "game_center_leaderboards";
    m_achievements = session.serviceBaseUrl() + "game_center_achievements";
    LMLoginHandler::sharedInstance().setActivatedUiProxy(true);
    signIn();
    holdPosting(true);
  }

  // Plays the part of an answer from the service. The data goes into the cache before the
  // observers are notified, because they take it from there.
  template <class History>
  void arrive(const std::string& url, host::Dictionary data) {
    auto history = std::make_shared<History>(url);
    // An entry that is not a score or an achievement travels with the data. The lists expected in
    // the tests show that it is not reported.
    data["meta"] = host::Dictionary{{"type", "x"}};
    history->set_mainDataDictionary(std::move(data));
    m_fetchManager.cache[url] = history;
    m_fetchManager.notify(url, 1);
  }
  // Joins the recorded screen calls into one string, so a single comparison checks the wording and
  // also that nothing else was called.
  std::string popups() const {
    std::string shown;
    for (const std::string& call : m_screens.calls) shown += call + "|";
    return shown;
  }
};

// A request queues both histories and shows a message. The answers are then copied into the report
// queue, and a mark is stored for each history so that it is not fetched again.
TEST_F(LMGameCenterHistoryTest, TheHistoryIsFetchedAndCopiedOnceBesideWhatWaits) {
  gameCenter().doPostGameCenterLeaderboardResult(1700, "gc.total");  // newer than the history
  gameCenter().requestHistoricLeaderboardAndAchievementData();
  std::vector<std::pair<std::string, int>> queued;
  for (const auto& each : m_fetchManager.queued)
    queued.emplace_back(each.data->_url(), each.priority + each.subPriority);
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{m_leaderboards, 500}, {m_achievements, 500}}), queued);
  EXPECT_EQ("popup Game Center Sync: Syncronising with Game Center|", popups());

  // Numbers are taken and cut to whole ones, 12.9 to 12, while the text "300" is passed over. The
  // 1500 joins the waiting 1700 and does not replace it, unlike a new result made in the game.
  arrive<LMGameCenterLeaderboardData>(m_leaderboards,
                                      {{"gc.total", 1500}, {"gc.text", "300"}, {"gc.total2", 12.9}});
  arrive<LMGameCenterAchievementData>(
      m_achievements,
      {{"gc.first", "1"}, {"gc.second", "1.0"}, {"gc.number", 1}, {"gc.none", "0"}, {"gc.half", "0.5"}});
  EXPECT_EQ((std::vector<std::string>{"gc.total=1700", "gc.total=1500", "gc.total2=12", "gc.first=1000/10%",
                                      "gc.second=1000/10%"}),
            waiting("G:1"));
  EXPECT_EQ(Value("YES"), stored(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA));
  EXPECT_EQ(Value("YES"), stored(LMDataStore::POSTED_HISTORIC_ACHIEVEMENT_DATA));

  // Copied already: a later request asks for nothing; the same history again adds nothing.
  m_fetchManager.queued.clear();
  gameCenter().requestHistoricLeaderboardAndAchievementData();
  EXPECT_TRUE(m_fetchManager.queued.empty());
  // The handler is called directly, as if the notification had come a second time. The queue must
  // stay at five reports.
  gameCenter().postHistoricLeaderboardDataToGameCenter(
      {m_leaderboards, &m_fetchManager, {{"url", m_leaderboards}}});
  EXPECT_EQ(5u, waiting("G:1").size());
}

// The cached object has a type that does not fit a leaderboard history. It must not set the mark
// or end the observation, or the real history arriving later would be lost.
TEST_F(LMGameCenterHistoryTest, AnAnswerOfAnotherKindLeavesTheHistoryToFetchAgain) {
  gameCenter().requestHistoricLeaderboardAndAchievementData();
  m_fetchManager.cache[m_leaderboards] = std::make_shared<LMNullPost>(m_leaderboards);
  m_fetchManager.notify(m_leaderboards, 1);
  EXPECT_TRUE(stored(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA).isNull());
  arrive<LMGameCenterLeaderboardData>(m_leaderboards, {{"gc.total", 5}});  // still observed
  EXPECT_EQ(std::vector<std::string>{"gc.total=5"}, waiting("G:1"));
}

// The marks are set first, as if the history had been copied. Two queued fetches then prove that a
// sync clears them, because a plain request would ask for nothing.
TEST_F(LMGameCenterHistoryTest, ASyncRunsAtMostOnceAnHour) {
  LMDataStore::sharedInstance()->setValue(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA, "YES");
  LMDataStore::sharedInstance()->setValue(LMDataStore::POSTED_HISTORIC_ACHIEVEMENT_DATA, "YES");
  EXPECT_TRUE(gameCenter().canSyncGameCenterData());
  gameCenter().doGameCenterSync();
  EXPECT_EQ(2u, m_fetchManager.queued.size());  // the marks were cleared
  EXPECT_TRUE(stored(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA).isNull());
  // The time of the sync is stored as a double in whole seconds, less a fixed offset. The integer
  // division drops the microseconds of the test clock.
  EXPECT_EQ(Value(double(lumentest::START_MICROS / SECOND_MICROS - 978307200)), stored(LMDataStore::GC_SYNC));

  m_screens.calls.clear();
  // Exactly 3600 seconds later is still too soon. The limit is crossed by the extra second added
  // further down, at 3601.
  advance(3600 * SECOND_MICROS);
  gameCenter().doGameCenterSync();
  EXPECT_EQ("popup Game Center Sync: Too soon since last sync, please try again in the future|", popups());
  m_screens.calls.clear();
  // While a message is already showing, the refusal stays silent and does not put a second one on
  // top.
  m_screens.popupActive = true;
  gameCenter().doGameCenterSync();
  EXPECT_EQ("", popups());

  advance(SECOND_MICROS);
  // The two fetches of the first sync are still in the list and would hide whether this one queued
  // its own.
  m_fetchManager.queued.clear();
  gameCenter().doGameCenterSync();
  EXPECT_EQ(2u, m_fetchManager.queued.size());
}

// The player hears why a sync cannot run, and the hour stays free for one that does.
TEST_F(LMGameCenterHistoryTest, ASyncThatCannotRunSaysWhy) {
  const struct {
    const char* reason;
    // The same function takes a condition away and gives it back, so that a round lacks just one
    // thing and gets just one reason.
    std::function<void(bool)> lacking;  // true: take it away, false: give it back
  } cases[] = {
      {"Game Center is not available",
       [](bool away) {
         LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER,
                                                                 away ? "NO" : "YES");
       }},
      {"Sign in to sync with Game Center",
       [](bool away) { LMLoginHandler::sharedInstance().setActivatedUiProxy(!away); }},
      {"Sign in to Game Center first",
       [](bool away) {
         // The loop is not turned after the sign-out, so the sync has to notice it without waiting
         // for a callback.
         if (away)
           GameKit::shared().signOut();
         else
           signIn();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    m_screens.calls.clear();
    c.lacking(true);
    gameCenter().doGameCenterSync();
    EXPECT_EQ(std::string("popup Game Center Sync: ") + c.reason + "|", popups());
    EXPECT_TRUE(m_fetchManager.queued.empty());
    // A refused sync must not store its time. If it did, the final sync below would be turned down
    // as too soon.
    EXPECT_TRUE(stored(LMDataStore::GC_SYNC).isNull());
    c.lacking(false);
  }
  gameCenter().doGameCenterSync();
  EXPECT_EQ(2u, m_fetchManager.queued.size());
}

TEST_F(LMGameCenterHistoryTest, OnlyASignedInPlayerOfTheServiceAsksForTheHistory) {
  // Undoes the login made by the fixture. The Game Center sign-in remains, which shows that it is
  // not enough by itself.
  LMLoginHandler::sharedInstance().setActivatedUiProxy(false);
  gameCenter().requestHistoricLeaderboardAndAchievementData();
  EXPECT_TRUE(m_fetchManager.queued.empty());

  // The first opening of the screens logs the player in and asks.
  LMLoginHandler::sharedInstance().uiHasBeenActivated();
  EXPECT_EQ(2u, m_fetchManager.queued.size());
}

// Against the test service, with the client's own fetch manager and posting buffers.
class LMGameCenterServiceTest : public lumentest::ServiceSessionTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base only leaves the base's own function. This wrapper stops here
    // too, so that nothing below runs without the test service.
    ASSERT_NO_FATAL_FAILURE(ServiceSessionTest::SetUp());
    // The fetch manager, the post manager and the buffers are linked in before the session starts,
    // so it has them from its first moment.
    client().fetchManager().installInSession();
    LMAsyncPostManager::installInSession(client().sessionLinks());
    // Made now, the buffers load from this test's data store, in this test's folder.
    m_buffers.emplace(client().bufferParts());
    // The session keeps a plain pointer into m_buffers, which must not be emplaced again while the
    // session is alive.
    client().sessionLinks().scorePosting = &*m_buffers;
    LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
    startSession();
    LMFetchManager::sharedInstance().startFetching();
    bool signedIn = false;
    LMPrivateSession::sharedInstance().gameCenter().authenticateLocalPlayer(
        [&](const std::optional<LMError>& error) { signedIn = !error; });
    // Waits for the session's player ID as well as for the answer, because the requests take their
    // identity headers from the session.
    ASSERT_TRUE(runMainUntil([&] { return signedIn && LMPrivateSession::sharedInstance().gcPlayerID(); }));
  }
  void TearDown() override {
    ServiceSessionTest::TearDown();
    GameKit::shared().reset();
  }
  static nlohmann::json storedByGameCenter() {
    std::ifstream in(host::Paths::userDataDirectory() + "/" + GameKit::FILE_NAME);
    return in ? nlohmann::json::parse(in) : nlohmann::json::object();
  }

  std::optional<LMPostingBuffers> m_buffers;
};

TEST_F(LMGameCenterServiceTest, TheHistoryComesWithThePlayersIdentityAndReachesGameCenterOnce) {
  LMLoginHandler::sharedInstance().setActivatedUiProxy(true);
  LMPrivateSession::sharedInstance().gameCenter().requestHistoricLeaderboardAndAchievementData();
  // The marks alone would be too early a sign, since they are set when the reports are queued. The
  // empty queue shows that Game Center has taken them, and the stored file can be read.
  ASSERT_TRUE(runMainUntil([] {
    return LMDataStore::sharedInstance()->valueForKey(LMDataStore::POSTED_HISTORIC_ACHIEVEMENT_DATA) ==
               Value("YES") &&
           LMDataStore::sharedInstance()->valueForKey(LMDataStore::POSTED_HISTORIC_LEADERBOARD_DATA) ==
               Value("YES") &&
           LMPrivateSession::sharedInstance().gameCenter().gameCenterPostManager()->queue().empty();
  }));
  int historyRequests = 0;
  for (const nlohmann::json& request : m_service.requests()) {
    // Keeps the requests whose path begins with this prefix. The session makes others as well, and
    // they must not count toward the two expected.
    if (request["path"].get<std::string>().find("/lumen/game_center_") != 0) continue;
    ++historyRequests;
    EXPECT_EQ("ok", request["check"]) << request["path"];  // the service checked the secret
    EXPECT_EQ("G:1", request["headers"]["x-lumen-gcid"]);
  }
  EXPECT_EQ(2, historyRequests);
  const nlohmann::json stored = storedByGameCenter();
  EXPECT_EQ(1500, stored["scores"]["toppletown.total"]["G:1"].get<int>());
  EXPECT_EQ(250, stored["scores"]["toppletown.level_1_1"]["G:1"].get<int>());
  EXPECT_FALSE(stored["scores"].contains("toppletown.level_1_2"));
  // The whole object is compared, so an achievement copied by mistake would fail the test just as
  // a missing one would.
  EXPECT_EQ((nlohmann::json{{"toppletown_busy_finger", 100.0}, {"toppletown_first_tower", 100.0}}),
            stored["achievements"]["G:1"]);
}

TEST_F(LMGameCenterServiceTest, ResultsAndAchievementsAreMirroredToGameCenterOnce) {
  LMLoginHandler::sharedInstance().setActivatedUiProxy(true);
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "YES");
  // Goes through the session and the real posting buffers. These compare results, so 300 after
  // 320.6 is not passed on, whereas LMGameCenter called directly lets the newest win.
  session.postLeaderboardResult(320.6, "board-1", false, std::string("gc.board1"), false);
  session.postLeaderboardResult(300, "board-1", false, std::string("gc.board1"), false);  // not better
  EXPECT_TRUE(session.postAchievement("ach-1", true, std::nullopt, false, std::string("gc.first")));
  // The achievement is already obtained, so the repeat must not add a third report to the queue.
  session.postAchievement("ach-1", true, std::nullopt, false, std::string("gc.first"));
  // The player's list is copied, so it keeps its contents for the checks below whatever happens to
  // the queue.
  const std::vector<LMGameCenterReportPtr> waiting =
      session.gameCenter().gameCenterPostManager()->queue()["G:1"];
  ASSERT_EQ(2u, waiting.size());
  EXPECT_EQ(320, waiting[0]->value);
  EXPECT_EQ("gc.first", waiting[1]->gameCenterId);

  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "NO");
  // Asks for the stored achievement as well as an empty queue, so that the score is looked up only
  // after Game Center has written its file.
  ASSERT_TRUE(runMainUntil([&] {
    return session.gameCenter().gameCenterPostManager()->queue().empty() &&
           storedByGameCenter()["achievements"]["G:1"].contains("gc.first");
  }));
  EXPECT_EQ(320, storedByGameCenter()["scores"]["gc.board1"]["G:1"].get<int>());
}

}  // namespace
