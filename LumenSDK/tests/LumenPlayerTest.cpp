// The player, virtual goods and achievement readers against the local test service: records
// arriving and what they bring in line (badge, terms, tokens), failures told to both delegates,
// the update states, posts of goods and balances, refreshes the screens' pages ask for, and the
// session's conversions.

#include "LMLoginHandler.h"
#include "LMServerDataDecoder.h"
#include "LMUIDescription.h"
#include "LumenAchievements.h"
#include "LumenPlayer.h"
#include "LumenSession.h"
#include "LumenVirtualGoods.h"
#include "ReaderTestSupport.h"

#include <host/Application.h>
#include <host/Reachability.h>
#include <host/SystemLog.h>

namespace {

// Scripts what the service answers, starts an update through a shared reader, turns the main loop
// until the recording delegates hold enough entries, and then compares the readers, the delegates'
// entries and the requests the service saw. One downloaded player record feeds both the player and
// the goods reader, so a single update is checked from both sides. The delegates append what they
// are told and overwrite nothing, so the length of their lists serves as the waiting condition and
// their order can be compared. Answers must be set before the update that should receive them,
// because the readers start downloads by themselves when read without a record.
struct RecordingPlayerDelegate : LumenPlayerDelegate {
  std::vector<bool> updates;
  void lumenPlayerInfoUpdatedWithSuccess(bool success, LumenPlayer& player) override {
    EXPECT_EQ(&player, &LumenPlayer::sharedInstance());
    updates.push_back(success);
  }
};

struct RecordingGoodsDelegate : LumenVirtualGoodsDelegate {
  // The arguments of one call, kept by value because the references passed in need not outlive the
  // call. The optionals keep "no goods" apart from an empty collection.
  struct Update {
    bool success;
    std::optional<host::Value> goods, balances;
  };
  std::vector<Update> updates;
  void lumenVirtualGoodsInfoUpdatedWithSuccess(bool success, const std::optional<host::Value>& goods,
                                               const std::optional<host::Value>& balances) override {
    updates.push_back({success, goods, balances});
  }
};

struct RecordingAchievementDelegate : LumenAchievementDelegate {
  std::vector<host::Value> updates;
  void lumenAchievementsUpdated(const host::Value& achievements) override { updates.push_back(achievements); }
};

// The counts 3, 2 and 4 differ, so a reader that mixes up two fields fails. The braces decide the
// JSON shape: a list of string-keyed pairs becomes an object, as in goods, and one more level
// makes an array holding that object, as in gifts.
const nlohmann::json RECORD = {{"lumenuser", "quill"},       {"facebookuser", true},
                               {"twitteruser", false},       {"lumenfriends", 3},
                               {"gamefriends", 2},           {"gifts", {{{"id", "g1"}}}},
                               {"giftsLeft", {{"g2", 1}}},   {"badge", 4},
                               {"lumenplayerid", 4242},      {"lumenfriendids", {7, 8}},
                               {"goods", {{"sword", 1}}},    {"balances", {{"gold", 10}}},
                               {"facebooktoken", "fb-token"}};

class LumenPlayerTest : public lumentest::ReaderTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up would only return from that function; the macro makes
    // this one stop too.
    ASSERT_NO_FATAL_FAILURE(ReaderTest::SetUp());
    client().playerLink().installInSession();
    // Collects the tokens so a test can see how often one was handed on. The lambda captures the
    // fixture, so it must not be called after the fixture has gone.
    client().playerLink().onFacebookSyncClientToken = [this](const std::string& token) {
      m_facebookTokens.push_back(token);
    };
    // The badge belongs to the shared application, so a value left by an earlier test would
    // otherwise show up here.
    host::Application::shared().setApplicationIconBadgeNumber(0);
    goods().setDelegate(&m_goodsDelegate);
    player().setDelegate(&m_playerDelegate);
  }

  void TearDown() override {
    // Reachability is shared by the whole process: a test that stops while offline would leave the
    // later ones without a network.
    host::Reachability::setState(host::Reachability::ONLINE);
    ReaderTest::TearDown();
  }

  static LumenPlayer& player() { return LumenPlayer::sharedInstance(); }
  static LumenVirtualGoods& goods() { return LumenVirtualGoods::sharedInstance(); }

  // Turns the main loop until the player reader's update has ended.
  bool updated(size_t count) {
    // Counts from the last clearing of the list, not from this call, so a test's second update
    // waits for 2. Using >= lets the wait end when there are too many updates; the comparison of
    // the whole list afterwards catches the surplus.
    return runMainUntil([&] { return m_playerDelegate.updates.size() >= count; });
  }

  // The shared readers are given the addresses of these two, so they live in the fixture and are
  // still there during TearDown.
  RecordingPlayerDelegate m_playerDelegate;
  RecordingGoodsDelegate m_goodsDelegate;
  std::vector<std::string> m_facebookTokens;
};

// The download is already running when the later readings are made, so they answer with zero or
// nothing and start no second one.
TEST_F(LumenPlayerTest, WithoutARecordEveryReadingStartsOneDownloadAndAnswersNothing) {
  serviceAnswers({{"user_info", RECORD}});
  EXPECT_FALSE(LumenPlayer::playerInfoIsUpToDate());
  EXPECT_FALSE(player().isLumenUser());
  EXPECT_EQ(player().updateState(), LumenPlayer::UPDATE_RUNNING);
  EXPECT_EQ(player().numberOfLumenFriends(), 0u);
  EXPECT_EQ(player().gifts(), std::nullopt);
  EXPECT_EQ(player().alias(), std::nullopt);
  EXPECT_EQ(goods().goods(), std::nullopt);
  EXPECT_EQ(goods().balances(), std::nullopt);
  ASSERT_TRUE(updated(1));
  // Gives a second request, had one been started, time to reach the service. Counting straight
  // after the first update could miss it.
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsFor("user_info"), 1u);

  EXPECT_EQ(m_playerDelegate.updates, std::vector<bool>{true});
  EXPECT_TRUE(LumenPlayer::playerInfoIsUpToDate());
  EXPECT_TRUE(LumenVirtualGoods::virtualGoodsInfoIsUpToDate());
  EXPECT_TRUE(player().isLumenUser());
  EXPECT_TRUE(player().isFacebookUser());
  EXPECT_FALSE(player().isTwitterUser());
  EXPECT_EQ(player().numberOfLumenFriends(), 3u);
  EXPECT_EQ(player().numberOfLumenFriendsWithGame(), 2u);
  EXPECT_EQ(player().gifts(), (host::Array{host::Dictionary{{"id", "g1"}}}));
  EXPECT_EQ(player().giftsLeftToSend(), (host::Dictionary{{"g2", 1}}));
  EXPECT_EQ(player().alias(), "quill");
  EXPECT_EQ(player().badgeNumber(), 4u);
  // The record carries the number 4242; the reader gives it out as text.
  EXPECT_EQ(player().lumenPlayerId(), "4242");
  EXPECT_EQ(player().lumenFriendIds(), (host::Array{7, 8}));
  EXPECT_EQ(goods().goods(), host::Value(host::Dictionary{{"sword", 1}}));
  EXPECT_EQ(goods().balances(), host::Value(host::Dictionary{{"gold", 10}}));
  ASSERT_EQ(m_goodsDelegate.updates.size(), 1u);
  EXPECT_TRUE(m_goodsDelegate.updates[0].success);
  EXPECT_EQ(m_goodsDelegate.updates[0].goods, goods().goods());
  // What the record brings in line: the icon badge and the Facebook token.
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 4);
  EXPECT_EQ(m_facebookTokens, std::vector<std::string>{"fb-token"});
  // Counted again after all the readings above: with a record held they are answered from it and
  // cause no download.
  EXPECT_EQ(requestsFor("user_info"), 1u);
}

// An explicit null, an empty array and an empty object read the same as a missing field: the
// reader answers nothing rather than an empty collection.
TEST_F(LumenPlayerTest, ARecordWithoutCountsAndCollectionsReadsAsTheServiceLeftIt) {
  serviceAnswers({{"user_info",
                   {{"lumenuser", nullptr},
                    {"gifts", nlohmann::json::array()},
                    {"badge", 0},
                    {"lumenfriendids", nlohmann::json::array()},
                    {"goods", nlohmann::json::object()}}}});
  // Neither the fixture's 0 nor the record's 0, so a badge that was left alone can be told from
  // one that was written.
  host::Application::shared().setApplicationIconBadgeNumber(9);
  player().updatePlayerInfo();
  ASSERT_TRUE(updated(1));
  EXPECT_EQ(m_playerDelegate.updates, std::vector<bool>{true});
  EXPECT_FALSE(player().isLumenUser());
  // -1 turned into an unsigned 32-bit number is 4294967295. A missing count in a held record
  // therefore differs from the 0 that is answered while there is no record at all.
  EXPECT_EQ(player().numberOfLumenFriends(), 0xFFFFFFFFu);  // the record's -1
  EXPECT_EQ(player().gifts(), std::nullopt);
  EXPECT_EQ(player().giftsLeftToSend(), std::nullopt);
  EXPECT_EQ(player().lumenFriendIds(), std::nullopt);
  EXPECT_EQ(player().lumenPlayerId(), std::nullopt);
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 9);  // a badge of 0 leaves it
  EXPECT_EQ(goods().goods(), std::nullopt);
  // The update counts as a success for the goods delegate as well, though it has no goods to pass
  // on.
  ASSERT_EQ(m_goodsDelegate.updates.size(), 1u);
  EXPECT_EQ(m_goodsDelegate.updates[0].goods, std::nullopt);
}

TEST_F(LumenPlayerTest, TheTermsAndTheBadgeFollowTheRecord) {
  struct Case {
    nlohmann::json terms;  // null: absent
    bool noBadgeSetting;
    bool accepted;
    int badge;
  };
  // Terms may come as text or as a boolean. Text other than "false" leaves the terms accepted, as
  // "accepted: true" shows. In the second case the terms are refused and the setting blocks the
  // badge, so the icon keeps its 1 instead of taking the record's 6.
  for (const Case& c : std::vector<Case>{{"true", false, true, 6},
                                         {"false", true, false, 1},
                                         {nullptr, false, true, 6},
                                         {"accepted: true", false, true, 6},
                                         {false, false, false, 6},
                                         {true, false, true, 6}}) {
    SCOPED_TRACE(c.terms.dump());
    nlohmann::json record = {{"badge", 6}};
    if (!c.terms.is_null()) record["termsAccepted"] = c.terms;
    serviceAnswers({{"user_info", record}});
    // Starts each case from accepted terms, so a refusal can only come from the record, and the
    // case without terms shows that silence withdraws nothing.
    LMLoginHandler::sharedInstance().tosWereAccepted();
    // The empty value takes back the "YES" of the case before; without it the third case would not
    // get its badge of 6.
    LMPrivateSession::sharedInstance().activateLumenSetting(
        LMWorkaroundSettings::NO_ICON_BADGE, c.noBadgeSetting ? host::Value("YES") : host::Value());
    host::Application::shared().setApplicationIconBadgeNumber(1);
    // The delegate's list is not cleared between cases, so the wait is for one entry more than it
    // holds now.
    const size_t before = m_playerDelegate.updates.size();
    player().updatePlayerInfo();
    ASSERT_TRUE(updated(before + 1));
    EXPECT_EQ(LMLoginHandler::sharedInstance().tosAcceptedProxy(), c.accepted);
    EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), c.badge);
  }
}

TEST_F(LumenPlayerTest, FailuresAreToldToBothDelegatesAndKeepTheOlderRecord) {
  for (const char* failure : {"fail-500", "fail-403", "garbled", "malformed", "cut"}) {
    SCOPED_TRACE(failure);
    // Each failure must meet a reader without a record. The new instance has no delegate yet, so
    // the player's is set again below; the goods reader is a separate instance and keeps its own.
    LumenPlayer::releaseSharedInstance();
    m_playerDelegate.updates.clear();
    m_goodsDelegate.updates.clear();
    player().setDelegate(&m_playerDelegate);
    serviceAnswers({{"user_info", failure}});
    player().startUpdating();
    ASSERT_TRUE(updated(1));
    EXPECT_EQ(m_playerDelegate.updates, std::vector<bool>{false});
    ASSERT_EQ(m_goodsDelegate.updates.size(), 1u);
    EXPECT_FALSE(m_goodsDelegate.updates[0].success);
    EXPECT_EQ(player().updateState(), LumenPlayer::UPDATE_FAILED_WITHOUT_RECORD);
    EXPECT_EQ(player().playerData(), nullptr);
    // Lets the failed download finish completely before the next round replaces the reader and the
    // answer.
    ASSERT_TRUE(settle());
  }

  // With a record held, a failed update keeps it and its goods reach the delegate.
  serviceAnswers({{"user_info", RECORD}});
  // After a failure without a record the reader refuses updates until the network returns. Setting
  // the state by hand skips that wait, which the next test covers.
  player().set_updateState(LumenPlayer::UPDATE_IDLE);
  player().updatePlayerInfo();
  // The list still holds the one failure of the last round, so this success is entry 2 and the
  // failure after it entry 3.
  ASSERT_TRUE(updated(2));
  serviceAnswers({{"user_info", "fail-500"}});
  player().updatePlayerInfo();
  ASSERT_TRUE(updated(3));
  EXPECT_EQ(m_playerDelegate.updates, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(player().updateState(), LumenPlayer::UPDATE_FAILED_WITH_RECORD);
  EXPECT_EQ(player().alias(), "quill");
  // The delegate hears of the failure together with the goods of the older record, so it must look
  // at the flag to know whether they are fresh.
  EXPECT_FALSE(m_goodsDelegate.updates.back().success);
  EXPECT_EQ(m_goodsDelegate.updates.back().goods, host::Value(host::Dictionary{{"sword", 1}}));
}

TEST_F(LumenPlayerTest, AfterAFailureWithoutARecordDownloadsWaitForTheNetwork) {
  serviceAnswers({{"user_info", "fail-500"}});
  player().startUpdating();
  ASSERT_TRUE(updated(1));
  ASSERT_TRUE(settle());
  serviceAnswers({{"user_info", RECORD}});
  // The service would answer properly now, but the request is refused and the state stays as it
  // was.
  player().updatePlayerInfo();
  EXPECT_EQ(player().updateState(), LumenPlayer::UPDATE_FAILED_WITHOUT_RECORD);

  // A change while the network is away changes nothing; its return lets the next request through.
  host::Reachability::setState(host::Reachability::OFFLINE);
  // The notification is the same for both directions, so the reader has to look at the
  // reachability state itself before it lifts the block.
  host::NotificationCenter::defaultCenter().post(host::Reachability::CHANGED_NOTIFICATION);
  EXPECT_EQ(player().updateState(), LumenPlayer::UPDATE_FAILED_WITHOUT_RECORD);
  host::Reachability::setState(host::Reachability::ONLINE);
  host::NotificationCenter::defaultCenter().post(host::Reachability::CHANGED_NOTIFICATION);
  // The return of the network only makes the reader idle. It starts no download; that takes the
  // next request.
  EXPECT_EQ(player().updateState(), LumenPlayer::UPDATE_IDLE);
  player().updatePlayerInfo();
  ASSERT_TRUE(updated(2));
  EXPECT_EQ(m_playerDelegate.updates.back(), true);
}

TEST_F(LumenPlayerTest, OneUpdateRunsAtATime) {
  player().updatePlayerInfo();
  ASSERT_EQ(player().updateState(), LumenPlayer::UPDATE_RUNNING);
  player().updatePlayerInfo();                                   // refused
  goods().postGoods(host::Value(host::Dictionary{{"bow", 1}}));  // refused
  ASSERT_TRUE(updated(1));
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsFor("user_info"), 1u);
  // The refused calls reach neither the service nor the delegate: one entry, not three.
  EXPECT_EQ(m_playerDelegate.updates, std::vector<bool>{true});
}

// The record answered to a post replaces the one held as a whole, so whatever the post left out
// comes back as the service has it.
TEST_F(LumenPlayerTest, GoodsAndBalancesArePostedAndTheAnsweredRecordTakesTheirPlace) {
  player().updatePlayerInfo();
  ASSERT_TRUE(updated(1));
  goods().postGoods(host::Value(host::Dictionary{{"bow", 2}}), host::Value(host::Dictionary{{"gems", 5}}));
  EXPECT_EQ(player().updateState(), LumenPlayer::UPDATE_RUNNING);
  ASSERT_TRUE(updated(2));
  EXPECT_EQ(goods().goods(), host::Value(host::Dictionary{{"bow", 2}}));
  EXPECT_EQ(goods().balances(), host::Value(host::Dictionary{{"gems", 5}}));

  // Posts balances alone. The answer to this post no longer carries the bow from the post before.
  goods().postBalances(host::Value(host::Dictionary{{"gems", 1}}));
  ASSERT_TRUE(updated(3));
  EXPECT_EQ(goods().balances(), host::Value(host::Dictionary{{"gems", 1}}));
  EXPECT_EQ(goods().goods(), host::Value(host::Dictionary{{"sword", 1}}));  // the service's own again

  std::vector<std::string> posted;
  for (const nlohmann::json& request : m_service.requests()) {
    if (request["method"] == "POST") posted.push_back(request["body"]);
  }
  // The bodies are compact with their keys in alphabetical order, and an argument that was not
  // given leaves no key behind, not even a null.
  EXPECT_EQ(posted, (std::vector<std::string>{R"({"balances":{"gems":5},"goods":{"bow":2}})",
                                              R"({"balances":{"gems":1}})"}));
  EXPECT_EQ(m_playerDelegate.updates, (std::vector<bool>{true, true, true}));
}

TEST_F(LumenPlayerTest, APageThatAsksForItRefreshesTheRecord) {
  LMFetchManager& fetchManager = LMFetchManager::sharedInstance();
  // The first page asks for fresh player data and the second asks for nothing, so the two fetches
  // together must cause one player request.
  for (const char* cache : {"update_user_data", ""}) {
    fetchManager.queueServerData(
        std::make_shared<LMUIDescription>(m_service.baseUrl() + "fetch/page/p?cache=" + cache, 10, 0), 10, 0);
    ASSERT_TRUE(settle());
  }
  ASSERT_TRUE(updated(1));
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsFor("user_info"), 1u);
  EXPECT_TRUE(LumenPlayer::playerInfoIsUpToDate());

  // So does a change of the logged-in player.
  LMLoginHandler::sharedInstance().userWasSignedOut();
  // The sign-out downloads again although the record held was still up to date.
  ASSERT_TRUE(updated(2));
  EXPECT_EQ(requestsFor("user_info"), 2u);
}

TEST_F(LumenPlayerTest, LockedGoodsBecomeTheImageActivationListAndCallsAreLogged) {
  std::vector<std::string> log;
  // The sink writes into a local variable, so it must be taken out before the test returns. Checks
  // that end the test early do not belong between here and its removal.
  host::SystemLog::setSink([&log](const std::string& line) { log.push_back(line); });
  goods().setLockedGoods(host::Array{"sword", "bow"});
  EXPECT_TRUE(LMDataStore::sharedInstance()->isImageActivationSetForToken("bow"));
  goods().setLockedGoods(std::nullopt);
  EXPECT_FALSE(LMDataStore::sharedInstance()->isImageActivationSetForToken("bow"));
  // False because nothing was downloaded; the call is also here for the log line it writes.
  EXPECT_FALSE(LumenVirtualGoods::virtualGoodsInfoIsUpToDate());
  host::SystemLog::setSink(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"--> LumenVirtualGoods setLockedGoods: (sword, bow)",
                                           "--> LumenVirtualGoods setLockedGoods: (null)",
                                           "--> LumenVirtualGoods virtualGoodsInfoIsUpToDate"}));
}

TEST_F(LumenPlayerTest, TheSessionConvertsThePlayerAndJsonText) {
  EXPECT_EQ(LumenSession::convertToNSString(host::Value::object(&player())), std::nullopt);  // no record yet
  serviceAnswers({{"user_info", {{"lumenuser", "quill"}}}});
  player().updatePlayerInfo();
  ASSERT_TRUE(updated(1));
  // A round trip: the text made from the player must be readable by the decoder that handles the
  // service's own data.
  const std::optional<std::string> envelope = LumenSession::convertToNSString(host::Value::object(&player()));
  ASSERT_TRUE(envelope);
  const auto decoded =
      std::dynamic_pointer_cast<LMPlayerData>(LMServerDataDecoder::serverDataFromJSONData(*envelope));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->lumenUser(), host::Value("quill"));

  EXPECT_EQ(LumenSession::convertToNSString(host::Value()), std::nullopt);
  // Plain text is no container and no player, so it is not wrapped as a JSON string but answered
  // with nothing.
  EXPECT_EQ(LumenSession::convertToNSString(host::Value("text")), std::nullopt);
  EXPECT_EQ(LumenSession::convertToNSString(host::Array{1, "a"}), R"([1,"a"])");
  EXPECT_EQ(LumenSession::convertToNSString(host::Dictionary{{"k", true}}), R"({"k":true})");
  // Absent, empty and malformed text all give the same empty answer, so a caller cannot tell them
  // apart.
  EXPECT_EQ(LumenSession::convertDataStringToObject(std::nullopt), std::nullopt);
  EXPECT_EQ(LumenSession::convertDataStringToObject(""), std::nullopt);
  EXPECT_EQ(LumenSession::convertDataStringToObject("{not json"), std::nullopt);
  EXPECT_EQ(LumenSession::convertDataStringToObject(R"({"a":[1,2]})"),
            host::Value(host::Dictionary{{"a", host::Array{1, 2}}}));
}

// --- Achievements ------------------------------------------------------------------------------

TEST_F(LumenPlayerTest, UnlockedAchievementsAreFetchedOnceAndToldToTheDelegate) {
  RecordingAchievementDelegate delegate;
  LumenAchievements& reader = LumenAchievements::sharedInstance();
  reader.setDelegate(&delegate);
  // The first reading has nothing to give and starts the download; the list comes through the
  // delegate, and later readings answer it directly.
  EXPECT_EQ(reader.getAchievementsUnlocked(), host::Value());
  ASSERT_TRUE(runMainUntil([&] { return !delegate.updates.empty(); }));
  const host::Value unlocked(host::Array{"first-flight", "tower-down"});
  EXPECT_EQ(delegate.updates, std::vector<host::Value>{unlocked});
  EXPECT_EQ(reader.getAchievementsUnlocked(), unlocked);
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsFor("achievement_data"), 1u);
}

TEST_F(LumenPlayerTest, FailedAchievementDownloadsAreDroppedWithoutAWord) {
  RecordingAchievementDelegate delegate;
  LumenAchievements::sharedInstance().setDelegate(&delegate);
  for (const char* failure : {"fail-500", "garbled", "malformed", "cut"}) {
    SCOPED_TRACE(failure);
    serviceAnswers({{"achievement_data", failure}});
    // Clears the entry for this address so that each round goes to the service instead of being
    // answered from the cache.
    LMFetchManager::sharedInstance().clearUrlFromCache(
        LumenAchievements::sharedInstance().urlForAchievements());
    EXPECT_EQ(LumenAchievements::sharedInstance().dataForAchievements(), std::nullopt);
    // No delegate call will come to wait for, so the loop is turned until everything is quiet.
    ASSERT_TRUE(settle());
  }
  EXPECT_TRUE(delegate.updates.empty());
  // An answer without achievements is told as none.
  serviceAnswers({{"achievement_data", {{"other", 1}}}});
  // Nothing is cleared from the cache this time: the failed download before it does not hold back
  // a new one.
  LumenAchievements::sharedInstance().dataForAchievements();
  ASSERT_TRUE(runMainUntil([&] { return !delegate.updates.empty(); }));
  // One update with an empty value, where a failed download would have given no update.
  EXPECT_EQ(delegate.updates, std::vector<host::Value>{host::Value()});
}

}  // namespace
