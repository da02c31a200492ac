/*
 * Builds the client's settings from built-in defaults and an optional JSON file, refusing any host
 * value of the wrong form before it is stored. configured() chooses the path and calls load(),
 * which starts from a default object and overwrites a field only when the file has its key. The
 * setters and load() share the same host checks, but a setter reports a bad value as
 * std::invalid_argument and load() as Damaged, which configured() turns into a log line and fresh
 * defaults. load() fills a local object, so a file that fails halfway leaves no partly read
 * settings behind.
 */
#include "LMClientSettings.h"

#include "LMSessionLog.h"

#include <host/Application.h>
#include <host/Json.h>
#include <host/Paths.h>
#include <io/RegularFile.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace {

// A reserved name that never resolves: a build that ships no settings of its own reaches nobody.
const char* const DEFAULT_SERVICE_HOST = "lumen.invalid";
const char* const DEFAULT_TWITTER_HOST = "twitter.invalid";
const char* const DEFAULT_AFFILIATE_CLICK_HOSTS[] = {"click.affiliate.invalid", "clk.affiliate.invalid"};
const char* const DEFAULT_FACEBOOK_HOST = "facebook.invalid";

// The settings are a few host names and keys; a file larger than this is none of the build's.
const size_t MAX_FILE_BYTES = 1 << 20;

// The keys of the settings file. They serve both the lookup and the error messages, so a message
// can name the key at fault without quoting its value.
const char* const SERVICE_HOST = "service_host";
const char* const APP_ID = "app_id";
const char* const SECRET_KEY = "secret_key";
const char* const SIGNING_STRINGS = "signing_strings";
const char* const EXTRA_CA_FILE = "extra_ca_file";
const char* const TWITTER_WEB_HOST = "twitter_web_host";
const char* const TWITTER_API_HOST = "twitter_api_host";
const char* const TWITTER_MOBILE_HOST = "twitter_mobile_host";
const char* const TWITTER_CONSUMER_KEY = "twitter_consumer_key";
const char* const TWITTER_CONSUMER_SECRET = "twitter_consumer_secret";
const char* const AFFILIATE_CLICK_HOSTS = "affiliate_click_hosts";
const char* const FACEBOOK_WEB_HOST = "facebook_web_host";
const char* const FACEBOOK_API_HOST = "facebook_api_host";
const char* const FACEBOOK_APP_ID = "facebook_app_id";

// Looks at the characters only. A slash, space, "@" or ":" fails, so an accepted name cannot bring
// a path, a user part or a port into an address built from it.
bool isHostName(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
  });
}

// Digits of a number from 1 to 65535, without leading zeros.
bool isPort(const std::string& text) {
  // At most five characters keeps std::stoi below within the range of int. "0" and "080" both stop
  // here because of their first character.
  if (text.empty() || text.size() > 5 || text[0] == '0') return false;
  // std::stoi alone would take "+80" or read "80a" as 80, so every character has to be a digit
  // first.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // Five digits can still be too many: "65535" passes and "70000" does not.
  return std::stoi(text) <= 65535;
}

// A host name, optionally with ":port".
bool isHostAndPort(const std::string& text) {
  // Splits at the first colon. "a.example:8080" gives "a.example" and "8080"; "a.example:" leaves
  // an empty port and "a:1:2" leaves "1:2", and isPort refuses both.
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return isHostName(text);
  return isHostName(text.substr(0, colon)) && isPort(text.substr(colon + 1));
}

// Hands the host back unchanged so that a setter can check and assign in one statement. The throw
// comes before the assignment, so a refused host leaves the field as it was. service is used only
// in the message.
std::string checkedHostAndPort(const std::string& host, const char* service) {
  if (!isHostAndPort(host))
    throw std::invalid_argument(std::string("A ") + service +
                                " host must be a host name with an optional port");
  return host;
}

// Being noreturn, it lets load() go on to use a value right after its check. what ends up in the
// log through configured(), so it must name the key and the fault, never the value.
[[noreturn]] void damaged(const std::string& path, const std::string& what) {
  throw LMClientSettings::Damaged("Damaged client settings file " + path + ": " + what);
}

// The string under key, when the file has one; anything else under it is damage.
std::optional<std::string> readText(const nlohmann::json& settings, const char* key,
                                    const std::string& path) {
  const auto entry = settings.find(key);
  if (entry == settings.end()) return std::nullopt;
  // A JSON null is no string either, so a key written with null is damage, not the same as leaving
  // the key out.
  if (!entry->is_string()) damaged(path, std::string(key) + " is not a string");
  return entry->get<std::string>();
}

}  // namespace

const char* const LMClientSettings::FILE_NAME = "lumen-settings.json";

// The members not listed here (ids, keys, signing strings, CA file) start as empty strings.
LMClientSettings::LMClientSettings()
    : m_serviceHost(DEFAULT_SERVICE_HOST),
      m_twitterWebHost(DEFAULT_TWITTER_HOST),
      m_twitterApiHost(DEFAULT_TWITTER_HOST),
      m_twitterMobileHost(DEFAULT_TWITTER_HOST),
      m_affiliateClickHosts(std::begin(DEFAULT_AFFILIATE_CLICK_HOSTS),
                            std::end(DEFAULT_AFFILIATE_CLICK_HOSTS)),
      m_facebookWebHost(DEFAULT_FACEBOOK_HOST),
      m_facebookApiHost(DEFAULT_FACEBOOK_HOST) {}

// Takes exactly two plain host names. Unlike the other hosts they may carry no port, since
// isHostName refuses the colon.
void LMClientSettings::setAffiliateClickHosts(std::vector<std::string> hosts) {
  if (hosts.size() != 2 || !isHostName(hosts[0]) || !isHostName(hosts[1]))
    throw std::invalid_argument("The affiliate click hosts must be two host names");
  m_affiliateClickHosts = std::move(hosts);
}

void LMClientSettings::setServiceHost(const std::string& host) {
  if (!isHostAndPort(host))
    throw std::invalid_argument("The service host must be a host name with an optional port");
  m_serviceHost = host;
}

void LMClientSettings::setTwitterWebHost(const std::string& host) {
  m_twitterWebHost = checkedHostAndPort(host, "Twitter");
}

void LMClientSettings::setTwitterApiHost(const std::string& host) {
  m_twitterApiHost = checkedHostAndPort(host, "Twitter");
}

void LMClientSettings::setTwitterMobileHost(const std::string& host) {
  m_twitterMobileHost = checkedHostAndPort(host, "Twitter");
}

void LMClientSettings::setFacebookWebHost(const std::string& host) {
  m_facebookWebHost = checkedHostAndPort(host, "Facebook");
}

void LMClientSettings::setFacebookApiHost(const std::string& host) {
  m_facebookApiHost = checkedHostAndPort(host, "Facebook");
}

LMClientSettings LMClientSettings::load(const std::string& path) {
  LMClientSettings settings;
  // Only a file that is surely absent means the defaults.
  const io::ReadResult<std::string> text = io::readRegularFile(path, MAX_FILE_BYTES);
  // An absent file is settled before the other failures, which all throw.
  if (text.failure == io::ReadFailure::MISSING) return settings;
  if (text.failure == io::ReadFailure::DAMAGED) damaged(path, text.whyNot);
  if (text.failed()) throw Damaged("Cannot read client settings file " + path + ": " + text.whyNot);
  std::string whyNot;
  const std::optional<nlohmann::json> document =
      host::parseJsonDocument(*text.value, host::MAX_JSON_DEPTH, &whyNot);
  if (!document) damaged(path, whyNot);
  if (!document->is_object()) damaged(path, "not a JSON object");
  // A reference into document, as are the iterators found below, so document has to stay alive
  // until the last value is copied out.
  const nlohmann::json& parsed = *document;

  if (auto host = readText(parsed, SERVICE_HOST, path)) {
    if (!isHostAndPort(*host))
      damaged(path, std::string(SERVICE_HOST) + " is not a host name with an optional port");
    settings.m_serviceHost = *host;
  }
  if (auto appId = readText(parsed, APP_ID, path)) settings.m_appId = *appId;
  if (auto secretKey = readText(parsed, SECRET_KEY, path)) settings.m_secretKey = *secretKey;
  const auto signing = parsed.find(SIGNING_STRINGS);
  if (signing != parsed.end()) {
    // The order of the tests matters: the array and its size are checked before an element is
    // reached, and is_string before get, whose own exception is not a Damaged and would pass
    // through configured().
    if (!signing->is_array() || signing->size() != 2 || !(*signing)[0].is_string() ||
        !(*signing)[1].is_string())
      damaged(path, std::string(SIGNING_STRINGS) + " is not two strings");
    settings.m_signingStrings = {(*signing)[0].get<std::string>(), (*signing)[1].get<std::string>()};
  }
  if (auto caFile = readText(parsed, EXTRA_CA_FILE, path)) settings.m_extraCaFile = *caFile;
  // Pairs each key with the field of the local settings it fills, so the five hosts share one
  // check. The field is written only after the check, and keeps its default when the key is
  // absent.
  for (auto [key, field] : {std::pair{TWITTER_WEB_HOST, &settings.m_twitterWebHost},
                            std::pair{TWITTER_API_HOST, &settings.m_twitterApiHost},
                            std::pair{TWITTER_MOBILE_HOST, &settings.m_twitterMobileHost},
                            std::pair{FACEBOOK_WEB_HOST, &settings.m_facebookWebHost},
                            std::pair{FACEBOOK_API_HOST, &settings.m_facebookApiHost}}) {
    auto host = readText(parsed, key, path);
    if (host && !isHostAndPort(*host)) damaged(path, std::string(key) + " is not a host name");
    if (host) *field = *host;
  }
  if (auto key = readText(parsed, TWITTER_CONSUMER_KEY, path)) settings.m_twitterConsumerKey = *key;
  if (auto secret = readText(parsed, TWITTER_CONSUMER_SECRET, path))
    settings.m_twitterConsumerSecret = *secret;
  const auto clickHosts = parsed.find(AFFILIATE_CLICK_HOSTS);
  if (clickHosts != parsed.end()) {
    // As with the signing strings, the type tests come before get. The names are then checked as
    // in setAffiliateClickHosts(), without a port.
    if (!clickHosts->is_array() || clickHosts->size() != 2 || !(*clickHosts)[0].is_string() ||
        !(*clickHosts)[1].is_string() || !isHostName((*clickHosts)[0].get<std::string>()) ||
        !isHostName((*clickHosts)[1].get<std::string>()))
      damaged(path, std::string(AFFILIATE_CLICK_HOSTS) + " is not two host names");
    settings.m_affiliateClickHosts = {(*clickHosts)[0].get<std::string>(),
                                      (*clickHosts)[1].get<std::string>()};
  }
  if (auto appId = readText(parsed, FACEBOOK_APP_ID, path)) settings.m_facebookAppId = *appId;
  return settings;
}

LMClientSettings LMClientSettings::configured() {
  const std::string& named = host::Application::shared().options().clientSettingsFile;
  // A file named in the options replaces the bundle's altogether: if it is missing, load() returns
  // the defaults and the bundle's file is not tried.
  const std::string path = named.empty() ? host::Paths::bundleDirectory() + "/" + FILE_NAME : named;
  try {
    return load(path);
  } catch (const Damaged& damage) {
    // The message goes in as an argument, not as the format, because a path may contain a percent
    // sign.
    LMSessionLog::error("%s", damage.what());
    // The defaults as a whole: values read before the damage was found are gone with load()'s
    // local object.
    return LMClientSettings();
  }
}

// Compares the text with the built-in host, so a file that spells out that same name also counts
// as having no service.
bool LMClientSettings::hasService() const {
  return m_serviceHost != DEFAULT_SERVICE_HOST;
}

std::string LMClientSettings::serviceBaseUrl() const {
  return "https://" + m_serviceHost + "/lumen/";
}
