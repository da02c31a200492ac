#include "GameSettings.h"

#include <io/FileInputStream.h>
#include <io/IOException.h>
#include <io/PathName.h>
#include <io/PropertyParser.h>

#include <algorithm>

#include <filesystem>
#include <string>

namespace {

const int KEY_SIZE = 32;

// The values the build ships. Data files already made and saves already on a device are readable
// only with the same keys, so these change only together with all of them.
const char* const DEFAULT_CONTENT_KEY = "a701b2ac1b058238818f8d1e9c3ad1724375da387e9d99da40716721aa20de0b";
const char* const DEFAULT_SAVE_KEY = "f4b523bc90dedc421e4e0c469e5ae6d9a2968f064dd21908d0d25ef8c551f3bc";

const char* const DEFAULT_ANALYTICS_KEY = "PLUMBROOK0FULL000001";
const char* const DEFAULT_ANALYTICS_KEY_LITE = "PLUMBROOK0LITE000001";
// Reserved names that never resolve: a build that ships none of its own reaches nobody.
const char* const DEFAULT_STORE_HOST = "store.invalid";
const int DEFAULT_STORE_APP_ID = 1;
// No page of the build's own: the network test asks for the client's service's page, or for none
// when the client has no service.
const char* const DEFAULT_NETWORK_TEST_URL = "";
const char* const DEFAULT_DISPLAY_NAME = "Plumbrook";
const size_t MAX_DISPLAY_NAME_BYTES = 64;

const char* const CONTENT_KEY = "content_key";
const char* const SAVE_KEY = "save_key";
const char* const ANALYTICS_KEY = "analytics_key";
const char* const ANALYTICS_KEY_LITE = "analytics_key_lite";
const char* const STORE_HOST = "store_host";
const char* const STORE_APP_ID = "store_app_id";
const char* const NETWORK_TEST_URL = "network_test_url";
const char* const DISPLAY_NAME = "display_name";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hexText(const lang::Array<unsigned char>& key) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : key) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// The 32 bytes of 64 hex digits; false for any other text.
bool parseKey(const std::string& text, lang::Array<unsigned char>& key) {
  if (text.size() != 2 * KEY_SIZE) return false;
  lang::Array<unsigned char> bytes;
  bytes.resize(KEY_SIZE);
  for (int i = 0; i < KEY_SIZE; ++i) {
    const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<unsigned char>(high << 4 | low);
  }
  key = bytes;
  return true;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool isAnalyticsKey(const std::string& text) {
  return text.size() == 20 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || isDigit(c); });
}

// Letters, digits, dots and hyphens only: the name goes into an address as it is.
bool isHostName(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' || c == '-';
  });
}

bool isStoreAppId(const std::string& text) {
  return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), isDigit);
}

bool isWebAddress(const std::string& text) {
  return (text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0) &&
         std::none_of(text.begin(), text.end(), [](char c) { return c <= ' ' || c == 0x7f; });
}

// Shown as it is in the window's title and the rating prompt's question: one line of text.
bool isDisplayName(const std::string& text) {
  return !text.empty() && text.size() <= MAX_DISPLAY_NAME_BYTES &&
         std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7f; });
}

lang::String readText(const lang::String& path) {
  io::FileInputStream file(path);
  std::string text(file.available(), '\0');
  text.resize(file.read(text.data(), static_cast<int>(text.size())));
  return lang::String(text.data(), static_cast<int>(text.size()));
}

// The messages name the file and the key, never a value: the file holds secrets.
[[noreturn]] void damaged(const lang::String& path, const char* what) {
  lang::throwError(io::IOException(lang::Format("Damaged settings file {0}: {1}", path, what)));
}

void overrideKey(const io::PropertyParser& settings, const char* name, lang::Array<unsigned char>& key) {
  const char* value = settings.getString(name);
  if (value && !parseKey(value, key))
    damaged(settings.name(), (std::string(name) + " is not 64 hex digits").c_str());
}

void overrideText(const io::PropertyParser& settings, const char* name, bool (*isValid)(const std::string&),
                  const char* form, std::string& text) {
  const char* value = settings.getString(name);
  if (!value) return;
  if (!isValid(value)) damaged(settings.name(), (std::string(name) + " is not " + form).c_str());
  text = value;
}

}  // namespace

const char* const GameSettings::FILE_NAME = "game-settings.properties";

GameSettings::GameSettings()
    : m_analyticsKey(DEFAULT_ANALYTICS_KEY),
      m_analyticsKeyLite(DEFAULT_ANALYTICS_KEY_LITE),
      m_storeHost(DEFAULT_STORE_HOST),
      m_storeAppId(DEFAULT_STORE_APP_ID),
      m_networkTestURL(DEFAULT_NETWORK_TEST_URL),
      m_displayName(DEFAULT_DISPLAY_NAME) {
  parseKey(DEFAULT_CONTENT_KEY, m_contentKey);
  parseKey(DEFAULT_SAVE_KEY, m_saveKey);
}

GameSettings GameSettings::loadFromBundle(const lang::String& bundleFolder) {
  return load(io::PathName(bundleFolder, FILE_NAME).path());
}

GameSettings GameSettings::load(const lang::String& path) {
  GameSettings settings;
  // Only a file that is surely absent means the defaults; one that cannot be looked at is an error.
  std::error_code error;
  if (!std::filesystem::exists(path.c_str(), error) && !error) return settings;

  const lang::String text = readText(path);
  io::PropertyParser parsed("", path);
  try {
    parsed.reset(text, path);
  } catch (const io::IOException&) {
    // The parser's own message quotes the text, and with it the keys.
    damaged(path, "every line must read key = value");
  }
  overrideKey(parsed, CONTENT_KEY, settings.m_contentKey);
  overrideKey(parsed, SAVE_KEY, settings.m_saveKey);
  overrideText(parsed, ANALYTICS_KEY, isAnalyticsKey, "20 upper-case letters and digits",
               settings.m_analyticsKey);
  overrideText(parsed, ANALYTICS_KEY_LITE, isAnalyticsKey, "20 upper-case letters and digits",
               settings.m_analyticsKeyLite);
  overrideText(parsed, STORE_HOST, isHostName, "a host name", settings.m_storeHost);
  std::string appId = std::to_string(settings.m_storeAppId);
  overrideText(parsed, STORE_APP_ID, isStoreAppId, "a number of at most 9 digits", appId);
  settings.m_storeAppId = std::stoi(appId);
  overrideText(parsed, NETWORK_TEST_URL, isWebAddress, "an http or https address", settings.m_networkTestURL);
  overrideText(parsed, DISPLAY_NAME, isDisplayName, "one line of at most 64 bytes", settings.m_displayName);
  return settings;
}

lang::String GameSettings::toText() const {
  // A key without a value would take the next line for its value: no page, no line.
  const std::string networkTest = m_networkTestURL.empty()
                                      ? std::string()
                                      : std::string(NETWORK_TEST_URL) + " = " + m_networkTestURL + "\n";
  const std::string text =
      std::string("-- The game's keys, 64 hex digits each: the content key of the data files and\n") +
      "-- the save key of the player's files.\n" + CONTENT_KEY + " = " + hexText(m_contentKey) + "\n" +
      SAVE_KEY + " = " + hexText(m_saveKey) + "\n" +
      "-- The analytics keys of the full and lite editions, 20 upper-case letters and digits.\n" +
      ANALYTICS_KEY + " = " + m_analyticsKey + "\n" + ANALYTICS_KEY_LITE + " = " + m_analyticsKeyLite + "\n" +
      "-- The rating prompt: the store's web host, the game's number there, and the page that tests\n" +
      "-- the network (" + NETWORK_TEST_URL + "; without it the client's service's page, if any).\n" +
      STORE_HOST + " = " + m_storeHost + "\n" + STORE_APP_ID + " = " + std::to_string(m_storeAppId) + "\n" +
      networkTest +
      "-- The game's name as the player sees it: the window's title and the rating prompt's question.\n" +
      DISPLAY_NAME + " = " + m_displayName + "\n";
  return lang::String(text.data(), static_cast<int>(text.size()));
}
