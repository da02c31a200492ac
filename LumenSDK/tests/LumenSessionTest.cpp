/*
 * Drives the static LumenSession calls a game makes and checks what each one leaves behind: its
 * line in the log, and the entries the fixture's recorders collect for screens, delegate and score
 * posting. Some calls act at once, while others queue their work for the main run loop, so those
 * tests look at the recorders once before and once after running it. The screen and GameKit
 * objects are shared beyond a single test, so a test that changes them sets them back itself.
 */
#include "LumenSession.h"
#include "SessionTestSupport.h"

#include <host/GameKit.h>
#include <host/Screen.h>

#include <functional>
#include <thread>

namespace {

class LumenSessionTest : public lumentest::SessionTest {
 protected:
  // Registers the fixture's own delegate, which is how the deactivation later shows up in
  // m_delegate.calls. The key passed here is the text that the last test searches the log for, so
  // the two must change together.
  void startAsTheGame() {
    LumenSession::initWithAppID(std::string("app-7"), &m_delegate, 2.2, std::string("plumbrook_003"),
                                "s3cr3t-key");
  }

  // Keeps the lines that begin with "--> ", in the order they were logged. Whatever else reaches
  // m_log is dropped, so other logging can change without breaking the exact comparisons.
  std::vector<std::string> apiLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : m_log) {
      if (line.rfind("--> ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(LumenSessionTest, EachOpeningLogsItsUsageAndOpensItsTabAndPage) {
  startAsTheGame();
  // In `opened`, the fields are the tab, the page address or nil when the tab opens without one,
  // and a flag that is 0 for the Facebook and Twitter invites and 1 for the other rows. The
  // leaderboard id "lb 3" is expected in the address with its space unescaped.
  const struct {
    std::function<void()> operation;
    const char* logLine;
    const char* usageType;
    const char* opened;
  } cases[] = {
      {LumenSession::activateLumenUI, "--> activateLumenUI", "PROFILE", "profiletab nil 1"},
      {LumenSession::activateLumenUIAtProfile, "--> activateLumenUIAtProfile", "PROFILE", "profiletab nil 1"},
      {LumenSession::activateLumenUIAtChallenges, "--> activateLumenUIAtChallenges", "CHALLENGES",
       "challengestab https://lumen.test/lumen/challenges.cuid 1"},
      {LumenSession::activateLumenUIAtLeaderboards, "--> activateLumenUIAtLeaderboards", "LEADERBOARDS",
       "leaderboardtab nil 1"},
      {[] { LumenSession::activateLumenUIAtLeaderboardWithId("lb 3"); },
       "--> activateLumenUIAtLeaderboardWithId", "LEADERBOARDS",
       "leaderboardtab https://lumen.test/lumen/leaderboard_global.cuid?gameConfigID=lb 3 1"},
      {LumenSession::activateLumenUIAtAchievements, "--> activateLumenUIAtAchievements", "ACHIEVEMENTS",
       "achievementstab nil 1"},
      {LumenSession::activateLumenUIAtAddFriends, "--> activateLumenUIAtAddFriends", "ADDFRIENDS",
       "profiletab https://lumen.test/lumen/friends.cuid 1"},
      {LumenSession::activateLumenUIAtSettings, "--> activateLumenUIAtSettings", "SETTINGS",
       "profiletab https://lumen.test/lumen/account_settings.cuid 1"},
      {LumenSession::activateLumenUIAtGifting, "--> activateLumenUIAtGifting", "GIFTING",
       "giftingtab https://lumen.test/lumen/promotional_gifts.cuid 1"},
      {LumenSession::activateLumenUIAtGiftsAndMarket, "--> activateLumenUIAtGiftsAndMarket",
       "GIFTING_AND_MARKET", "giftingtab https://lumen.test/lumen/gifts_and_market.cuid 1"},
      {LumenSession::activateLumenUIAtVirtualGoods, "--> activateLumenUIAtVirtualGoods", "VIRTUALGOODS",
       "giftingtab https://lumen.test/lumen/virtual_goods_store.cuid 1"},
      {LumenSession::activateLumenUIAtVirtualCurrencies, "--> activateLumenUIAtVirtualCurrencies",
       "VIRTUALCURRENCIES", "giftingtab https://lumen.test/lumen/virtual_currencies.cuid 1"},
      {LumenSession::activateLumenUIAtFindFriends, "--> activateLumenUIAtFindFriends", "INV_LUMEN",
       "profiletab https://lumen.test/lumen/find_friends.cuid 1"},
      {LumenSession::activateLumenUIAtInviteFriends, "--> activateLumenUIAtInviteFriends", "INV_FRIENDS",
       "profiletab https://lumen.test/lumen/suggest_via_external_friend.cuid 1"},
      {LumenSession::inviteFriendsViaFacebook, "--> inviteFriendsViaFacebook", "INV_FACEBOOK",
       "profiletab https://lumen.test/lumen/facebook_invite.cuid 0"},
      {LumenSession::inviteFriendsViaTwitter, "--> inviteFriendsViaTwitter", "INV_TWITTER",
       "profiletab https://lumen.test/lumen/twitter_invite.cuid 0"},
  };
  // The log and the screen calls are cleared for each row, which also removes what starting the
  // session left there. The usage records are not cleared, so their count is taken before the call
  // and must grow by exactly one.
  for (const auto& opening : cases) {
    SCOPED_TRACE(opening.logLine);
    m_log.clear();
    m_screens.calls.clear();
    const size_t usageBefore = usageTypes().size();
    opening.operation();
    EXPECT_EQ(std::vector<std::string>{opening.logLine}, apiLines());
    // Stops the test on a wrong count, so that back() below is never called on an empty list.
    ASSERT_EQ(usageBefore + 1, usageTypes().size());
    EXPECT_EQ(opening.usageType, usageTypes().back());
    EXPECT_EQ(std::vector<std::string>{std::string("open ") + opening.opened}, m_screens.calls);
  }
}

// With a 768 by 1024 screen the same call that opens "profiletab" elsewhere names neither tab nor
// page and records no usage.
TEST_F(LumenSessionTest, ATabletOpensWithoutUsageRecordOrTab) {
  host::Screen::main().configure(768, 1024, 1);
  startAsTheGame();
  LumenSession::activateLumenUI();
  // Set back before the checks, because the screen is shared and a tablet size left behind would
  // change what later tests open.
  host::Screen::main().configure(320, 480, 2);
  EXPECT_TRUE(usageTypes().empty());
  EXPECT_EQ(std::vector<std::string>{"open nil nil 1"}, m_screens.calls);
}

// Ten calls give nine lines, since displaySplashScreen writes none with the "--> " prefix. A null
// setting value is logged as (null).
TEST_F(LumenSessionTest, TheGamesCallsForwardWithTheirLogLines) {
  startAsTheGame();
  LumenSession::lockToOrientation(4);
  LumenSession::activateLumenSetting(3, "YES");
  LumenSession::activateLumenSetting(1, host::Value());
  LumenSession::lockToOrientationList({3, 4});
  LumenSession::willRotateToInterfaceOrientation(3, 0);
  LumenSession::didRotateFromInterfaceOrientation(4);
  LumenSession::displaySplashScreen();
  LumenSession::closeLumenSession();
  LumenSession::postChallengeResultForLastChallenge(12.5, true);
  LumenSession::deactivateLumenUI();
  EXPECT_EQ((std::vector<std::string>{
                "--> lockToOrientation: [4]",
                "--> activateLumenSetting: [set 3][val YES]",
                "--> activateLumenSetting: [set 1][val (null)]",
                "--> lockToOrientationList: [(3, 4)]",
                "--> willRotateToInterfaceOrientation: [to 3][duration 0.000000]",
                "--> didRotateFromInterfaceOrientation: [from 4]",
                "--> closeLumenSession",
                "--> postChallengeResultForLastChallenge: [res 12.500000][doDialog 1]",
                "--> deactivateLumenUI",
            }),
            apiLines());
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  EXPECT_TRUE(session.workaroundSettings().isYes(3));
  // 3 is the orientation passed to willRotate; the didRotate call naming 4, the one being left,
  // does not replace it.
  EXPECT_EQ(3, session.currentDeviceOrientation());
  EXPECT_EQ(12.5, session.pendingResult());
  EXPECT_EQ(std::vector<std::string>{"challenge dialog"}, m_screens.calls);
  EXPECT_EQ(std::vector<std::string>{"deactivated"}, m_delegate.calls);
  EXPECT_FALSE(LumenSession::isLumenUIActive());
  EXPECT_FALSE(LumenSession::userIsSignedIntoLumen());
}

// The first call logs a short line and then one with timeBased, the second call logs one, which
// makes three. Running the main loop adds one line per result, so five in all, and index 3 is the
// first deferred line.
TEST_F(LumenSessionTest, ALeaderboardResultLogsTwiceNowAndOnceOnTheMainThread) {
  LumenSession::postLeaderboardResult(250, "lb-1", false);
  LumenSession::postLeaderboardResultForGameCenter(7, "lb-2", true, "gc.lb2", true);
  EXPECT_EQ(
      (std::vector<std::string>{
          "--> postLeaderboardResult: [res 250.000000][id lb-1][lvf 0]",
          "--> postLeaderboardResult: [res 250.000000][id lb-1][lvf 0][timeBased 0]",
          "--> postLeaderboardResult: [res 7.000000][id lb-2][lvf 1][gamecenter id gc.lb2][timeBased 1]",
      }),
      apiLines());
  // Nothing is posted yet, although both calls have returned.
  EXPECT_TRUE(m_scorePosting.calls.empty());

  host::RunLoop::main().runPending();
  EXPECT_EQ(5u, apiLines().size());
  EXPECT_EQ(
      "--> doPostLeaderboardResultForGameCenter: [res 250.000000][id lb-1][lvf 0][gamecenter id (null)]"
      "[timeBased 0]",
      apiLines()[3]);
  EXPECT_EQ((std::vector<std::string>{"leaderboard 250 lb-1 0 nil 0", "leaderboard 7 lb-2 1 gc.lb2 1"}),
            m_scorePosting.calls);
}

TEST_F(LumenSessionTest, OtherThreadsHandResultsToTheMainThread) {
  // Makes sure the session is first asked for on the main thread and not from the game's thread.
  LMPrivateSession::sharedInstance();
  std::thread game([] {
    LumenSession::postLeaderboardResult(3, "lb-t", false);
    LumenSession::postAchievementAsync(std::string("ach-t"), true, std::nullopt, false);
  });
  // Joining first means both calls have finished before the recorder is read, so an empty list
  // shows that the work was queued and not merely late.
  game.join();
  EXPECT_TRUE(m_scorePosting.calls.empty());
  host::RunLoop::main().runPending();
  EXPECT_EQ((std::vector<std::string>{"leaderboard 3 lb-t 0 nil 0", "achievement ach-t 1 nil 0 "}),
            m_scorePosting.calls);
}

// A recorded achievement lists id, obtained flag, description, popup flag and Game Center id. A
// missing description reads nil, but a missing id or Game Center id is empty, hence the double
// space in "achievement  1" and the trailing spaces.
TEST_F(LumenSessionTest, AchievementsPostAtOnceOrOnTheMainThread) {
  EXPECT_TRUE(LumenSession::postAchievement("ach-1", true, std::nullopt, false));
  LumenSession::postAchievementAsync(std::nullopt, true, std::string("first blood"), true);
  LumenSession::postAchievementAsync(std::string("ach-3"), false, std::nullopt, false, std::string("gc.3"));
  LumenSession::postAchievementProgressWithLumenId("ach-4", "gc.4", 50, "halfway");
  EXPECT_EQ((std::vector<std::string>{"achievement ach-1 1 nil 0 "}), m_scorePosting.calls);
  // The progress text is kept in the data store under the achievement's id; this call adds nothing
  // to the score recorder, even after the main loop has run.
  EXPECT_EQ("halfway", LMDataStore::sharedInstance()->textForToken("ach-4"));

  host::RunLoop::main().runPending();
  EXPECT_EQ((std::vector<std::string>{"achievement ach-1 1 nil 0 ", "achievement  1 first blood 1 ",
                                      "achievement ach-3 0 nil 0 gc.3"}),
            m_scorePosting.calls);
  const std::vector<std::string> lines = apiLines();
  ASSERT_EQ(6u, lines.size());
  EXPECT_EQ("--> postAchievement: [achievementId ach-1][obt 1][dsc (null)][popup 0]", lines[0]);
  EXPECT_EQ("--> postAchievementAsync: [achievementId (null)][obt 1][dsc first blood][popup 1]", lines[1]);
  EXPECT_EQ(
      "--> doPostAchievementForGameCenter: [achievementId ach-3][obt 0][dsc (null)][popup 0][gamecenter id "
      "gc.3]",
      lines[5]);
}

// Setting 8 at "YES" silences the log, so lockToOrientation leaves no line while the pending URL
// call still does.
TEST_F(LumenSessionTest, TheLogSwitchSilencesAllButThePendingUrlLine) {
  LumenSession::activateLumenSetting(8, "YES");
  LumenSession::lockToOrientation(3);
  LumenSession::activateLumenUIFromPendingUrl();
  // A null value does not turn the log back on: neither this call nor the close after it is
  // logged.
  LumenSession::activateLumenSetting(8, host::Value());
  LumenSession::closeLumenSession();
  // "NO" restores the log, but this call's own line is still lost because the log is off when it
  // would be written. The single closeLumenSession line expected below therefore comes from the
  // second close.
  LumenSession::activateLumenSetting(8, "NO");
  LumenSession::closeLumenSession();
  // The setting's own line is written before it acts.
  EXPECT_EQ((std::vector<std::string>{"--> activateLumenSetting: [set 8][val YES]",
                                      "--> activateLumenUIFromPendingUrl", "--> closeLumenSession"}),
            apiLines());
}

// Two authentications are requested but the handler runs once, because the first comes before
// setting 5 turns the support on.
TEST_F(LumenSessionTest, GameCenterCallsReachGameCenterWhenSupportIsOn) {
  int authenticated = 0;
  const auto authenticate = [&authenticated](const std::optional<LMError>&) { ++authenticated; };
  host::GameKit::shared().setAvailable(false);
  EXPECT_FALSE(LumenSession::isGameCenterAvailableOnDevice());
  host::GameKit::shared().setAvailable(true);
  EXPECT_TRUE(LumenSession::isGameCenterAvailableOnDevice());
  LumenSession::authenticateLocalPlayerWithCompletionHandler(authenticate);  // support off
  LumenSession::activateLumenSetting(5, "YES");
  LumenSession::authenticateLocalPlayerWithCompletionHandler(authenticate);
  // Repeats until nothing is pending, so work queued by other work runs too. The handler holds a
  // reference to the local counter, so it has to run before the test returns.
  while (host::RunLoop::main().runPending()) {
  }
  EXPECT_EQ(1, authenticated);
  EXPECT_TRUE(host::GameKit::shared().isAuthenticated());
  host::GameKit::shared().reset();
}

TEST_F(LumenSessionTest, NoSecretReachesTheLog) {
  startAsTheGame();
  LumenSession::activateLumenUI();
  LumenSession::applicationDidRegisterForRemoteNotificationsWithDeviceToken({0x5e, 0xc2});
  // Searches the whole log, not just the lines apiLines() keeps, and looks for the start of the
  // key so that a shortened copy is caught as well.
  for (const std::string& line : m_log) EXPECT_EQ(std::string::npos, line.find("s3cr3t")) << line;
}

}  // namespace
