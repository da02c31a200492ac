// The OAuth 1.0 context: signatures against RFC 5849's own examples, the header's layout, the
// exchanges against the test service's signature check, and keeping the token.

#include "OAuth.h"
#include "TwitterTestSupport.h"

#include <FailingReads.h>

#include <host/Clock.h>
#include <host/Digest.h>
#include <host/PercentEncoding.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>

namespace {

using lumentest::TwitterServiceTest;

// RFC 5849 section 1.2: the client's three requests, with the base strings and signatures the
// RFC gives (consumer secret "kd24iq12o263ja94").
TEST(OAuthSigningTest, MatchesTheRfcExamples) {
  // The field values go in already percent-encoded, as the first example's callback shows: its
  // "%3A" comes out as "%253A", because signatureBaseString escapes the joined parameters once
  // more. The fields are listed out of name order on purpose of nothing but the input; the base
  // strings have them sorted, so "file" comes before "oauth_consumer_key" and "size" last.
  const struct {
    const char* method;
    const char* url;
    OAuth::Params fields;
    const char* tokenSecret;
    const char* base;
    const char* signature;
  } examples[] = {
      {"POST",
       "https://photos.example.net/initiate",
       {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131200"},
        {"oauth_nonce", "wIjqoS"},
        {"oauth_callback", "http%3A%2F%2Fprinter.example.com%2Fready"}},
       "",
       "POST&https%3A%2F%2Fphotos.example.net%2Finitiate&oauth_callback%3Dhttp%253A%252F%252Fprinter.example."
       "com%"
       "252Fready%26oauth_consumer_key%3Ddpf43f3p2l4k3l03%26oauth_nonce%3DwIjqoS%26oauth_signature_method%"
       "3DHMAC-"
       "SHA1%26oauth_timestamp%3D137131200",
       "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
      {"POST",
       "https://photos.example.net/token",
       {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "hh8y41x9cueuliin"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131201"},
        {"oauth_nonce", "walatlh"},
        {"oauth_verifier", "hfdp7dh39dks9884"}},
       "hdhd0244k9j7ao03",
       "POST&https%3A%2F%2Fphotos.example.net%2Ftoken&oauth_consumer_key%3Ddpf43f3p2l4k3l03%26oauth_nonce%"
       "3Dwalatlh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%"
       "3Dhh8y41x9cueuliin%26oauth_verifier%3Dhfdp7dh39dks9884",
       "gKgrFCywp7rO0OXSjdot/IHF7IU="},
      {"GET",
       "http://photos.example.net/photos",
       {{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"},
        {"oauth_nonce", "chapoH"},
        {"file", "vacation.jpg"},
        {"size", "original"}},
       "pfkkdhi9sl3r4s00",
       "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
       "3Ddpf43f3p2l4k3l03%"
       "26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202%26oauth_"
       "token%"
       "3Dnnpp935s01sl7vtp%26size%3Doriginal",
       "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
  };
  for (const auto& example : examples) {
    SCOPED_TRACE(example.url);
    // The signature below is made from this computed string, not from the table's, so a wrong base
    // string fails both checks, while a wrong signature alone points at the key or the HMAC.
    const std::string base = OAuth::signatureBaseString(example.method, example.url, example.fields);
    EXPECT_EQ(example.base, base);
    EXPECT_EQ(example.signature, OAuth::signature(base, "kd24iq12o263ja94", example.tokenSecret));
  }
  // RFC 3986 section 2.3 keeps only the unreserved characters; the key escapes its halves alike.
  EXPECT_EQ("GET&a%2Fb&n%3D%2521%2520~%2525%26n%2520b%3Dx",
            OAuth::signatureBaseString("GET", "a/b", {{"n", "%21%20~%25"}, {"n b", "x"}}));
  // Each half of the key is escaped before the "&" joins them, so "c&s" and "t%" give "c%26s&t%25"
  // and an "&" inside a secret can't pass for the separator. An HMAC-SHA1 digest is 20 bytes long,
  // hence the length given to base64Encode.
  EXPECT_EQ(OAuth::signature("b", "c&s", "t%"),
            host::base64Encode(host::hmacSha1("c%26s&t%25", "b").data(), 20));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", OAuth::sha1("abc"));
}

// The header's items as (name, value) in their order, after the scheme word.
std::vector<std::pair<std::string, std::string>> headerItems(const std::string& header) {
  // Reads a header back into pairs, so that tests can check its layout by position. The values
  // stay percent-encoded as they stand in the header.
  std::vector<std::pair<std::string, std::string>> items;
  EXPECT_EQ(0u, header.find("OAuth realm=\"\", "));
  // A value runs to the next double quote, and an item ends with a comma and a space or at the
  // header's end. The expression is a named object because the iterators keep a pointer to it and
  // it has to outlive them.
  const std::regex item("([a-z_]+)=\"([^\"]*)\"(, |$)");
  // Skips the six characters of "OAuth ", so realm is item 0, the timestamp item 1 and the nonce
  // item 2; the tests index on that. Text that doesn't fit the pattern is passed over, and such an
  // item then shows as a missing name.
  for (auto match = std::sregex_iterator(header.begin() + 6, header.end(), item);
       match != std::sregex_iterator(); ++match)
    items.emplace_back((*match)[1], (*match)[2]);
  return items;
}

// Settings naming the application's consumer credentials at Twitter, the rest as in others.
LMClientSettings consumer(const std::string& key, const std::string& secret, LMClientSettings others = {}) {
  // The settings come in by value, so a test can pass client().settings() to keep the test
  // service's hosts and change only the credentials in its own copy.
  others.setTwitterConsumerKey(key);
  others.setTwitterConsumerSecret(secret);
  return others;
}

std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item.first);
  return result;
}

// Fixture for headers built without any network. The members' order matters: the clock exists
// before it is installed, and the context is made last, under the installed clock, and destroyed
// first.
class OAuthHeaderTest : public ::testing::Test {
 protected:
  // The clock counts microseconds: 1300000000 seconds times 1000000, which the headers show as the
  // timestamp "1300000000". The LL suffix makes the product 64 bits wide; it would overflow a
  // 32-bit int.
  host::ManualClock m_clock{1300000000LL * 1000000};
  host::ScopedClock m_installedClock{m_clock};
  OAuth m_context{consumer("ck", "c-secret")};
};

TEST_F(OAuthHeaderTest, UnsignedRequestHeaderListsTheComponentsThenTheParameters) {
  const std::string header = m_context.oAuthHeaderForMethod("GET", "https://tw.test/oauth/request_token",
                                                            {{"oauth_callback", "oob"}});
  const auto items = headerItems(header);
  // The order is pinned, not just the set of names: realm first, the fixed components next, then
  // the caller's parameters, and the signature last.
  EXPECT_EQ(
      (std::vector<std::string>{"realm", "oauth_timestamp", "oauth_nonce", "oauth_signature_method",
                                "oauth_consumer_key", "oauth_version", "oauth_callback", "oauth_signature"}),
      names(items));
  EXPECT_EQ("1300000000", items[1].second);
  // The context keeps the nonce of the header it built last, which is how a test can rebuild the
  // base string afterwards.
  EXPECT_EQ(m_context.oauth_nonce(), items[2].second);
  // The nonce has the length of a SHA-1 in hexadecimal, 40 characters, whatever text is hashed.
  EXPECT_EQ(OAuth::sha1("1300000000").size(), items[2].second.size());
  // Signed with the consumer secret and an empty token secret.
  const std::string base = OAuth::signatureBaseString("GET", "https://tw.test/oauth/request_token",
                                                      {{"oauth_timestamp", "1300000000"},
                                                       {"oauth_nonce", m_context.oauth_nonce()},
                                                       {"oauth_signature_method", "HMAC-SHA1"},
                                                       {"oauth_consumer_key", "ck"},
                                                       {"oauth_version", "1.0"},
                                                       {"oauth_callback", "oob"}});
  // Base64 can contain "+", "/" and "=", so the signature is percent-encoded for the header. The
  // realm is in the header but was left out of the base string above, as OAuth 1.0 requires.
  EXPECT_EQ(host::percentEncodeComponent(OAuth::signature(base, "c-secret", "")), items.back().second);
  EXPECT_EQ(header.find("oauth_token"), std::string::npos);

  // Two requests in one second differ in their nonces.
  const std::string nonce = m_context.oauth_nonce();
  // The test never moves the clock, so both headers carry the same timestamp and the nonce can't
  // depend on the time alone.
  m_context.oAuthHeaderForMethod("GET", "https://tw.test/", {});
  EXPECT_NE(nonce, m_context.oauth_nonce());
}

TEST_F(OAuthHeaderTest, TokenFieldsFollowTheComponentsInNameOrderAndStatusIsEncodedOnce) {
  // During an exchange the context isn't authorised yet, so the request token comes in as a
  // parameter and its secret as the last argument. The verifier is passed first, yet the header
  // must list oauth_token before it.
  const auto exchange = headerItems(
      m_context.oAuthHeaderForMethod("GET", "https://tw.test/oauth/access_token",
                                     {{"oauth_verifier", "1234567"}, {"oauth_token", "rt"}}, "rs"));
  EXPECT_EQ((std::vector<std::string>{"realm", "oauth_timestamp", "oauth_nonce", "oauth_signature_method",
                                      "oauth_consumer_key", "oauth_version", "oauth_token", "oauth_verifier",
                                      "oauth_signature"}),
            names(exchange));

  // With these three set, the context adds its own token to the header and signs with its own
  // secret; the call below passes neither.
  m_context.set_oauth_token("access-token-h");
  m_context.set_oauth_token_secret("access-secret-h");
  m_context.set_oauth_token_authorized(true);
  const std::string status = "Hi all! ~";
  const auto post = headerItems(
      m_context.oAuthHeaderForMethod("POST", "https://tw.test/1/statuses/update.json", {{"status", status}}));
  EXPECT_EQ((std::vector<std::string>{"realm", "oauth_timestamp", "oauth_nonce", "oauth_signature_method",
                                      "oauth_consumer_key", "oauth_version", "oauth_token", "status",
                                      "oauth_signature"}),
            names(post));
  // Item 7 follows realm, the five components and the token. The caller passes the status
  // unescaped: the space and "!" are encoded, while "~" is unreserved and stays.
  EXPECT_EQ("Hi%20all%21%20~", post[7].second);
  const std::string base = OAuth::signatureBaseString("POST", "https://tw.test/1/statuses/update.json",
                                                      {{"oauth_timestamp", post[1].second},
                                                       {"oauth_nonce", post[2].second},
                                                       {"oauth_signature_method", "HMAC-SHA1"},
                                                       {"oauth_consumer_key", "ck"},
                                                       {"oauth_version", "1.0"},
                                                       {"oauth_token", "access-token-h"},
                                                       {"status", "Hi%20all%21%20~"}});
  // In the base string the encoded status is escaped a second time, "%20" becoming "%2520". An
  // encoding too many or too few would show here before it showed as a signature that doesn't
  // match.
  EXPECT_NE(base.find("status%3DHi%2520all%2521%2520~"), std::string::npos);
  // Authorised, the token secret signs.
  EXPECT_EQ(host::percentEncodeComponent(OAuth::signature(base, "c-secret", "access-secret-h")),
            post.back().second);
}

// Notes each callback as a short text in the order heard, so that a test can wait for a number of
// them and then check which they were.
struct RecordingCallbacks : OAuthTwitterCallbacks {
  std::vector<std::string> calls;
  void requestTwitterTokenDidSucceed(OAuth&) override { calls.push_back("request ok"); }
  void requestTwitterTokenDidFail(OAuth&) override { calls.push_back("request failed"); }
  void authorizeTwitterTokenDidSucceed(OAuth&) override { calls.push_back("authorize ok"); }
  void authorizeTwitterTokenDidFail(OAuth&) override { calls.push_back("authorize failed"); }
  void dialogDidCancel() override { calls.push_back("cancel"); }
};

// Fixture for exchanges with the test service. Its context takes the client's settings, which is
// what leads its requests to that service.
class OAuthExchangeTest : public TwitterServiceTest {
 protected:
  void SetUp() override {
    TwitterServiceTest::SetUp();
    m_context = std::make_unique<OAuth>(client().settings());
    m_context->set_delegate(&m_callbacks);
  }
  // Runs the loop until at least this many callbacks have been heard since the list was last
  // cleared. Tests that start another exchange clear the list first, or an old entry would end the
  // wait at once.
  bool callbacks(size_t count) {
    return run([&] { return m_callbacks.calls.size() >= count; });
  }

  // Declared before the context, so destroyed after it: the context holds a plain pointer to this
  // recorder as its delegate.
  RecordingCallbacks m_callbacks;
  std::unique_ptr<OAuth> m_context;
};

TEST_F(OAuthExchangeTest, PinFlowAndStatusPassTheServicesSignatureCheck) {
  m_context->asynchronousRequestTwitterToken();
  ASSERT_TRUE(callbacks(1));
  EXPECT_EQ("request ok", m_callbacks.calls[0]);
  EXPECT_EQ(0u, m_context->oauth_token().find("request-"));
  // A request token alone is not a log-in; the flag turns true only after the exchange with the
  // verifier below.
  EXPECT_FALSE(m_context->oauth_token_authorized());

  m_context->asynchronousAuthorizeTwitterTokenWithVerifier(lumentest::TWITTER_PIN);
  ASSERT_TRUE(callbacks(2));
  EXPECT_EQ("authorize ok", m_callbacks.calls[1]);
  EXPECT_TRUE(m_context->oauth_token_authorized());
  EXPECT_EQ(0u, m_context->oauth_token().find("access-"));
  EXPECT_EQ("4242", m_context->user_id());
  EXPECT_EQ("quill_tester", m_context->screen_name());

  m_context->postTwitterMessage("Scored 12 000 & three stars! ~ é");
  // Three requests in all: the request token, the access token and the status.
  ASSERT_TRUE(run([&] { return twitterRequests().size() == 3; }));
  // The wait above ends when the service has the third request, which says nothing of its answer
  // here. These turns of the loop give the answer a chance to be handled, so that a failure would
  // be logged before the check for it.
  for (int turn = 0; turn < 5; ++turn) host::RunLoop::main().runPending();
  const auto requests = twitterRequests();
  for (const auto& request : requests) EXPECT_EQ("ok", request["check"]) << request["path"];
  EXPECT_EQ("/1/statuses/update.json", requests[2]["path"]);
  // The "&" must become "%26", or it would end the form field there; "é" is two bytes in UTF-8 and
  // gives "%C3%A9".
  EXPECT_EQ("status=Scored%2012%20000%20%26%20three%20stars%21%20~%20%C3%A9", requests[2]["body"]);
  EXPECT_FALSE(logHas("postTwitterMessageFail"));
  // Neither the secrets nor the tokens reach the log.
  for (const std::string& line : m_log) {
    // The test service's tokens and secrets have these endings in their text, as in
    // "access-2-token", so a leaked one would match.
    EXPECT_EQ(line.find("-secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("-token"), std::string::npos) << line;
  }
}

// An exchange succeeds only on a 2xx answer that carries both a token and its secret.
TEST_F(OAuthExchangeTest, RefusedOrIncompleteAnswersFail) {
  for (const char* pin : {lumentest::TWITTER_REFUSED_PIN, lumentest::TWITTER_HALF_PIN, "9999999"}) {
    SCOPED_TRACE(pin);
    // Each round starts its own exchange on the same context, so the callbacks are counted from
    // zero again.
    m_callbacks.calls.clear();
    m_context->asynchronousRequestTwitterToken();
    ASSERT_TRUE(callbacks(1));
    // Kept to compare with below: a failed authorisation must leave the request token in place,
    // not blank it or put half an answer in its stead.
    const std::string requestToken = m_context->oauth_token();
    m_context->asynchronousAuthorizeTwitterTokenWithVerifier(pin);
    ASSERT_TRUE(callbacks(2));
    EXPECT_EQ("authorize failed", m_callbacks.calls[1]);
    EXPECT_FALSE(m_context->oauth_token_authorized());
    EXPECT_EQ(requestToken, m_context->oauth_token());
    EXPECT_EQ("", m_context->user_id());
  }

  // A wrong consumer secret is refused by the service's check.
  OAuth wrong(consumer(m_credentials.twitterConsumerKey, "not-the-secret", client().settings()));
  wrong.set_delegate(&m_callbacks);
  m_callbacks.calls.clear();
  wrong.asynchronousRequestTwitterToken();
  ASSERT_TRUE(callbacks(1));
  EXPECT_EQ("request failed", m_callbacks.calls[0]);
  // The service's verdict shows that the request did arrive and was refused for its signature, not
  // lost on the way for another reason.
  EXPECT_EQ("wrong signature", twitterRequests().back()["check"]);

  // No answer at all.
  LMClientSettings unreachable = consumer("k", "consumer-secret-x", client().settings());
  unreachable.setTwitterWebHost("127.0.0.1:" + std::to_string(lumentest::LumenTestService::closedPort()));
  OAuth offline(unreachable);
  offline.set_delegate(&m_callbacks);
  m_callbacks.calls.clear();
  offline.asynchronousRequestTwitterToken();
  ASSERT_TRUE(callbacks(1));
  EXPECT_EQ("request failed", m_callbacks.calls[0]);
}

TEST_F(OAuthExchangeTest, FailedStatusPostIsLogged) {
  // Setting the token by hand skips the exchanges. The context takes itself for authorised and
  // sends the post, and the service, which never issued this token, answers 401.
  m_context->set_oauth_token("access-unknown");
  m_context->set_oauth_token_secret("unknown-secret");
  m_context->set_oauth_token_authorized(true);
  m_context->postTwitterMessage("hello");
  ASSERT_TRUE(run([&] { return logHas("Status posted. HTTP result code: 401"); }));
  // Checked without a further wait: the failure line has to be there by the time the one with the
  // result code is seen.
  EXPECT_TRUE(logHas("postTwitterMessageFail"));
}

TEST_F(OAuthExchangeTest, ContextIsKeptBetweenRunsWithSecretsInTheCredentialStore) {
  // Loading when nothing was ever saved is no error: the context stays empty and not authorised.
  OAuth blank(consumer("k", "consumer-secret-x"));
  blank.loadOAuthTwitterContextFromUserDefaults();
  EXPECT_EQ("", blank.oauth_token());
  EXPECT_FALSE(blank.oauth_token_authorized());

  m_context->set_oauth_token("tok-1");
  m_context->set_oauth_token_secret("sec-1");
  m_context->set_oauth_token_authorized(true);
  m_context->set_user_id("77");
  m_context->set_screen_name("quill");
  // The save splits the context: the token and its secret go to the credential store, the rest to
  // the user defaults.
  m_context->saveOAuthTwitterContextToUserDefaults();

  // A new context stands for the next run; what it knows can only have come through the saved
  // state.
  OAuth loaded(consumer("k", "consumer-secret-x"));
  loaded.loadOAuthTwitterContextFromUserDefaults();
  EXPECT_EQ("tok-1", loaded.oauth_token());
  EXPECT_EQ("sec-1", loaded.oauth_token_secret());
  EXPECT_TRUE(loaded.oauth_token_authorized());
  EXPECT_EQ("77", loaded.user_id());
  EXPECT_EQ("quill", loaded.screen_name());

  // The defaults file holds no secret; the store's file is its owner's alone.
  std::ifstream defaults(m_folder + "/UserDefaults.txt");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string defaultsText((std::istreambuf_iterator<char>(defaults)),
                                 std::istreambuf_iterator<char>());
  EXPECT_EQ(defaultsText.find("tok-1"), std::string::npos);
  EXPECT_EQ(defaultsText.find("sec-1"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(0, stat((credentialFolder() + "/credentials.json").c_str(), &info));
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: read and
  // write for the owner, nothing for others.
  EXPECT_EQ(0600u, info.st_mode & 0777);

  // Forgetting and saving leaves nothing behind.
  loaded.forget();
  // With the context emptied by forget, this save has to remove the stored entries; the reads
  // below expect no value, not an empty one.
  loaded.saveOAuthTwitterContextToUserDefaults();
  host::FileCredentialStore store(credentialFolder());
  EXPECT_FALSE(store.read(OAuth::TOKEN_KEY).value);
  EXPECT_FALSE(store.read(OAuth::TOKEN_SECRET_KEY).value);
  OAuth afterLogout(consumer("k", "consumer-secret-x"));
  afterLogout.loadOAuthTwitterContextFromUserDefaults();
  EXPECT_EQ("", afterLogout.oauth_token());
  EXPECT_FALSE(afterLogout.oauth_token_authorized());
}

// Token and secret that an earlier version left in the user defaults move into the store.
TEST_F(OAuthExchangeTest, TokensInTheUserDefaultsMoveIntoTheStore) {
  host::UserDefaults& defaults = host::UserDefaults::standard();
  defaults.setString(OAuth::TOKEN_KEY, "old-token");
  defaults.setString(OAuth::TOKEN_SECRET_KEY, "old-secret");
  defaults.setInteger(OAuth::TOKEN_AUTHORIZED_KEY, 1);
  defaults.synchronize();

  OAuth loaded(consumer("k", "consumer-secret-x"));
  // The load does the move by itself; the test calls no save before it looks at both places.
  loaded.loadOAuthContextFromUserDefaults();
  EXPECT_EQ("old-token", loaded.oauth_token());
  EXPECT_EQ("old-secret", loaded.oauth_token_secret());
  EXPECT_TRUE(loaded.oauth_token_authorized());
  // NONE means the key is gone, which is stricter than finding an empty string under it.
  EXPECT_EQ(host::UserDefaults::NONE, defaults.typeOf(OAuth::TOKEN_KEY));
  EXPECT_EQ(host::UserDefaults::NONE, defaults.typeOf(OAuth::TOKEN_SECRET_KEY));
  host::FileCredentialStore store(credentialFolder());
  EXPECT_EQ("old-token", store.read(OAuth::TOKEN_KEY).value.value_or(""));
  EXPECT_EQ("old-secret", store.read(OAuth::TOKEN_SECRET_KEY).value.value_or(""));
}

// A move killed after the store's file was renamed into place but before the defaults were
// rewritten leaves the secret in both; the next start completes the move: the defaults file no
// longer holds it, the store keeps it. The two copies differ here, so that the store's is seen to
// win.
TEST_F(OAuthExchangeTest, AMoveCutShortIsCompletedAtTheNextStart) {
  host::CredentialStore& store = host::CredentialStore::shared();
  ASSERT_TRUE(store.write(OAuth::TOKEN_KEY, "old-token"));
  ASSERT_TRUE(store.write(OAuth::TOKEN_SECRET_KEY, "old-secret"));
  {
    // A separate object writes the file and is gone at the block's end, leaving on disk what the
    // killed run would have left.
    host::UserDefaults defaults(m_folder + "/UserDefaults.txt");
    defaults.setString(OAuth::TOKEN_SECRET_KEY, "defaults-secret");
    ASSERT_TRUE(defaults.synchronize());
  }
  // Sets the standard defaults on the file just written, as a program start would, so that the
  // load meets the leftover secret.
  host::UserDefaults::setStandardFile(m_folder + "/UserDefaults.txt");

  OAuth loaded(consumer("k", "consumer-secret-x"));
  loaded.loadOAuthTwitterContextFromUserDefaults();
  EXPECT_EQ("old-token", loaded.oauth_token());
  EXPECT_EQ("old-secret", loaded.oauth_token_secret());
  // Read straight from disk with no synchronize in the test, so the load itself must have written
  // the defaults without the secret.
  std::ifstream defaults(m_folder + "/UserDefaults.txt");
  const std::string defaultsText((std::istreambuf_iterator<char>(defaults)),
                                 std::istreambuf_iterator<char>());
  EXPECT_EQ(defaultsText.find("defaults-secret"), std::string::npos) << defaultsText;
  host::FileCredentialStore kept(credentialFolder());
  EXPECT_EQ("old-token", kept.read(OAuth::TOKEN_KEY).value.value_or(""));
  EXPECT_EQ("old-secret", kept.read(OAuth::TOKEN_SECRET_KEY).value.value_or(""));
}

// The store's file does not read as the context is loaded (too many open files): the run is not
// signed in, and neither its saves nor a log-out touch what the store and the defaults keep; a copy
// of the token that a move cut short left in the defaults is not moved over the store's. A new
// authorisation in that run is its own, and is kept.
TEST_F(OAuthExchangeTest, AStoreThatDidNotReadKeepsWhatItHolds) {
  const std::string defaultsFile = m_folder + "/UserDefaults.txt";
  // The second round adds the leftover token to the defaults; the expected results are the same in
  // both.
  for (const bool staleCopy : {false, true}) {
    SCOPED_TRACE(staleCopy ? "a stale copy in the defaults" : "no copy in the defaults");
    host::CredentialStore& store = host::CredentialStore::shared();
    ASSERT_TRUE(store.write(OAuth::TOKEN_KEY, "TOKEN-A"));
    ASSERT_TRUE(store.write(OAuth::TOKEN_SECRET_KEY, "SECRET-B"));
    host::UserDefaults& defaults = host::UserDefaults::standard();
    defaults.setInteger(OAuth::TOKEN_AUTHORIZED_KEY, 1);
    defaults.setString(OAuth::USER_ID_KEY, "77");
    if (staleCopy) defaults.setString(OAuth::TOKEN_KEY, "STALE");
    ASSERT_TRUE(defaults.synchronize());

    OAuth run(consumer("k", "consumer-secret-x"));
    {
      // Reads fail only within this block. The saves below run with the file readable again, so
      // what holds them back must be the context remembering that its load failed.
      iotest::FailingReads failing(credentialFolder() + "/" + host::FileCredentialStore::FILE_NAME, EMFILE);
      run.loadOAuthTwitterContextFromUserDefaults();
    }
    EXPECT_EQ("", run.oauth_token());
    // The defaults do say authorised, but without a token that flag must not count.
    EXPECT_FALSE(run.oauth_token_authorized());
    EXPECT_TRUE(logHas("Twitter's token could not be read from the credential store"));
    // The context's token is empty here, and saving an empty token normally removes the stored
    // one. After a failed load it must not, with or without a forget in between.
    run.saveOAuthContextToUserDefaults();
    run.forget();
    run.saveOAuthTwitterContextToUserDefaults();

    ASSERT_TRUE(defaults.synchronize());  // nothing of the run's waits there either
    host::FileCredentialStore kept(credentialFolder());
    EXPECT_EQ("TOKEN-A", kept.read(OAuth::TOKEN_KEY).value.value_or(""));
    EXPECT_EQ("SECRET-B", kept.read(OAuth::TOKEN_SECRET_KEY).value.value_or(""));
    // A new object over the file shows what is on disk, not what the standard defaults hold in
    // memory.
    EXPECT_EQ(1, host::UserDefaults(defaultsFile).integerForKey(OAuth::TOKEN_AUTHORIZED_KEY));
    EXPECT_EQ("77", host::UserDefaults(defaultsFile).stringForKey(OAuth::USER_ID_KEY));
    OAuth next(consumer("k", "consumer-secret-x"));
    next.loadOAuthTwitterContextFromUserDefaults();
    // In the second round this also shows that "STALE" didn't win over the store's token.
    EXPECT_EQ("TOKEN-A", next.oauth_token());
    EXPECT_TRUE(next.oauth_token_authorized());
  }

  OAuth run(consumer("k", "consumer-secret-x"));
  {
    iotest::FailingReads failing(credentialFolder() + "/" + host::FileCredentialStore::FILE_NAME, EIO);
    run.loadOAuthTwitterContextFromUserDefaults();
  }
  // Once a new token is set, saving works again and replaces the store's entries, although the
  // load of this run failed.
  run.set_oauth_token("TOKEN-C");
  run.set_oauth_token_secret("SECRET-D");
  run.set_oauth_token_authorized(true);
  run.saveOAuthTwitterContextToUserDefaults();
  host::FileCredentialStore kept(credentialFolder());
  EXPECT_EQ("TOKEN-C", kept.read(OAuth::TOKEN_KEY).value.value_or(""));
  EXPECT_EQ("SECRET-D", kept.read(OAuth::TOKEN_SECRET_KEY).value.value_or(""));
}

// Where the store and the defaults hold another secret under one name, the store's wins and the
// defaults' copy, dropped, is named in a line that never quotes either.
TEST_F(OAuthExchangeTest, ACopyInTheDefaultsThatDiffersFromTheStoresIsNamedAsItIsDropped) {
  host::CredentialStore& store = host::CredentialStore::shared();
  // The token is the same in both places and the secret is not, so one load covers the silent drop
  // and the one that is logged.
  ASSERT_TRUE(store.write(OAuth::TOKEN_KEY, "same-token"));
  ASSERT_TRUE(store.write(OAuth::TOKEN_SECRET_KEY, "store-secret"));
  host::UserDefaults& defaults = host::UserDefaults::standard();
  defaults.setString(OAuth::TOKEN_KEY, "same-token");
  defaults.setString(OAuth::TOKEN_SECRET_KEY, "defaults-secret");
  ASSERT_TRUE(defaults.synchronize());

  OAuth loaded(consumer("k", "consumer-secret-x"));
  loaded.loadOAuthContextFromUserDefaults();
  EXPECT_EQ("store-secret", loaded.oauth_token_secret());
  EXPECT_EQ(host::UserDefaults::NONE, defaults.typeOf(OAuth::TOKEN_SECRET_KEY));
  const std::string dropped =
      "The user defaults held another " + std::string(OAuth::TOKEN_SECRET_KEY) +
      " than the credential store; the store's is kept and the user defaults' dropped";
  // Compares whole log lines, so the wording must match exactly and the line must appear once.
  EXPECT_EQ(1, std::count(m_log.begin(), m_log.end(), dropped));
  // The space after the name matters: "oauth_token" is also the beginning of "oauth_token_secret",
  // whose line is expected and would match without it.
  EXPECT_FALSE(logHas("another " + std::string(OAuth::TOKEN_KEY) + " "));  // the same secret
  EXPECT_FALSE(logHas("defaults-secret"));
}

}  // namespace
