// The client's request headers, signatures, form and query texts; signed URLs checked by the test
// service's own verification.

#include "LMAbstractServerData.h"
#include "LMRequestHeaders.h"
#include "LumenTestCredentials.h"
#include "LumenTestService.h"
#include "ServerDataTestSupport.h"

#include <host/Device.h>
#include <host/HttpClient.h>
#include <host/Reachability.h>

#include <HostTestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using lumentest::StatusRecorder;
using lumentest::TestCredentials;

// Leaves every field but the URL at its default, so a header found on the request later was put
// there by the test or by addHeadersToURLRequest.
host::HttpRequest requestFor(const std::string& url) {
  host::HttpRequest request;
  request.url = url;
  return request;
}

TEST(LMRequestHeadersTest, HexHashIsUpperCaseMd5UpToTheFirstZeroByte) {
  EXPECT_EQ(LMRequestHeaders::hexHashForString(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(LMRequestHeaders::hexHashForString("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // The explicit length of 7 carries the zero byte and "def" into the string; a plain literal
  // would stop at "abc" and merely repeat the check above. The digest equals that of "abc", so 3
  // of the 7 bytes are hashed.
  EXPECT_EQ(LMRequestHeaders::hexHashForString(std::string("abc\0def", 7)),
            "900150983CD24FB0D6963F7D28E17F72");
}

TEST(LMRequestHeadersTest, SignatureIsLowerCaseMd5OfTheLoweredText) {
  TestCredentials credentials;
  const LMRequestHeaders headers(credentials);
  // The signed text is the prefix, then the app id test-app-17, then the remaining credential
  // texts, run together without separators. Their order is part of the signature.
  std::string expected =
      LMRequestHeaders::hexHashForString("ach1test-app-17test-secret-keyelevencharssixchr");
  // hexHashForString gives upper-case digits while signatures are lower case, so the expected
  // digest is lowered here. The cast matters because std::tolower is undefined for negative char
  // values.
  for (char& c : expected) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(headers.signatureForPrefix("ach1"), expected);
  // The text is lowered before hashing, so prefixes that differ only in case share one signature.
  EXPECT_EQ(headers.signatureForPrefix("ACH1"), expected);
  EXPECT_NE(headers.signatureForPrefix("ach2"), expected);
}

TEST(LMRequestHeadersTest, HeadersFollowTheSessionAndGoOnlyToTheServiceHost) {
  TestCredentials credentials;
  // The port belongs to the host text: a request to the same name without it gets no headers, as
  // the last address below shows.
  credentials.host = "svc.example:8443";
  LMRequestHeaders headers(credentials);

  host::HttpRequest first = requestFor("https://svc.example:8443/lumen/page/a");
  // Set beforehand under the same name, so that the count further down can tell replacing from
  // appending.
  first.setHeader("X-Lumen-AppId", "stale");
  headers.addHeadersToURLRequest(first);
  EXPECT_EQ(first.header("x-lumen-appid"), "test-app-17");
  EXPECT_EQ(first.header("x-lumen-udid"), "device-1");
  EXPECT_EQ(first.header("x-lumen-uname"), host::Device::machine());
  EXPECT_EQ(first.header("x-lumen-secret"), headers.signatureForPrefix("device-1"));
  EXPECT_EQ(first.header("x-lumen-appversion"), "2.2000");
  EXPECT_EQ(first.header("x-lumen-lumenversion"), "2.3 build 0241");
  // A header that is not there reads as an empty string. Without a player or theme caps in the
  // credentials these four are left out.
  for (const char* absent : {"x-lumen-gcid", "x-lumen-gcalias", "x-lumen-gcsecret", "x-lumen-themecaps"}) {
    EXPECT_EQ(first.header(absent), "") << absent;
  }
  size_t replaced = 0;
  for (const auto& header : first.headers) {
    // This covers the stale header too: replacing it also gives it the origin-only scope.
    EXPECT_EQ(header.scope, host::HttpRequest::ORIGIN_ONLY) << header.name;
    replaced += header.name == "X-Lumen-AppId";
  }
  EXPECT_EQ(replaced, 1u);  // replaced in place, not added twice

  // The device secret stays what the first request made of the identifier.
  credentials.udid = "device-2";
  // The credentials change after headers was built from them, and the next request shows the new
  // values, so headers reads the object it was given and that object must outlive it. Only the
  // alias has a character that needs escaping here: "Ann Lee" goes out as "Ann%20Lee", while the
  // colon in "G:1" stays.
  credentials.player = LMRequestCredentials::GameCenterPlayer{"G:1", "Ann Lee", "gcs"};
  credentials.themeCaps = "caps1";
  credentials.version = 3.25;
  host::HttpRequest later = requestFor("https://svc.example:8443/lumen/page/b");
  headers.addHeadersToURLRequest(later);
  EXPECT_EQ(later.header("x-lumen-udid"), "device-2");
  EXPECT_EQ(later.header("x-lumen-secret"), headers.signatureForPrefix("device-1"));
  EXPECT_EQ(later.header("x-lumen-gcid"), "G:1");
  EXPECT_EQ(later.header("x-lumen-gcalias"), "Ann%20Lee");
  EXPECT_EQ(later.header("x-lumen-gcsecret"), "gcs");
  EXPECT_EQ(later.header("x-lumen-themecaps"), "caps1");
  // Versions are written with four decimals, so 3.25 becomes "3.2500".
  EXPECT_EQ(later.header("x-lumen-appversion"), "3.2500");

  // Scheme, whole host and port must all match. The second address begins with the service's host
  // text and would pass a mere prefix comparison; the third differs only in its scheme and the
  // fourth only in its missing port.
  for (const char* elsewhere : {"https://other.example/lumen/x", "https://svc.example:8443.evil/lumen/",
                                "http://svc.example:8443/lumen/x", "https://svc.example/lumen/x"}) {
    host::HttpRequest foreign = requestFor(elsewhere);
    headers.addHeadersToURLRequest(foreign);
    EXPECT_TRUE(foreign.headers.empty()) << elsewhere;
  }
}

// The session's headers are kept between requests: each input, changed alone, is seen at the next
// request, and requests with nothing changed between them share one block.
TEST(LMRequestHeadersTest, KeptHeadersFollowEachInputAlone) {
  TestCredentials credentials;
  LMRequestHeaders headers(credentials);
  // Reachability is set through static calls, so a state left by an earlier test would otherwise
  // show up in the connection header.
  host::Reachability::reset();
  // A request whose headers are a shared block alone gets that block and the session's as one.
  const auto contentType = std::make_shared<const host::HttpRequest::HeaderBlock>(
      host::HttpRequest::HeaderBlock{{"Content-Type", "application/json", host::HttpRequest::ANY_HOST}});
  // With a null block the request starts without headers and ends with the session's block alone.
  // The address has to match the credentials' host, or nothing would be added.
  const auto sentWith = [&headers](const std::shared_ptr<const host::HttpRequest::HeaderBlock>& block) {
    host::HttpRequest request = requestFor("https://127.0.0.1/lumen/a");
    if (block) request.headers.share(block);
    headers.addHeadersToURLRequest(request);
    return request;
  };
  const auto sent = [&sentWith] { return sentWith(nullptr); };
  const host::HttpRequest first = sent();
  // Compares the blocks themselves, not their contents; first stays alive, so its block cannot be
  // freed and its address reused.
  EXPECT_EQ(sent().headers.shared(), first.headers.shared());
  const host::HttpRequest joined = sentWith(contentType);
  EXPECT_EQ(sentWith(contentType).headers.shared(), joined.headers.shared());
  // The joined block holds the request's own header first and then the session's in their usual
  // order, hence the offset of one in the loop below.
  ASSERT_EQ(joined.headers.size(), first.headers.size() + 1);
  EXPECT_EQ(joined.headers[0].name, "Content-Type");
  // Nothing was copied into the request's private list; all headers sit in the joined block.
  EXPECT_TRUE(joined.headers.own().empty());
  for (size_t i = 0; i < first.headers.size(); ++i)
    EXPECT_EQ(joined.headers[i + 1].value, first.headers[i].value);
  const auto otherType = std::make_shared<const host::HttpRequest::HeaderBlock>(
      host::HttpRequest::HeaderBlock{{"Content-Type", "text/plain", host::HttpRequest::ANY_HOST}});
  // The kept joined block is tied to the block it was made from. If it were reused for whatever
  // block comes next, this request would still say application/json.
  EXPECT_EQ(sentWith(otherType).header("content-type"), "text/plain");

  using Credentials = TestCredentials;
  // The changes pile up in one credentials object, so the order of the rows matters: the fifth
  // dereferences the player that the fourth creates.
  const struct {
    const char* header;
    std::function<void(Credentials&)> change;
    const char* expected;
  } cases[] = {
      {"x-lumen-appid", [](Credentials& c) { c.service.appId = "other-app"; }, "other-app"},
      {"x-lumen-udid", [](Credentials& c) { c.udid = "device-9"; }, "device-9"},
      {"x-lumen-appversion", [](Credentials& c) { c.version = 4.5; }, "4.5000"},
      {"x-lumen-gcalias",
       [](Credentials& c) {
         c.player = Credentials::GameCenterPlayer{"G:1", "A B", "s"};
       },
       "A%20B"},
      {"x-lumen-gcalias", [](Credentials& c) { c.player->alias = "C"; }, "C"},
      {"x-lumen-themecaps", [](Credentials& c) { c.themeCaps = "giftingtab"; }, "giftingtab"},
      {"x-lumen-connection", [](Credentials&) { host::Reachability::setState(host::Reachability::OFFLINE); },
       "none"},
  };
  for (const auto& c : cases) {
    // Taken anew in each round, so the comparison below sees the effect of this one change and not
    // of earlier rows. Holding it also keeps its block alive while the next is built.
    const host::HttpRequest before = sent();
    c.change(credentials);
    const host::HttpRequest after = sent();
    EXPECT_EQ(after.header(c.header), c.expected) << c.header;
    EXPECT_NE(after.headers.shared(), before.headers.shared()) << c.header;
    // The joined block must be rebuilt as well, not only the session's own.
    EXPECT_EQ(sentWith(contentType).header(c.header), c.expected) << c.header;
  }
  // The last row left the process offline, which would reach later tests.
  host::Reachability::setState(host::Reachability::ONLINE);
}

TEST(LMRequestHeadersTest, ConnectionHeaderFollowsReachability) {
  TestCredentials credentials;
  LMRequestHeaders headers(credentials);
  host::Reachability::reset();
  host::HttpRequest request = requestFor("https://127.0.0.1/lumen/a");
  headers.addHeadersToURLRequest(request);
  EXPECT_EQ(request.header("x-lumen-connection"), "wifi");
  host::Reachability::setState(host::Reachability::OFFLINE);
  // The same request is passed again, so "none" has to take the place of the "wifi" written
  // before. The value is fixed at this call: going back online on the next line does not alter it.
  headers.addHeadersToURLRequest(request);
  host::Reachability::setState(host::Reachability::ONLINE);
  EXPECT_EQ(request.header("x-lumen-connection"), "none");

  // As the network service tells the network; a service on this machine needs none.
  using Network = host::Reachability::Network;
  // For a remote service both flags set give "cell", the first alone "wifi" and neither "none"; an
  // unset network counts as "wifi". The local column is "wifi" in every row. The unset row stands
  // last, so the loop leaves no network behind for later tests.
  const struct {
    std::optional<Network> network;
    const char* remote;
    const char* local;
  } cases[] = {{Network{true, true}, "cell", "wifi"},
               {Network{false, false}, "none", "wifi"},
               {Network{true, false}, "wifi", "wifi"},
               {std::nullopt, "wifi", "wifi"}};
  for (const auto& c : cases) {
    host::Reachability::setNetwork(c.network);
    for (const auto& [service, expected] :
         {std::pair{"svc.example:8443", c.remote}, {"127.0.0.1:8443", c.local}}) {
      // Must match the address requested below, or no headers would be added and the value would
      // read as empty.
      credentials.host = service;
      host::HttpRequest forService = requestFor("https://" + std::string(service) + "/lumen/a");
      headers.addHeadersToURLRequest(forService);
      EXPECT_EQ(forService.header("x-lumen-connection"), expected) << service;
    }
  }
}

TEST(LMRequestHeadersTest, FormEncodingEscapesEverythingButUnreservedBytes) {
  // Numbers and booleans are written with six decimals, so 2 becomes 2.000000 and true 1.000000.
  // They pass through single precision: 16777217 is 2^24 + 1, which a float cannot hold, and comes
  // out as 16777216. Pairs come in key order, names are escaped like values, and the array is left
  // out.
  const host::Dictionary form{{"a", "x y"},
                              {"n", 2},
                              {"big", 16777217},
                              {"f", 0.1},
                              {"t", true},
                              {"amp&=+", "1&2=3+4"},
                              {"skip", host::Value(host::Array{})}};
  EXPECT_EQ(LMRequestHeaders::urlEncodedDictionary(form),
            "a=x%20y&amp%26%3D%2B=1%262%3D3%2B4&big=16777216.000000&f=0.100000&n=2.000000&t=1.000000");
  EXPECT_EQ(LMRequestHeaders::urlEncodedDictionary({}), "");
}

TEST(LMRequestHeadersTest, QueryParsingKeepsTwoPiecePartsUndecoded) {
  using Params = std::map<std::string, std::string>;
  EXPECT_EQ(LMRequestHeaders::paramDictionaryFromUrlString("https://h/p?challengeID=12&gameConfigID=ab"),
            (Params{{"challengeID", "12"}, {"gameConfigID", "ab"}}));
  // No question mark gives no dictionary at all, whereas a question mark with nothing after it
  // gives an empty one, as the last check shows.
  EXPECT_EQ(LMRequestHeaders::paramDictionaryFromUrlString("https://h/p"), std::nullopt);
  // A part counts only if splitting at "=" gives exactly two pieces: "a=b=c" has three and "e"
  // one, so both are dropped. Of the two values for f the later wins.
  EXPECT_EQ(LMRequestHeaders::paramDictionaryFromUrlString("https://h/p?a=b=c&d=%20&e&f=1&f=2"),
            (Params{{"d", "%20"}, {"f", "2"}}));
  EXPECT_EQ(LMRequestHeaders::paramDictionaryFromUrlString("https://h/p?"), Params{});
}

TEST(LMRequestHeadersTest, UrlTextKeepsReservedCharactersAndAppendsStringParameters) {
  // The number under n is missing from every expected URL, since only string values are appended.
  const host::Dictionary params{{"inTabbedView", "1"}, {"n", 2}, {"q", "a b"}};
  // A base that already has a query gets its parameters after "&", otherwise after "?". Spaces and
  // non-ASCII bytes in the base are escaped, yet the lone "%" in "100%" stays. A second question
  // mark yields no URL.
  const struct {
    std::string base;
    std::optional<std::string> url;
  } cases[] = {
      {"https://h/p", "https://h/p?inTabbedView=1&q=a%20b"},
      {"https://h/p?x=1&y=\xc3\xa9", "https://h/p?x=1&y=%C3%A9&inTabbedView=1&q=a%20b"},
      {"https://h/a b?c=100%", "https://h/a%20b?c=100%&inTabbedView=1&q=a%20b"},
      {"https://h/p?a?b", std::nullopt},
  };
  for (const auto& each : cases)
    EXPECT_EQ(LMRequestHeaders::urlStringUsingBaseUrl(each.base, params), each.url) << each.base;
  EXPECT_EQ(LMRequestHeaders::urlStringUsingBaseUrl("https://h/p", {}), "https://h/p");
  EXPECT_EQ(
      LMRequestHeaders::urlStringUsingDomain("https://h/lumen/", "profile.cuid", {{"inTabbedView", "1"}}),
      "https://h/lumen/profile.cuid?inTabbedView=1");
}

TEST(LMRequestHeadersTest, ServiceAcceptsEverySignedUrlWithEscapedIds) {
  lumentest::LumenTestService service;
  // A fatal failure inside start only leaves that function; the wrapper makes it end this test
  // too, before a port is asked for.
  ASSERT_NO_FATAL_FAILURE(service.start(hosttest::testFolder()));
  TestCredentials credentials;
  // The port is known only once the service runs, and it must be in the host for the headers to be
  // added.
  credentials.host = "127.0.0.1:" + std::to_string(service.port());
  LMRequestHeaders headers(credentials);
  host::RunLoop loop;
  host::HttpClient client(loop);
  client.setExtraCaFile(service.caFile());
  LMServerDataHTTPHooks hooks;
  // The hook captures headers by reference and the hooks hold a bare pointer to the client, so
  // both must live until the transfers have ended.
  hooks.addHeadersToURLRequest = [&](host::HttpRequest& request) { headers.addHeadersToURLRequest(request); };
  hooks.client = &client;

  // Unescaped, its "&value=9" would read as a separate parameter ahead of the real value.
  const std::string awkwardId = "Ach 1&value=9/é";
  const std::vector<std::string> urls = {
      headers.achievementObtainedUrl(awkwardId, 1),
      headers.leaderboardScoreUrl(awkwardId, 250),
      headers.challengeResultUrl("c#1", 12.5),
      headers.leaderboardDataUrl(awkwardId, "friends", "&mine=1"),
      headers.playerDataUrl(),
      headers.achievementDataUrl(),
      headers.offerInstallUrl("offer?1"),
  };
  EXPECT_NE(urls[1].find("&value=250.000000&"), std::string::npos);
  StatusRecorder recorder;
  // Keeps the transfers owned while the loop runs; all of them report to the one recorder.
  std::vector<std::shared_ptr<LMAbstractServerData>> transfers;
  for (const std::string& url : urls) {
    transfers.push_back(std::make_shared<LMAbstractServerData>());
    transfers.back()->set_url(url);
    transfers.back()->initiateGetWithDelegate(&recorder, hooks);
  }
  EXPECT_TRUE(lumentest::runUntil(loop, [&] { return recorder.statuses.size() == urls.size(); }));
  EXPECT_EQ(recorder.statuses, std::vector<int32_t>(urls.size(), LMAbstractServerData::NETWORK_OP_SUCCEEDED));
  const std::vector<nlohmann::json> records = service.requests();
  ASSERT_EQ(records.size(), urls.size());
  for (const nlohmann::json& record : records) EXPECT_EQ(record["check"], "ok") << record["path"];
  // The transfers run side by side: their records come in the order they arrived.
  const auto achievement = std::find_if(records.begin(), records.end(), [](const nlohmann::json& record) {
    return record["path"] == "/lumen/achievement_obtained";
  });
  ASSERT_NE(achievement, records.end());
  // Searching backwards from position 0 can match only at the start, so this tests how the query
  // begins. The signature follows the escaped id and the value.
  EXPECT_EQ((*achievement)["query"].get<std::string>().rfind(
                "achievementID=Ach%201%26value%3D9%2F%C3%A9&value=1&sig=", 0),
            0u);

  // A wrong secret is refused by the service.
  credentials.service.secretKey = "wrong";
  // A fresh object is needed because the first one keeps the device secret it made for its first
  // request.
  LMRequestHeaders wrong(credentials);
  auto data = std::make_shared<LMAbstractServerData>();
  data->set_url(wrong.playerDataUrl());
  hooks.addHeadersToURLRequest = [&](host::HttpRequest& request) { wrong.addHeadersToURLRequest(request); };
  StatusRecorder refused;
  data->initiateGetWithDelegate(&refused, hooks);
  EXPECT_TRUE(lumentest::runUntil(loop, [&] { return !refused.statuses.empty(); }));
  EXPECT_EQ(refused.statuses, std::vector<int32_t>{LMAbstractServerData::NETWORK_OP_REFUSED});
  // The earlier transfers have all finished, so the last record belongs to the refused request.
  EXPECT_EQ(service.requests().back()["check"], "wrong x-lumen-secret");
}

}  // namespace
