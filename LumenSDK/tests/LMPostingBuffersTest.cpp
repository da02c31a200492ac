// The posting buffers: what reaches the post queue and when, what is remembered across runs, the
// popups, and the posts accepted by the test service's own signature check.

#include "LMFetchManager.h"
#include "LMPostingBuffers.h"
#include "LMServerDataTypes.h"
#include "PostTestSupport.h"

namespace {

using lumentest::MINUTE_MICROS;

// The buffers over the session's recording post queue.
class LMPostingBuffersTest : public lumentest::SessionTest {
 protected:
  // The optional lets restart() replace the buffers in place: emplace destroys the old object
  // before it builds the new one, so references taken from the old one end there.
  std::optional<LMPostingBuffers> m_buffers;

  // The base fixture goes first because the buffers are built from client()'s parts. The link set
  // last is how calls through LumenSession, such as postOffer, reach these buffers.
  void SetUp() override {
    SessionTest::SetUp();
    m_buffers.emplace(client().bufferParts());
    client().sessionLinks().scorePosting = &*m_buffers;
  }
  // The reverse order of SetUp: the buffers go while the base fixture they were built over still
  // stands.
  void TearDown() override {
    m_buffers.reset();
    SessionTest::TearDown();
  }

  // A new run: the buffers read the data store's file again.
  void restart() {
    // Both shared instances are released before the buffers are rebuilt. With either still in
    // memory, a remembered value could come from there instead of from the file. After start() the
    // recording queue is empty again, so checks after a restart see the new run's posts alone.
    LMPrivateSession::releaseSharedInstance();
    LMDataStore::releaseSharedInstance();
    m_buffers.emplace(client().bufferParts());
    client().sessionLinks().scorePosting = &*m_buffers;
    start();
  }

  // Gives the queued addresses in the order they were scheduled and checks on the way that each
  // post is of the NULL_POST type.
  std::vector<std::string> postedUrls() const {
    std::vector<std::string> urls;
    for (const LMServerDataPtr& post : m_postManager->scheduled) {
      EXPECT_EQ(post->_dataType(), LMAbstractServerData::NULL_POST);
      urls.push_back(post->_url());
    }
    return urls;
  }
  // Signs with the running session's own headers, so an expected address must be built while that
  // session is up.
  std::string signature(const std::string& prefix) {
    return LMPrivateSession::sharedInstance().requestHeaders().signatureForPrefix(prefix);
  }
  // The id must come in escaped, because it is pasted into the address as it stands. The signature
  // covers the value's text alone: for value 1 the signed text is "1".
  std::string achievementUrl(const std::string& escapedId, int value) {
    const std::string text = std::to_string(value);
    return "https://lumen.test/lumen/achievement_obtained?achievementID=" + escapedId + "&value=" + text +
           "&sig=" + signature(text);
  }
  // The value is text so that a test spells out the six decimals the buffers write, as in
  // "12.500000". The same text is signed.
  std::string leaderboardUrl(const std::string& id, const std::string& value) {
    return "https://lumen.test/lumen/leaderboard_score_obtained?leaderboardID=" + id + "&value=" + value +
           "&sig=" + signature(value);
  }
  LMAchievementBuffer& achievements() { return m_buffers->achievementBuffer(); }
};

// The remembered state decides about posting: obtained is posted, obtained again is not, and the
// change back to not obtained is. The popup belongs to the first call alone.
TEST_F(LMPostingBuffersTest, AnAchievementIsPostedOncePerChangeOfState) {
  start();
  EXPECT_TRUE(achievements().postAchievement("a1", true, std::string("Fine"), false, std::nullopt));
  EXPECT_FALSE(achievements().postAchievement("a1", true, std::string("Fine"), false, std::nullopt));
  // The answer is not about posting: this call returns false, yet its change from 1 to 0 is queued
  // as the second address.
  EXPECT_FALSE(achievements().postAchievement("a1", false, std::string("Fine"), false, std::nullopt));
  EXPECT_EQ(postedUrls(), (std::vector<std::string>{achievementUrl("a1", 1), achievementUrl("a1", 0)}));
  EXPECT_EQ(m_screens.calls, std::vector<std::string>{"popup Achievement: Fine"});
  // Each post first drops a waiting post of the same id, and of no other.
  EXPECT_EQ(m_postManager->cleared, std::vector<std::string>(2, "achievementID=a1&"));

  // The last state, not obtained, was written to the store, so the same state in a new run posts
  // nothing.
  restart();
  EXPECT_FALSE(achievements().postAchievement("a1", false, std::string("Fine"), false, std::nullopt));
  EXPECT_TRUE(m_postManager->scheduled.empty());
}

TEST_F(LMPostingBuffersTest, PopupsAreShownOnceUnlessForcedAndNeedADescription) {
  start();
  // The rows run in order against the same buffers, so a row's answer depends on the earlier rows
  // with its id. The first call for an id answers true, with or without a popup; a later one
  // answers true only if it shows a popup, as the forced third row for "a" does.
  const struct {
    const char* id;
    bool obtained;
    // The limit on short texts does not count whole characters: "X" is refused, but the single
    // emoji of the last row, four bytes in UTF-8, is shown.
    std::optional<std::string> description;
    bool alwaysPopup;
    bool answer;
    const char* popup;  // null: none
  } cases[] = {
      {"a", true, std::string("Gold"), false, true, "popup Achievement: Gold"},
      {"a", true, std::string("Gold"), false, false, nullptr},
      {"a", true, std::string("Gold"), true, true, "popup Achievement: Gold"},
      {"b", true, std::string("X"), false, true, nullptr},  // too short
      {"b", true, std::string("X"), true, false, nullptr},
      {"c", true, std::nullopt, false, true, nullptr},
      {"d", false, std::string("Lost"), false, true, nullptr},  // handled without a popup
      {"d", true, std::string("Lost"), false, false, nullptr},
      {"e", true, std::string("\xf0\x9f\x8f\x86"), false, true, "popup Achievement: \xf0\x9f\x8f\x86"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Only the recorded screen calls are cleared between rows; what the buffers remember must
    // carry over.
    m_screens.calls.clear();
    EXPECT_EQ(achievements().postAchievement(c.id, c.obtained, c.description, c.alwaysPopup, std::nullopt),
              c.answer);
    EXPECT_EQ(m_screens.calls, c.popup ? std::vector<std::string>{c.popup} : std::vector<std::string>());
  }
}

TEST_F(LMPostingBuffersTest, OnlyAStrictlyBetterResultIsPosted) {
  start();
  // Higher is better here: 100 is the first result and goes out, 90 is worse, 120 beats 100, and
  // the second 120 only equals the best.
  for (double result : {100.0, 90.0, 120.0, 120.0})
    achievements().postLeaderboardResult(result, "high", false, std::nullopt, false);
  // With the third argument true lower is better: 100 and 90 go out, 120 is worse, and the last 90
  // is a tie.
  for (double result : {100.0, 90.0, 120.0, 90.0})
    achievements().postLeaderboardResult(result, "low", true, std::nullopt, false);
  achievements().postLeaderboardResult(12.5, "half", false, std::nullopt, false);
  // The best is kept in single precision: a result a float cannot hold beats its own rounding.
  for (int repeat = 0; repeat < 2; ++repeat)
    achievements().postLeaderboardResult(16777217, "big", false, std::nullopt, false);
  // The address carries the result in double precision, so 16777217 appears unrounded. The best
  // kept for it is 16777216, which is why the second, equal result counts as better and is posted
  // again.
  EXPECT_EQ(postedUrls(), (std::vector<std::string>{
                              leaderboardUrl("high", "100.000000"), leaderboardUrl("high", "120.000000"),
                              leaderboardUrl("low", "100.000000"), leaderboardUrl("low", "90.000000"),
                              leaderboardUrl("half", "12.500000"), leaderboardUrl("big", "16777217.000000"),
                              leaderboardUrl("big", "16777217.000000")}));
  // The best is stored under the leaderboard's id, and 90 after 100 did not disturb it on the way
  // to 120.
  EXPECT_EQ(achievements()._previousValueDict()["high"], host::Value(120.0));

  // The best survives a restart.
  restart();
  // 119 would be a first result for buffers that had forgotten the 120, and would be posted.
  achievements().postLeaderboardResult(119, "high", false, std::nullopt, false);
  EXPECT_TRUE(m_postManager->scheduled.empty());
}

TEST_F(LMPostingBuffersTest, ATimeBasedLeaderboardPostsItsFirstResultOfEachRunAndPacificDay) {
  start();  // 2025-12-31 16:00 in the Pacific zone
  auto post = [&](double result) {
    achievements().postLeaderboardResult(result, "t", false, std::nullopt, true);
  };
  post(50);
  post(40);                                                      // worse, after the first of the run
  // The clock started at 16:00 Pacific, so 7 hours 59 minutes later it is still the same Pacific
  // day, and 30 loses against the best of 50.
  m_clock.advance(7 * 60 * MINUTE_MICROS + 59 * MINUTE_MICROS);  // 23:59
  post(30);
  // One more minute starts the new day. Then 20 is posted although it is worse than 50, and 10 is
  // held back because the day's first result has gone.
  m_clock.advance(MINUTE_MICROS);  // midnight: a new day
  post(20);
  post(10);
  EXPECT_EQ(postedUrls(),
            (std::vector<std::string>{leaderboardUrl("t", "50.000000"), leaderboardUrl("t", "20.000000")}));

  // The clock has not moved since the last post. That 5 goes out shows that being the first of a
  // run is enough, without a new day.
  restart();  // a new run
  post(5);
  EXPECT_EQ(m_postManager->scheduled.size(), 1u);
}

TEST_F(LMPostingBuffersTest, ThePacificDayFollowsSummerTime) {
  start();
  // A call one minute after another, each pair at the turn of a Pacific day or just before it.
  const struct {
    const char* utc;  // of the second call
    // The same moment as the text beside it. The seconds drive the clock, and the text only labels
    // a failure.
    int64_t secondsSince1970;
    bool newDay;
  } calls[] = {
      {"2026-03-08 07:59", 1772956740, false},  // 23:59 PST on the 7th
      {"2026-03-08 08:00", 1772956800, true},   // midnight PST
      {"2026-03-09 06:59", 1773039540, false},  // 23:59 PDT on the 8th
      {"2026-03-09 07:00", 1773039600, true},   // midnight PDT
      {"2026-11-01 06:59", 1793516340, false},  // 23:59 PDT on the 31st
      {"2026-11-01 07:00", 1793516400, true},
      {"2026-11-02 07:59", 1793606340, false},  // 23:59 PST on the 1st
      {"2026-11-02 08:00", 1793606400, true},
  };
  for (const auto& call : calls) {
    // The first call of a pair records the time one minute earlier. Its answer is dropped, since
    // it compares with the previous row's time.
    m_clock.set((call.secondsSince1970 - 60) * 1000000);
    achievements().logTimeAndPassedMidnightPST();
    m_clock.set(call.secondsSince1970 * 1000000);
    // True means that a Pacific midnight lies between the two calls. A fixed offset of eight hours
    // would pass the March 8 rows but expect the next midnight at 08:00 UTC, not at 07:00 as
    // summer time has it.
    EXPECT_EQ(achievements().logTimeAndPassedMidnightPST(), call.newDay) << call.utc;
  }
}

TEST_F(LMPostingBuffersTest, AResultWithoutALeaderboardIdIsRefusedOnTheLog) {
  start();
  // A Game Center id does not stand in for the missing leaderboard id: nothing is queued, and the
  // log names the refused result.
  achievements().postLeaderboardResult(10, "", false, std::string("gc.board"), false);
  EXPECT_TRUE(m_postManager->scheduled.empty());
  EXPECT_TRUE(logHas("Lumen Error: Leaderboard result 10.000000 has no leaderboard id"));
}

TEST_F(LMPostingBuffersTest, NothingIsRecordedAsPostedBeforeThereIsAPostQueue) {
  // Creating the session is not enough for a queue, so the three calls that follow have nowhere to
  // send their posts.
  LMPrivateSession::sharedInstance();  // not started: no post queue
  EXPECT_TRUE(m_buffers->postAchievement("a1", true, std::string("Fine"), false, std::nullopt));
  m_buffers->postLeaderboardResult(10, "board", false, std::nullopt, false);
  m_buffers->postOffer("o1");
  start();
  // The same three calls with the same arguments. Had the buffers marked the earlier ones as
  // posted, these would be held back as repeats and the service would never hear of them.
  m_buffers->postAchievement("a1", true, std::string("Fine"), false, std::nullopt);
  m_buffers->postLeaderboardResult(10, "board", false, std::nullopt, false);
  m_buffers->postOffer("o1");
  EXPECT_EQ(m_postManager->scheduled.size(), 3u);
}

TEST_F(LMPostingBuffersTest, IdsAreEscapedInTheUrlAndSignedAsGiven) {
  start();
  // The id holds the characters that would break a query apart, plus a two-byte UTF-8 letter,
  // which is escaped byte by byte as %C3%A9.
  const std::string id = "a&b=c d/\xc3\xa9";
  achievements().postAchievement(id, true, std::nullopt, false, std::nullopt);
  EXPECT_EQ(postedUrls(), std::vector<std::string>{achievementUrl("a%26b%3Dc%20d%2F%C3%A9", 1)});
  // The text used to drop a waiting post holds the escaped id, since it has to match the address
  // as queued. The closing & keeps "a1" from matching "a10".
  EXPECT_EQ(m_postManager->cleared, std::vector<std::string>{"achievementID=a%26b%3Dc%20d%2F%C3%A9&"});
}

TEST_F(LMPostingBuffersTest, AnOfferIsPostedOnceEverUntilCleared) {
  start();
  LumenSession::postOffer("o1");
  LumenSession::postOffer("o1");
  EXPECT_TRUE(logHas("--> postOffer: [offerId o1]"));
  restart();
  // The offer was remembered in the store, so the new run does not post it either.
  LumenSession::postOffer("o1");
  EXPECT_TRUE(m_postManager->scheduled.empty());
  // Clearing the buffers forgets the offer, so the next call counts as the first and posts it
  // again, with the fixed value 1.
  m_buffers->clearBuffers();
  LumenSession::postOffer("o1");
  EXPECT_EQ(postedUrls(),
            std::vector<std::string>{"https://lumen.test/lumen/post_app_install?offerID=o1&value=1&sig=" +
                                     signature("1")});
  EXPECT_EQ(m_postManager->cleared, std::vector<std::string>{"offerID=o1&"});
}

TEST_F(LMPostingBuffersTest, LeaderboardTimestampsAreKeptAcrossRuns) {
  start();
  LMLeaderboardBuffer& stamps = m_buffers->leaderboardBuffer();
  // A leaderboard without a timestamp answers with an empty optional, not with a zero date.
  EXPECT_FALSE(stamps.timestampForLeaderboard("b"));
  stamps.setTimestampForLeaderboard("b");
  restart();
  // The buffer is fetched anew because restart() destroyed the one that stamps refers to. The
  // clock never advanced, so the date is the start time, turned from microseconds into seconds.
  EXPECT_EQ(m_buffers->leaderboardBuffer().timestampForLeaderboard("b"),
            host::Date{double(lumentest::START_MICROS) / 1e6});
  m_buffers->clearBuffers();
  EXPECT_FALSE(m_buffers->leaderboardBuffer().timestampForLeaderboard("b"));
}

TEST_F(LMPostingBuffersTest, PostsDropStaleCopiesOfTheServicesDataFromThisRunsCache) {
  lumentest::CachingFetchManager fetchManager;
  client().sessionLinks().fetchManager = &fetchManager;
  start();
  // Puts a record straight into the fetch manager's cache for this run. The mark is its content,
  // so two records with the same mark hold equal data under different addresses.
  auto cached = [&](LMServerDataPtr data, const std::string& url, int mark) {
    data->set_url(url);
    data->set_mainDataDictionary(host::Dictionary{{"mark", mark}});
    fetchManager.temporary.push_back(data);
  };
  const std::string base = "https://lumen.test/lumen/";
  // The two leaderboards differ only after the "b", so dropping by a mere prefix of the id would
  // take both. The achievement records 1 and 2 have equal content, and record 3 differs.
  cached(std::make_shared<LMLeaderboardData>(), base + "leaderboard_data?gameConfigID=b%20c&sig=s&type=t", 1);
  cached(std::make_shared<LMLeaderboardData>(), base + "leaderboard_data?gameConfigID=b&sig=s", 2);
  cached(std::make_shared<LMAchievementData>(), base + "achievement_data?sig=1", 3);
  cached(std::make_shared<LMAchievementData>(), base + "achievement_data?sig=2", 3);
  cached(std::make_shared<LMAchievementData>(), base + "achievement_data?sig=3", 4);
  auto remaining = [&] {
    std::vector<std::string> urls;
    for (const LMServerDataPtr& data : fetchManager.temporary)
      urls.push_back(data->_url().substr(base.size()));
    return urls;
  };
  // The id is given unescaped but must find the record cached under gameConfigID=b%20c. The
  // leaderboard "b" and the achievement records stay.
  m_buffers->postLeaderboardResult(5, "b c", false, std::nullopt, false);
  EXPECT_EQ(remaining(),
            (std::vector<std::string>{"leaderboard_data?gameConfigID=b&sig=s", "achievement_data?sig=1",
                                      "achievement_data?sig=2", "achievement_data?sig=3"}));
  // Both achievement records with mark 3 go, while the one with other content stays in the cache.
  m_buffers->postAchievement("a", true, std::nullopt, false, std::nullopt);
  EXPECT_EQ(remaining(),
            (std::vector<std::string>{"leaderboard_data?gameConfigID=b&sig=s", "achievement_data?sig=3"}));
}

// Game Center's side, as its link sees it.
struct RecordingGameCenterScores : LMGameCenterScoresLink {
  bool enabled = true;
  std::vector<std::string> calls;
  bool isGameCenterSupportEnabled() const override { return enabled; }
  void doPostGameCenterAchievement(const std::string& id, bool obtained) override {
    calls.push_back("achievement " + id + " " + std::to_string(obtained));
  }
  void doPostGameCenterLeaderboardResult(double result, const std::string& id) override {
    // The result is cut to a whole number to keep the recorded line short; this suits only the
    // whole results used here.
    calls.push_back("result " + id + " " + std::to_string(int(result)));
  }
};

TEST_F(LMPostingBuffersTest, GameCenterIsToldTheSamePostsWhenSupportIsOn) {
  RecordingGameCenterScores gameCenter;
  client().sessionLinks().gameCenterScores = &gameCenter;
  start();
  m_buffers->postAchievement("a1", true, std::nullopt, false, std::string("gc.a1"));
  // A repeated state is held back from Game Center just as it is from the service.
  m_buffers->postAchievement("a1", true, std::nullopt, false, std::string("gc.a1"));
  // An empty Game Center id leaves Game Center out, but the service still gets its post.
  m_buffers->postAchievement("a2", true, std::nullopt, false, std::string(""));
  m_buffers->postLeaderboardResult(7, "b", false, std::string("gc.b"), false);
  gameCenter.enabled = false;
  // 8 beats 7, so the service gets it; with support off, Game Center is not told.
  m_buffers->postLeaderboardResult(8, "b", false, std::string("gc.b"), false);
  EXPECT_EQ(gameCenter.calls, (std::vector<std::string>{"achievement gc.a1 1", "result gc.b 7"}));
  EXPECT_EQ(m_postManager->scheduled.size(), 4u);  // a1, a2, b 7, b 8
}

// Against the test service, through the real post queue.
class LMPostingBuffersServiceTest : public lumentest::PostTest {};

// Three posts are made before log-in and three after. Five requests must arrive, because the
// second post for "a1" takes the place of the first.
TEST_F(LMPostingBuffersServiceTest, ScoresAchievementsAndOffersReachTheServiceSigned) {
  LMPostingBuffers buffers(client().bufferParts());
  client().sessionLinks().scorePosting = &buffers;
  LMAsyncPostManager& queue = postManager();
  // The percent sign shows that escaping happens exactly once: "100%" must arrive as 100%25, with
  // no second round over it.
  const std::string awkward = "gold & silver/100%";
  // Waiting for log-in: a later change of the same id replaces the waiting post, another id's stays.
  buffers.postAchievement("a1", true, std::string("First"), false, std::nullopt);
  buffers.postAchievement("a10", true, std::string("Tenth"), false, std::nullopt);
  buffers.postAchievement("a1", false, std::nullopt, false, std::nullopt);
  EXPECT_EQ(queue._serverDataArray().size(), 2u);
  logIn();
  buffers.postAchievement(awkward, true, std::string("Shiny"), false, std::nullopt);
  buffers.postLeaderboardResult(12.5, awkward, false, std::nullopt, false);
  buffers.postOffer(awkward);
  queue.retryAllPosts();
  // The posts complete through the main run loop, so the loop is run until the queue is empty. If
  // that fails, the requests below would be a partial set, hence the assertion.
  ASSERT_TRUE(lumentest::runUntil(host::RunLoop::main(), [&] { return queue._serverDataArray().empty(); }));

  std::vector<std::string> queries;
  for (const nlohmann::json& record : m_service.requests()) {
    // The service records its own verdict on the signature of each request, so the addresses need
    // no comparison with a signature computed here.
    EXPECT_EQ(record["check"], "ok") << record["path"] << "?" << record["query"];
    EXPECT_EQ(record["method"], "POST");
    // Cuts off the seven characters of "/lumen/", leaving the page name and its query.
    queries.push_back(record["path"].get<std::string>().substr(7) + "?" + record["query"].get<std::string>());
  }
  for (const std::string expected :
       {"achievement_obtained?achievementID=a10&value=1", "achievement_obtained?achievementID=a1&value=0",
        "achievement_obtained?achievementID=gold%20%26%20silver%2F100%25&value=1",
        "leaderboard_score_obtained?leaderboardID=gold%20%26%20silver%2F100%25&value=12.500000",
        "post_app_install?offerID=gold%20%26%20silver%2F100%25&value=1"}) {
    // The requests are searched in any order of arrival. Including "&sig=" in the compared
    // beginning fixes where the value ends, so value=1 cannot match value=12.
    EXPECT_TRUE(std::any_of(queries.begin(), queries.end(), [&](const std::string& query) {
      return query.rfind(expected + "&sig=", 0) == 0;
    })) << expected;
  }
  // The exact count shows that the replaced post for "a1" with value 1 was never sent and that
  // nothing went out twice.
  EXPECT_EQ(queries.size(), 5u);
}

TEST_F(LMPostingBuffersServiceTest, PostsDropTheFetchedDataTheyMakeStale) {
  // The real fetch manager stands in the session here, so the cached records have the addresses
  // and content of actual answers from the test service.
  client().fetchManager().installInSession();
  LMPostingBuffers buffers(client().bufferParts());
  client().sessionLinks().scorePosting = &buffers;
  logIn();
  LMPrivateSession& session = startSession();
  LMFetchManager& fetchManager = LMFetchManager::sharedInstance();
  const LMRequestHeaders& urls = session.requestHeaders();
  fetchManager.queueServerData(std::make_shared<LMAchievementData>(urls.achievementDataUrl()),
                               LMFetchManager::PRIORITY_PAGE, 0);
  fetchManager.queueServerData(std::make_shared<LMLeaderboardData>(urls.leaderboardDataUrl("b c", "global")),
                               LMFetchManager::PRIORITY_PAGE, 0);
  fetchManager.startFetching();
  // Both records must be in the cache first, or the posts below would have nothing to drop and the
  // test would prove nothing.
  ASSERT_TRUE(lumentest::runUntil(host::RunLoop::main(),
                                  [&] { return fetchManager._temporaryDataCache().size() == 2; }));

  buffers.postLeaderboardResult(3, "b c", false, std::nullopt, false);
  ASSERT_EQ(fetchManager._temporaryDataCache().size(), 1u);
  EXPECT_EQ(fetchManager._temporaryDataCache()[0]->_dataType(), LMAbstractServerData::ACHIEVEMENT);
  // With the leaderboard record already gone, the achievement post removes the last one.
  buffers.postAchievement("a", true, std::nullopt, false, std::nullopt);
  EXPECT_TRUE(fetchManager._temporaryDataCache().empty());
}

}  // namespace
