// Server data moving over HTTPS to the local test service: every outcome of the status table,
// request shapes, and the client's headers accepted by the service's own check.

#include "LMAbstractServerData.h"
#include "LMRequestHeaders.h"
#include "LMServerDataDecoder.h"
#include "LMSkinnedView.h"
#include "LumenTestCredentials.h"
#include "LumenTestService.h"
#include "ServerDataTestSupport.h"

#include <host/HttpClient.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>

#include <HostTestSupport.h>
#include <gtest/gtest.h>

namespace {

using lumentest::LumenTestService;
using lumentest::runUntil;
using lumentest::StatusRecorder;
using Status = LMAbstractServerData::NetworkOpStatus;

// Runs real transfers against a service started for each test. The client, its run loop and the
// hooks that server data calls back through all belong to the fixture, and nothing moves unless
// the loop is run.
class LMServerDataHTTPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service comes first because its port and certificate file are needed below. If it fails
    // to start, set-up ends here.
    ASSERT_NO_FATAL_FAILURE(m_service.start(hosttest::testFolder()));
    host::Reachability::reset();
    // The client's headers are tied to this host, port included, so it can be filled in only once
    // the service has its port.
    m_credentials.host = "127.0.0.1:" + std::to_string(m_service.port());
    // Without the service's own authority the client would refuse its certificate, as it does for
    // the untrusted port.
    m_client.setExtraCaFile(m_service.caFile());
    m_hooks.addHeadersToURLRequest = [this](host::HttpRequest& request) {
      m_headers.addHeadersToURLRequest(request);
    };
    // Reads the flag at each call, so a test can switch it between two transfers.
    m_hooks.is2dotXOSVersion = [this] { return m_is2x; };
    m_hooks.clearUrlFromCache = [this](const std::string& url) { m_clearedFromCache.push_back(url); };
    m_hooks.client = &m_client;
  }

  // The default type is neither a page nor a null post, so the special treatment of redirects for
  // those two stays out of the plain status tests.
  std::shared_ptr<LMAbstractServerData> object(const std::string& url,
                                               int32_t type = LMAbstractServerData::ANALYTIC) {
    auto data = std::make_shared<LMAbstractServerData>();
    data->set_dataType(type);
    data->set_url(url);
    return data;
  }
  // Runs the transfer to its report; answers the one status reported (-1 when not exactly one).
  int32_t transfer(LMAbstractServerData& data, bool post = false) {
    StatusRecorder recorder;
    post ? data.initiatePostWithDelegate(&recorder, m_hooks)
         : data.initiateGetWithDelegate(&recorder, m_hooks);
    // If no status comes in time this records a failure and goes on, and the caller gets -1.
    EXPECT_TRUE(runUntil(m_loop, [&] { return !recorder.statuses.empty(); }));
    for (int turn = 0; turn < 3; ++turn) m_loop.runPending();  // nothing further may come
    // Two reports for one transfer also give -1, so a repeated callback can't pass for a success.
    return recorder.statuses.size() == 1 ? recorder.statuses[0] : -1;
  }

  // Order matters in these members: the headers refer to the credentials and the client to the
  // loop, so each is declared after what it uses and destroyed before it.
  LumenTestService m_service;
  lumentest::TestCredentials m_credentials;
  LMRequestHeaders m_headers{m_credentials};
  host::RunLoop m_loop;
  host::HttpClient m_client{m_loop};
  bool m_is2x = false;
  std::vector<std::string> m_clearedFromCache;
  LMServerDataHTTPHooks m_hooks;
};

// Of the 2xx answers tried, 200, 201 and 202 succeed while 203 and 204 count as refused. The plain
// 404 is refused too; only the "404-cut" one is reported as not found.
TEST_F(LMServerDataHTTPTest, EveryAnswerMapsAsTheStatusTableSays) {
  const std::string base = m_service.baseUrl();
  // Same address but a certificate the client has no reason to accept: the transfer ends as no
  // answer, whatever status the path asks for.
  const std::string rogue =
      "https://127.0.0.1:" + std::to_string(m_service.untrustedPort()) + "/lumen/status/200";
  const std::string refused =
      "https://127.0.0.1:" + std::to_string(LumenTestService::closedPort()) + "/lumen/x";
  const struct {
    std::string url;
    bool post;
    int32_t status;
  } cases[] = {
      {base + "status/200", false, Status::NETWORK_OP_SUCCEEDED},
      {base + "status/201", false, Status::NETWORK_OP_SUCCEEDED},
      {base + "status/202", true, Status::NETWORK_OP_SUCCEEDED},
      {base + "status/204", false, Status::NETWORK_OP_REFUSED},
      {base + "status/203", false, Status::NETWORK_OP_REFUSED},
      {base + "status/400", false, Status::NETWORK_OP_REFUSED},
      {base + "status/404", false, Status::NETWORK_OP_REFUSED},
      {base + "status/404-cut", false, Status::NETWORK_OP_NOT_FOUND},
      {base + "status/410", true, Status::NETWORK_OP_GONE},
      {base + "status/500", false, Status::NETWORK_OP_REFUSED},
      {refused, false, Status::NETWORK_OP_NO_ANSWER},
      {rogue, false, Status::NETWORK_OP_NO_ANSWER},
      {base + "redirect?to=status/201", false, Status::NETWORK_OP_SUCCEEDED},
  };
  for (const auto& c : cases) {
    auto data = object(c.url);
    EXPECT_EQ(transfer(*data, c.post), c.status) << c.url;
    EXPECT_FALSE(data->_networkOpInProgress());
    // One attempt is counted whatever the outcome, and following a redirect does not add another.
    EXPECT_EQ(data->_networkOpAttemptCount(), 1);
  }
  // The same 400 that was refused above has a status of its own when the hook reports a 2.x
  // system.
  m_is2x = true;
  EXPECT_EQ(transfer(*object(base + "status/400")), Status::NETWORK_OP_BAD_REQUEST_ON_2X);
  // A URL the client cannot connect to reports at once.
  StatusRecorder recorder;
  // The object is a temporary that ends with this statement, and the loop is not run, so the
  // report has to come from within the call.
  object("no url")->initiateGetWithDelegate(&recorder, m_hooks);
  EXPECT_EQ(recorder.statuses, std::vector<int32_t>{Status::NETWORK_OP_NO_ANSWER});
  // Every request the service saw carried headers it accepts.
  for (const nlohmann::json& record : m_service.requests())
    EXPECT_EQ(record["check"], "ok") << record["path"];
}

TEST_F(LMServerDataHTTPTest, AnswerBodyStaysForTheDelegateAndARedirectedPageTakesItsFinalUrl) {
  auto page = object(m_service.baseUrl() + "redirect?to=page/final", LMAbstractServerData::UI_DESCRIPTION);
  EXPECT_EQ(transfer(*page), Status::NETWORK_OP_SUCCEEDED);
  EXPECT_EQ(page->_url(), m_service.baseUrl() + "page/final");
  // Only the final URL is cleared from the cache, not the redirecting one.
  EXPECT_EQ(m_clearedFromCache, std::vector<std::string>{m_service.baseUrl() + "page/final"});
  ASSERT_TRUE(page->updatedDataAvailable());
  // A page needs no image decoder, so an empty set of decoders is enough.
  const auto decoded = LMServerDataDecoder::serverDataFromUpdatedData(*page, LMImageDecoding());
  EXPECT_EQ(decoded->_dataType(), LMAbstractServerData::UI_DESCRIPTION);

  // A null post answered from another URL reports so even with a final 200.
  auto post = object(m_service.baseUrl() + "redirect?to=status/200", LMAbstractServerData::NULL_POST);
  EXPECT_EQ(transfer(*post, true), Status::NETWORK_OP_REDIRECTED_NULL_POST);
  // Unlike the page above, the null post keeps the URL it was sent to.
  EXPECT_EQ(post->_url(), m_service.baseUrl() + "redirect?to=status/200");
}

// A page whose URL changes once its answer has begun: the answer counts as redirected when it came
// from another URL than the page has at its end.
class RenamedWhileAnswered : public LMAbstractServerData {
 public:
  explicit RenamedWhileAnswered(std::string newUrl) : m_newUrl(std::move(newUrl)) {
    set_dataType(UI_DESCRIPTION);
  }

 private:
  std::string m_newUrl;

  // Renames the page as soon as a piece of the body arrives and discards the bytes. Further pieces
  // set the same URL again, which changes nothing.
  void didReceiveData(const char*, size_t) override { set_url(m_newUrl); }
};

TEST_F(LMServerDataHTTPTest, AnAnswerIsRedirectedWhenItsUrlDiffersFromThePagesAtTheEnd) {
  const std::string base = m_service.baseUrl();
  // Asked for and answered from page/asked, renamed meanwhile: the page takes the answering URL back.
  auto renamed = std::make_shared<RenamedWhileAnswered>(base + "page/renamed");
  renamed->set_url(base + "page/asked");
  EXPECT_EQ(transfer(*renamed), Status::NETWORK_OP_SUCCEEDED);
  // The answer came from page/asked while the page was called page/renamed, so the two differ at
  // the end and the page takes the answering URL, although no redirect took place.
  EXPECT_EQ(renamed->_url(), base + "page/asked");
  EXPECT_EQ(m_clearedFromCache, std::vector<std::string>{base + "page/asked"});

  // Redirected to page/final and renamed to it meanwhile: no longer another URL.
  m_clearedFromCache.clear();
  auto caughtUp = std::make_shared<RenamedWhileAnswered>(base + "page/final");
  caughtUp->set_url(base + "redirect?to=page/final");
  EXPECT_EQ(transfer(*caughtUp), Status::NETWORK_OP_SUCCEEDED);
  EXPECT_EQ(caughtUp->_url(), base + "page/final");
  // The page already bears the answering URL, so there is no redirect to handle and no cache entry
  // to clear.
  EXPECT_TRUE(m_clearedFromCache.empty());
}

TEST_F(LMServerDataHTTPTest, EachKindOfAnswerHasItsOwnLimit) {
  // The size is that of the body once unpacked. The limit must hold for this, not for the few
  // bytes that cross the wire.
  const auto bomb = [this](size_t inflated) {
    return m_service.baseUrl() + "hostile/gzip-bomb?size=" + std::to_string(inflated);
  };
  const size_t dataLimit = LMAbstractServerData::DATA_LIMITS.maxBodyBytes;
  const size_t imageLimit = LMAbstractServerData::IMAGE_LIMITS.maxBodyBytes;
  // The table needs this order: dataLimit + 1 has to be too much for a page and still fit for an
  // image.
  ASSERT_LT(dataLimit, imageLimit);
  const struct {
    int32_t type;
    size_t inflated;
    int32_t status;
  } cases[] = {
      {LMAbstractServerData::UI_DESCRIPTION, dataLimit, Status::NETWORK_OP_SUCCEEDED},
      {LMAbstractServerData::UI_DESCRIPTION, dataLimit + 1, Status::NETWORK_OP_NO_ANSWER},
      {LMAbstractServerData::LEADERBOARD, dataLimit + 1, Status::NETWORK_OP_NO_ANSWER},
      {LMAbstractServerData::IMAGE, dataLimit + 1, Status::NETWORK_OP_SUCCEEDED},
      {LMAbstractServerData::IMAGE, imageLimit + 1, Status::NETWORK_OP_NO_ANSWER},
  };
  for (const auto& c : cases) {
    auto data = object(bomb(c.inflated), c.type);
    EXPECT_EQ(transfer(*data), c.status) << c.type << " " << c.inflated;
    // A transfer over its limit must leave nothing behind, not the part received before the limit
    // was reached.
    EXPECT_EQ(data->_receivedData().size(), c.status == Status::NETWORK_OP_SUCCEEDED ? c.inflated : 0);
  }
  // This body has no end, so the transfer can finish only by being stopped.
  auto endless = object(m_service.baseUrl() + "hostile/endless", LMAbstractServerData::UI_DESCRIPTION);
  EXPECT_EQ(transfer(*endless), Status::NETWORK_OP_NO_ANSWER);
}

TEST_F(LMServerDataHTTPTest, ServerImagesLargerThanTheScreensAreRefused) {
  LMImageDecoding images;
  LMSkinnedView::installImageDecoder(images);
  // 2048 x 2048 pixels fit; one more pixel a side does not.
  for (const int side : {2048, 2049}) {
    auto image = object(m_service.baseUrl() + "hostile/image-bomb?side=" + std::to_string(side),
                        LMAbstractServerData::IMAGE);
    // Both images arrive in full; it is the decoder, not the transfer, that turns the larger one
    // down.
    ASSERT_EQ(transfer(*image), Status::NETWORK_OP_SUCCEEDED);
    EXPECT_EQ(images.decode(image->_receivedData()).isNull(), side > 2048) << side;
  }
}

TEST_F(LMServerDataHTTPTest, PostsSendTheirBodyAndContentType) {
  auto login = object(m_service.baseUrl() + "j_spring_security_check");
  // Raw post data goes out as a form, whereas the dictionary set on the next object goes out as
  // JSON.
  login->set_postData(host::Data{'a', '=', '1'});
  EXPECT_EQ(transfer(*login, true), Status::NETWORK_OP_SUCCEEDED);
  auto json = object(m_service.baseUrl() + "echo");
  json->set_mainDataDictionary(host::Dictionary{{"k", "v"}});
  EXPECT_EQ(transfer(*json, true), Status::NETWORK_OP_SUCCEEDED);
  auto overlayPage = object(m_service.baseUrl() + "page/tab", LMAbstractServerData::UI_DESCRIPTION);
  overlayPage->set_uiViewType(LMAbstractServerData::OVERLAY_PAGE);
  EXPECT_EQ(transfer(*overlayPage), Status::NETWORK_OP_SUCCEEDED);

  const std::vector<nlohmann::json> records = m_service.requests();
  // Transfers ran one after another, so the records stand in the order login, JSON post, page.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["headers"]["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(records[0]["body"], "a=1");
  EXPECT_EQ(records[1]["headers"]["content-type"], "application/json");
  EXPECT_EQ(records[1]["body"], json->JSONRepresentation());
  EXPECT_EQ(records[2]["method"], "GET");
  // The content type is sent with a GET as well, though it has no body.
  EXPECT_EQ(records[2]["headers"]["content-type"], "application/json");
  // The overlay page type gives this value; the plain post before it must not have the header at
  // all.
  EXPECT_EQ(records[2]["headers"]["x-lumen-uiview"], "lumen-tab");
  EXPECT_FALSE(records[1]["headers"].contains("x-lumen-uiview"));
}

TEST_F(LMServerDataHTTPTest, PostedPageIsNeverCachedEvenWhenItFails) {
  // Nothing listens on this port, so the mark against caching can't depend on an answer having
  // come.
  auto page = object("https://127.0.0.1:" + std::to_string(LumenTestService::closedPort()) + "/lumen/page/p",
                     LMAbstractServerData::UI_DESCRIPTION);
  EXPECT_EQ(transfer(*page, true), Status::NETWORK_OP_NO_ANSWER);
  EXPECT_TRUE(page->doNotCache());
}

TEST_F(LMServerDataHTTPTest, ClientHeadersNeverLeaveTheServiceHost) {
  const std::string elsewhere = "https://localhost:" + std::to_string(m_service.port()) + "/lumen/echo";
  EXPECT_EQ(transfer(*object(m_service.baseUrl() + "redirect?to=" + elsewhere)),
            Status::NETWORK_OP_SUCCEEDED);
  EXPECT_EQ(transfer(*object(elsewhere)), Status::NETWORK_OP_SUCCEEDED);
  const std::vector<nlohmann::json> records = m_service.requests();
  // The redirect gives two records, the asked URL and its target, and the direct request gives the
  // third. Only the first may carry the client's headers.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[0]["headers"].contains("x-lumen-secret"));
  for (const nlohmann::json& record : {records[1], records[2]}) {
    EXPECT_EQ(record["host"], "localhost");
    // A search that starts at position 0 finds the prefix only at the very beginning of the name,
    // so 0 means the header is one of the client's.
    for (const auto& [name, value] : record["headers"].items())
      EXPECT_NE(name.rfind("x-lumen-", 0), 0u) << name;
  }
}

// Three ways to lose interest in a running transfer: clearing the delegate, releasing the object
// and dropping its data. The loop runs until all three requests have ended, and none may report.
TEST_F(LMServerDataHTTPTest, CancelledOrReleasedTransfersTellNobody) {
  StatusRecorder recorder;
  auto cleared = object(m_service.baseUrl() + "status/200");
  cleared->initiateGetWithDelegate(&recorder, m_hooks);
  cleared->clearDelegate();
  auto released = object(m_service.baseUrl() + "status/200");
  released->initiateGetWithDelegate(&recorder, m_hooks);
  released.reset();
  auto dropped = object(m_service.baseUrl() + "page/p");
  dropped->initiateGetWithDelegate(&recorder, m_hooks);
  dropped->dropReceivedData();
  // The client is new in each test, so its first three requests have the numbers 1 to 3.
  EXPECT_TRUE(runUntil(
      m_loop, [&] { return !m_client.isRunning(1) && !m_client.isRunning(2) && !m_client.isRunning(3); }));
  // Extra turns give a late report the chance to show up before the recorder is checked.
  for (int turn = 0; turn < 5; ++turn) m_loop.runPending();
  EXPECT_TRUE(recorder.statuses.empty());
  EXPECT_TRUE(cleared->_networkOpInProgress());  // the queues reset it when they queue it again
}

}  // namespace
