/*
 * Adds the session's identifying headers to requests bound for the service, and builds the
 * service's signed addresses and query strings. addHeadersToURLRequest checks the origin, takes
 * the header block from sessionHeaders, which rebuilds it only when an input has changed, and
 * shares it with the request. The block's secret and the sig parameters in the addresses both come
 * from signatureForPrefix. The block, the joined block and the host name are cached in members
 * without a lock here, so calls that add headers to requests must not overlap on one object.
 */
#include "LMRequestHeaders.h"

#include <host/Device.h>
#include <host/Digest.h>
#include <host/PercentEncoding.h>
#include <host/Reachability.h>
#include <host/Text.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The most headers the session's block holds (a hint for the room kept for them).
constexpr size_t HEADER_COUNT = 11;

// The buffer takes 63 characters and the terminator; snprintf cuts a longer number short instead
// of writing past the end.
std::string format(const char* pattern, double number) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, number);
  return text;
}

std::string lowered(std::string text) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can have.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Empty pieces are kept: "a&&b" gives three parts and an empty text gives one, so parts[0] exists
// whatever the input.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// How the service's host is reached, as the connection header names it.
const char* connectionName(const std::string& hostName) {
  // The names are literals, so the string_view that sessionHeaders takes of the result stays
  // valid. A status outside the three cases also comes out as "wifi".
  switch (host::Reachability::hostStatus(hostName)) {
    case host::Reachability::NOT_REACHABLE:
      return "none";
    case host::Reachability::REACHABLE_VIA_WWAN:
      return "cell";
    case host::Reachability::REACHABLE_VIA_WIFI:
      break;
  }
  return "wifi";
}

// Whether url begins with the service's origin, "https://" serviceHost "/" (compared in place: every
// request of the client asks).
bool isOnService(std::string_view url, std::string_view serviceHost) {
  constexpr std::string_view SCHEME = "https://";
  // The order of the tests matters: substr throws when it starts past the end, and each match
  // proves that url is long enough for the next. The final "/" rejects a longer host name that
  // merely begins with serviceHost. Letter case has to match.
  return url.substr(0, SCHEME.size()) == SCHEME &&
         url.substr(SCHEME.size(), serviceHost.size()) == serviceHost &&
         url.substr(SCHEME.size() + serviceHost.size(), 1) == "/";
}

// Whether the request has a header whose name begins "x-lumen-" (in any case): only such a header
// can be one that the session's headers replace.
bool hasLumenHeader(const host::HttpRequest& request) {
  constexpr std::string_view PREFIX = "x-lumen-";
  return std::any_of(
      request.headers.begin(), request.headers.end(), [PREFIX](const host::HttpRequest::Header& header) {
        // A name shorter than the prefix is compared as it is and cannot match.
        return host::equalsIgnoringCase(std::string_view(header.name).substr(0, PREFIX.size()), PREFIX);
      });
}

}  // namespace

// Ends in a slash, so the address builders add their page name directly.
std::string LMRequestHeaders::serviceBaseUrl() const {
  return "https://" + m_credentials.serviceHost() + "/lumen/";
}

void LMRequestHeaders::addHeadersToURLRequest(host::HttpRequest& request) {
  const std::string& serviceHost = m_credentials.serviceHost();
  // Requests to other origins leave as they came, without the session's identifiers and secret.
  if (!isOnService(request.url, serviceHost)) return;
  const HeaderBlock& headers = sessionHeaders(serviceHost);
  if (hasLumenHeader(request)) {
    // Sharing the block here could leave two headers with one name, so they are set one at a time.
    for (const host::HttpRequest::Header& header : *headers)
      request.setHeader(header.name, header.value, header.scope);
    return;
  }
  // Mostly there is none to replace: the block goes as it is, without a search by name, and joins a
  // shared block that is all the request has so far (its content type) as one block.
  host::HttpRequest::Headers& sent = request.headers;
  if (!sent.shared() || !sent.own().empty()) return sent.share(headers);
  const HeaderBlock& joined = joinedHeaders(sent.shared(), headers);
  // The request is emptied only after the join, which reads its shared block. It has to be emptied
  // because joined already contains those headers.
  sent = host::HttpRequest::Headers();
  sent.share(joined);
}

const LMRequestHeaders::HeaderBlock& LMRequestHeaders::joinedHeaders(const HeaderBlock& first,
                                                                     const HeaderBlock& session) {
  // Blocks are compared by pointer, not by content, which works because a changed block is made
  // anew and not edited. Only the last pair is remembered, so requests that alternate between two
  // first blocks rebuild the join each time.
  if (m_joined.first != first || m_joined.session != session) {
    // Works on a copy, since other requests may share first.
    auto joined = std::make_shared<host::HttpRequest::HeaderBlock>(*first);
    joined->insert(joined->end(), session->begin(), session->end());
    m_joined = JoinedHeaders{first, session, std::move(joined)};
  }
  return m_joined.headers;
}

// Every input is looked at per request; only the device identifier, whose look costs most, is
// known unchanged by its version.
const LMRequestHeaders::HeaderBlock& LMRequestHeaders::sessionHeaders(const std::string& serviceHost) {
  // Read before makeSessionHeaders fetches the identifier. If the identifier changes in between,
  // the older version is stored with the block and the next request rebuilds it.
  const uint64_t identifierVersion = m_credentials.deviceIdentifierVersion();
  const double appVersion = m_credentials.appVersion();
  std::optional<LMRequestCredentials::GameCenterPlayer> player = m_credentials.gameCenterPlayer();
  std::string themeCapabilities = m_credentials.themeCapabilities();
  const std::string_view connection = connectionName(serviceHostName(serviceHost));
  // The null test covers the first request, when there is no block and m_inputs has nothing to
  // compare. A new input to the headers has to be compared here too, or its changes would go
  // unnoticed.
  const bool current = m_sessionHeaders && identifierVersion == m_inputs.deviceIdentifierVersion &&
                       appVersion == m_inputs.appVersion && m_credentials.appId() == m_inputs.appId &&
                       player == m_inputs.player && themeCapabilities == m_inputs.themeCapabilities &&
                       connection == m_inputs.connection;
  if (!current)
    makeSessionHeaders(HeaderInputs{m_credentials.appId(), identifierVersion, appVersion, std::move(player),
                                    std::move(themeCapabilities), connection});
  return m_sessionHeaders;
}

void LMRequestHeaders::makeSessionHeaders(HeaderInputs inputs) {
  std::string udid = m_credentials.deviceIdentifier();
  if (m_deviceSecret.empty()) m_deviceSecret = signatureForPrefix(udid);
  // Always a new block: requests that share the old one keep their headers as they were.
  auto headers = std::make_shared<host::HttpRequest::HeaderBlock>();
  // Six headers are fixed, three describe the player, and one each give the theme capabilities and
  // the connection: 11 at most.
  headers->reserve(HEADER_COUNT);
  auto add = [&headers](const char* name, std::string value) {
    headers->push_back({name, std::move(value), host::HttpRequest::ORIGIN_ONLY});
  };
  add("x-lumen-appid", inputs.appId);
  // The identifier is moved away here, so the signature above has to be made first.
  add("x-lumen-udid", std::move(udid));
  add("x-lumen-uname", host::Device::machine());
  add("x-lumen-secret", m_deviceSecret);
  // Four decimals, so 1.5 is sent as "1.5000"; the width of 4 has no effect, as the shortest
  // result has six characters.
  add("x-lumen-appversion", format("%4.4f", inputs.appVersion));
  add("x-lumen-lumenversion", LUMEN_VERSION);
  if (const auto& player = inputs.player) {
    add("x-lumen-gcid", player->playerId);
    // The alias is percent-encoded, unlike the player's id and secret, which go as they are.
    add("x-lumen-gcalias", host::percentEncode(player->alias));
    add("x-lumen-gcsecret", player->secret);
  }
  if (!inputs.themeCapabilities.empty()) add("x-lumen-themecaps", inputs.themeCapabilities);
  add("x-lumen-connection", std::string(inputs.connection));
  m_sessionHeaders = std::move(headers);
  // Moved last because the lines above still read from inputs, player by reference.
  m_inputs = std::move(inputs);
}

const std::string& LMRequestHeaders::serviceHostName(const std::string& serviceHost) {
  if (serviceHost != m_serviceHost) {
    m_serviceHost = serviceHost;
    // Drops the port for the reachability check: "host:8443" becomes "host". Without a colon,
    // rfind gives npos and the whole name is kept.
    m_serviceHostName = serviceHost.substr(0, serviceHost.rfind(':'));
  }
  return m_serviceHostName;
}

// The order of the joined parts is fixed, as another order gives another digest. The text is
// lowered before hashing, so the case of its letters makes no difference, and the digest is
// lowered afterwards because hexHashForString writes capitals.
std::string LMRequestHeaders::signatureForPrefix(const std::string& prefix) const {
  const auto [eleven, six] = m_credentials.signingStrings();
  return lowered(
      hexHashForString(lowered(prefix + m_credentials.appId() + m_credentials.secretKey() + eleven + six)));
}

std::string LMRequestHeaders::achievementObtainedUrl(const std::string& achievementId, int value) const {
  // One string serves as both the value sent and the value signed, so the two cannot differ.
  const std::string text = std::to_string(value);
  return serviceBaseUrl() +
         "achievement_obtained?achievementID=" + host::percentEncodeComponent(achievementId) +
         "&value=" + text + "&sig=" + signatureForPrefix(text);
}

std::string LMRequestHeaders::leaderboardScoreUrl(const std::string& leaderboardId, double result) const {
  // "%f" gives six decimals, so 12.5 is sent and signed as "12.500000". Digits beyond the sixth
  // are rounded off before signing.
  const std::string text = format("%f", result);
  return serviceBaseUrl() +
         "leaderboard_score_obtained?leaderboardID=" + host::percentEncodeComponent(leaderboardId) +
         "&value=" + text + "&sig=" + signatureForPrefix(text);
}

std::string LMRequestHeaders::challengeResultUrl(const std::string& challengeId, double result) const {
  const std::string text = format("%f", result);
  return serviceBaseUrl() + "challenge_result?challengeID=" + host::percentEncodeComponent(challengeId) +
         "&result=" + text + "&sig=" + signatureForPrefix(text);
}

// The signature covers the plain leaderboardId, before percent-encoding. flags is appended
// untouched, so it has to bring its own "&" and already be encoded.
std::string LMRequestHeaders::leaderboardDataUrl(const std::string& leaderboardId, const std::string& type,
                                                 const std::string& flags) const {
  return serviceBaseUrl() + "leaderboard_data?gameConfigID=" + host::percentEncodeComponent(leaderboardId) +
         "&sig=" + signatureForPrefix(leaderboardId) + "&type=" + host::percentEncodeComponent(type) + flags;
}

std::string LMRequestHeaders::playerDataUrl() const {
  return serviceBaseUrl() + "user_info?sig=" + signatureForPrefix("");
}

std::string LMRequestHeaders::achievementDataUrl() const {
  return serviceBaseUrl() + "achievement_data?sig=" + signatureForPrefix("");
}

// The "1" in the address and the signed 1 have to change together.
std::string LMRequestHeaders::offerInstallUrl(const std::string& offerId) const {
  return serviceBaseUrl() + "post_app_install?offerID=" + host::percentEncodeComponent(offerId) +
         "&value=1&sig=" + signatureForPrefix(std::to_string(1));
}

std::string LMRequestHeaders::hexHashForString(const std::string& text) {
  // strlen ends the hashed text at its first NUL byte, even if the string goes on.
  const host::Md5Digest digest = host::md5(text.data(), std::strlen(text.c_str()));
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t byte : digest) {
    // High half first and zeros kept, so the byte 0x0A gives "0A" and the 16-byte digest 32
    // characters.
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::string LMRequestHeaders::urlEncodedDictionary(const host::Dictionary& dictionary) {
  std::string form;
  form.reserve(1024);
  for (const auto& [key, value] : dictionary) {
    std::string text;
    if (const std::string* string = value.string()) {
      text = *string;
    } else if (value.isNumber()) {
      // Numbers pass through float, so large integers lose digits: 16777217 is written as
      // "16777216.000000".
      text = format("%f", double(float(value.doubleValue())));
    } else {
      // Values that are neither text nor numbers are left out, key included.
      continue;
    }
    // Tests the form and not the position, so a skipped first entry leaves no stray "&".
    if (!form.empty()) form += '&';
    form += host::percentEncodeComponent(key) + "=" + host::percentEncodeComponent(text);
  }
  return form;
}

std::optional<std::map<std::string, std::string>> LMRequestHeaders::paramDictionaryFromUrlString(
    const std::string& url) {
  const size_t question = url.find('?');
  // No "?" gives no result, while a "?" with nothing after it gives an empty map.
  if (question == std::string::npos) return std::nullopt;
  std::map<std::string, std::string> parameters;
  for (const std::string& part : split(url.substr(question + 1), '&')) {
    const std::vector<std::string> pieces = split(part, '=');
    // Only parts with exactly one "=" count, and the last of a repeated key wins:
    // "a=1&b&c=2=3&a=4" gives just a = 4. Keys and values stay percent-encoded as they were.
    if (pieces.size() == 2) parameters[pieces[0]] = pieces[1];
  }
  return parameters;
}

std::optional<std::string> LMRequestHeaders::urlStringUsingBaseUrl(const std::string& base,
                                                                   const host::Dictionary& params) {
  const std::vector<std::string> parts = split(base, '?');
  // A second "?" makes the base ambiguous, so there is no result.
  if (parts.size() > 2) return std::nullopt;
  std::string url = host::percentEncode(parts[0]);
  bool queryStarted = false;
  // The first piece gets the "?" and later ones "&", so params continue a query that base already
  // has.
  auto append = [&](const std::string& piece) {
    url += queryStarted ? '&' : '?';
    url += host::percentEncode(piece);
    queryStarted = true;
  };
  if (parts.size() == 2) {
    for (const std::string& piece : split(parts[1], '&')) append(piece);
  }
  for (const auto& [key, value] : params) {
    // Only text values are appended; numbers are skipped here, unlike in urlEncodedDictionary.
    if (const std::string* text = value.string()) append(key + "=" + *text);
  }
  return url;
}

std::optional<std::string> LMRequestHeaders::urlStringUsingDomain(const std::string& domain,
                                                                  const std::string& path,
                                                                  const host::Dictionary& params) {
  // No slash is put between domain and path, so one of them has to bring it. A "?" in path starts
  // the query, and two in the joined text give no result.
  return urlStringUsingBaseUrl(domain + path, params);
}
