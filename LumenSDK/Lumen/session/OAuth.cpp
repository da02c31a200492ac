/*
 * Signs requests to Twitter with OAuth's HMAC-SHA1 scheme and carries a user through sign-in by
 * PIN. A temporary token is fetched first, then exchanged together with the PIN for the authorized
 * one, which signs status posts. Each signing stores a fresh timestamp and nonce in members that
 * the header then reads back, so the signature base must be built before the header. Tokens are
 * kept in the credential store, while the user's id, screen name and authorized flag are kept in
 * the user defaults. If the stored tokens could not be read, saving is held back until a new
 * authorisation.
 */
#include "OAuth.h"

#include "LMClientSettings.h"
#include "LMSessionLog.h"

#include <host/Clock.h>
#include <host/CredentialStore.h>
#include <host/Digest.h>
#include <host/PercentEncoding.h>
#include <host/SystemLog.h>
#include <host/UserDefaults.h>

#include <algorithm>
#include <cstdint>

namespace {

const char* const AUTHORIZATION = "Authorization";

std::string encode(const std::string& text) {
  return host::percentEncodeComponent(text);
}

// name=value items of the fields, names encoded, sorted by name, joined by separator.
std::string joinedFields(const OAuth::Params& encodedFields, const char* separator, bool quoted) {
  // Values must arrive already encoded, since only the names are encoded here.
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& [name, value] : encodedFields) items.emplace_back(encode(name), value);
  // OAuth signs the fields in sorted order so that both sides build the same text. With status "a
  // b" and nonce "1" the joined text is oauth_nonce=1&status=a%20b.
  std::sort(items.begin(), items.end());
  std::string text;
  for (const auto& [name, value] : items) {
    if (!text.empty()) text += separator;
    text += name + "=" + (quoted ? "\"" + value + "\"" : value);
  }
  return text;
}

// Values are encoded once here and a second time as part of the joined text in the signature base,
// as OAuth requires: a space becomes %20 and then %2520. The header uses the values encoded once.
OAuth::Params encodedValues(const OAuth::Params& params) {
  OAuth::Params encoded;
  for (const auto& [name, value] : params) encoded[name] = encode(value);
  return encoded;
}

bool isSuccess(long status) {
  return status >= 200 && status < 300;
}

}  // namespace

// These names serve both as keys in the service's answers and as keys for what is kept between
// runs, so changing one also loses sight of the value stored under it.
const char* const OAuth::TOKEN_KEY = "oauth_token";
const char* const OAuth::TOKEN_SECRET_KEY = "oauth_token_secret";
const char* const OAuth::TOKEN_AUTHORIZED_KEY = "oauth_token_authorized";
const char* const OAuth::USER_ID_KEY = "user_id";
const char* const OAuth::SCREEN_NAME_KEY = "screen_name";

OAuth::OAuth(const LMClientSettings& settings)
    : m_consumerKey(settings.twitterConsumerKey()),
      m_consumerSecret(settings.twitterConsumerSecret()),
      m_webHost(settings.twitterWebHost()),
      m_apiHost(settings.twitterApiHost()) {
  host::SystemLog::hideSecret(m_consumerSecret);
}

// --- Signing -----------------------------------------------------------------------------------

std::string OAuth::signatureBaseString(const std::string& method, const std::string& url,
                                       const Params& encodedFields) {
  // The two "&" between the parts stay bare, while those inside the joined fields become %26, so
  // the three parts can be told apart.
  return method + "&" + encode(url) + "&" + encode(joinedFields(encodedFields, "&", false));
}

std::string OAuth::signature(const std::string& baseString, const std::string& consumerSecret,
                             const std::string& tokenSecret) {
  // The "&" stays even with an empty token secret: the key for the first request is the encoded
  // consumer secret followed by "&".
  const host::Sha1Digest digest =
      host::hmacSha1(encode(consumerSecret) + "&" + encode(tokenSecret), baseString);
  return host::base64Encode(digest.data(), digest.size());
}

std::string OAuth::sha1(const std::string& text) {
  return host::hexDigits(host::sha1(text.data(), text.size()));
}

std::string OAuth::oAuthHeaderForMethod(const std::string& method, const std::string& url,
                                        const Params& params) {
  // An unauthorized token's secret is not used here, which matches oauth_base_components leaving
  // oauth_token out in that state. The PIN exchange needs the temporary secret and so passes it
  // explicitly to the other overload.
  return oAuthHeaderForMethod(method, url, params, m_tokenAuthorized ? m_tokenSecret : "");
}

std::string OAuth::oAuthHeaderForMethod(const std::string& method, const std::string& url,
                                        const Params& params, const std::string& tokenSecret) {
  const Params encodedParams = encodedValues(params);
  // This must run before the header is built: it sets m_timestamp and m_nonce, which the header
  // reads. In the other order the header would carry the previous request's values and the
  // signature would not match.
  const std::string base = oauth_signature_base(method, url, encodedParams);
  return oauth_authorization_header(signature(base, m_consumerSecret, tokenSecret), encodedParams);
}

std::vector<std::string> OAuth::oauth_base_components() const {
  std::vector<std::string> names = {"oauth_timestamp", "oauth_nonce", "oauth_signature_method",
                                    "oauth_consumer_key", "oauth_version"};
  // During the PIN exchange that follows a token request the flag is false and oauth_token travels
  // as a request parameter, so it is not listed twice.
  if (m_tokenAuthorized) names.push_back("oauth_token");
  return names;
}

std::string OAuth::componentValue(const std::string& name) const {
  if (name == "oauth_timestamp") return m_timestamp;
  if (name == "oauth_nonce") return m_nonce;
  if (name == "oauth_signature_method") return m_signatureMethod;
  if (name == "oauth_consumer_key") return m_consumerKey;
  if (name == "oauth_version") return m_version;
  // What is left is oauth_token, the one other name oauth_base_components can give. A component
  // added there needs a line here, or it would be sent with the token as its value.
  return m_token;
}

std::string OAuth::oauth_signature_base(const std::string& method, const std::string& url,
                                        const Params& encodedParams) {
  // OAuth counts its timestamp in whole seconds, hence the division: 1500000000123456 becomes
  // 1500000000.
  m_timestamp = std::to_string(host::Clock::now() / 1000000);
  // The random part comes from the system's cryptographic source, so nonces cannot be foretold.
  uint64_t random = 0;
  host::secureRandomBytes(&random, sizeof random);
  m_nonce = sha1(m_timestamp + std::to_string(random));

  Params fields = encodedParams;
  // emplace does not replace an entry, so a request parameter with the same name as a component
  // keeps the caller's value in the signature.
  for (const std::string& name : oauth_base_components()) fields.emplace(name, encode(componentValue(name)));
  return signatureBaseString(method, url, fields);
}

std::string OAuth::oauth_authorization_header(const std::string& signature,
                                              const Params& encodedParams) const {
  std::string header = "OAuth realm=\"\"";
  for (const std::string& name : oauth_base_components())
    header += ", " + name + "=\"" + encode(componentValue(name)) + "\"";
  // The request's own parameters are repeated in the header. For the two token exchanges this is
  // the one place they are sent, since the address carries no query.
  if (!encodedParams.empty()) header += ", " + joinedFields(encodedParams, ", ", true);
  // The signature is base64 text and may hold "+", "/" and "=", so it is encoded like the other
  // values.
  return header + ", oauth_signature=\"" + encode(signature) + "\"";
}

// --- Exchanges -----------------------------------------------------------------------------------

std::string OAuth::requestTokenUrl() const {
  return "https://" + m_webHost + "/oauth/request_token";
}

std::string OAuth::accessTokenUrl() const {
  return "https://" + m_webHost + "/oauth/access_token";
}

std::string OAuth::statusUpdateUrl() const {
  return "https://" + m_apiHost + "/1/statuses/update.json";
}

// The handler gets null when the request could not be sent and when no answer came. An answer with
// an error status is passed on as it is, and grantedPairs judges it.
void OAuth::sendSignedGet(const std::string& url, const Params& params, const std::string& tokenSecret,
                          Exchanged done) {
  host::HttpRequest request;
  request.url = url;
  request.limits = LIMITS;
  // The signature is bound to this address: it never follows a redirect to another host.
  request.setHeader(AUTHORIZATION, oAuthHeaderForMethod("GET", url, params, tokenSecret),
                    host::HttpRequest::ORIGIN_ONLY);
  // The completion holds a plain this, so it must not run once the object is gone. The answer is
  // passed on as a pointer into the callback's argument, so handlers may use it only during the
  // call.
  auto completion = [this, done](const std::optional<host::HttpResponse>& answer,
                                 const std::string& failure) {
    if (!answer) LMSessionLog::write("Twitter exchange failed: %s", failure.c_str());
    (this->*done)(answer ? &*answer : nullptr);
  };
  if (!m_transfers.send(request, completion)) (this->*done)(nullptr);
}

void OAuth::asynchronousRequestTwitterToken() {
  // The old token is cleared before signing, so this request goes out without oauth_token and with
  // an empty token secret. Only memory changes; what is stored stays until the next save.
  m_tokenAuthorized = false;
  m_token.clear();
  m_tokenSecret.clear();
  // "oob" is OAuth's out-of-band value: the user is shown a PIN to type in, instead of being
  // redirected to an address of the application.
  sendSignedGet(requestTokenUrl(), {{"oauth_callback", "oob"}}, "", &OAuth::requestTwitterTokenFinished);
}

void OAuth::asynchronousAuthorizeTwitterTokenWithVerifier(const std::string& pin) {
  sendSignedGet(accessTokenUrl(), {{"oauth_token", m_token}, {"oauth_verifier", pin}}, m_tokenSecret,
                &OAuth::requestAuthorizeTwitterTokenWithVerifierFinished);
}

// The pairs are taken before the delegate is called, so it finds the new token in place. The
// authorized flag stays false, because this token is good only for the PIN exchange.
void OAuth::requestTwitterTokenFinished(const host::HttpResponse* answer) {
  const std::optional<Pairs> pairs = grantedPairs(answer);
  if (pairs) takePairs(*pairs);
  if (!m_delegate) return;
  if (pairs)
    m_delegate->requestTwitterTokenDidSucceed(*this);
  else
    m_delegate->requestTwitterTokenDidFail(*this);
}

void OAuth::requestAuthorizeTwitterTokenWithVerifierFinished(const host::HttpResponse* answer) {
  const std::optional<Pairs> pairs = grantedPairs(answer);
  // On failure the token and secret stay as they were. On success nothing is stored here: keeping
  // the authorisation takes a call to one of the save methods.
  if (pairs) {
    takePairs(*pairs);
    set_oauth_token_authorized(true);
  }
  if (!m_delegate) return;
  if (pairs)
    m_delegate->authorizeTwitterTokenDidSucceed(*this);
  else
    m_delegate->authorizeTwitterTokenDidFail(*this);
}

void OAuth::postTwitterMessage(const std::string& message) {
  const std::string url = statusUpdateUrl();
  host::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.limits = LIMITS;
  // The body must carry the same message that is signed as the status parameter below, or the
  // signature would not match what is posted.
  request.body = "status=" + encode(message);
  request.setHeader("Content-Type", "application/x-www-form-urlencoded");
  request.setHeader(AUTHORIZATION, oAuthHeaderForMethod("POST", url, {{"status", message}}),
                    host::HttpRequest::ORIGIN_ONLY);
  auto completion = [this](const std::optional<host::HttpResponse>& answer, const std::string&) {
    // Success is silent and the delegate is not told of either outcome. A status of 0 stands for a
    // request that got no answer.
    if (!answer || !isSuccess(answer->status)) postTwitterMessageFail(answer ? answer->status : 0);
  };
  if (!m_transfers.send(request, completion)) postTwitterMessageFail(0);
}

void OAuth::postTwitterMessageFail(long status) {
  LMSessionLog::write("postTwitterMessageFail");
  LMSessionLog::write("Status posted. HTTP result code: %ld", status);
}

std::optional<OAuth::Pairs> OAuth::grantedPairs(const host::HttpResponse* answer) {
  if (!answer) return std::nullopt;
  Pairs pairs;
  size_t start = 0;
  while (start <= answer->body.size()) {
    // min turns "not found" into the body's length, so the last part runs to the end. For
    // oauth_token=a&oauth_token_secret=b, 34 characters long, the parts start at 0 and 14, and the
    // next start, 35, ends the loop. An empty body gives one empty part, which is skipped.
    const size_t end = std::min(answer->body.find('&', start), answer->body.size());
    const std::string part = answer->body.substr(start, end - start);
    // The split is at the first "=", so later ones stay in the value. Values are stored without
    // percent decoding, and a repeated name keeps its last value.
    const size_t equals = part.find('=');
    // A part without "=" (an error text, say) has no value.
    if (!part.empty())
      pairs[part.substr(0, equals)] = equals == std::string::npos ? "" : part.substr(equals + 1);
    start = end + 1;
  }
  // A success status alone is not enough: both token and secret must be there and not empty. The
  // lookups with [] may add empty entries, but then the exchange is not granted and the pairs are
  // dropped.
  const bool granted =
      isSuccess(answer->status) && !pairs[TOKEN_KEY].empty() && !pairs[TOKEN_SECRET_KEY].empty();
  if (!granted)
    LMSessionLog::write("Twitter refused the token exchange. HTTP result code: %ld", answer->status);
  return granted ? std::optional<Pairs>(pairs) : std::nullopt;
}

void OAuth::takePairs(const Pairs& pairs) {
  for (const auto& [name, value] : pairs) {
    if (name == TOKEN_KEY)
      set_oauth_token(value);
    else if (name == TOKEN_SECRET_KEY)
      set_oauth_token_secret(value);
    else if (name == USER_ID_KEY)
      m_userId = value;
    else if (name == SCREEN_NAME_KEY)
      m_screenName = value;
    else if (name != "oauth_callback_confirmed")
      LMSessionLog::write("Got unknown key from provider response. Key: \"%s\", value: \"%s\"", name.c_str(),
                          value.c_str());
  }
}

// --- State ---------------------------------------------------------------------------------------

void OAuth::set_oauth_token(const std::string& token) {
  host::SystemLog::hideSecret(token);
  m_token = token;
}

void OAuth::set_oauth_token_secret(const std::string& secret) {
  host::SystemLog::hideSecret(secret);
  m_tokenSecret = secret;
}

// A new authorisation is the run's own, not computed from what could not be read: it is kept.
void OAuth::set_oauth_token_authorized(bool authorized) {
  m_tokenAuthorized = authorized;
  // Clearing the mark lets the save methods write again. Passing false leaves it set, so stored
  // tokens that could not be read are still protected.
  if (authorized) m_keptStateUnread = false;
}

// Clears memory only. A later save carries it to storage, where the empty token and secret remove
// the stored entries, unless the stored state was unread.
void OAuth::forget() {
  m_tokenAuthorized = false;
  m_token.clear();
  m_tokenSecret.clear();
  m_userId.clear();
  m_screenName.clear();
}

namespace {

// The secret under name in the credential store; none when the store could not be read, which may
// hold it: nothing moves then, and nothing is dropped. One that an earlier version left in the user
// defaults moves into the store first: it is written there, then removed from the defaults. A move
// cut short between the two steps is completed here at the next start: what the store holds wins,
// and the copy in the defaults goes (named in a line when it was another secret).
std::optional<std::string> readSecret(const char* name) {
  host::CredentialStore& store = host::CredentialStore::shared();
  host::UserDefaults& defaults = host::UserDefaults::standard();
  const io::ReadResult<std::string> kept = store.read(name);
  if (kept.failed()) return std::nullopt;
  // With no copy in the defaults there is nothing to move; an empty string then means the store
  // was read and holds no such secret.
  if (defaults.typeOf(name) == host::UserDefaults::NONE) return kept.value.value_or("");
  std::string secret = defaults.stringForKey(name);
  if (!kept.value) {
    // If the write fails, the secret is still used for this run and its copy in the defaults
    // stays, so the next start tries the move again.
    if (!store.write(name, secret)) return secret;
  } else if (*kept.value != secret) {
    LMSessionLog::write(
        "The user defaults held another %s than the credential store; the store's is kept and "
        "the user defaults' dropped",
        name);
    secret = *kept.value;
  }
  // Reached only when the store holds the secret, so removing the copy cannot lose it.
  defaults.remove(name);
  defaults.synchronize();
  return secret;
}

// An empty secret is none: nothing is kept for it.
void writeSecret(const char* name, const std::string& secret) {
  host::CredentialStore& store = host::CredentialStore::shared();
  if (secret.empty())
    store.remove(name);
  else
    store.write(name, secret);
}

}  // namespace

void OAuth::loadOAuthContextFromUserDefaults() {
  const std::optional<std::string> token = readSecret(TOKEN_KEY);
  // The second read is skipped when the first failed, so an empty optional here covers a failure
  // of either one. The pair is then treated as unread as a whole, since a token is of no use
  // without its secret.
  const std::optional<std::string> secret = token ? readSecret(TOKEN_SECRET_KEY) : std::nullopt;
  m_keptStateUnread = !secret;
  if (m_keptStateUnread)
    LMSessionLog::write(
        "Twitter's token could not be read from the credential store: not signed in to Twitter in this "
        "run, and what is kept stays as it is");
  set_oauth_token(secret ? *token : "");
  set_oauth_token_secret(secret.value_or(""));
  // The flag in the defaults may still say authorized when the tokens could not be read. It is
  // ignored then, or requests would be signed with an empty token.
  m_tokenAuthorized =
      !m_keptStateUnread && host::UserDefaults::standard().integerForKey(TOKEN_AUTHORIZED_KEY) != 0;
}

void OAuth::loadOAuthTwitterContextFromUserDefaults() {
  loadOAuthContextFromUserDefaults();
  m_userId = host::UserDefaults::standard().stringForKey(USER_ID_KEY);
  m_screenName = host::UserDefaults::standard().stringForKey(SCREEN_NAME_KEY);
}

void OAuth::saveOAuthContextToUserDefaults() {
  // After a failed read the members are empty, and writeSecret would take that as an order to
  // remove the stored token and secret.
  if (m_keptStateUnread) return;
  writeSecret(TOKEN_KEY, m_token);
  writeSecret(TOKEN_SECRET_KEY, m_tokenSecret);
  host::UserDefaults::standard().setInteger(TOKEN_AUTHORIZED_KEY, m_tokenAuthorized ? 1 : 0);
  host::UserDefaults::standard().synchronize();
}

void OAuth::saveOAuthTwitterContextToUserDefaults() {
  // Tested here as well, because the id and name are set before the call below makes its own test.
  if (m_keptStateUnread) return;
  host::UserDefaults& defaults = host::UserDefaults::standard();
  defaults.setString(USER_ID_KEY, m_userId);
  defaults.setString(SCREEN_NAME_KEY, m_screenName);
  // Called last because it ends by synchronizing the defaults, which also covers the two strings
  // set above.
  saveOAuthContextToUserDefaults();
}
