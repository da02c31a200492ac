#ifndef OAUTH_H
#define OAUTH_H

#include <host/HttpTransfers.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class LMClientSettings;
class OAuth;

// What the Twitter log-in hears of the token exchanges (the authorisation dialog answers them).
class OAuthTwitterCallbacks {
 public:
  virtual ~OAuthTwitterCallbacks() = default;
  virtual void requestTwitterTokenDidSucceed(OAuth& context) = 0;
  virtual void requestTwitterTokenDidFail(OAuth& context) = 0;
  virtual void authorizeTwitterTokenDidSucceed(OAuth& context) = 0;
  virtual void authorizeTwitterTokenDidFail(OAuth& context) = 0;
  virtual void dialogDidCancel() = 0;
};

// The client's OAuth 1.0 context for the Twitter service (RFC 5849, HMAC-SHA1, out-of-band PIN):
// the consumer credentials and the user's token, request signing, the three exchanges (request
// token, access token for a PIN, status update) and keeping the token between runs: the token and
// its secret in the secure credential store, the rest in the user defaults. The consumer secret,
// token secret and token never reach the log. Main thread only.
class OAuth {
 public:
  using Params = std::map<std::string, std::string>;

  // Names under which the context is kept.
  static const char* const TOKEN_KEY;             // "oauth_token", credential store
  static const char* const TOKEN_SECRET_KEY;      // "oauth_token_secret", credential store
  static const char* const TOKEN_AUTHORIZED_KEY;  // "oauth_token_authorized", user defaults
  static const char* const USER_ID_KEY;           // "user_id", user defaults
  static const char* const SCREEN_NAME_KEY;       // "screen_name", user defaults
  // An exchange's answer is a short form or JSON text.
  static constexpr host::HttpLimits LIMITS{size_t(64) << 10, 30};

  // A token exchange's answer: form pairs ("name=value&..."), taken as they stand.
  using Pairs = std::map<std::string, std::string>;
  // The answer's pairs when it is a 2xx one carrying both a token and its secret.
  static std::optional<Pairs> grantedPairs(const host::HttpResponse* answer);

  // The application's consumer credentials at Twitter and the Twitter hosts of the exchanges'
  // addresses, from the client's settings.
  explicit OAuth(const LMClientSettings& settings);
  OAuth(const OAuth&) = delete;
  OAuth& operator=(const OAuth&) = delete;

  // --- Signing (RFC 5849 section 3.4) ------------------------------------------------------------
  // The signature base string of a request whose fields are given with their values already
  // percent-encoded (names are encoded here). The URL enters as given.
  static std::string signatureBaseString(const std::string& method, const std::string& url,
                                         const Params& encodedFields);
  // The Base64 HMAC-SHA1 of the base string under the encoded consumer secret, "&" and the
  // encoded token secret.
  static std::string signature(const std::string& baseString, const std::string& consumerSecret,
                               const std::string& tokenSecret);
  // SHA-1 of the text's bytes as 40 lower-case hexadecimal digits.
  static std::string sha1(const std::string& text);

  // The "Authorization" header value of a request with these parameters, signed with the token
  // secret when authorised and with "" otherwise.
  std::string oAuthHeaderForMethod(const std::string& method, const std::string& url, const Params& params);
  std::string oAuthHeaderForMethod(const std::string& method, const std::string& url, const Params& params,
                                   const std::string& tokenSecret);
  // The protocol fields of every signature, in header order; "oauth_token" only when authorised.
  std::vector<std::string> oauth_base_components() const;
  // A fresh timestamp and nonce, then the base string of the components and encoded parameters.
  std::string oauth_signature_base(const std::string& method, const std::string& url,
                                   const Params& encodedParams);
  std::string oauth_authorization_header(const std::string& signature, const Params& encodedParams) const;

  // --- Exchanges ---------------------------------------------------------------------------------
  // Forgets the token and asks for a request token ("oauth_callback" "oob").
  void asynchronousRequestTwitterToken();
  // Trades the request token and the PIN for the access token, user id and screen name.
  void asynchronousAuthorizeTwitterTokenWithVerifier(const std::string& pin);
  // Posts a status (form field "status"); a failure is only logged.
  void postTwitterMessage(const std::string& message);

  std::string requestTokenUrl() const;
  std::string accessTokenUrl() const;
  std::string statusUpdateUrl() const;

  // --- State -------------------------------------------------------------------------------------
  // Not authorised, token, token secret, user id and screen name "".
  void forget();
  void loadOAuthContextFromUserDefaults();
  void loadOAuthTwitterContextFromUserDefaults();
  void saveOAuthContextToUserDefaults();
  void saveOAuthTwitterContextToUserDefaults();

  const std::string& oauth_consumer_key() const { return m_consumerKey; }
  const std::string& oauth_signature_method() const { return m_signatureMethod; }
  const std::string& oauth_timestamp() const { return m_timestamp; }
  const std::string& oauth_nonce() const { return m_nonce; }
  const std::string& oauth_version() const { return m_version; }
  const std::string& oauth_token() const { return m_token; }
  void set_oauth_token(const std::string& token);
  const std::string& oauth_token_secret() const { return m_tokenSecret; }
  void set_oauth_token_secret(const std::string& secret);
  const std::string& user_id() const { return m_userId; }
  void set_user_id(const std::string& userId) { m_userId = userId; }
  const std::string& screen_name() const { return m_screenName; }
  void set_screen_name(const std::string& screenName) { m_screenName = screenName; }
  bool oauth_token_authorized() const { return m_tokenAuthorized; }
  // An authorisation given in this run is kept by the next save, also where what was kept could not
  // be read.
  void set_oauth_token_authorized(bool authorized);
  OAuthTwitterCallbacks* delegate() const { return m_delegate; }
  // Not owned.
  void set_delegate(OAuthTwitterCallbacks* delegate) { m_delegate = delegate; }

 private:
  using Exchanged = void (OAuth::*)(const host::HttpResponse* answer);

  const std::string m_consumerKey;
  const std::string m_consumerSecret;
  const std::string m_signatureMethod = "HMAC-SHA1";
  const std::string m_version = "1.0";
  const std::string m_webHost;
  const std::string m_apiHost;
  std::string m_timestamp;
  std::string m_nonce;
  std::string m_token;
  std::string m_tokenSecret;
  std::string m_userId;
  std::string m_screenName;
  bool m_tokenAuthorized = false;
  // Whether the credential store could not be read when the context was loaded: the run then has
  // no token, and its saves leave what is kept as it is, until a new authorisation.
  bool m_keptStateUnread = false;
  OAuthTwitterCallbacks* m_delegate = nullptr;
  host::HttpTransfers m_transfers;

  std::string componentValue(const std::string& name) const;
  // Sends a signed GET of url and hands its answer (null when none came) to done.
  void sendSignedGet(const std::string& url, const Params& params, const std::string& tokenSecret,
                     Exchanged done);
  void requestTwitterTokenFinished(const host::HttpResponse* answer);
  void requestAuthorizeTwitterTokenWithVerifierFinished(const host::HttpResponse* answer);
  void postTwitterMessageFail(long status);
  void takePairs(const Pairs& pairs);
};

#endif
