// The host's HTTP client against the local test service: trust, redirects, cookies, failures, and
// the limits that hold against a hostile server.

#include "LumenTestService.h"

#include <host/Clock.h>
#include <host/HttpClient.h>
#include <host/NotificationCenter.h>
#include <host/PercentEncoding.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>

#include <HostTestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using host::HttpClient;
using host::HttpRequest;
using host::RunLoop;
using lumentest::LumenTestService;
using lumentest::runUntil;

// Keeps what the client tells its delegate about one connection, for the test to look at
// afterwards. The client is handed its address, so a recorder has to stay in place while its
// connection runs.
struct Recorder : host::HttpConnectionDelegate {
  std::vector<long> statuses;
  std::string url;
  std::string body;
  size_t largestDelivery = 0;
  bool finished = false;
  std::string error;
  // Runs after a piece has been added to body, so a test can act from inside the client's
  // callback.
  std::function<void()> onData;

  void didReceiveResponse(long status, const std::string& responseUrl) override {
    statuses.push_back(status);
    url = responseUrl;
    // Each response starts the body afresh, so body holds only what came after the latest one.
    body.clear();
  }
  void didReceiveData(const char* bytes, size_t size) override {
    body.append(bytes, size);
    largestDelivery = std::max(largestDelivery, size);
    if (onData) onData();
  }
  void didFinishLoading() override { finished = true; }
  // over() recognizes a failure by a non-empty error, so an empty message is stored as "?";
  // otherwise a wait for the end would not see it.
  void didFailWithError(const std::string& message) override { error = message.empty() ? "?" : message; }
  bool over() const { return finished || !error.empty(); }
};

// Gives each test a service of its own with its files in the test's folder, and a client that
// trusts that service's CA and runs on the test's own loop. Nothing moves on the connections
// unless the test turns that loop, through runUntil or runPending.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside start only returns from start; the macro makes it end SetUp too.
    ASSERT_NO_FATAL_FAILURE(m_service.start(hosttest::testFolder()));
    m_client.setExtraCaFile(m_service.caFile());
    // Reachability is kept per process, not per client, so what an earlier test learned about a
    // host is dropped here.
    host::Reachability::reset();
  }

  // Runs request to its end; fails the test when it does not end in time.
  Recorder run(const HttpRequest& request) {
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value. A
    // request that start turns down, giving 0, is a failure here, so tests of refused URLs call
    // start themselves.
    Recorder recorder;
    EXPECT_NE(m_client.start(request, &recorder), 0u);
    EXPECT_TRUE(runUntil(m_loop, [&] { return recorder.over(); }));
    return recorder;
  }
  Recorder get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return run(request);
  }

  // The order matters: members are destroyed last to first, so the client goes before the loop it
  // was built on, and the service outlives both.
  LumenTestService m_service;
  RunLoop m_loop;
  HttpClient m_client{m_loop};
};

TEST_F(HttpClientTest, TrustsTheSystemAndTheExtraCaOnly) {
  const Recorder trusted = get(m_service.origin() + "/plain/status/201");
  EXPECT_TRUE(trusted.finished) << trusted.error;
  EXPECT_EQ(trusted.statuses, std::vector<long>{201});
  EXPECT_NE(trusted.body.find("\"status\": 201"), std::string::npos);

  // The certificate behind this port is not covered by the CA file. The connection must fail
  // before any answer is handed on, hence no status at all.
  const Recorder rogue =
      get("https://127.0.0.1:" + std::to_string(m_service.untrustedPort()) + "/plain/echo");
  EXPECT_FALSE(rogue.finished);
  EXPECT_FALSE(rogue.error.empty());
  EXPECT_TRUE(rogue.statuses.empty());

  // The same service that was trusted above is refused by a client without the extra CA, which
  // shows that the trust came from that file and not from the system.
  HttpClient systemTrustOnly(m_loop);
  HttpRequest request;
  request.url = m_service.origin() + "/plain/echo";
  Recorder withoutCa;
  ASSERT_NE(systemTrustOnly.start(request, &withoutCa), 0u);
  EXPECT_TRUE(runUntil(m_loop, [&] { return withoutCa.over(); }));
  EXPECT_FALSE(withoutCa.finished);
  EXPECT_FALSE(withoutCa.error.empty());
}

// The client's trust store is built once and shared by its connections; it follows the extra CA
// setting and a rewrite of the file. Each step below opens a new connection ("localhost" and
// "127.0.0.1" are different hosts to libcurl's connection cache).
TEST_F(HttpClientTest, TheTrustStoreFollowsTheExtraCaFile) {
  // A second service with a CA of its own lets the test tell which CA the client holds at each
  // step: exactly one of the two services should be reachable.
  LumenTestService other;
  const std::string folder = std::filesystem::path(m_service.caFile()).parent_path();  // the test's
  const std::string otherFolder = folder + "/other";
  std::filesystem::create_directories(otherFolder);
  ASSERT_NO_FATAL_FAILURE(other.start(otherFolder));
  const auto url = [](const LumenTestService& service, const std::string& host) {
    return "https://" + host + ":" + std::to_string(service.port()) + "/plain/status/201";
  };
  // The copy is made beside the target and then renamed over it, so the path never names a
  // half-written file, and the client meets a different file under an unchanged name.
  const auto replaceFile = [](const std::string& path, const std::string& from) {
    std::filesystem::copy_file(from, path + ".new", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(path + ".new", path);
  };

  m_client.setExtraCaFile(folder + "/no-such-ca.pem");
  EXPECT_FALSE(get(url(m_service, "127.0.0.1")).error.empty()) << "an unreadable CA file trusts nothing more";

  const std::string caFile = folder + "/extra-ca.pem";
  replaceFile(caFile, m_service.caFile());
  m_client.setExtraCaFile(caFile);
  EXPECT_TRUE(get(url(m_service, "127.0.0.1")).finished);
  EXPECT_FALSE(get(url(other, "127.0.0.1")).finished);

  replaceFile(caFile, other.caFile());
  EXPECT_TRUE(get(url(other, "localhost")).finished) << "the rewritten file is read again";
  EXPECT_FALSE(get(url(m_service, "localhost")).finished) << "the CA it held is trusted no more";

  m_client.setExtraCaFile(m_service.caFile());
  EXPECT_TRUE(get(url(m_service, "localhost")).finished) << "another file is read";
}

TEST_F(HttpClientTest, OriginHeadersStayWithTheOriginAcrossRedirects) {
  // Same service and same port under another host name: the host alone makes it another origin.
  const std::string elsewhere = "https://localhost:" + std::to_string(m_service.port()) + "/plain/echo";
  for (const std::string& target : {std::string("echo"), elsewhere}) {
    HttpRequest request;
    // The relative target "echo" resolves against /plain/redirect to /plain/echo on the same
    // origin; the other target is a whole URL.
    request.url = m_service.origin() + "/plain/redirect?to=" + (target == "echo" ? target : elsewhere);
    request.setHeader("x-lumen-appid", "private", HttpRequest::ORIGIN_ONLY);
    request.setHeader("Content-Type", "application/json");
    const Recorder recorder = run(request);
    EXPECT_TRUE(recorder.finished) << recorder.error;
    // Only the final answer reaches the delegate; the redirect's own status is not reported.
    EXPECT_EQ(recorder.statuses, std::vector<long>{200});
    const nlohmann::json last = m_service.requests().back();
    EXPECT_EQ(last["path"], "/plain/echo");
    EXPECT_EQ(last["headers"]["content-type"], "application/json");
    // The header marked ORIGIN_ONLY goes along only while the origin stays the same, whereas
    // Content-Type arrives in both cases.
    EXPECT_EQ(last["headers"].contains("x-lumen-appid"), target == "echo") << target;
    EXPECT_EQ(recorder.url, target == "echo" ? m_service.origin() + "/plain/echo" : elsewhere);
  }
}

// "https:///host" names host, as libcurl reads it: a later URL of that form names its own host, not
// the one before it.
TEST_F(HttpClientTest, OriginsBehindExtraSlashesAreTheirOwn) {
  const std::string port = std::to_string(m_service.port());
  EXPECT_TRUE(get("https:///127.0.0.1:" + port + "/plain/echo").finished);
  HttpRequest request;
  request.url = "https:///localhost:" + port +
                "/plain/redirect?to=" + host::percentEncodeComponent(m_service.origin() + "/plain/echo");
  request.setHeader("x-lumen-appid", "private", HttpRequest::ORIGIN_ONLY);
  EXPECT_TRUE(run(request).finished);
  EXPECT_FALSE(m_service.requests().back()["headers"].contains("x-lumen-appid"));
}

TEST_F(HttpClientTest, PostRedirectedBy302ArrivesAsGetWithoutBody) {
  HttpRequest request;
  request.method = "POST";
  request.url = m_service.origin() + "/plain/redirect?to=echo&code=302";
  request.body = "{\"a\":1}";
  EXPECT_TRUE(run(request).finished);
  // Both hops are in the service's log: the POST with its body, then the GET that the 302 turned
  // it into.
  const std::vector<nlohmann::json> records = m_service.requests();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["method"], "POST");
  EXPECT_EQ(records[0]["body"], "{\"a\":1}");
  EXPECT_EQ(records[1]["method"], "GET");
  EXPECT_EQ(records[1]["body"], "");
}

// A redirect is its Location header's, in any case of its name; a 3xx answer without one is final,
// even after a redirect that had one.
TEST_F(HttpClientTest, ARedirectIsFollowedByItsLocationHeaderAlone) {
  struct Case {
    std::string query;
    std::vector<long> statuses;
  };
  // The target of the last case: a redirect whose only pointer is in X-Location. The first hop has
  // a real Location and is followed; the second must end the chain with its 302 and not reuse the
  // earlier location. It is percent-encoded below so that its "&header=" stays part of the "to"
  // value.
  const std::string unlocated = "redirect?to=echo&header=X-Location";
  for (const Case& test : {Case{"to=echo&header=Location", {200}}, Case{"to=echo&header=location", {200}},
                           Case{"to=echo&header=LOCATION", {200}}, Case{"to=echo&header=X-Location", {302}},
                           Case{"to=echo&header=Content-Location", {302}},
                           Case{"to=" + host::percentEncodeComponent(unlocated), {302}}}) {
    const Recorder recorder = get(m_service.origin() + "/plain/redirect?" + test.query);
    EXPECT_TRUE(recorder.finished) << test.query << ": " << recorder.error;
    EXPECT_EQ(recorder.statuses, test.statuses) << test.query;
  }
}

TEST_F(HttpClientTest, EndlessRedirectsFail) {
  const Recorder recorder = get(m_service.origin() + "/plain/redirect-loop");
  EXPECT_EQ(recorder.error, "too many redirects");
  // The first request plus one for each redirect followed; the answer to the last of them is the
  // one that goes over the limit.
  EXPECT_EQ(m_service.requests().size(), size_t(HttpClient::MAX_REDIRECTS + 1));
  // The next connection counts its own.
  const Recorder next = get(m_service.origin() + "/plain/redirect?to=echo");
  EXPECT_TRUE(next.finished) << next.error;
}

TEST_F(HttpClientTest, ARedirectThatCannotBeFollowedSaysSo) {
  const Recorder recorder = get(
      m_service.origin() + "/plain/redirect?to=" + host::percentEncodeComponent("mailto:quill@lumen.test"));
  EXPECT_EQ(recorder.error, "cannot follow the redirect");
  EXPECT_FALSE(recorder.finished);
}

TEST_F(HttpClientTest, RedirectsFromHttpsToPlainHttpAreRefused) {
  // A 307 keeps the method and the body, so following it with the POST would send the body
  // unencrypted.
  const std::string plain = "http://127.0.0.1:" + std::to_string(m_service.httpPort()) + "/redirect";
  for (const char* method : {"GET", "POST"}) {
    HttpRequest request;
    request.method = method;
    request.url = m_service.origin() + "/plain/redirect?code=307&to=" + host::percentEncodeComponent(plain);
    request.body = "secret=1";
    const Recorder recorder = run(request);
    EXPECT_EQ(recorder.error, "redirect from https to plain http refused") << method;
    EXPECT_TRUE(recorder.statuses.empty());
  }
  // The error alone would not prove that nothing was sent, so the service's log is searched for a
  // request that reached the plain port.
  for (const nlohmann::json& record : m_service.requests())
    EXPECT_NE(record["check"], "plain") << record.dump();
}

// What a hostile answer may make the client hold is a number of bytes: the body's limit.
TEST_F(HttpClientTest, AnswersLargerThanTheLimitFailOnceTheLimitIsPassed) {
  struct Case {
    const char* endpoint;
    size_t maxBodyBytes;
  };
  const Case cases[] = {
      {"gzip-bomb", size_t(1) << 20},                     // 2 GiB once inflated
      {"endless", size_t(1) << 20},                       // never ends
      {"image-bomb", 1000},                               // declares a longer body than the limit
      {"gzip-bomb?size=1048576", (size_t(1) << 20) - 1},  // one byte over, once inflated
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.url = m_service.origin() + "/plain/hostile/" + c.endpoint;
    request.limits.maxBodyBytes = c.maxBodyBytes;
    const Recorder recorder = run(request);
    EXPECT_EQ(recorder.error, "answer larger than " + std::to_string(c.maxBodyBytes) + " bytes")
        << c.endpoint;
    // Neither the total handed to the delegate nor any single piece may exceed the limit, so the
    // check has to come before the delivery.
    EXPECT_LE(recorder.body.size(), c.maxBodyBytes) << c.endpoint;
    EXPECT_LE(recorder.largestDelivery, c.maxBodyBytes) << c.endpoint;
  }
  // The same answer with a limit of exactly its size arrives whole: the limit itself is still
  // allowed.
  HttpRequest whole;
  whole.url = m_service.origin() + "/plain/hostile/gzip-bomb?size=1048576";
  whole.limits.maxBodyBytes = size_t(1) << 20;
  const Recorder exact = run(whole);
  EXPECT_TRUE(exact.finished) << exact.error;
  EXPECT_EQ(exact.body, std::string(size_t(1) << 20, '\0'));
}

TEST_F(HttpClientTest, ATrickleFailsAtItsDeadlineOnTheClientsClock) {
  // The test moves the time itself, in microseconds, so 30 seconds pass without waiting for them.
  host::ManualClock clock(host::Clock::now());
  const host::ScopedClock installed(clock);
  HttpRequest request;
  request.url = m_service.origin() + "/plain/hostile/trickle";
  request.limits.deadlineSeconds = 30;
  Recorder recorder;
  ASSERT_NE(m_client.start(request, &recorder), 0u);
  // Two bytes show that the answer is under way. The deadline covers the whole answer, so bytes
  // that keep coming do not put it off.
  ASSERT_TRUE(runUntil(m_loop, [&] { return recorder.body.size() >= 2; }));
  // At 29 seconds the connection must still run; the further second below brings it to its limit
  // of 30.
  clock.advance(29 * 1000000);
  m_loop.runPending();
  EXPECT_FALSE(recorder.over());
  clock.advance(1000000);
  EXPECT_TRUE(runUntil(m_loop, [&] { return recorder.over(); }));
  EXPECT_EQ(recorder.error, "no whole answer within 30 seconds");
  EXPECT_FALSE(recorder.finished);
}

TEST_F(HttpClientTest, EachConnectionFailsAtItsOwnDeadline) {
  host::ManualClock clock(host::Clock::now());
  const host::ScopedClock installed(clock);
  HttpRequest request;
  request.url = m_service.origin() + "/plain/hostile/trickle";
  // The later connection has the earlier deadline; a finished one leaves the others theirs.
  const int deadlines[] = {60, 30, 45};
  Recorder recorders[3];
  host::HttpClient::ConnectionId ids[3];
  for (int i = 0; i < 3; ++i) {
    request.limits.deadlineSeconds = deadlines[i];
    ids[i] = m_client.start(request, &recorders[i]);
    ASSERT_NE(ids[i], 0u);
  }
  // Waits for the third connection to be in the middle of its answer, so that the cancel hits a
  // live transfer.
  ASSERT_TRUE(runUntil(m_loop, [&] { return recorders[2].body.size() >= 2; }));
  m_client.cancel(ids[2]);
  const auto over = [&] {
    return std::vector<bool>{recorders[0].over(), recorders[1].over(), recorders[2].over()};
  };
  clock.advance(29 * 1000000);
  m_loop.runPending();
  EXPECT_EQ(over(), (std::vector<bool>{false, false, false}));
  clock.advance(1000000);
  EXPECT_TRUE(runUntil(m_loop, [&] { return recorders[1].over(); }));
  EXPECT_EQ(recorders[1].error, "no whole answer within 30 seconds");
  clock.advance(29 * 1000000);
  m_loop.runPending();
  EXPECT_EQ(over(), (std::vector<bool>{false, true, false}));
  clock.advance(1000000);
  EXPECT_TRUE(runUntil(m_loop, [&] { return recorders[0].over(); }));
  EXPECT_EQ(recorders[0].error, "no whole answer within 60 seconds");
  EXPECT_FALSE(recorders[2].over());  // cancelled: not a word to its delegate
}

TEST_F(HttpClientTest, AnOversizedHeaderIsSaidToBeOne) {
  EXPECT_EQ(get(m_service.origin() + "/plain/hostile/big-header").error, "answer header too large");
  // A smaller header from the same endpoint passes, so the failure above is due to the size alone.
  EXPECT_TRUE(get(m_service.origin() + "/plain/hostile/big-header?size=1000").finished);
}

TEST_F(HttpClientTest, OneCookieStoreForEveryConnection) {
  // The answer to this POST sets the session cookie. The echo request that follows is a connection
  // of its own and must still send it.
  HttpRequest login;
  login.method = "POST";
  login.url = m_service.origin() + "/plain/j_spring_security_check";
  EXPECT_TRUE(run(login).finished);
  const Recorder echo = get(m_service.origin() + "/plain/echo");
  EXPECT_NE(echo.body.find("LUMENSESSION=s1"), std::string::npos) << echo.body;
  ASSERT_EQ(m_client.cookies().size(), 1u);
  EXPECT_NE(m_client.cookies()[0].find("LUMENSESSION"), std::string::npos);
  m_client.clearCookies();
  EXPECT_TRUE(m_client.cookies().empty());
}

TEST_F(HttpClientTest, DeletingOneHostsCookiesKeepsTheOthers) {
  const std::string port = ":" + std::to_string(m_service.port());
  // Both names lead to the same service, but cookies belong to a host name, so each login leaves a
  // cookie of its own.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    HttpRequest login;
    login.method = "POST";
    login.url = std::string("https://") + host + port + "/plain/j_spring_security_check";
    EXPECT_TRUE(run(login).finished);
  }
  ASSERT_EQ(m_client.cookies().size(), 2u);
  m_client.deleteCookies("LOCALHOST" + port);  // names compare without case; the port is ignored
  ASSERT_EQ(m_client.cookies().size(), 1u);
  // A cookie is given as a line of tab-separated fields, so the tab ends the domain name.
  EXPECT_NE(m_client.cookies()[0].find("127.0.0.1\t"), std::string::npos) << m_client.cookies()[0];
  m_client.deleteCookies("0.0.1");  // not a domain of the cookie's host
  EXPECT_EQ(m_client.cookies().size(), 1u);
  m_client.deleteCookies("127.0.0.1");
  EXPECT_TRUE(m_client.cookies().empty());
}

TEST_F(HttpClientTest, CutShort404FailsAfterItsResponse) {
  // The service sends the status and then cuts the answer short, so the delegate gets the response
  // first and the failure afterwards. A 404 on its own is not a failure: it is a status like any
  // other.
  const Recorder recorder = get(m_service.origin() + "/plain/status/404-cut");
  EXPECT_EQ(recorder.statuses, std::vector<long>{404});
  EXPECT_FALSE(recorder.finished);
  EXPECT_FALSE(recorder.error.empty());
}

TEST_F(HttpClientTest, RefusedConnectionMakesTheHostUnreachableUntilItAnswers) {
  int changes = 0;
  // The callback refers to the local counter, so the observer has to be removed before the test
  // returns.
  host::NotificationCenter::defaultCenter().addObserver(
      this, host::Reachability::CHANGED_NOTIFICATION, nullptr, [&](const host::Notification& n) {
        EXPECT_EQ(n.userInfo.at("host").stringValue(), "127.0.0.1");
        ++changes;
      });
  const Recorder refused =
      get("https://127.0.0.1:" + std::to_string(LumenTestService::closedPort()) + "/plain/echo");
  EXPECT_FALSE(refused.error.empty());
  EXPECT_FALSE(host::Reachability::isHostReachable("127.0.0.1"));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(get(m_service.origin() + "/plain/echo").finished);
  EXPECT_TRUE(host::Reachability::isHostReachable("127.0.0.1"));
  EXPECT_EQ(changes, 2);
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(HttpClientTest, CancellingAConnectionThatIsOverLeavesTheOthersRunning) {
  HttpRequest request;
  request.url = m_service.origin() + "/plain/echo";
  Recorder first;
  const HttpClient::ConnectionId over = m_client.start(request, &first);
  EXPECT_TRUE(runUntil(m_loop, [&] { return first.over(); }));
  Recorder second;
  const HttpClient::ConnectionId running = m_client.start(request, &second);
  // A number that is over must not be taken for the connection now running, even if that one uses
  // the same resources.
  m_client.cancel(over);
  EXPECT_FALSE(m_client.isRunning(over));
  EXPECT_TRUE(m_client.isRunning(running));
  EXPECT_TRUE(runUntil(m_loop, [&] { return second.over(); }));
  EXPECT_TRUE(second.finished) << second.error;
}

// A socket opened while another is watched may get a lower descriptor (one a cancelled connection
// closed): it is watched as well, and both connections go on.
TEST_F(HttpClientTest, EverySocketOfRunningConnectionsIsWatched) {
  // A trickling answer keeps its socket open for as long as the test needs. Different host names
  // give the two connections separate sockets.
  HttpRequest trickle;
  trickle.url = m_service.origin() + "/plain/hostile/trickle";
  Recorder first;
  const HttpClient::ConnectionId closing = m_client.start(trickle, &first);
  trickle.url = "https://localhost:" + std::to_string(m_service.port()) + "/plain/hostile/trickle";
  Recorder second;
  const HttpClient::ConnectionId staying = m_client.start(trickle, &second);
  EXPECT_TRUE(runUntil(m_loop, [&] { return !first.body.empty() && !second.body.empty(); }));
  m_client.cancel(closing);  // a connection cut in the middle of an answer is closed

  const Recorder third = get(m_service.origin() + "/plain/echo");
  EXPECT_TRUE(third.finished) << third.error;
  // Any bytes beyond this count must have come after the third connection opened and ended, so
  // they prove that the second one's socket is still watched.
  const size_t received = second.body.size();
  EXPECT_TRUE(runUntil(m_loop, [&] { return second.body.size() > received; }));
  EXPECT_TRUE(m_client.isRunning(staying));
  m_client.cancel(staying);
}

// A kept connection's socket stays watched, asking for nothing, between its requests; a socket that
// libcurl closes then is let go of at the loop's next look, not reported turn after turn.
TEST_F(HttpClientTest, TheLoopGoesQuietOnceItsConnectionsAreOver) {
  EXPECT_TRUE(get(m_service.origin() + "/plain/echo").finished);  // kept
  EXPECT_EQ(get(m_service.origin() + "/plain/hostile/big-header").error,
            "answer header too large");  // closed
  // The closing may take some turns, so the test first waits for one turn with nothing to do. The
  // three after it must be idle too: a closed socket still being watched would report itself again
  // on each.
  EXPECT_TRUE(runUntil(m_loop, [&] { return !m_loop.runPending(); }));
  for (int turn = 0; turn < 3; ++turn) EXPECT_FALSE(m_loop.runPending()) << turn;
  EXPECT_TRUE(get(m_service.origin() + "/plain/echo").finished);
}

TEST_F(HttpClientTest, CancelFromACallbackEndsTheConnectionQuietly) {
  Recorder recorder;
  HttpRequest request;
  request.url = m_service.origin() + "/plain/page/big";
  HttpClient::ConnectionId id = 0;
  // The callback refers to id, not to its present value, because start gives the number only after
  // the callback is in place.
  recorder.onData = [&] { m_client.cancel(id); };
  id = m_client.start(request, &recorder);
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(runUntil(m_loop, [&] { return !m_client.isRunning(id); }));
  // Gives a late finish or failure the chance to arrive; a cancelled connection must report
  // neither.
  for (int turn = 0; turn < 5; ++turn) m_loop.runPending();
  EXPECT_FALSE(recorder.over());
  EXPECT_FALSE(recorder.body.empty());
}

// Requests made one after another run on the same kept libcurl handle.
TEST_F(HttpClientTest, ARequestCarriesNothingOfTheOneBefore) {
  // Sets everything that could stick to a kept handle: a method, a body, headers of both scopes
  // and a body limit of 4 bytes. The two requests after it set none of these except their own
  // method.
  HttpRequest post;
  post.method = "POST";
  post.url = m_service.origin() + "/plain/echo";
  post.body = "{\"a\":1}";
  post.setHeader("x-lumen-appid", "private", HttpRequest::ORIGIN_ONLY);
  post.setHeader("X-Extra", "1");
  post.limits = host::HttpLimits{4, 60};
  const Recorder limited = run(post);
  EXPECT_EQ(limited.error, "answer larger than 4 bytes");

  HttpRequest head;
  head.method = "HEAD";
  head.url = m_service.origin() + "/plain/echo";
  // HEAD gets no body; if that setting stayed on the handle, the GET after it would come back
  // empty and its body would not parse.
  const Recorder headOnly = run(head);
  EXPECT_TRUE(headOnly.finished) << headOnly.error;
  EXPECT_TRUE(headOnly.body.empty());

  const Recorder plain = get(m_service.origin() + "/plain/echo?third");
  EXPECT_TRUE(plain.finished) << plain.error;
  EXPECT_EQ(plain.statuses, std::vector<long>{200});
  EXPECT_EQ(nlohmann::json::parse(plain.body)["body"], "");

  const std::vector<nlohmann::json> records = m_service.requests();
  // Three requests ran but the service records no HEAD, so records[1] is the last GET.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["method"], "POST");
  EXPECT_EQ(records[0]["headers"]["x-extra"], "1");
  EXPECT_EQ(records[1]["method"], "GET");
  EXPECT_EQ(records[1]["query"], "third");
  EXPECT_EQ(records[1]["body"], "");
  // The content headers belong to a body, so they must be gone along with the POST's own two.
  for (const char* header : {"x-lumen-appid", "x-extra", "content-type", "content-length"})
    EXPECT_FALSE(records[1]["headers"].contains(header)) << header;
}

// The service knows no DELETE (it answers 501 to a method it does not have): a request with another
// method than GET, POST and HEAD goes with that method, and the next request with its own.
TEST_F(HttpClientTest, AnotherMethodGoesAsItIsNamedForItsRequestOnly) {
  HttpRequest remove;
  remove.method = "DELETE";
  remove.url = m_service.origin() + "/plain/echo";
  EXPECT_EQ(run(remove).statuses, std::vector<long>{501});
  const Recorder after = get(m_service.origin() + "/plain/echo");
  EXPECT_EQ(after.statuses, std::vector<long>{200});
  const std::vector<nlohmann::json> records = m_service.requests();
  // The DELETE is answered but not recorded, so the only record is the GET that followed.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["method"], "GET");
}

// Connections and their handles are used again: each request still sends its own headers, however
// little they differ from the last one's.
TEST_F(HttpClientTest, EachRequestSendsItsOwnHeaders) {
  using Headers = std::map<std::string, std::string>;
  // Each list differs from its neighbour in a way that a careless comparison would miss: "two" and
  // "owt" have the same length, and "x-b: owt" and "x-bb: wt" are the same length as whole lines.
  // Others drop a header, add one, and end with none.
  const std::vector<Headers> sent = {{{"x-a", "one"}, {"x-b", "two"}},
                                     {{"x-a", "one"}, {"x-b", "owt"}},
                                     {{"x-a", "one"}},
                                     {{"x-a", "one"}, {"x-b", "owt"}, {"x-c", "3"}},
                                     {{"x-a", "one"}, {"x-bb", "wt"}},
                                     {{"x-a", "one"}, {"x-b", "two"}},
                                     {}};
  for (const Headers& headers : sent) {
    HttpRequest request;
    request.url = m_service.origin() + "/plain/echo";
    for (const auto& [name, value] : headers) request.setHeader(name, value);
    EXPECT_TRUE(run(request).finished);
  }
  const std::vector<nlohmann::json> records = m_service.requests();
  ASSERT_EQ(records.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    Headers received;
    // Only the test's own "x-" names are compared, as the client sends other headers too.
    for (const auto& [name, value] : records[i]["headers"].items())
      if (name.rfind("x-", 0) == 0) received[name] = value;
    EXPECT_EQ(received, sent[i]) << i;
  }
}

// A block of headers can be shared between requests without being copied. These checks cover where
// it stands among the request's own headers, and which changes leave it shared and which make the
// request take a copy.
TEST(HttpRequestTest, ASharedBlockIsReadAndChangedInItsPlace) {
  const auto block = std::make_shared<const HttpRequest::HeaderBlock>(HttpRequest::HeaderBlock{
      {"x-s1", "1", HttpRequest::ORIGIN_ONLY}, {"x-s2", "2", HttpRequest::ORIGIN_ONLY}});
  HttpRequest request;
  request.setHeader("x-a", "a");
  request.headers.share(block);
  request.setHeader("x-b", "b");
  const auto lines = [&request] {
    std::vector<std::string> all;
    for (const HttpRequest::Header& header : request.headers)
      all.push_back(header.name + ": " + header.value +
                    (header.scope == HttpRequest::ORIGIN_ONLY ? " (origin)" : ""));
    return all;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(lines(), (Lines{"x-a: a", "x-s1: 1 (origin)", "x-s2: 2 (origin)", "x-b: b"}));
  // Lookup ignores case and reaches into the shared block; an absent name gives an empty string.
  EXPECT_EQ(request.header("X-S2"), "2");
  EXPECT_EQ(request.header("x-s3"), "");

  // This header is the request's own, so the block stays shared. The value changes in place and
  // the name keeps its first spelling, "x-b".
  request.setHeader("X-B", "B");
  EXPECT_EQ(request.headers.shared(), block);
  // The new value also brings its own scope: without ORIGIN_ONLY in the call, the header loses its
  // binding to the origin.
  request.setHeader("X-S1", "one");  // copied in, in its place; the block stays as it was
  EXPECT_EQ(request.headers.shared(), nullptr);
  EXPECT_EQ(lines(), (Lines{"x-a: a", "x-s1: one", "x-s2: 2 (origin)", "x-b: B"}));
  EXPECT_EQ((*block)[0].value, "1");

  // Another block goes after everything, the one before it copied in.
  HttpRequest twice;
  twice.headers.share(block);
  twice.setHeader("x-a", "a");
  twice.headers.share(block);
  // Two from the first block, "x-a", and two from the second: the request's own header is at index
  // 2 and the second block fills 3 and 4.
  EXPECT_EQ(twice.headers.size(), 5u);
  EXPECT_EQ(twice.headers[2].name, "x-a");
  EXPECT_EQ(twice.headers[4].name, "x-s2");
}

// A shared block goes out in its place among the request's own headers, on a kept connection that
// wrote the same block last time too, and bound to the origin as its headers are.
TEST_F(HttpClientTest, SharedHeaderBlocksGoInTheirPlace) {
  // Each call makes a new block, so a case that names first or second again shares the very same
  // object. The two differ only in a value of equal length.
  const auto blockOf = [](const char* value) {
    return std::make_shared<const HttpRequest::HeaderBlock>(HttpRequest::HeaderBlock{
        {"x-shared", value, HttpRequest::ORIGIN_ONLY}, {"x-open", "o", HttpRequest::ANY_HOST}});
  };
  const auto first = blockOf("one");
  const auto second = blockOf("two");
  const std::string echo = m_service.origin() + "/plain/echo";
  const std::string elsewhere = "https://localhost:" + std::to_string(m_service.port()) + "/plain/echo";
  // The order of the cases matters, as each follows the last on kept connections: the same block
  // twice, the block without the header before it, another block, a redirect to another host that
  // drops only the ORIGIN_ONLY header, that header back again, and finally no block.
  const struct {
    std::shared_ptr<const HttpRequest::HeaderBlock> block;
    bool ownBefore;
    std::string url;
    std::vector<std::string> sent;
  } cases[] = {
      {first, true, echo, {"x-before: b", "x-shared: one", "x-open: o", "x-after: a"}},
      {first, true, echo, {"x-before: b", "x-shared: one", "x-open: o", "x-after: a"}},
      {first, false, echo, {"x-shared: one", "x-open: o", "x-after: a"}},
      {second, false, echo, {"x-shared: two", "x-open: o", "x-after: a"}},
      {second, false, m_service.origin() + "/plain/redirect?to=" + elsewhere, {"x-open: o", "x-after: a"}},
      {second, false, echo, {"x-shared: two", "x-open: o", "x-after: a"}},
      {nullptr, false, echo, {"x-after: a"}},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    request.url = c.url;
    if (c.ownBefore) request.setHeader("x-before", "b");
    if (c.block) request.headers.share(c.block);
    request.setHeader("x-after", "a");
    EXPECT_TRUE(run(request).finished) << c.url;
    // The service's log keeps the headers in the order they came; the parsed records do not.
    std::ifstream log(hosttest::testFolderPath() + "/requests.jsonl");
    std::string last;
    // The last line is the latest request, which for the redirect is the one that arrived at its
    // target.
    for (std::string line; std::getline(log, line);) last = line;
    const nlohmann::ordered_json record = nlohmann::ordered_json::parse(last);
    std::vector<std::string> sent;
    for (const auto& [name, value] : record["headers"].items())
      if (name.rfind("x-", 0) == 0) sent.push_back(name + ": " + value.get<std::string>());
    EXPECT_EQ(sent, c.sent) << c.url;
  }
}

TEST_F(HttpClientTest, UrlsThatAreNotAbsoluteMakeNoConnection) {
  Recorder recorder;
  HttpRequest request;
  request.url = "not a url";
  EXPECT_EQ(m_client.start(request, &recorder), 0u);
  request.url = "ftp://127.0.0.1/x";
  // Either outcome is accepted for another scheme: start may turn it down with 0, or the
  // connection may fail later. It must not finish.
  const HttpClient::ConnectionId id = m_client.start(request, &recorder);
  if (id) {
    EXPECT_TRUE(runUntil(m_loop, [&] { return recorder.over(); }));
  }
  EXPECT_FALSE(recorder.finished);
}

// After a URL of an origin has been taken, others of that origin are still checked whole.
TEST_F(HttpClientTest, UrlsOfAKnownOriginAreStillCheckedWhole) {
  const std::string origin = m_service.origin();
  // These share the origin's text as a prefix, so a match of the prefix alone would accept them
  // all. Spaces and control characters are refused, but UTF-8 bytes pass. Digits put after the
  // port make another, impossible one: 8443 would become 844399999. The first URL comes again at
  // the end to show that the refusals did not spoil the origin.
  const std::pair<std::string, bool> cases[] = {
      {origin + "/plain/echo", true},
      {origin + "/plain/a b", false},
      {origin + "/plain/a\tb", false},
      {origin + "/plain/a\x7f", false},
      {origin + "?q=1", true},
      {origin + "#top", true},
      {origin + "/plain/\xc3\xa9", true},
      {origin + "99999/plain/echo", false},
      {origin + "/plain/echo", true},
  };
  for (const auto& [url, accepted] : cases) {
    Recorder recorder;
    HttpRequest request;
    request.url = url;
    const HttpClient::ConnectionId id = m_client.start(request, &recorder);
    EXPECT_EQ(id != 0, accepted) << url;
    // Accepted connections are not run to their end, so each is cancelled before its recorder goes
    // out of scope.
    m_client.cancel(id);
  }
}

}  // namespace
