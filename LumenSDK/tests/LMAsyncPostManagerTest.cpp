// The post queue against the local test service: the budget of two, what holds posts back and
// what lets them go, retries by outcome, and the queue file across restarts.

#include "LMAnalyticData.h"
#include "LMArchiveFile.h"
#include "LMServerDataTypes.h"
#include "PostTestSupport.h"

#include <IoTestSupport.h>

#include <host/KeyedArchive.h>

#include <fstream>
#include <map>

namespace {

using lumentest::runUntil;

class LMAsyncPostManagerTest : public lumentest::PostTest {
 protected:
  std::shared_ptr<LMNullPost> nullPost(const std::string& path) {
    return std::make_shared<LMNullPost>(m_service.baseUrl() + path);
  }
  // The constructor takes only the token's bytes, so the URL is pointed at the test service
  // afterwards.
  std::shared_ptr<LMDeviceToken> deviceToken(const std::string& path) {
    auto token = std::make_shared<LMDeviceToken>(host::Data{0xab, 0x01});
    token->set_url(m_service.baseUrl() + path);
    return token;
  }
  std::shared_ptr<LMAnalyticData> analytics(const std::string& path) {
    auto report = std::make_shared<LMAnalyticData>();
    report->set_url(m_service.baseUrl() + path);
    return report;
  }

  // The URLs come in queue order, so comparing them with a list checks the order as well as what
  // is still queued.
  static std::vector<std::string> queuedUrls(const LMAsyncPostManager& manager) {
    std::vector<std::string> urls;
    for (const LMServerDataPtr& data : manager._serverDataArray()) urls.push_back(data->_url());
    return urls;
  }
  std::string url(const std::string& path) const { return m_service.baseUrl() + path; }
};

TEST_F(LMAsyncPostManagerTest, TwoGoOutAtOnceAndTheThirdWhenOneFinishes) {
  logIn();
  LMAsyncPostManager& manager = postManager();
  for (const char* path : {"status/200?n=1", "status/201?n=2", "status/202?n=3"})
    manager.scheduleDataForPost(nullPost(path));
  // This is a reference to the manager's live queue, not a copy, so the wait below sees it drain
  // as posts finish.
  const auto& queue = manager._serverDataArray();
  ASSERT_EQ(queue.size(), 3u);
  // No run loop turn has passed yet, so scheduling itself starts a post while fewer than two are
  // running.
  EXPECT_TRUE(queue[0]->_networkOpInProgress());
  EXPECT_TRUE(queue[1]->_networkOpInProgress());
  EXPECT_FALSE(queue[2]->_networkOpInProgress());

  EXPECT_TRUE(runUntil(host::RunLoop::main(), [&] { return queue.empty(); }));
  // Requests are counted by path without the query, which only serves to keep the three URLs
  // distinct.
  EXPECT_EQ(requestsTo("status/200") + requestsTo("status/201") + requestsTo("status/202"), 3u);
}

TEST_F(LMAsyncPostManagerTest, HeldPostsCostNoBudgetAndGoOnceAllowed) {
  lumentest::CachingFetchManager fetchManager;
  client().sessionLinks().fetchManager = &fetchManager;
  LMAsyncPostManager& manager = postManager();
  manager.scheduleDataForPost(nullPost("status/200?score"));
  manager.scheduleDataForPost(analytics("status/200?report"));
  manager.scheduleDataForPost(deviceToken("status/200?token1"));
  manager.scheduleDataForPost(deviceToken("status/200?token2"));
  ASSERT_TRUE(settle(manager));
  // Not logged in, terms not accepted: the two device tokens went, the others wait.
  EXPECT_EQ(queuedUrls(manager),
            (std::vector<std::string>{url("status/200?score"), url("status/200?report")}));
  // The score and the report stand ahead of both tokens in the queue. If held posts took up the
  // budget of two, neither token could have gone.
  EXPECT_EQ(requestsTo("status/200"), 2u);

  // The first opening of the screens logs the player in; its profile page lets the score go.
  LMLoginHandler::sharedInstance().uiHasBeenActivated();
  // Logging in alone does not release the score: the flag is still false here and turns true only
  // when the fetch manager announces the profile page.
  EXPECT_FALSE(manager._haveSeenGlobalNews());
  fetchManager.notify(LMPrivateSession::sharedInstance().serviceBaseUrl() + "profile.cuid", 1);
  EXPECT_TRUE(manager._haveSeenGlobalNews());
  ASSERT_TRUE(settle(manager));
  // The report stays although the player is logged in and the page has been seen, since analytics
  // wait for the terms and not for either of those.
  EXPECT_EQ(queuedUrls(manager), std::vector<std::string>{url("status/200?report")});

  LMLoginHandler::sharedInstance().tosWereAccepted();
  ASSERT_TRUE(settle(manager));
  EXPECT_TRUE(manager._serverDataArray().empty());
  // Two tokens, then the score, then the report make four, so nothing was sent twice on the way.
  EXPECT_EQ(requestsTo("status/200"), 4u);
}

TEST_F(LMAsyncPostManagerTest, NothingGoesWhileUnreachableOrHeldByTheGame) {
  logIn();
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  LMAsyncPostManager& manager = postManager();

  host::Reachability::setState(host::Reachability::OFFLINE);
  manager.scheduleDataForPost(nullPost("status/200?offline"));
  // Being offline does not drop the post. It stays queued and idle until reachability changes.
  EXPECT_FALSE(manager._serverDataArray()[0]->_networkOpInProgress());
  host::Reachability::setState(host::Reachability::ONLINE);  // the change notice sends it
  ASSERT_TRUE(runUntil(host::RunLoop::main(), [&] { return manager._serverDataArray().empty(); }));

  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "YES");
  manager.scheduleDataForPost(nullPost("status/200?held"));
  // While the game holds background work, neither an explicit retry nor a fresh change to online
  // may start the post. Both are tried before the check.
  manager.retryAllPosts();
  host::Reachability::setState(host::Reachability::OFFLINE);
  host::Reachability::setState(host::Reachability::ONLINE);
  EXPECT_FALSE(manager._serverDataArray()[0]->_networkOpInProgress());
  // Turning the setting off has to restart the queue by itself, as no retry or other post follows
  // to set it going.
  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "NO");
  ASSERT_TRUE(runUntil(host::RunLoop::main(), [&] { return manager._serverDataArray().empty(); }));
  EXPECT_EQ(requestsTo("status/200"), 2u);
}

TEST_F(LMAsyncPostManagerTest, EachOutcomeKeepsRetriesOrDropsThePost) {
  LMAsyncPostManager& manager = postManager();
  // Gone: every post of the URL goes with it (the null post waits for log-in meanwhile).
  manager.scheduleDataForPost(nullPost("status/410"));
  // The token needs no log-in, so it alone meets the 410. The null post of the same URL then
  // leaves without ever being sent, which is why one request is counted for two posts.
  manager.scheduleDataForPost(deviceToken("status/410"));
  ASSERT_TRUE(settle(manager));
  EXPECT_TRUE(manager._serverDataArray().empty());
  EXPECT_EQ(requestsTo("status/410"), 1u);

  logIn();
  const struct {
    std::string path;
    size_t tries;  // before the retry
    bool stays;
  } cases[] = {
      {"status/500", 2, true},  // tried again at once, then waits
      {"status/400", 2, true},
      {"status/404-cut", 1, true},          // stops at once
      {"redirect?to=status/200", 1, true},  // a redirected null post stops at once
      {"status/201", 1, false},
  };
  // Posting is stopped so that all five are queued before the first one starts. They then compete
  // for the two places in the order of the table.
  manager.stopPosting();
  for (const auto& c : cases) manager.scheduleDataForPost(nullPost(c.path));
  manager.startPosting();
  // Being idle is not enough to end the wait: with five posts and two places, an idle post may
  // just not have had its turn. Those still queued must also have reached the attempt limit, while
  // a post that succeeded has left the queue and is not looked at.
  ASSERT_TRUE(runUntil(host::RunLoop::main(), [&] {
    const auto& queue = manager._serverDataArray();
    return std::all_of(queue.begin(), queue.end(), [](const LMServerDataPtr& data) {
      return !data->_networkOpInProgress() &&
             data->_networkOpAttemptCount() >= LMAsyncPostManager::MAX_ATTEMPTS;
    });
  }));
  std::vector<std::string> staying;
  for (const auto& c : cases) {
    // The query is cut off before counting, so "redirect?to=status/200" is counted as "redirect".
    // Where there is no question mark, find gives npos and substr keeps the whole path.
    EXPECT_EQ(requestsTo(c.path.substr(0, c.path.find('?'))), c.tries) << c.path;
    if (c.stays) staying.push_back(url(c.path));
  }
  EXPECT_EQ(queuedUrls(manager), staying);

  // A retry gives the posts that had stopped a new set of attempts, with the same outcome as
  // before: status/500 goes from 2 requests to 4, and status/404-cut from 1 to 2.
  manager.retryAllPosts();
  ASSERT_TRUE(settle(manager));
  EXPECT_EQ(requestsTo("status/500"), 4u);
  EXPECT_EQ(requestsTo("status/404-cut"), 2u);
}

TEST_F(LMAsyncPostManagerTest, ClearingByPartialUrlLeavesARunningTransfer) {
  logIn();
  LMAsyncPostManager& manager = postManager();
  manager.scheduleDataForPost(nullPost("status/200?achievementID=a1&run"));
  // The first post is already running and stopping does not cut it off; it only keeps the next two
  // from starting. No run loop turn follows, so that transfer cannot finish before the checks.
  manager.stopPosting();
  manager.scheduleDataForPost(nullPost("status/200?achievementID=a1&wait"));
  manager.scheduleDataForPost(nullPost("status/200?achievementID=b2"));
  // The text matches two posts, but only the waiting one is removed. The running one stays queued
  // until its transfer ends.
  manager.clearPostsWithPartialUrlString("achievementID=a1");
  EXPECT_EQ(queuedUrls(manager), (std::vector<std::string>{url("status/200?achievementID=a1&run"),
                                                           url("status/200?achievementID=b2")}));
  // This call takes the whole URL, where the one above matched a part of it. What is left is the
  // running post.
  manager.removeServerDataFromManagerWithUrl(url("status/200?achievementID=b2"));
  EXPECT_EQ(manager._serverDataArray().size(), 1u);
}

TEST_F(LMAsyncPostManagerTest, TheQueueOutlivesARestartButDeviceTokensDoNot) {
  lumentest::CachingFetchManager fetchManager;
  client().sessionLinks().fetchManager = &fetchManager;
  // Offline, so that none of the three can be sent and leave the queue before the restart.
  host::Reachability::setState(host::Reachability::OFFLINE);
  LMAsyncPostManager& manager = postManager();
  manager.scheduleDataForPost(nullPost("status/200?score"));
  manager.scheduleDataForPost(deviceToken("status/200?token"));
  manager.scheduleDataForPost(analytics("status/200?report"));
  fetchManager.notify(m_service.baseUrl() + "profile.cuid", 1);
  EXPECT_TRUE(manager._haveSeenGlobalNews());

  // The run loop has not turned since the posts were queued, so the delayed write has had no
  // chance to run and the queue must reach the disk without it. The old manager reference is not
  // used after this.
  LMPrivateSession::releaseSharedInstance();
  LMDataStore::releaseSharedInstance();
  LMAsyncPostManager& restarted = postManager();
  EXPECT_EQ(queuedUrls(restarted),
            (std::vector<std::string>{url("status/200?score"), url("status/200?report")}));
  // The types are checked as well as the URLs: each stored element has to come back as the kind of
  // post it was, since the kind decides what the post waits for.
  EXPECT_EQ(restarted._serverDataArray()[0]->_dataType(), LMAbstractServerData::NULL_POST);
  EXPECT_EQ(restarted._serverDataArray()[1]->_dataType(), LMAbstractServerData::ANALYTIC);
  EXPECT_TRUE(restarted._haveSeenGlobalNews());

  logIn();
  LMLoginHandler::sharedInstance().tosWereAccepted();
  host::Reachability::setState(host::Reachability::ONLINE);
  ASSERT_TRUE(runUntil(host::RunLoop::main(), [&] { return restarted._serverDataArray().empty(); }));
  // The service sees the score and the report only. A token that had survived the restart would
  // make this three.
  EXPECT_EQ(requestsTo("status/200"), 2u);
}

TEST_F(LMAsyncPostManagerTest, ACorruptQueueFileIsSetAsideAndTheQueueStartsEmpty) {
  const std::string path = host::Paths::documentsDirectory() + "/PostManager";
  std::ofstream(path) << "not an archive";
  // The manager is built directly on the session, and its constructor reads the queue file, so the
  // garbage has to be in place before this line.
  LMAsyncPostManager manager(client().session(), client().sessionLinks());
  EXPECT_TRUE(manager._serverDataArray().empty());
  const std::vector<std::string> copies = iotest::damagedCopies(path);
  ASSERT_EQ(copies.size(), 1u);
  std::string kept;
  std::getline(std::ifstream(copies[0]), kept);
  EXPECT_EQ(kept, "not an archive");

  // Elements that name no post are left out; the rest stays.
  host::KeyedArchive::archiveToFile(path, host::Array{host::Dictionary{{"LMAbstractServerData", "{not json"}},
                                                      7, nullPost("status/200")->encodeWithCoder()});
  // Of the three stored elements, the dictionary's text does not parse and 7 is no dictionary at
  // all. Each is skipped on its own, so the valid post behind them is still loaded.
  LMAsyncPostManager reread(client().session(), client().sessionLinks());
  EXPECT_EQ(queuedUrls(reread), std::vector<std::string>{url("status/200")});
}

TEST_F(LMAsyncPostManagerTest, TheSessionsReportAndPushTokensReachTheService) {
  LMAsyncPostManager& manager = postManager();
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  session.applicationDidRegisterForRemoteNotificationsWithDeviceToken(host::Data{0xab, 0x01, 0xff});
  session.applicationDidFailToRegisterForRemoteNotificationsWithError(LMError{"push", 3, "no"});
  session.postAnalyticData();
  ASSERT_TRUE(settle(manager));
  // The token and the failed registration have both gone without a log-in, so only the report is
  // left.
  EXPECT_EQ(queuedUrls(manager), std::vector<std::string>{url("analytics")});  // the terms wait

  LMLoginHandler::sharedInstance().tosWereAccepted();
  ASSERT_TRUE(runUntil(host::RunLoop::main(), [&] { return manager._serverDataArray().empty(); }));
  // Keyed by path, so a later request to the same path would replace an earlier one. The service's
  // own check is therefore tested for each record inside the loop.
  std::map<std::string, nlohmann::json> received;
  for (const nlohmann::json& record : m_service.requests()) {
    EXPECT_EQ(record["check"], "ok") << record["path"];
    received[record["path"]] = record;
  }
  // The token's bytes ab, 01 and ff travel as lowercase hex, two digits each, so the leading zero
  // of 01 must not be lost.
  EXPECT_EQ(received["/lumen/apns_device_token.apns"]["body"], "ab01ff");
  EXPECT_EQ(received["/lumen/apns_off.apns"]["method"], "POST");
  // The record holds the body as a string, so the report inside it has to be parsed a second time.
  const nlohmann::json report =
      nlohmann::json::parse(received["/lumen/analytics"]["body"].get<std::string>());
  EXPECT_EQ(report["meta"]["type"], "analytic");
  EXPECT_EQ(report["data"]["appid"], m_credentials.appId);
}

// Writes are timed by the run loop's clock: a manual one here, with nothing sent.
class LMAsyncPostManagerFileTest : public lumentest::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    host::Reachability::setState(host::Reachability::OFFLINE);
  }
  // Reachability is shared by the whole process, so it is put back for the tests that follow. That
  // comes after the base teardown, because going online is what sets waiting posts going.
  void TearDown() override {
    SessionTest::TearDown();
    host::Reachability::setState(host::Reachability::ONLINE);
  }

  // Gives nullopt both when there is no readable file and when its root is no array. An empty
  // stored queue gives 0, which still counts as a value.
  std::optional<size_t> fileQueueSize() {
    const std::optional<host::Value> stored =
        host::KeyedArchive::unarchiveFile(host::Paths::documentsDirectory() + "/PostManager");
    return stored && stored->array() ? std::optional<size_t>(stored->array()->size()) : std::nullopt;
  }
  // The background write lands within a bound of real time.
  bool fileHolds(size_t posts) {
    return runUntil(host::RunLoop::main(), [&] { return fileQueueSize() == posts; });
  }
};

TEST_F(LMAsyncPostManagerFileTest, TheFileIsWrittenOnceThreeSecondsAfterTheFirstChange) {
  LMAsyncPostManager manager(client().session(), client().sessionLinks());
  for (int n = 0; n < 5; ++n)
    manager.scheduleDataForPost(std::make_shared<LMNullPost>("https://x/" + std::to_string(n)));
  // One microsecond short of the delay nothing may be on disk. The remaining one then triggers a
  // single write holding all five posts.
  advance(LMAsyncPostManager::WRITE_DELAY_MICROS - 1);
  EXPECT_FALSE(fileQueueSize());
  advance(1);
  EXPECT_TRUE(fileHolds(5));

  manager.scheduleDataForPost(std::make_shared<LMNullPost>("https://x/5"));
  advance(LMAsyncPostManager::WRITE_DELAY_MICROS - 1);
  // The sixth post starts a delay of its own. Until that has run out, the file still holds the
  // five posts of the first write.
  EXPECT_EQ(fileQueueSize(), 5u);
  advance(1);
  EXPECT_TRUE(fileHolds(6));
  // The flag is stored along with the queue, and as an explicit false, so it differs from a value
  // that was never written.
  EXPECT_EQ(stored(LMDataStore::HAVE_SEEN_GLOBAL_NEWS), host::Value(false));
}

}  // namespace
