/*
 * Turns a leaderboard id, a type and a set of category bits into a URL, which is also the key
 * under which the fetch manager holds the answer. Getters look the answer up first and queue a
 * download when it is missing or a forced refresh is due. A finished download comes back through
 * fetchUpdateNotification, which recovers id and type from the URL, stamps the id in the session's
 * leaderboard buffer and hands the lists it finds to the delegate. That stamp later decides
 * whether a forced getter may download again.
 */
#include "LumenLeaderboards.h"

#include "LMFetchManager.h"
#include "LMPostingBuffers.h"
#include "LMPrivateSession.h"
#include "LMServerDataTypes.h"

#include <host/Clock.h>
#include <host/PercentEncoding.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The position in this table is the type number, so the order must not change: index 3 is
// "thismonth". The same texts go into the URL and are matched when the type is read back from it.
const char* const TYPE_NAMES[LumenLeaderboards::TYPE_COUNT] = {
    "global",   "national", "local",     "thismonth", "lastmonth", "thisweek",
    "lastweek", "today",    "yesterday", "thishour",  "lasthour"};

// Each category's list in an answer, in the order the delegate hears them, and its query flag.
struct List {
  int category;
  const char* key;
  const char* flag;
};
// The URL builder and fetchUpdateNotification both walk this table, so a category without a row is
// neither requested nor reported. The getters below repeat the keys and must stay in step with
// them.
const List LISTS[] = {{LumenLeaderboards::CATEGORY_TOP20, "top20", "&top=1"},
                      {LumenLeaderboards::CATEGORY_FRIENDS, "top20_friends", "&frds=1"},
                      {LumenLeaderboards::CATEGORY_RANDOM, "top20_random", "&rand=1"},
                      {LumenLeaderboards::CATEGORY_CURRENT_USER, "user", "&curUser=1"}};

// The session's record of when each leaderboard was last read; none while its posting buffers are
// not the session's.
LMLeaderboardBuffer* leaderboardBuffer(const LMSessionLinks& links) {
  // The cast gives null both when nothing is linked and when the linked object is of another
  // class. Callers then work without timestamps, and a forced download counts as due.
  auto* buffers = dynamic_cast<LMPostingBuffers*>(links.scorePosting);
  return buffers ? &buffers->leaderboardBuffer() : nullptr;
}

const host::Value& entryValue(const host::Dictionary* entry, const char* key) {
  // Static because a reference is returned: a local null value would be gone before the caller
  // could read it.
  static const host::Value none;
  return entry ? host::Value::lookup(*entry, key) : none;
}

std::optional<std::string> entryText(const host::Dictionary* entry, const char* key) {
  const host::Value& value = entryValue(entry, key);
  // An id sent as the number 42 is read as text too; a list or a dictionary in its place gives
  // none.
  if (value.string() || value.isNumber()) return value.stringValue();
  return std::nullopt;
}

std::optional<host::Array> asArray(const host::Value& value) {
  return value.array() ? std::optional<host::Array>(*value.array()) : std::nullopt;
}

}  // namespace

LumenLeaderboards& LumenLeaderboards::sharedInstance() {
  return LMClientPart<LumenLeaderboards>::current().get();
}

void LumenLeaderboards::releaseSharedInstance() {
  LMClientPart<LumenLeaderboards>::current().release();
}

LumenLeaderboards::~LumenLeaderboards() {
  // The completion handler given to the fetch queue captures this, so it must not outlive the
  // object.
  host::NotificationCenter::defaultCenter().removeObserver(this);
}

std::optional<std::string> LumenLeaderboards::stringForLeaderboardType(int type) {
  if (type < 0 || type >= TYPE_COUNT) return std::nullopt;
  return std::string(TYPE_NAMES[type]);
}

int LumenLeaderboards::leaderboardTypeFromString(const std::string& text) {
  for (int type = 0; type < TYPE_COUNT; ++type) {
    // The match is exact, including case: "today" gives 7, "Today" gives -1.
    if (text == TYPE_NAMES[type]) return type;
  }
  return -1;
}

// --- Downloads ---------------------------------------------------------------------------------

std::string LumenLeaderboards::urlForLeaderboardID(const std::string& leaderboardId,
                                                   int leaderboardType) const {
  std::string flags;
  for (const List& list : LISTS) {
    // Categories 5 (1 + 4) give "&top=1&rand=1"; categories 0 add no flag. The flags follow the
    // table's order, so equal sets of bits give the same flag text.
    if (m_categoriesToGet & list.category) flags += list.flag;
  }
  return m_parts.session->requestHeaders().leaderboardDataUrl(
      leaderboardId, stringForLeaderboardType(leaderboardType).value_or("(null)"), flags);
}

std::optional<host::Dictionary> LumenLeaderboards::dataForLeaderboardID(const std::string& leaderboardId,
                                                                        int leaderboardType) const {
  return LMReaderFetch::heldData(*m_parts.fetchManager, urlForLeaderboardID(leaderboardId, leaderboardType));
}

std::optional<host::Dictionary> LumenLeaderboards::dataForLeaderboardID(const std::string& leaderboardId,
                                                                        int leaderboardType, bool force) {
  std::optional<host::Dictionary> held = dataForLeaderboardID(leaderboardId, leaderboardType);
  // The caller still gets none from this call; the answer reaches the delegate later.
  if (!held) downloadLeaderboardDataForID(leaderboardId, leaderboardType, force);
  return held;
}

void LumenLeaderboards::downloadLeaderboardDataForID(const std::string& leaderboardId, int leaderboardType,
                                                     bool force) {
  // A held answer blocks the download unless it is forced and also due. An answer held without the
  // wanted list blocks it as well, because the test looks at the whole answer for the URL.
  if (dataForLeaderboardID(leaderboardId, leaderboardType) && !(force && isDueForRefresh(leaderboardId)))
    return;
  LMReaderFetch::queue(
      *m_parts.fetchManager, this,
      std::make_shared<LMLeaderboardData>(urlForLeaderboardID(leaderboardId, leaderboardType)),
      LMFetchManager::PRIORITY_LEADERBOARDS,
      [this](const host::Notification& notice) { fetchUpdateNotification(notice); });
}

bool LumenLeaderboards::isDueForRefresh(const std::string& leaderboardId) const {
  // Timestamps are kept by id alone, so an answer for "today" also delays a forced refresh of a
  // held "global" answer for the same id.
  const LMLeaderboardBuffer* buffer = leaderboardBuffer(m_parts.links);
  const std::optional<host::Date> updated =
      buffer ? buffer->timestampForLeaderboard(leaderboardId) : std::nullopt;
  if (!updated) return true;
  // The clock counts microseconds and the stamp seconds, hence the division. With a stamp of 1000,
  // a time of 2800 s is not yet due (1800 is not greater than 1800), while 2801 s is.
  return double(host::Clock::now()) / 1e6 - updated->secondsSince1970 > REFRESH_SECONDS;
}

// --- Lists -------------------------------------------------------------------------------------

host::Value LumenLeaderboards::listForLeaderboardID(const std::string& leaderboardId, int leaderboardType,
                                                    bool force, int category, const char* key) {
  const int categories = m_categoriesToGet;
  // The URL is built from m_categoriesToGet, so it is narrowed to one category for both the lookup
  // and the download. The two must see the same value, or the download would be filed under a URL
  // this getter does not look up.
  m_categoriesToGet = category;
  const std::optional<host::Dictionary> held = dataForLeaderboardID(leaderboardId, leaderboardType);
  const host::Value list = held ? host::Value::lookup(*held, key) : host::Value();
  if (list.isNull() || force) downloadLeaderboardDataForID(leaderboardId, leaderboardType, force);
  // Put back only after the download is queued; otherwise the host's own choice of categories
  // would be lost for later requests.
  m_categoriesToGet = categories;
  return list;
}

std::optional<host::Array> LumenLeaderboards::top20EntriesForLeaderboardID(const std::string& leaderboardId,
                                                                           int leaderboardType, bool force) {
  return asArray(listForLeaderboardID(leaderboardId, leaderboardType, force, CATEGORY_TOP20, "top20"));
}

std::optional<host::Array> LumenLeaderboards::top20FriendsForLeaderboardID(const std::string& leaderboardId,
                                                                           int leaderboardType, bool force) {
  return asArray(
      listForLeaderboardID(leaderboardId, leaderboardType, force, CATEGORY_FRIENDS, "top20_friends"));
}

std::optional<host::Array> LumenLeaderboards::random20ForLeaderboardID(const std::string& leaderboardId,
                                                                       int leaderboardType, bool force) {
  return asArray(
      listForLeaderboardID(leaderboardId, leaderboardType, force, CATEGORY_RANDOM, "top20_random"));
}

std::optional<host::Dictionary> LumenLeaderboards::currentUserEntryForLeaderboardID(
    const std::string& leaderboardId, int leaderboardType, bool force) {
  // Unlike the other three lists, "user" is a single dictionary, so it is not passed through
  // asArray.
  const host::Value entry =
      listForLeaderboardID(leaderboardId, leaderboardType, force, CATEGORY_CURRENT_USER, "user");
  return entry.dictionary() ? std::optional<host::Dictionary>(*entry.dictionary()) : std::nullopt;
}

// --- Entries -----------------------------------------------------------------------------------

std::optional<std::string> LumenLeaderboards::userIdForLeaderboardEntry(const host::Dictionary* entry) {
  return entryText(entry, "lumenplayerid");
}

std::optional<std::string> LumenLeaderboards::usernameForLeaderboardEntry(const host::Dictionary* entry) {
  return entryText(entry, "username");
}

int LumenLeaderboards::positionForLeaderboardEntry(const host::Dictionary* entry) {
  const std::string* position = entryValue(entry, "position").string();
  if (!position) return -1;
  // Reading stops at the first character that is no digit: "12th" gives 12, and text without a
  // leading number gives 0, not -1.
  const long long number = std::strtoll(position->c_str(), nullptr, 10);
  // Clamped before narrowing, so "3000000000" gives 2147483647 instead of a wrapped number.
  return int(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
}

std::optional<std::string> LumenLeaderboards::percentileRankForLeaderboardEntry(
    const host::Dictionary* entry) {
  const std::string* percentile = entryValue(entry, "percentile").string();
  return percentile ? std::optional<std::string>(*percentile) : std::nullopt;
}

double LumenLeaderboards::scoreForLeaderboardEntry(const host::Dictionary* entry) {
  const host::Value& score = entryValue(entry, "score");
  if (const std::string* text = score.string()) return std::strtod(text->c_str(), nullptr);
  return score.doubleValue();
}

// --- Completion --------------------------------------------------------------------------------

void LumenLeaderboards::fetchUpdateNotification(const host::Notification& notice) {
  const auto params = LMRequestHeaders::paramDictionaryFromUrlString(notice.name);
  // Notices with another status, or whose URL names no leaderboard, are ignored without telling
  // the delegate. The count test also keeps at() below from throwing.
  if (!params || !params->count("gameConfigID") || LMReaderFetch::status(notice) != 1) return;
  // The id travels escaped in the URL.
  const std::string& escapedId = params->at("gameConfigID");
  // Callers of the getters use the plain id, so the stamp must be filed under it: "a%20b" becomes
  // "a b". If decoding fails, the escaped text is used as it is.
  const std::string leaderboardId = host::percentDecodeUTF8(escapedId).value_or(escapedId);
  const auto typeName = params->find("type");
  // A missing or unknown type becomes 0, "global", since the -1 is raised by max.
  const int leaderboardType =
      std::max(0, typeName == params->end() ? -1 : leaderboardTypeFromString(typeName->second));

  // An answer that did not decode is filed as its request, without data: it updates nothing.
  const std::optional<host::Dictionary> answer = LMReaderFetch::heldData(*m_parts.fetchManager, notice.name);
  if (!answer) return;
  // Stamped before the delegate is called, so that a forced getter called from the delegate
  // already finds the id fresh and does not download its held answer again.
  if (LMLeaderboardBuffer* buffer = leaderboardBuffer(m_parts.links))
    buffer->setTimestampForLeaderboard(leaderboardId);
  // One answer goes to one delegate, even if a callback sets another while the lists are being
  // reported.
  LumenLeaderboardDelegate* delegate = m_delegate;
  if (!delegate) return;
  for (const List& list : LISTS) {
    const host::Value& value = host::Value::lookup(*answer, list.key);
    // A value of the wrong kind is passed over, while an empty array is still reported as an empty
    // list.
    if (list.category == CATEGORY_CURRENT_USER) {
      if (value.dictionary())
        delegate->lumenLeaderboardUpdated(leaderboardId, leaderboardType, {value}, list.category);
    } else if (const host::Array* entries = value.array()) {
      delegate->lumenLeaderboardUpdated(leaderboardId, leaderboardType, *entries, list.category);
    }
  }
}
