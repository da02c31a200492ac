// The fetch manager against the local test service: priorities and budget, both caches, the
// notices named by URL, failures and retries, and the cache file across runs.

#include "LMArchiveFile.h"
#include "LMFetchManager.h"
#include "LMImageData.h"
#include "LMServerDataTypes.h"
#include "LMUIDescription.h"
#include "ServiceSessionSupport.h"

#include <IoTestSupport.h>

#include <host/Clock.h>
#include <host/Device.h>
#include <host/NotificationCenter.h>
#include <host/SystemLog.h>

#include <filesystem>
#include <fstream>

namespace {

// What one notification from the manager carried, comparable as a whole so that tests can check
// complete sequences. In these tests the status is 0 for a post or a page that was never fetched,
// 1 for an answer that was filed, 2 for a cached page whose refresh failed and 3 for a bad request
// on system 2.2.
struct Notice {
  std::string name;
  std::string url;
  int64_t status;
  std::string wasPost;
  int64_t transferStatus = -1;  // -1: none given
  bool operator==(const Notice& other) const {
    return name == other.name && url == other.url && status == other.status && wasPost == other.wasPost &&
           transferStatus == other.transferStatus;
  }
};

// Lets a failed comparison print readable notices. The URL is left out because the tests expect it
// to equal the name.
std::ostream& operator<<(std::ostream& out, const Notice& notice) {
  return out << notice.name << " status " << notice.status << " waspost " << notice.wasPost << " transfer "
             << notice.transferStatus;
}

class LMFetchManagerTest : public lumentest::ServiceSessionTest {
 protected:
  // The order matters: the log sink and the observer are in place before the session starts, so
  // that what the start logs or announces is recorded. The base URL can be asked for only once
  // there is a session.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ServiceSessionTest::SetUp());
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
    client().fetchManager().installInSession();
    observe(LMFetchManager::sharedInstance());
    m_base = startSession().serviceBaseUrl();
  }

  void TearDown() override {
    host::NotificationCenter::defaultCenter().removeObserver(this);
    // One test sets an older system version, which would otherwise carry over into the next test.
    host::Device::setSystemVersion("4.1");
    // The sink refers to this fixture and must not outlive it.
    host::SystemLog::setSink(nullptr);
    ServiceSessionTest::TearDown();
  }

  // The observer is tied to one manager object, so a test that releases the shared instance and
  // wants further notices has to call this again. Removing the old registration first keeps a
  // notice from being recorded twice, and it also moves this observer behind those added in the
  // meantime.
  void observe(const LMFetchManager& manager) {
    host::NotificationCenter::defaultCenter().removeObserver(this);
    host::NotificationCenter::defaultCenter().addObserver(
        this, "", &manager, [this](const host::Notification& notification) {
          // A missing entry is kept apart from a transfer status of 0 by recording it as -1.
          const host::Value transfer = notification.info(LMFetchManager::TRANSFER_STATUS_KEY);
          m_notices.push_back({notification.name, notification.info("url").stringValue(),
                               notification.info("status").integerValue(),
                               notification.info("waspost").stringValue(),
                               transfer.isNull() ? -1 : transfer.integerValue()});
        });
  }

  LMFetchManager& manager() { return LMFetchManager::sharedInstance(); }

  // The cache argument travels in the query and decides where the answer is filed: "basedata" ends
  // up in the permanent cache, "mutable" or nothing in the temporary one.
  std::shared_ptr<LMUIDescription> page(const std::string& name, const std::string& cache = "") {
    return std::make_shared<LMUIDescription>(pageUrl(name, cache), 10, 0);
  }
  std::string pageUrl(const std::string& name, const std::string& cache = "") const {
    return m_base + "fetch/page/" + name + (cache.empty() ? "" : "?cache=" + cache);
  }
  std::shared_ptr<LMNullPost> post(const std::string& path) {
    auto post = std::make_shared<LMNullPost>(m_base + path);
    post->set_postData(host::Data{'a', '=', '1'});
    return post;
  }

  // Turns the main loop until the manager's queue is empty and no transfer runs.
  bool settle() {
    // A request that stays queued after its answer, such as one that failed, keeps this from
    // becoming true; tests of those wait with noticed() instead.
    return runMainUntil([this] { return manager()._fetchQueue().empty(); });
  }
  // The count is the total since the test began or last cleared m_notices, not the number of new
  // notices.
  bool noticed(size_t count) {
    return runMainUntil([this, count] { return m_notices.size() >= count; });
  }

  // One turn of the main loop at the given time (no transfer may be running: they need the
  // system clock).
  void turnAt(int64_t micros) {
    // The manual clock is in place for this one turn, and the former clock is back when the
    // function returns.
    host::ManualClock then(micros);
    host::ScopedClock installed(then);
    host::RunLoop::main().runPending();
  }
  void turnAfter(int64_t micros) { turnAt(host::Clock::now() + micros); }

  // Compares the whole path, which does not include the query: a page asked for with
  // "?cache=basedata" is counted under its bare name.
  size_t requestsFor(const std::string& path) const {
    size_t count = 0;
    for (const nlohmann::json& record : m_service.requests()) count += record["path"] == "/lumen/" + path;
    return count;
  }

  bool logHas(const std::string& text) const { return lumentest::anyLineHas(m_log, text); }

  std::string m_base;
  std::vector<Notice> m_notices;
  std::vector<std::string> m_log;
};

// Keeps the queue's order, for tests that check which request comes first.
std::vector<std::string> queuedUrls(const LMServerDataList::Items& queue) {
  std::vector<std::string> urls;
  for (const LMServerDataPtr& data : queue) urls.push_back(data->_url());
  return urls;
}

// Sorted: transfers end in any order.
std::vector<std::string> urlsOf(const LMServerDataList::Items& cache) {
  std::vector<std::string> urls = queuedUrls(cache);
  std::sort(urls.begin(), urls.end());
  return urls;
}

// --- Priorities and budget ---------------------------------------------------------------------

TEST_F(LMFetchManagerTest, UrgentWorkAlwaysStartsAndTheRestWaitsWithinTheBudget) {
  std::vector<LMServerDataPtr> posts = {post("status/200"), post("status/201")};
  for (const LMServerDataPtr& each : posts) EXPECT_EQ(manager().queueServerDataForPost(each), 0);
  std::vector<LMServerDataPtr> pages;
  for (int i = 0; i < 8; ++i) {
    pages.push_back(page("p" + std::to_string(i)));
    EXPECT_EQ(manager().queueServerData(pages.back(), LMFetchManager::PRIORITY_PREFETCH, 0), 0);
  }
  // Of the eight pages p0 to p3 start and p4 to p7 wait, while both posts run as well.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pages[size_t(i)]->_networkOpInProgress(), i < 4) << i;
  EXPECT_TRUE(posts[0]->_networkOpInProgress() && posts[1]->_networkOpInProgress());

  // An object of priority 10 starts beyond the budget; queueing a queued URL again re-prioritises
  // the queued object instead of adding the new one.
  const LMServerDataPtr again = page("p7");
  // The last argument is added to the priority: 10 and -9 give the 1 read back from p7 below.
  EXPECT_EQ(manager().queueServerData(again, LMFetchManager::PRIORITY_PAGE, -9), 0);
  // Still two posts and eight pages, as the second object for p7 was not added.
  EXPECT_EQ(manager()._fetchQueue().size(), 10u);
  EXPECT_EQ(pages[7]->_fetchPriority(), 1);
  EXPECT_TRUE(pages[7]->_networkOpInProgress());
  EXPECT_FALSE(again->_networkOpInProgress());
  // p7 was queued last of the ten and has moved to the front with its new priority.
  EXPECT_EQ(manager()._fetchQueue().front(), pages[7]);

  // A new object of priority 10 starts though it comes in behind the waiting pages; so does one of
  // a negative priority, which the queue's order puts last.
  const LMServerDataPtr urgent = page("p8"), negative = page("p9");
  manager().queueServerData(urgent, LMFetchManager::PRIORITY_PAGE, 0);
  // The offset of -101 takes the prefetch priority below zero.
  manager().queueServerData(negative, LMFetchManager::PRIORITY_PREFETCH, -101);
  EXPECT_TRUE(urgent->_networkOpInProgress());
  EXPECT_TRUE(negative->_networkOpInProgress());
  EXPECT_FALSE(pages[4]->_networkOpInProgress());
  EXPECT_EQ(manager()._fetchQueue().back(), negative);

  ASSERT_TRUE(settle());
  // Two posts and the pages p0 to p9. The second object for p7 gets no notice of its own.
  EXPECT_EQ(m_notices.size(), 12u);
  for (const Notice& notice : m_notices) {
    const bool isPost = notice.name.find("/status/") != std::string::npos;
    // Each notice is named by its URL. Posts are not cached, hence status 0 for them and 1 for the
    // pages.
    EXPECT_EQ(notice, (Notice{notice.name, notice.name, isPost ? 0 : 1, isPost ? "YES" : ""}));
  }
  size_t posted = 0;
  for (const nlohmann::json& record : m_service.requests()) {
    EXPECT_EQ(record["check"], "ok") << record["path"];
    posted += record["method"] == "POST";
  }
  // One request for each URL, so queueing p7 twice did not fetch it twice.
  EXPECT_EQ(m_service.requests().size(), 12u);
  EXPECT_EQ(posted, 2u);
}

// The objects a pass starts are the queue's until their fetch ends: the manager keeps none of them
// once the answer is filed.
TEST_F(LMFetchManagerTest, AFetchedRequestIsHeldNoLongerThanItsFetch) {
  LMServerDataPtr request = page("p1");
  const std::weak_ptr<LMAbstractServerData> started = request;
  manager().queueServerData(request, LMFetchManager::PRIORITY_PAGE, 0);
  EXPECT_TRUE(request->_networkOpInProgress());
  // Dropped while the transfer runs, so that from here on the object lives only as long as
  // something on the fetching side holds it.
  request.reset();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(noticed(1));
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()), std::vector<std::string>{pageUrl("p1")});
  // The page is cached under its URL although the request object is gone, so the cache holds the
  // decoded answer and not the request.
  EXPECT_TRUE(started.expired());
}

// --- Caches ------------------------------------------------------------------------------------

TEST_F(LMFetchManagerTest, AnswersAreFiledByKindAndTheBaseDataOutlivesTheRun) {
  const auto banner = std::make_shared<LMImageData>(m_base + "fetch/image/advert_global.img");
  // This flag, not the kind of object, puts the image in the permanent cache; face.png, which
  // lacks it, lands in the temporary one.
  banner->set_placeInPermanentCache(true);
  const std::vector<LMServerDataPtr> fetched = {
      page("home", "basedata"),
      page("news", "mutable"),
      banner,
      std::make_shared<LMImageData>(m_base + "fetch/image/face.png"),
      std::make_shared<LMLeaderboardData>(
          LMPrivateSession::sharedInstance().requestHeaders().leaderboardDataUrl("board 1", "global")),
      post("status/202"),
  };
  // Taken before anything is queued, so that adding the delay to it gives a time no later than the
  // moment the write is really due.
  const int64_t queuedAt = host::Clock::now();  // the write is due three seconds after a change
  for (const LMServerDataPtr& data : fetched)
    manager().queueServerData(data, LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());

  EXPECT_EQ(urlsOf(manager()._permanentDataCache()),
            (std::vector<std::string>{banner->_url(), pageUrl("home", "basedata")}));
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()),
            (std::vector<std::string>{m_base + "fetch/image/face.png", pageUrl("news", "mutable"),
                                      fetched[4]->_url()}));
  const LMServerDataPtr home = manager().serverDataForURL(pageUrl("home", "basedata"));
  ASSERT_TRUE(home);
  EXPECT_NE(home, fetched[0]);  // the decoded answer took the request's place
  EXPECT_TRUE(home->_freshThisSession());
  EXPECT_EQ(std::dynamic_pointer_cast<LMUIDescription>(home)->viewTitle(), host::Value("home"));
  EXPECT_EQ(manager().serverDataForURL(fetched[4]->_url())->_dataType(), LMAbstractServerData::LEADERBOARD);
  EXPECT_EQ(manager().serverDataForURL(fetched[5]->_url()), nullptr);  // a post is not cached
  ASSERT_EQ(m_notices.size(), fetched.size());
  // Only the post, the last of the six, is announced with status 0.
  for (const Notice& notice : m_notices)
    EXPECT_EQ(notice.status, notice.name == fetched[5]->_url() ? 0 : 1) << notice;

  // Screens closed: the file is written three seconds after the change, off the main thread.
  const std::string file = manager().saveFilePath();
  // If fetching took longer than the delay, the write may already have happened and the checks for
  // its absence would mean nothing.
  if (host::Clock::now() < queuedAt + LMFetchManager::WRITE_DELAY_MICROS) {  // not so on a slow machine
    // The flag is already set while the timer is pending, before the file is written.
    EXPECT_TRUE(manager()._backgroundThreadRunning());
    // One millisecond before the earliest time the write can be due.
    turnAt(queuedAt + LMFetchManager::WRITE_DELAY_MICROS - 1000);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  turnAfter(LMFetchManager::WRITE_DELAY_MICROS + 100000);
  // The turn above starts the write; its end is awaited here under the system clock.
  EXPECT_TRUE(runMainUntil([this] { return !manager()._backgroundThreadRunning(); }));
  // The mark is the number of permanent objects at the last write, here the banner and the home
  // page.
  EXPECT_EQ(manager()._cacheHighWaterMark(), 2);
  EXPECT_TRUE(std::filesystem::exists(file));

  // The next run has the base data, not fresh, so prefetching asks for it again.
  LMFetchManager::releaseSharedInstance();
  // The new instance has to be installed and observed afresh, since the observer was tied to the
  // released one.
  client().fetchManager().installInSession();
  observe(manager());
  EXPECT_EQ(urlsOf(manager()._permanentDataCache()),
            (std::vector<std::string>{banner->_url(), pageUrl("home", "basedata")}));
  // The temporary cache is not stored in the file.
  EXPECT_TRUE(manager()._temporaryDataCache().empty());
  const LMServerDataPtr stored = manager().serverDataForURL(pageUrl("home", "basedata"));
  EXPECT_FALSE(stored->_freshThisSession());
  // The home object from the first run is still held by this test, so its content can be compared
  // with what was read back.
  EXPECT_EQ(stored->_mainDataDictionary(), home->_mainDataDictionary());
  m_notices.clear();
  manager().prefetchURL(pageUrl("home", "basedata"));
  // The page is there but not fresh in this run, which gives 2 where a fresh one gives 1.
  EXPECT_EQ(manager().statusForURL(pageUrl("home", "basedata")), 2);
  ASSERT_TRUE(settle());
  EXPECT_EQ(m_notices,
            (std::vector<Notice>{{pageUrl("home", "basedata"), pageUrl("home", "basedata"), 1, ""}}));
  manager().prefetchURL(pageUrl("home", "basedata"));  // fresh now: nothing to do
  EXPECT_TRUE(manager()._fetchQueue().empty());
  // One request in the first run and one for the prefetch of the stale page; the prefetch of the
  // fresh page added none.
  EXPECT_EQ(requestsFor("fetch/page/home"), 2u);
}

TEST_F(LMFetchManagerTest, OpenScreensWriteTheCacheAtOnceAndClosingCancelsThePendingWrite) {
  manager().queueServerData(page("a", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(manager()._backgroundThreadRunning());  // the timer is set
  manager().stopFetching();
  EXPECT_FALSE(manager()._backgroundThreadRunning());
  // Six seconds on, twice the delay, a timer that was still set would have fired.
  turnAfter(2 * LMFetchManager::WRITE_DELAY_MICROS);
  EXPECT_FALSE(std::filesystem::exists(manager().saveFilePath()));

  manager().startFetching();  // the unwritten change goes at once now
  // There is no turn of the loop in between, so startFetching() itself wrote the file.
  EXPECT_TRUE(std::filesystem::exists(manager().saveFilePath()));
  EXPECT_EQ(manager()._cacheHighWaterMark(), 1);
  EXPECT_FALSE(manager()._backgroundThreadRunning());

  // A refreshed page keeps the count, and the file stays as it was.
  const auto modified = std::filesystem::last_write_time(manager().saveFilePath());
  // The write depends on the number of permanent objects and not on their content: one page before
  // and one after means no write.
  manager().queueServerData(page("a", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(std::filesystem::last_write_time(manager().saveFilePath()), modified);
  manager().queueServerData(page("b", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  // The second page raises the count from 1 to 2, and with the screens open the write does not
  // wait for the timer.
  EXPECT_EQ(manager()._cacheHighWaterMark(), 2);
}

TEST_F(LMFetchManagerTest, ARefreshWithoutBytesKeepsTheCachedObjectOnce) {
  const auto known = std::make_shared<LMUIDescription>(m_base + "fetch/empty/known", 10, 0);
  // The answer has no bytes to say where the page belongs, so the request is given the cache entry
  // that files it in the permanent cache.
  known->set_mainDataDictionary(host::Dictionary{{"cache", "basedata"}});
  // In the second round the cached object and the queued one are the same, which must not add it
  // to the cache again or drop it.
  for (int round = 0; round < 2; ++round) {
    manager().queueServerData(known, LMFetchManager::PRIORITY_PAGE, 0);
    ASSERT_TRUE(settle());
  }
  // The items are pointers, so this checks for the very object that was queued and not for an
  // equal one.
  EXPECT_EQ(manager()._permanentDataCache(), LMServerDataList::Items{known});
  EXPECT_TRUE(known->_freshThisSession());
  EXPECT_EQ(m_notices, (std::vector<Notice>(2, Notice{known->_url(), known->_url(), 1, ""})));
}

// A refreshed or cleared URL takes its own query and sub-paths along, never a page whose name
// merely begins with its name: "p1" answering late must leave "p10" cached.
TEST_F(LMFetchManagerTest, AnAnswerReplacesWhatLiesUnderItsUrlOnly) {
  // Fetching p1 afterwards removes "p1/part" and "p1?cache=mutable" and adds p1; clearing p2
  // removes p2 alone. Five entries less two, plus one, less one leave the three expected.
  for (const char* name : {"p10", "p1/part", "p1?cache=mutable", "p2", "p20"})
    manager().queueServerData(std::make_shared<LMUIDescription>(m_base + "fetch/page/" + name, 10, 0),
                              LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  manager().queueServerData(page("p1"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  manager().clearUrlFromCache(pageUrl("p2"));
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()),
            (std::vector<std::string>{pageUrl("p1"), pageUrl("p10"), pageUrl("p20")}));
}

TEST_F(LMFetchManagerTest, CleaningKeepsWhatItShould) {
  const auto banner = std::make_shared<LMImageData>(m_base + "fetch/image/advert_global.img");
  for (const LMServerDataPtr& data :
       std::vector<LMServerDataPtr>{page("base", "basedata"), page("splash.cuid"), page("other"), banner,
                                    std::make_shared<LMImageData>(m_base + "fetch/image/face.png")})
    manager().queueServerData(data, LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager()._permanentDataCache().size() + manager()._temporaryDataCache().size(), 5u);

  // The partial cleaning takes "other" and face.png and leaves three of five. The banner was not
  // flagged here, so it lies in the temporary cache and is kept there.
  manager().clearDataWithCompleteClean(false);
  EXPECT_EQ(urlsOf(manager()._permanentDataCache()), std::vector<std::string>{pageUrl("base", "basedata")});
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()),
            (std::vector<std::string>{banner->_url(), pageUrl("splash.cuid")}));
  // The mark falls to -1, which is below the count of even an empty cache.
  EXPECT_EQ(manager()._cacheHighWaterMark(), -1);

  manager().clearUrlFromCache(m_base + "fetch/image/");
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()), std::vector<std::string>{pageUrl("splash.cuid")});
  // The URLs cached here begin with the base URL, so clearing it empties both caches, the
  // permanent one included.
  manager().clearUrlFromCache(m_base);
  EXPECT_TRUE(manager()._permanentDataCache().empty() && manager()._temporaryDataCache().empty());

  manager().queueServerData(page("again", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  // A complete clean takes the base data too, which the partial one above had left.
  manager().clearDataWithCompleteClean(true);
  EXPECT_TRUE(manager()._permanentDataCache().empty());

  // A page redirected elsewhere drops what was cached under its final URL.
  manager().queueServerData(page("final"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  const auto redirected = std::make_shared<LMUIDescription>(m_base + "redirect?to=fetch/page/final", 10, 0);
  manager().queueServerData(redirected, LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  // The answer was filed under the URL asked for before the request took its final URL.
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()),
            std::vector<std::string>{m_base + "redirect?to=fetch/page/final"});
  EXPECT_EQ(redirected->_url(), pageUrl("final"));
}

TEST_F(LMFetchManagerTest, TheFirstConnectionCanCleanEverything) {
  manager().queueServerData(page("old", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  manager().clearDataOnFirstConnection();
  manager().queueServerData(page("new"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  // The base data fetched earlier is gone but the new page is there, so the cleaning came before
  // the new answer was filed.
  EXPECT_TRUE(manager()._permanentDataCache().empty());
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()), std::vector<std::string>{pageUrl("new")});
  manager().queueServerData(page("later", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  // "later" is base data and goes to the permanent cache. The one temporary page is therefore
  // still "new", which a second cleaning would have put at risk.
  EXPECT_EQ(manager()._temporaryDataCache().size(), 1u);  // only once
}

TEST_F(LMFetchManagerTest, TabsArePrefetchedAsTheThemeHasThem) {
  m_theme.caps = "challengestab";
  manager().attemptToPrefetchTabs();
  EXPECT_EQ(queuedUrls(manager()._fetchQueue()),
            (std::vector<std::string>{m_base + "profile.cuid", m_base + "leaderboard.cuid",
                                      m_base + "achievements.cuid", m_base + "challenges.cuid"}));
  for (const LMServerDataPtr& queued : manager()._fetchQueue())
    EXPECT_EQ(queued->_fetchPriority(), LMFetchManager::PRIORITY_PREFETCH);
  // Empties the queue between the two themes. Otherwise the three tabs they share would be found
  // queued already and the count below would be five, with both challenges and gifts.
  manager().stopFetching();
  EXPECT_TRUE(manager()._fetchQueue().empty());
  m_theme.caps = "giftingtab";
  manager().attemptToPrefetchTabs();
  EXPECT_EQ(manager()._fetchQueue().back()->_url(), m_base + "gifts_and_market.cuid");
  EXPECT_EQ(manager()._fetchQueue().size(), 4u);
}

TEST_F(LMFetchManagerTest, TheServicesLoginCookieIsSeen) {
  // The login cookie is kept by the HTTP client and not by the manager, so it is cleared before
  // the test and again after it.
  client().sessionLinks().httpHooks.httpClient().clearCookies();
  EXPECT_FALSE(manager().cookiesDefinedForServer());
  manager().queueServerDataForPost(post("j_spring_security_check"));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(manager().cookiesDefinedForServer());
  client().sessionLinks().httpHooks.httpClient().clearCookies();
}

// --- Failures ----------------------------------------------------------------------------------

TEST_F(LMFetchManagerTest, AFailedTransferIsRetriedOnceThenAnnouncedAndWaits) {
  const auto failing = std::make_shared<LMUIDescription>(m_base + "status/500", 10, 0);
  manager().queueServerData(failing, LMFetchManager::PRIORITY_PAGE, 0);
  // The failed request stays in the queue, so settle() would not succeed here.
  ASSERT_TRUE(noticed(1));
  // With the last transfer's status: the service answered, refusing.
  const int64_t refused = LMAbstractServerData::NETWORK_OP_REFUSED;
  EXPECT_EQ(m_notices, (std::vector<Notice>{{failing->_url(), failing->_url(), 0, "", refused}}));
  // Two requests but a single notice: the first failure is not announced.
  EXPECT_EQ(requestsFor("status/500"), 2u);
  EXPECT_EQ(failing->_networkOpAttemptCount(), 2);
  EXPECT_EQ(manager()._fetchQueue(), LMServerDataList::Items{failing});

  // A change of reachability gives it two new attempts.
  host::NotificationCenter::defaultCenter().post(host::Reachability::CHANGED_NOTIFICATION, nullptr,
                                                 {{"host", "elsewhere.test"}});
  // A change for another host starts nothing; the one for the service's host below starts the
  // transfer before post() returns.
  EXPECT_FALSE(failing->_networkOpInProgress());
  host::NotificationCenter::defaultCenter().post(host::Reachability::CHANGED_NOTIFICATION, nullptr,
                                                 {{"host", "127.0.0.1"}});
  EXPECT_TRUE(failing->_networkOpInProgress());
  ASSERT_TRUE(noticed(2));
  // Two attempts at first and two more after the change.
  EXPECT_EQ(requestsFor("status/500"), 4u);

  // A cached page whose refresh fails twice is announced with its cache status.
  manager().stopFetching();
  const std::string flaky = m_base + "fetch/flaky/kept";
  manager().queueServerData(std::make_shared<LMUIDescription>(flaky, 10, 0), LMFetchManager::PRIORITY_PAGE,
                            0);
  // The first two notices belong to the failing URL above, so the third is the first for this one.
  ASSERT_TRUE(noticed(3));
  EXPECT_EQ(m_notices.back(), (Notice{flaky, flaky, 1, ""}));
  manager().queueServerData(std::make_shared<LMUIDescription>(flaky, 10, 0), LMFetchManager::PRIORITY_PAGE,
                            0);
  ASSERT_TRUE(noticed(4));
  // The earlier copy is still cached, so the status is 2 here and not the 0 of the page that never
  // arrived. The transfer status is given in both cases.
  EXPECT_EQ(m_notices.back(), (Notice{flaky, flaky, 2, "", refused}));
  // One fetch that succeeded, then a refresh tried twice.
  EXPECT_EQ(requestsFor("fetch/flaky/kept"), 3u);
}

// An observer's work may announce another URL while a notice is delivered: the observers after it
// still see the first notice as it was, and each notice carries only its own entries.
TEST_F(LMFetchManagerTest, ANoticeAnnouncedDuringAnotherLeavesBothWhole) {
  const LMServerDataPtr refused = post("status/400");
  // Counts the deliveries, and its address serves as the observer's identity.
  int delivered = 0;
  host::NotificationCenter::defaultCenter().addObserver(
      &delivered, "", &manager(), [&](const host::Notification&) {
        // The counter is raised before the nested call, so the delivery that call causes finds 1
        // and does not announce again.
        if (delivered++ == 0)
          manager().serverDataFinishedNetworkOpWithStatus(*refused,
                                                          LMAbstractServerData::NETWORK_OP_BAD_REQUEST_ON_2X);
      });
  observe(manager());  // records after the observer above
  manager().queueServerData(page("first"), LMFetchManager::PRIORITY_PAGE, 0);
  // The refusal is recorded first: it is delivered in full inside the first observer's work,
  // before the notice for "first" reaches the recorder.
  ASSERT_TRUE(noticed(2));
  // Announces the refusal once more with nothing nested. The page after it must not inherit its
  // "YES" or its status 3.
  manager().serverDataFinishedNetworkOpWithStatus(*refused,
                                                  LMAbstractServerData::NETWORK_OP_BAD_REQUEST_ON_2X);
  manager().queueServerData(page("next"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(noticed(4));
  // The callback refers to locals of this test, so it has to go before they do.
  host::NotificationCenter::defaultCenter().removeObserver(&delivered);
  const Notice refusal{refused->_url(), refused->_url(), 3, "YES"};
  EXPECT_EQ(m_notices, (std::vector<Notice>{refusal,
                                            {pageUrl("first"), pageUrl("first"), 1, ""},
                                            refusal,
                                            {pageUrl("next"), pageUrl("next"), 1, ""}}));
}

TEST_F(LMFetchManagerTest, BadRequestOnOldSystemsIsAnnouncedAsFailedAndNotRetried) {
  host::Device::setSystemVersion("2.2");
  const LMServerDataPtr data = post("status/400");
  manager().queueServerDataForPost(data);
  ASSERT_TRUE(noticed(1));
  EXPECT_EQ(m_notices, (std::vector<Notice>{{data->_url(), data->_url(), 3, "YES"}}));
  // Gives a retry the chance to start, so that the single request counted below means something.
  for (int turn = 0; turn < 5; ++turn) host::RunLoop::main().runPending();
  EXPECT_EQ(requestsFor("status/400"), 1u);
  // The refused post is not retried, yet it remains in the queue.
  EXPECT_EQ(manager()._fetchQueue(), LMServerDataList::Items{data});
}

TEST_F(LMFetchManagerTest, GoneAnswersEndAChallengeOrDropTheUrl) {
  const auto challenge = std::make_shared<LMUIDescription>(m_base + "challenge_start?challengeID=c1", 10, 0);
  manager().queueServerData(challenge, LMFetchManager::PRIORITY_PAGE, 0);
  // Waits for the notice and not for an empty queue, since the challenge is still queued
  // afterwards.
  ASSERT_TRUE(noticed(1));
  EXPECT_EQ(m_notices, (std::vector<Notice>{{challenge->_url(), challenge->_url(), 1, ""}}));
  ASSERT_EQ(manager()._temporaryDataCache().size(), 1u);
  // The gone answer still yields a page for the challenge, filed and announced with status 1 like
  // an ordinary one.
  EXPECT_EQ(std::dynamic_pointer_cast<LMUIDescription>(manager()._temporaryDataCache()[0])->viewTitle(),
            host::Value("challenge c1"));
  EXPECT_EQ(manager()._fetchQueue(), LMServerDataList::Items{challenge});  // it stays queued
  // Takes the challenge out of the queue, without which settle() below could not succeed.
  manager().stopFetching();

  // Any other gone URL takes what was cached under it along, and nothing is announced.
  manager().queueServerData(page("stays"), LMFetchManager::PRIORITY_PAGE, 0);
  // Cached beneath the URL that is about to be gone, so that there is something for it to take
  // along.
  manager().queueServerData(std::make_shared<LMUIDescription>(m_base + "fetch/gone/child", 10, 0), 10, 0);
  ASSERT_TRUE(settle());
  m_notices.clear();
  const auto gone = std::make_shared<LMUIDescription>(m_base + "fetch/gone", 10, 0);
  manager().queueServerData(gone, LMFetchManager::PRIORITY_PAGE, 0);
  // No notice is expected, so the end of the transfer is what can be waited for. The turns after
  // it let a late notice arrive before the list is checked.
  EXPECT_TRUE(runMainUntil([&] { return !gone->_networkOpInProgress(); }));
  for (int turn = 0; turn < 5; ++turn) host::RunLoop::main().runPending();
  EXPECT_TRUE(manager()._fetchQueue().empty());
  EXPECT_TRUE(m_notices.empty());
  EXPECT_EQ(urlsOf(manager()._temporaryDataCache()),
            (std::vector<std::string>{challenge->_url(), pageUrl("stays")}));
  // Dropping the gone URL resets the mark just as cleaning does.
  EXPECT_EQ(manager()._cacheHighWaterMark(), -1);
}

TEST_F(LMFetchManagerTest, AGarbledPageIsFiledAsItsRequest) {
  const auto garbled = std::make_shared<LMUIDescription>(m_base + "fetch/garbled/x", 10, 0);
  manager().queueServerData(garbled, LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(noticed(1));
  EXPECT_EQ(m_notices[0].status, 1);
  // The bytes could not be turned into a page, so the cache holds the request object itself, and
  // the notice still gives status 1.
  EXPECT_EQ(manager()._temporaryDataCache(), LMServerDataList::Items{garbled});
}

// --- The file ----------------------------------------------------------------------------------

TEST_F(LMFetchManagerTest, ADamagedFileIsSetAsideAndTheManagerStartsEmpty) {
  manager().queueServerData(page("a", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  const std::string path = manager().saveFilePath();
  LMFetchManager::releaseSharedInstance();  // writes the file on the way out
  // Losing its last byte is enough for the file to count as damaged.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1);
  m_log.clear();
  // The first use after the release creates the new manager, which reads the cut file and sets it
  // aside.
  EXPECT_TRUE(manager()._permanentDataCache().empty());
  EXPECT_EQ(iotest::damagedCopies(path).size(), 1u);

  // The manager goes on as usual, and a missing file is no damage.
  manager().queueServerData(page("b", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager()._permanentDataCache().size(), 1u);
  LMFetchManager::releaseSharedInstance();
  // Removed only after the release, which would otherwise write the file again.
  std::filesystem::remove(path);
  // Cleared so that only what the next start logs is left to check.
  m_log.clear();
  EXPECT_TRUE(manager()._permanentDataCache().empty());
  EXPECT_TRUE(m_log.empty());
}

TEST_F(LMFetchManagerTest, AManagerThatStartsCleanDoesNotReadTheFile) {
  manager().queueServerData(page("a", "basedata"), LMFetchManager::PRIORITY_PAGE, 0);
  ASSERT_TRUE(settle());
  LMFetchManager::releaseSharedInstance();  // writes the file on the way out
  // Shows that the file really holds the page, so the empty cache below comes from the clean start
  // and not from a missing file.
  EXPECT_EQ(LMFetchManager::sharedInstance()._permanentDataCache().size(), 1u);
  LMFetchManager::releaseSharedInstance();
  EXPECT_TRUE(client().fetchManagerWithClearDataOnStart()._permanentDataCache().empty());
}

}  // namespace
