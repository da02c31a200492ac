/*
 * Runs the session's Twitter log-in, log-out and posting through one Twitter object made in the
 * constructor. Requests go out with this object as the delegate, and the results come back through
 * the twitterDid methods and twitterRequestPin, which turn them into service pages for
 * m_twitterDelegate; with no delegate set, no page is shown. Posting is a separate path: the
 * overloads reduce their tags to one text, twitterComposeMessage fits everything into the limit,
 * and an empty result is not posted.
 */
#include "LMSessionTwitter.h"

#include "LMClientSettings.h"
#include "LMPrivateSession.h"

#include <host/PercentEncoding.h>

const char* const LMSessionTwitter::TWITTER_TAG = "#quillon";

namespace {

const char* const SETTINGS_PAGE = "twitter_settings.cuid";
const char* const PIN_PAGE = "twitter_pin.cuid";
const size_t LIMIT = LMSessionTwitter::TWITTER_STATUS_LIMIT;

// Characters are counted as Unicode code points of the UTF-8 text, so trimming never splits one.
size_t characters(const std::string& text) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é" counts
  // once.
  for (char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

std::string firstCharacters(const std::string& text, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < text.size(); ++end) {
    // Stops at the lead byte of the first character too many, so the last one kept has all its
    // bytes: two characters of "aéb" are "aé", three bytes. A shorter text comes back whole.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return text.substr(0, end);
}

// The message, trimmed to length when it is longer.
std::string fitted(const std::string& message, size_t length) {
  return characters(message) > length ? LMSessionTwitter::twitterTrimMessage(message, length) : message;
}

}  // namespace

LMSessionTwitter::LMSessionTwitter(const LMClientSettings& settings, LMPartHandle<LMPrivateSession> session)
    : m_session(session), m_serviceBaseUrl(settings.serviceBaseUrl()) {
  twitterInitialise();
}

// A further call replaces the Twitter object, and references got from twitter() before it no
// longer hold.
void LMSessionTwitter::twitterInitialise() {
  m_twitter = std::make_unique<Twitter>(*m_session);
}

void LMSessionTwitter::twitterLogin() {
  m_twitter->authorizeWithDelegate(this);
}

void LMSessionTwitter::twitterProcessManualPinEntry(const std::string& pin) {
  m_twitter->processManualPinEntry(pin);
}

void LMSessionTwitter::twitterLogout(bool refresh, bool onClientOnly) {
  // Set before the call, since twitterDidLogout reads it and may be reached from inside logout.
  m_twitterDoLogoutRefresh = refresh;
  m_twitter->logout(this, onClientOnly);
}

std::string LMSessionTwitter::twitterTrimMessage(const std::string& message, size_t length) {
  // Below 3 the unsigned subtraction would wrap, and at 3 only the dots would be left. The dots
  // are added to short messages too, so callers check the length first.
  if (length < 4) return "";
  return firstCharacters(message, length - 3) + "...";
}

// Gives up parts in turn until the status fits: first the caller's tags, then the fixed tag, and
// last the end of the message; an address is never cut. With the 8-character tag and an address of
// 20, a message of 100 with tags of 10 comes to 141, so the tags go; a message of 130 is trimmed
// to 119, which with the space and address makes 140.
std::string LMSessionTwitter::twitterComposeMessage(const std::string& message, const std::string& url,
                                                    const std::string& tags) {
  const size_t m = characters(message), u = characters(url), t = characters(tags),
               c = characters(TWITTER_TAG);
  const std::string tag = TWITTER_TAG;
  if (m == 0) return "";
  // The 3 allows for a space before each of the address, the fixed tag and the tags, even when
  // some are absent.
  if (m + u + t + c + 3 <= LIMIT) {
    // The tag text begins with a space of its own.
    return message + (u ? " " + url : "") + " " + tag + (t ? " " + tags : "");
  }
  if (u >= 1) {
    if (t && m + u + c + 2 <= LIMIT) return message + " " + url + " " + tag;
    if (m + u + 1 <= LIMIT) return message + " " + url;
    // An address that fills the limit leaves no room for a message, and the subtraction below
    // would wrap.
    if (u >= LIMIT) return "";
    return twitterTrimMessage(message, LIMIT - 1 - u) + " " + url;
  }
  if (t && m + c + 1 <= LIMIT) return message + " " + tag;
  return fitted(message, LIMIT);
}

void LMSessionTwitter::twitterPostMessage(const std::string& message, const std::string& url) {
  // The explicit string picks the tag-text overload; bare braces would fit the list overload
  // equally well.
  twitterPostMessage(message, url, std::string());
}

void LMSessionTwitter::twitterPostMessage(const std::string& message, const std::string& url,
                                          const std::vector<std::string>& tagList) {
  std::string tags;
  // The tags "a" and "b" become " #a #b"; an empty list leaves the text empty, which composing
  // takes as no tags.
  for (const std::string& tag : tagList) tags += " #" + tag;
  twitterPostMessage(message, url, tags);
}

void LMSessionTwitter::twitterPostMessage(const std::string& message, const std::string& url,
                                          const std::string& tags) {
  const std::string status = twitterComposeMessage(message, url, tags);
  if (!status.empty()) m_twitter->postMessage(status);
}

void LMSessionTwitter::twitterDidLogin(OAuth& context) {
  if (!m_twitterDelegate) return;
  // Escaped, so that a "+", "&" or "=" in a token reaches the service as it is.
  m_twitterDelegate->twitterUserLogin(
      m_serviceBaseUrl + SETTINGS_PAGE +
      "?twitterToken=" + host::percentEncodeComponent(context.oauth_token()) +
      "&twitterSecretToken=" + host::percentEncodeComponent(context.oauth_token_secret()));
}

// A cancelled log-in and a failed one are treated alike: the page shown is reloaded.
void LMSessionTwitter::twitterDidNotLogin(bool) {
  if (m_twitterDelegate) m_twitterDelegate->twitterSessionRequiredPageRefresh();
}

void LMSessionTwitter::twitterDidLogout() {
  // The page changes only if the latest twitterLogout asked for a refresh.
  if (m_twitterDoLogoutRefresh && m_twitterDelegate)
    m_twitterDelegate->twitterSessionRequiredPageRefreshWithUrl(m_serviceBaseUrl + SETTINGS_PAGE +
                                                                "?logout=1");
  twitterStoreAccessTokenAndExpirationDate();
}

void LMSessionTwitter::twitterRequestPin() {
  if (m_twitterDelegate)
    m_twitterDelegate->twitterSessionRequiredPageRefreshWithUrl(m_serviceBaseUrl + PIN_PAGE);
}
