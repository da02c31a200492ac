// The session's Twitter operations: log-in, PIN entry and log-out for the link actions, composing
// and posting statuses, and the service pages that follow the Twitter object's results.

#include "LMPrivateSession.h"

#include <host/PercentEncoding.h>

const char* const LMPrivateSession::TWITTER_TAG = "#quillon";

namespace {

// Page names follow m_serviceBaseUrl directly, so that base has to end in a slash.
const char* const SETTINGS_PAGE = "twitter_settings.cuid";
const char* const PIN_PAGE = "twitter_pin.cuid";
// Counted in characters as characters() counts them, not in bytes.
const size_t LIMIT = LMPrivateSession::TWITTER_STATUS_LIMIT;

// Characters are counted as Unicode code points of the UTF-8 text, so trimming never splits one.
size_t characters(const std::string& text) {
  size_t count = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) counts once, for its
  // C3.
  for (char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

std::string firstCharacters(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < text.size(); ++end) {
    // The cut falls at the lead byte of the first character that is not wanted, so the last one
    // kept has its continuation bytes. With count 2, "aéb" stops at the "b", at byte 3, and gives
    // "aé". A shorter text runs to its end and comes back whole.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, end);
}

// The message, trimmed to length when it is longer.
std::string fitted(const std::string& message, size_t length) {
  return characters(message) > length ? LMPrivateSession::twitterTrimMessage(message, length) : message;
}

}  // namespace

// The operations below use m_twitter without a check, so this has to run before them.
void LMPrivateSession::twitterInitialise() {
  m_twitter = std::make_unique<Twitter>(*this);
}

void LMPrivateSession::twitterLogin() {
  m_twitter->authorizeWithDelegate(this);
}

void LMPrivateSession::twitterProcessManualPinEntry(const std::string& pin) {
  m_twitter->processManualPinEntry(pin);
}

void LMPrivateSession::twitterLogout(bool refresh, bool onClientOnly) {
  // Set before the call, so that twitterDidLogout finds the right value even if it runs before
  // logout returns.
  m_twitterDoLogoutRefresh = refresh;
  m_twitter->logout(this, onClientOnly);
}

std::string LMPrivateSession::twitterTrimMessage(const std::string& message, size_t length) {
  // The dots take three characters and at least one is left for the message; below 3, length - 3
  // would wrap round. The dots are added even to a message that would have fitted, so callers
  // check the length first: a length of 10 gives seven characters and "...".
  if (length < 4) return "";
  return firstCharacters(message, length - 3) + "...";
}

// Gives up the least important parts first: the caller's tags, then TWITTER_TAG, then the end of
// the message. A URL is kept whole or the result is empty.
std::string LMPrivateSession::twitterComposeMessage(const std::string& message, const std::string& url,
                                                    const std::string& tags) {
  const size_t m = characters(message), u = characters(url), t = characters(tags),
               c = characters(TWITTER_TAG);
  const std::string tag = TWITTER_TAG;
  if (m == 0) return "";
  // The 3 is for the spaces between the four parts: 20 characters of message, 20 of URL, 6 of tags
  // and the 8 of TWITTER_TAG need 57.
  if (m + u + t + c + 3 <= LIMIT) {
    // The tag text begins with a space of its own.
    return message + (u ? " " + url : "") + " " + tag + (t ? " " + tags : "");
  }
  if (u >= 1) {
    if (t && m + u + c + 2 <= LIMIT) return message + " " + url + " " + tag;
    if (m + u + 1 <= LIMIT) return message + " " + url;
    // Past this line u is at most LIMIT - 1, so the unsigned LIMIT - 1 - u below cannot wrap.
    if (u >= LIMIT) return "";
    return twitterTrimMessage(message, LIMIT - 1 - u) + " " + url;
  }
  if (t && m + c + 1 <= LIMIT) return message + " " + tag;
  return fitted(message, LIMIT);
}

void LMPrivateSession::twitterPostMessage(const std::string& message, const std::string& url) {
  // An explicit std::string picks the overload with joined tags; {} would fit the vector overload
  // too and be ambiguous.
  twitterPostMessage(message, url, std::string());
}

void LMPrivateSession::twitterPostMessage(const std::string& message, const std::string& url,
                                          const std::vector<std::string>& tagList) {
  std::string tags;
  // "a" and "b" become " #a #b".
  for (const std::string& tag : tagList) tags += " #" + tag;
  twitterPostMessage(message, url, tags);
}

void LMPrivateSession::twitterPostMessage(const std::string& message, const std::string& url,
                                          const std::string& tags) {
  const std::string status = twitterComposeMessage(message, url, tags);
  // An empty status means there was no message or the URL alone filled the limit; nothing is sent
  // and the caller is not told.
  if (!status.empty()) m_twitter->postMessage(status);
}

void LMPrivateSession::twitterDidLogin(OAuth& context) {
  if (!m_twitterDelegate) return;
  // Escaped, so that a "+", "&" or "=" in a token reaches the service as it is.
  m_twitterDelegate->twitterUserLogin(
      m_serviceBaseUrl + SETTINGS_PAGE +
      "?twitterToken=" + host::percentEncodeComponent(context.oauth_token()) +
      "&twitterSecretToken=" + host::percentEncodeComponent(context.oauth_token_secret()));
}

// The flag is ignored: the page is refreshed whichever value it has.
void LMPrivateSession::twitterDidNotLogin(bool) {
  if (m_twitterDelegate) m_twitterDelegate->twitterSessionRequiredPageRefresh();
}

void LMPrivateSession::twitterDidLogout() {
  if (m_twitterDoLogoutRefresh && m_twitterDelegate)
    m_twitterDelegate->twitterSessionRequiredPageRefreshWithUrl(m_serviceBaseUrl + SETTINGS_PAGE +
                                                                "?logout=1");
  // Runs with or without a delegate or a refresh, after the delegate has been told.
  twitterStoreAccessTokenAndExpirationDate();
}

void LMPrivateSession::twitterRequestPin() {
  if (m_twitterDelegate)
    m_twitterDelegate->twitterSessionRequiredPageRefreshWithUrl(m_serviceBaseUrl + PIN_PAGE);
}
