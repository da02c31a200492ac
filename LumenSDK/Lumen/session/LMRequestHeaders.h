#ifndef LMREQUESTHEADERS_H
#define LMREQUESTHEADERS_H

#include <host/HttpClient.h>
#include <host/Value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the request headers and signatures need to know of the session: its settings (service
// host, application credentials, signing strings) and its state (device identifier, Game Center
// player, theme). The session implements it.
class LMRequestCredentials {
 public:
  struct GameCenterPlayer {
    std::string playerId;
    std::string alias;
    std::string secret;

    bool operator==(const GameCenterPlayer& other) const {
      return playerId == other.playerId && alias == other.alias && secret == other.secret;
    }
    bool operator!=(const GameCenterPlayer& other) const { return !(*this == other); }
  };

  virtual ~LMRequestCredentials() = default;
  // The service's host, with ":port" when it is not the default one.
  virtual const std::string& serviceHost() const = 0;
  // Empty when the session has none.
  virtual const std::string& appId() const = 0;
  virtual std::string secretKey() const = 0;
  // The two signing strings (11 and 6 characters), in that order.
  virtual std::pair<std::string, std::string> signingStrings() const = 0;
  virtual double appVersion() const = 0;
  // The device identifier, with the data store's override applied when it is a string.
  virtual std::string deviceIdentifier() const = 0;
  // A number that changes whenever deviceIdentifier may answer otherwise: read before it, a change
  // in between is seen at the next look.
  virtual uint64_t deviceIdentifierVersion() const = 0;
  // The Game Center player while Game Center support is on and a player id is known.
  virtual std::optional<GameCenterPlayer> gameCenterPlayer() const = 0;
  // The theme's capability string; empty when there is none.
  virtual std::string themeCapabilities() const = 0;
};

// The client's "x-lumen-" request headers, its MD5 request signatures, and the URL and form texts
// around them. One object per session, used on the main thread: it keeps the device secret, made at
// the first request and kept for the run, and the session's headers as a block that requests share,
// made again only when what it is made of changes.
class LMRequestHeaders {
 public:
  static constexpr const char* LUMEN_VERSION = "2.3 build 0241";

  explicit LMRequestHeaders(const LMRequestCredentials& credentials) : m_credentials(credentials) {}

  // "https://", the service host and "/lumen/".
  std::string serviceBaseUrl() const;

  // Sets the "x-lumen-" headers on a request for the service's own host, replacing values of the
  // same names; they are bound to that host, so a redirect elsewhere does not carry them. A request
  // for any other host gets none: the headers identify the device and the application. A request
  // with no "x-lumen-" header of its own shares the kept block of them, joined to the request's
  // shared block when that is all it has so far.
  void addHeadersToURLRequest(host::HttpRequest& request);

  // The signature of a request whose signed text starts with prefix: 32 lower-case hex digits.
  std::string signatureForPrefix(const std::string& prefix) const;

  // Signed service URLs. Ids are percent-escaped; the signatures are over the ids as given.
  std::string achievementObtainedUrl(const std::string& achievementId, int value) const;
  std::string leaderboardScoreUrl(const std::string& leaderboardId, double result) const;
  std::string challengeResultUrl(const std::string& challengeId, double result) const;
  // flags: further query text ("&..."), appended as given.
  std::string leaderboardDataUrl(const std::string& leaderboardId, const std::string& type,
                                 const std::string& flags = "") const;
  std::string playerDataUrl() const;
  std::string achievementDataUrl() const;
  std::string offerInstallUrl(const std::string& offerId) const;

  // MD5 over the bytes of text up to its first zero byte, as 32 upper-case hex digits.
  static std::string hexHashForString(const std::string& text);
  // key=value pairs joined by "&", both percent-escaped for a form body: string values as they
  // are, numbers as "%f" of a single-precision float, other values left out.
  static std::string urlEncodedDictionary(const host::Dictionary& dictionary);
  // The query parameters of url, undecoded; nothing when url has no "?". A part with more than
  // one "=" is left out, and so is a part without one.
  static std::optional<std::map<std::string, std::string>> paramDictionaryFromUrlString(
      const std::string& url);
  // base with each of its parts escaped as a browser writes them, then every entry of params with
  // a string value appended as "key=value" (escaped alike) after "?" or "&"; nothing when base
  // holds more than one "?".
  static std::optional<std::string> urlStringUsingBaseUrl(const std::string& base,
                                                          const host::Dictionary& params);
  // urlStringUsingBaseUrl of domain followed by path.
  static std::optional<std::string> urlStringUsingDomain(const std::string& domain, const std::string& path,
                                                         const host::Dictionary& params);

 private:
  using HeaderBlock = std::shared_ptr<const host::HttpRequest::HeaderBlock>;

  // What the session's headers were made of, besides the device secret, which never changes.
  struct HeaderInputs {
    std::string appId;
    uint64_t deviceIdentifierVersion = 0;
    double appVersion = 0;
    std::optional<LMRequestCredentials::GameCenterPlayer> player;
    std::string themeCapabilities;
    std::string_view connection;
  };

  // The session's headers for a request to serviceHost, made again when an input has changed.
  const HeaderBlock& sessionHeaders(const std::string& serviceHost);
  void makeSessionHeaders(HeaderInputs inputs);
  // A block of first's headers followed by session's, kept while neither changes.
  const HeaderBlock& joinedHeaders(const HeaderBlock& first, const HeaderBlock& session);
  // The service's host name, without its port.
  const std::string& serviceHostName(const std::string& serviceHost);

  const LMRequestCredentials& m_credentials;
  std::string m_deviceSecret;    // empty until the first request
  HeaderBlock m_sessionHeaders;  // null until the first request
  HeaderInputs m_inputs;         // of m_sessionHeaders
  struct JoinedHeaders {
    HeaderBlock first;  // held, so that their addresses stay theirs
    HeaderBlock session;
    HeaderBlock headers;
  } m_joined;
  std::string m_serviceHost;  // whose name m_serviceHostName is
  std::string m_serviceHostName;
};

#endif
