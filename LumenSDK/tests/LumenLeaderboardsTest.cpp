// The leaderboard reader against the local test service: URLs, held lists and downloads, the
// refresh window of forced getters, what the delegate hears, failures, and the entry accessors.

#include "LumenLeaderboards.h"
#include "ReaderTestSupport.h"

#include <host/Clock.h>

namespace {

// One delegate call, with the entries reduced to their usernames so that expected values stay
// short. Category is a single bit: 1 top, 2 friends, 4 random, 8 current user.
struct Update {
  std::string leaderboardId;
  int type;
  std::vector<std::string> usernames;
  int category;
  // Usernames are compared in order, so a list with the right names in another order does not
  // match.
  bool operator==(const Update& other) const {
    return leaderboardId == other.leaderboardId && type == other.type && usernames == other.usernames &&
           category == other.category;
  }
};

// GoogleTest prints failed comparisons through this operator. It finds it by argument-dependent
// lookup, so it must stay in the same namespace as Update.
std::ostream& operator<<(std::ostream& out, const Update& update) {
  out << update.leaderboardId << " type " << update.type << " category " << update.category << ":";
  for (const std::string& name : update.usernames) out << " " << name;
  return out;
}

// Updates are kept in the order they are heard, which lets tests check the sequence as well as the
// content.
struct RecordingLeaderboardDelegate : LumenLeaderboardDelegate {
  std::vector<Update> updates;
  void lumenLeaderboardUpdated(const std::string& id, int type, const host::Array& entries,
                               int category) override {
    std::vector<std::string> names;
    for (const host::Value& entry : entries) names.push_back(entry["username"].stringValue());
    updates.push_back({id, type, names, category});
  }
};

// The tests go through the shared reader, and SetUp points it at this fixture's own recording
// delegate, so each test begins with an empty list of updates.
class LumenLeaderboardsTest : public lumentest::ReaderTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, and a fatal failure in it leaves SetUp before the reader is
    // touched.
    ASSERT_NO_FATAL_FAILURE(ReaderTest::SetUp());
    reader().setDelegate(&m_delegate);
  }

  static LumenLeaderboards& reader() { return LumenLeaderboards::sharedInstance(); }

  // The count is the total since the test began, not since the last wait: a test expecting a
  // second update waits for 2.
  bool heard(size_t count) {
    return runMainUntil([&] { return m_delegate.updates.size() >= count; });
  }

  // The leaderboard's last update, as the session's buffer keeps it, moved back by seconds.
  void ageLastUpdate(const std::string& leaderboardId, double seconds) {
    // The setter below takes no time argument, so the clock is set back while it runs. Seconds are
    // scaled by a million to the clock's units: 5 becomes 5,000,000.
    host::ManualClock then(host::Clock::now() - int64_t(seconds * 1e6));
    host::ScopedClock installed(then);
    m_buffers->leaderboardBuffer().setTimestampForLeaderboard(leaderboardId);
  }

  RecordingLeaderboardDelegate m_delegate;
};

TEST_F(LumenLeaderboardsTest, TypesMapToTheirStringsAndBack) {
  const char* const names[] = {"global",   "national", "local",     "thismonth", "lastmonth", "thisweek",
                               "lastweek", "today",    "yesterday", "thishour",  "lasthour"};
  // The position in the table is the type number, 0 to 10, so reordering the names would change
  // the meaning of stored numbers.
  for (int type = 0; type < 11; ++type) {
    EXPECT_EQ(LumenLeaderboards::stringForLeaderboardType(type), std::string(names[type]));
    EXPECT_EQ(LumenLeaderboards::leaderboardTypeFromString(names[type]), type);
  }
  // The two directions fail differently: a number out of range gives no string, while an unknown
  // name gives -1. Matching is case-sensitive, so "Global" is unknown.
  EXPECT_EQ(LumenLeaderboards::stringForLeaderboardType(-1), std::nullopt);
  EXPECT_EQ(LumenLeaderboards::stringForLeaderboardType(11), std::nullopt);
  EXPECT_EQ(LumenLeaderboards::leaderboardTypeFromString("Global"), -1);
  EXPECT_EQ(LumenLeaderboards::leaderboardTypeFromString(""), -1);
}

TEST_F(LumenLeaderboardsTest, TheUrlIsSignedOverTheIdAndAsksForTheChosenLists) {
  const std::string base = m_service.baseUrl() + "leaderboard_data?gameConfigID=";
  // The signature is taken over the raw id "b 1", while the URL carries it encoded as "b%201".
  // Signing the encoded form would give a different input.
  const std::string sig =
      "&sig=" + LMPrivateSession::sharedInstance().requestHeaders().signatureForPrefix("b 1");
  // With no category chosen the URL ends after the type, with no list parameters.
  EXPECT_EQ(reader().categoriesToGet(), 0);
  EXPECT_EQ(reader().urlForLeaderboardID("b 1", 3), base + "b%201" + sig + "&type=thismonth");
  // 15 is 1 + 2 + 4 + 8, so all four list parameters appear, in the order of their bits.
  reader().setCategoriesToGet(15);
  EXPECT_EQ(reader().urlForLeaderboardID("b 1", 0),
            base + "b%201" + sig + "&type=global&top=1&frds=1&rand=1&curUser=1");
  // 2 | 8 is 10, which asks for friends and the current user and leaves out top and rand.
  reader().setCategoriesToGet(2 | 8);
  EXPECT_EQ(reader().urlForLeaderboardID("b 1", 10),
            base + "b%201" + sig + "&type=lasthour&frds=1&curUser=1");
  // The same inputs give the same URL, so the fetch manager's caches serve repeated requests.
  EXPECT_EQ(reader().urlForLeaderboardID("b 1", 10), reader().urlForLeaderboardID("b 1", 10));
}

TEST_F(LumenLeaderboardsTest, AListIsDownloadedOnceThenAnsweredFromWhatIsHeld) {
  // The first call has nothing to give and starts the download; the list arrives later through the
  // delegate, as category 1.
  EXPECT_EQ(reader().top20EntriesForLeaderboardID("tower 7"), std::nullopt);
  ASSERT_TRUE(heard(1));
  EXPECT_EQ(m_delegate.updates, (std::vector<Update>{{"tower 7", 0, {"top-global", "second"}, 1}}));
  EXPECT_EQ(reader().categoriesToGet(), 0);

  const std::optional<host::Array> top = reader().top20EntriesForLeaderboardID("tower 7");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->size(), 2u);
  // Still one request, so the second getter was answered from what the first download left behind.
  EXPECT_EQ(requestsFor("leaderboard_data"), 1u);
  EXPECT_TRUE(m_buffers->leaderboardBuffer().timestampForLeaderboard("tower 7"));

  // Each category is a URL of its own; a getter leaves categoriesToGet as it found it.
  reader().setCategoriesToGet(4);
  // This getter asks for category 8 although 4 is set, so the update below must report 8. Type 5
  // is "thisweek".
  EXPECT_EQ(reader().currentUserEntryForLeaderboardID("tower 7", 5), std::nullopt);
  ASSERT_TRUE(heard(2));
  EXPECT_EQ(m_delegate.updates.back(), (Update{"tower 7", 5, {"me-thisweek"}, 8}));
  EXPECT_EQ(reader().categoriesToGet(), 4);
  const std::optional<host::Dictionary> mine = reader().currentUserEntryForLeaderboardID("tower 7", 5);
  ASSERT_TRUE(mine);
  EXPECT_EQ(LumenLeaderboards::positionForLeaderboardEntry(&*mine), 12);
  EXPECT_EQ(requestsFor("leaderboard_data"), 2u);
}

TEST_F(LumenLeaderboardsTest, AForcedGetterFetchesAgainOnlyAfterTheRefreshWindow) {
  ASSERT_EQ(reader().top20FriendsForLeaderboardID("b"), std::nullopt);
  ASSERT_TRUE(heard(1));
  // Waiting for outstanding work to finish first keeps the request counts below from including
  // something still on its way.
  ASSERT_TRUE(settle());

  // Updated just now, then within the window: the held list, nothing fetched.
  EXPECT_TRUE(reader().top20FriendsForLeaderboardID("b", 0, true));
  // Five seconds short of the window rather than exactly on it, so the time the test itself takes
  // does not tip it over.
  ageLastUpdate("b", LumenLeaderboards::REFRESH_SECONDS - 5);
  EXPECT_TRUE(reader().top20FriendsForLeaderboardID("b", 0, true));
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsFor("leaderboard_data"), 1u);

  // Past it: the held list still answers, and a new download tells the delegate again.
  ageLastUpdate("b", LumenLeaderboards::REFRESH_SECONDS + 5);
  EXPECT_TRUE(reader().top20FriendsForLeaderboardID("b", 0, true));
  ASSERT_TRUE(heard(2));
  EXPECT_EQ(requestsFor("leaderboard_data"), 2u);
  EXPECT_EQ(m_delegate.updates[1], (Update{"b", 0, {"friend-global"}, 2}));

  // Without a recorded update a forced download goes ahead.
  m_buffers->leaderboardBuffer().clearBuffer();
  // The direct download uses the categories set on the reader, unlike the getters, which bring
  // their own. Without this line no friends list would be asked for.
  reader().setCategoriesToGet(2);
  reader().downloadLeaderboardDataForID("b", 0, true);
  ASSERT_TRUE(heard(3));
  EXPECT_EQ(requestsFor("leaderboard_data"), 3u);
}

TEST_F(LumenLeaderboardsTest, AnAnswerWithEveryListIsToldListByListInOrder) {
  // One request brings all four lists, but the delegate hears one update for each, in ascending
  // category order, hence the wait for four.
  reader().setCategoriesToGet(15);
  reader().downloadLeaderboardDataForID("all", 9);
  ASSERT_TRUE(heard(4));
  EXPECT_EQ(m_delegate.updates, (std::vector<Update>{{"all", 9, {"top-thishour", "second"}, 1},
                                                     {"all", 9, {"friend-thishour"}, 2},
                                                     {"all", 9, {"random-thishour"}, 4},
                                                     {"all", 9, {"me-thishour"}, 8}}));
  // Held now: without force nothing more is fetched.
  reader().downloadLeaderboardDataForID("all", 9);
  // The last argument is true here, yet the count below stays at one request, since the update was
  // recorded moments ago.
  const std::optional<host::Dictionary> held = reader().dataForLeaderboardID("all", 9, true);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->size(), 4u);
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsFor("leaderboard_data"), 1u);
}

// Type 11 has no string, so the request carries "(null)" as its type, as the returned username
// shows, while the delegate is told type 0.
TEST_F(LumenLeaderboardsTest, AnUnknownTypeIsReportedAsTheGlobalOne) {
  reader().setCategoriesToGet(1);
  EXPECT_EQ(reader().dataForLeaderboardID("odd", 11, false), std::nullopt);
  ASSERT_TRUE(heard(1));
  EXPECT_EQ(m_delegate.updates[0].type, 0);
  EXPECT_EQ(m_delegate.updates[0].usernames[0], "top-(null)");
}

TEST_F(LumenLeaderboardsTest, FailedDownloadsAreDroppedWithoutAWord) {
  // Each id makes the test service answer with a different kind of failure.
  for (const char* id : {"fail-500", "fail-404", "garbled", "malformed", "cut"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(reader().random20ForLeaderboardID(id), std::nullopt);
    // No update is expected, so the test waits for work to settle instead of waiting to hear from
    // the delegate.
    ASSERT_TRUE(settle());
    EXPECT_EQ(reader().dataForLeaderboardID(id, 0), std::nullopt);
    // No update time may be recorded for a failure, or the refresh window would hold back a later
    // forced download.
    EXPECT_FALSE(m_buffers->leaderboardBuffer().timestampForLeaderboard(id));
  }
  EXPECT_TRUE(m_delegate.updates.empty());
  // A notice without an id, or of a failed transfer, changes nothing either.
  reader().fetchUpdateNotification(
      {m_service.baseUrl() + "leaderboard_data?type=global", nullptr, {{"status", 1}}});
  // This URL does name a leaderboard, so the notice is not dropped for lacking an id; its status
  // is what marks the failure.
  reader().fetchUpdateNotification({reader().urlForLeaderboardID("x", 0),
                                    nullptr,
                                    {{"url", reader().urlForLeaderboardID("x", 0)}, {"status", 3}}});
  EXPECT_TRUE(m_delegate.updates.empty());
  EXPECT_FALSE(m_buffers->leaderboardBuffer().timestampForLeaderboard("x"));
}

TEST_F(LumenLeaderboardsTest, EntryAccessorsReadWhatTheServiceSends) {
  // All values are strings, and the position "17th" must still be read as 17.
  const host::Dictionary entry = {{"lumenplayerid", "p-9"},
                                  {"username", "ann"},
                                  {"position", "17th"},
                                  {"percentile", "88"},
                                  {"score", "1250.5"}};
  // The same fields as numbers: the id becomes "9" and the score is read, but position and
  // percentile are accepted only as strings and count as absent.
  const host::Dictionary numeric = {
      {"lumenplayerid", 9}, {"position", 17}, {"percentile", 88}, {"score", 3.25}};
  const host::Dictionary empty;
  struct Case {
    const host::Dictionary* entry;
    std::optional<std::string> id, name;
    int position;
    std::optional<std::string> percentile;
    double score;
  };
  // A null entry must give the same answers as an empty one: no strings, position -1 and score 0.
  for (const Case& c : std::vector<Case>{{&entry, "p-9", "ann", 17, "88", 1250.5},
                                         {&numeric, "9", std::nullopt, -1, std::nullopt, 3.25},
                                         {&empty, std::nullopt, std::nullopt, -1, std::nullopt, 0},
                                         {nullptr, std::nullopt, std::nullopt, -1, std::nullopt, 0}}) {
    EXPECT_EQ(LumenLeaderboards::userIdForLeaderboardEntry(c.entry), c.id);
    EXPECT_EQ(LumenLeaderboards::usernameForLeaderboardEntry(c.entry), c.name);
    EXPECT_EQ(LumenLeaderboards::positionForLeaderboardEntry(c.entry), c.position);
    EXPECT_EQ(LumenLeaderboards::percentileRankForLeaderboardEntry(c.entry), c.percentile);
    EXPECT_EQ(LumenLeaderboards::scoreForLeaderboardEntry(c.entry), c.score);
    // The time accessor reads the same value as the score, so it is checked against the score
    // column.
    EXPECT_EQ(LumenLeaderboards::timeForLeaderboardEntry(c.entry), c.score);
  }
}

}  // namespace
