/*
 * Posts achievements and leaderboard results to the service, leaving out those that bring nothing
 * new. A result is compared with the value recorded for its id; if it is to be posted, waiting
 * posts for that id are dropped, a new one is scheduled and matching cached data is removed. The
 * value is recorded and saved only if scheduling worked. Achievements and leaderboards keep these
 * values in one dictionary, keyed by id alone, while popups have their own. loadFromFile has to
 * run before posting, or results recorded in earlier runs count as new.
 */
#include "LMAchievementBuffer.h"

#include "LMBufferPosting.h"
#include "LMPrivateSession.h"
#include "LMSessionLog.h"

#include <host/Clock.h>
#include <host/PercentEncoding.h>

#include <cstdint>

namespace {

const int64_t SECONDS_PER_DAY = 86400;
const int64_t SECONDS_PER_HOUR = 3600;

// C++ division rounds toward zero, which would put times before 1970 on the wrong day. Here -1 /
// 86400 gives 0 with remainder -1, so the answer is -1. The divisor must be positive.
int64_t floorDivide(int64_t value, int64_t divisor) {
  return value / divisor - (value % divisor < 0 ? 1 : 0);
}

int64_t floorModulo(int64_t value, int64_t divisor) {
  return value - floorDivide(value, divisor) * divisor;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  // January and February count to the year before, so a leap day comes last in its shifted year
  // and moves no other month.
  year -= month <= 2;
  const int64_t era = floorDivide(year, 400);
  const unsigned yearOfEra = unsigned(year - era * 400);
  // The month term gives the days before a month counted from March: 0 for March, 31 for April,
  // 306 for January.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1970-01-01 the shifted year is 1969, era 4, year of era 369 and day of era 135080; 4 *
  // 146097 + 135080 - 719468 = 0.
  return era * 146097 + int64_t(dayOfEra) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = floorDivide(days, 146097);
  const unsigned dayOfEra = unsigned(days - era * 146097);
  // Taking out the leap days first makes each year 365 days long, so a plain division finds the
  // year.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  // Undoes the shift to March: day 0 comes out as year 1969, shifted month 10, and January adds
  // the 1 that makes it 1970.
  return {int64_t(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// The day (since 1970) of the nth Sunday of the month.
int64_t nthSunday(int64_t year, unsigned month, int n) {
  const int64_t first = daysFromCivil(year, month, 1);
  const int64_t weekday = floorModulo(first + 4, 7);  // 1970-01-01 was a Thursday; 0 is Sunday
  // If the 1st is a Friday, weekday is 5, the first Sunday is 2 days on, the 3rd, and the second
  // is the 10th. The % 7 keeps a 1st that is itself a Sunday from being skipped.
  return first + (7 - weekday) % 7 + 7 * (n - 1);
}

// The day of the month on the Pacific coast: UTC-8, and UTC-7 from 02:00 on the second Sunday of
// March to 02:00 on the first Sunday of November (the rule since 2007). The platform's zone "PST"
// is that zone; the system's zone database is not asked, so the answer never hangs on its state.
unsigned pacificDayOfMonth(int64_t secondsSince1970) {
  const int64_t standard = secondsSince1970 - 8 * SECONDS_PER_HOUR;
  // Standard time is enough to find the year, as both clock changes are months away from New Year.
  const int64_t year = civilFromDays(floorDivide(standard, SECONDS_PER_DAY)).year;
  // Both limits are in UTC: 02:00 is 10:00 UTC while standard time holds, and 09:00 UTC at the end
  // of summer time.
  const int64_t summerStart = nthSunday(year, 3, 2) * SECONDS_PER_DAY + 10 * SECONDS_PER_HOUR;
  const int64_t summerEnd = nthSunday(year, 11, 1) * SECONDS_PER_DAY + 9 * SECONDS_PER_HOUR;
  const bool summer = secondsSince1970 >= summerStart && secondsSince1970 < summerEnd;
  const int64_t local = summer ? standard + SECONDS_PER_HOUR : standard;
  return civilFromDays(floorDivide(local, SECONDS_PER_DAY)).day;
}

// The platform counts text length in UTF-16 units.
size_t utf16Length(const std::string& text) {
  size_t length = 0;
  for (unsigned char byte : text) {
    // Continuation bytes are not counted, so "é" is 1 and an emoji beyond the basic plane is 2,
    // enough alone for handlePopup's minimum of 2. The text must be valid UTF-8.
    if ((byte & 0xc0) != 0x80) ++length;  // a character starts
    if (byte >= 0xf0) ++length;           // beyond the basic plane: a surrogate pair
  }
  return length;
}

LMGameCenterScoresLink* gameCenterIfSupported(const LMSessionLinks& links,
                                              const std::optional<std::string>& gameCenterId) {
  LMGameCenterScoresLink* gameCenter = links.gameCenterScores;
  // A non-null answer also means that the id holds a value, which the callers rely on when they
  // dereference it.
  if (!gameCenterId || gameCenterId->empty() || !gameCenter) return nullptr;
  return gameCenter->isGameCenterSupportEnabled() ? gameCenter : nullptr;
}

}  // namespace

void LMAchievementBuffer::loadFromFile() {
  m_previousValueDict.loadFromStore();
  m_popupDictionary.loadFromStore();
}

void LMAchievementBuffer::writeToFile() {
  m_previousValueDict.putInStore();
  m_popupDictionary.putInStore();
  // Comes last, because the file is to hold what the two lines above have just put in the store.
  m_parts.dataStore->writeToFile();
}

// --- Achievements --------------------------------------------------------------------------------

bool LMAchievementBuffer::postAchievement(const std::string& achievementId, bool wasObtained,
                                          const std::optional<std::string>& description, bool alwaysPopup,
                                          const std::optional<std::string>& gameCenterAchievementId) {
  const host::Value& previous = m_previousValueDict[achievementId];
  // Null is tested apart from the value, so the first post for an id goes out even when
  // wasObtained is false.
  if (previous.isNull() || previous.boolValue() != wasObtained) {
    const bool scheduled = doPostAchievement(achievementId, wasObtained);
    if (LMGameCenterScoresLink* gameCenter = gameCenterIfSupported(m_parts.links, gameCenterAchievementId))
      gameCenter->doPostGameCenterAchievement(*gameCenterAchievementId, wasObtained);
    // Recorded only once it is on its way: a post that found no queue is made again next time.
    if (scheduled) {
      m_previousValueDict.set(achievementId, wasObtained);
      writeToFile();
    }
  }
  return handlePopup(achievementId, wasObtained, description, alwaysPopup);
}

bool LMAchievementBuffer::handlePopup(const std::string& achievementId, bool wasObtained,
                                      const std::optional<std::string>& description, bool alwaysPopup) {
  const bool handled = m_popupDictionary[achievementId].boolValue();
  const bool showable = wasObtained && description && utf16Length(*description) >= 2;
  // With alwaysPopup the text is shown on every call, and the popup record is neither consulted
  // nor changed.
  if (showable && alwaysPopup) {
    presentPopup(*description);
    return true;
  }
  if (handled) return false;
  if (showable) presentPopup(*description);
  m_popupDictionary.set(achievementId, true);
  writeToFile();
  return true;
}

bool LMAchievementBuffer::doPostAchievement(const std::string& achievementId, bool wasObtained) {
  // Clearing comes before scheduling, so the new post takes the place of the waiting ones and is
  // not cleared with them.
  clearPostQueueForAchievementId(achievementId);
  LMPrivateSession& session = *m_parts.session;
  const LMRequestHeaders& urls = session.requestHeaders();
  const bool scheduled = LMBufferPosting::scheduleNullPost(
      session, urls.achievementObtainedUrl(achievementId, wasObtained ? 1 : 0));
  clearAchievementsCache();
  return scheduled;
}

void LMAchievementBuffer::clearPostQueueForAchievementId(const std::string& achievementId) {
  LMBufferPosting::clearWaitingPosts(*m_parts.session, "achievementID", achievementId);
}

// --- Leaderboards --------------------------------------------------------------------------------

void LMAchievementBuffer::postLeaderboardResult(double result, const std::string& leaderboardId,
                                                bool lowestValFirst,
                                                const std::optional<std::string>& gameCenterLeaderboardId,
                                                bool isTimeBased) {
  if (leaderboardId.empty()) {
    LMSessionLog::error("Leaderboard result %f has no leaderboard id: not posted", result);
    return;
  }
  // Called for every result with an id, time-based or not, because the call also records the day.
  if (logTimeAndPassedMidnightPST()) m_havePostedThisSessionDict.clear();
  if (isTimeBased && !m_havePostedThisSessionDict.count(leaderboardId)) {
    m_havePostedThisSessionDict[leaderboardId] = true;
    // The first time-based result of a day forgets the recorded best, so it is posted whatever its
    // value. If scheduling then fails, no best is left and the next result is posted too.
    m_previousValueDict.erase(leaderboardId);
  }
  const host::Value& previous = m_previousValueDict[leaderboardId];
  if (!previous.isNull()) {
    const double best = previous.doubleValue();
    // Written as a negation so that a tie, or a result that is not a number, is left out as well.
    // With a best of 50 and lowestValFirst, 50 returns here and 49 goes on.
    if (lowestValFirst ? !(result < best) : !(result > best)) return;
  }
  const bool scheduled = doPostLeaderboardResult(result, leaderboardId);
  if (LMGameCenterScoresLink* gameCenter = gameCenterIfSupported(m_parts.links, gameCenterLeaderboardId))
    gameCenter->doPostGameCenterLeaderboardResult(result, *gameCenterLeaderboardId);
  if (scheduled) {
    // Kept in single precision, as the service's tables are.
    m_previousValueDict.set(leaderboardId, double(float(result)));
    writeToFile();
  }
}

bool LMAchievementBuffer::doPostLeaderboardResult(double result, const std::string& leaderboardId) {
  clearPostQueueForLeaderboardId(leaderboardId);
  LMPrivateSession& session = *m_parts.session;
  const LMRequestHeaders& urls = session.requestHeaders();
  const bool scheduled =
      LMBufferPosting::scheduleNullPost(session, urls.leaderboardScoreUrl(leaderboardId, result));
  clearLeaderboardCacheForLeaderboardId(leaderboardId);
  return scheduled;
}

void LMAchievementBuffer::clearPostQueueForLeaderboardId(const std::string& leaderboardId) {
  LMBufferPosting::clearWaitingPosts(*m_parts.session, "leaderboardID", leaderboardId);
}

void LMAchievementBuffer::clearAchievementsCache() {
  LMFetchManagerLink* fetchManager = m_parts.links.fetchManager;
  if (!fetchManager) return;
  const LMServerDataPtr first = fetchManager->findInTemporaryCache(
      [](const LMAbstractServerData& data) { return data._dataType() == LMAbstractServerData::ACHIEVEMENT; });
  // Goes by equality with the first achievement data found, so achievement data that differs from
  // it stays cached. The pointer keeps that object alive while entries are removed.
  if (first)
    fetchManager->removeFromTemporaryCache(
        [&](const LMAbstractServerData& data) { return &data == first.get() || data.isEqual(*first); });
}

// The leaderboard's data is asked for with its id in "gameConfigID", escaped.
void LMAchievementBuffer::clearLeaderboardCacheForLeaderboardId(const std::string& leaderboardId) {
  LMFetchManagerLink* fetchManager = m_parts.links.fetchManager;
  if (!fetchManager) return;
  fetchManager->removeFromTemporaryCache([&](const LMAbstractServerData& data) {
    if (data._dataType() != LMAbstractServerData::LEADERBOARD) return false;
    const auto parameters = LMRequestHeaders::paramDictionaryFromUrlString(data._url());
    if (!parameters) return false;
    // The id in the URL is decoded before comparing: "my%20board" matches the leaderboard "my
    // board". Data whose URL has no such parameter is kept.
    const auto id = parameters->find("gameConfigID");
    return id != parameters->end() && host::percentDecodeUTF8(id->second) == leaderboardId;
  });
}

bool LMAchievementBuffer::logTimeAndPassedMidnightPST() {
  // The clock counts microseconds, and pacificDayOfMonth takes seconds.
  const unsigned today = pacificDayOfMonth(floorDivide(host::Clock::now(), 1000000));
  // The first call finds no earlier day and answers false. As the day is stored on each call, a
  // change from the 14th to the 15th is reported once.
  const bool passed = m_lastPostDay && *m_lastPostDay != int(today);
  m_lastPostDay = int(today);
  return passed;
}

void LMAchievementBuffer::clearBuffer() {
  m_previousValueDict.clear();
  m_popupDictionary.clear();
  // Saved at once, so the emptied dictionaries also replace those in the store's file. Afterwards
  // each id counts as never posted.
  writeToFile();
}

void LMAchievementBuffer::presentPopup(const std::string& body) const {
  if (LMScreensLink* screens = m_parts.links.screens) screens->presentPopupNotification(POPUP_TITLE, body);
}
