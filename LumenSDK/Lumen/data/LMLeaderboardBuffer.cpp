/*
 * Keeps a time stamp per leaderboard, and each change is saved through writeToFile, which must put
 * the dictionary in the store before the store writes its file.
 */
#include "LMLeaderboardBuffer.h"

#include <host/Clock.h>

void LMLeaderboardBuffer::writeToFile() {
  m_leaderboardsDict.putInStore();
  m_store->writeToFile();
}

std::optional<host::Date> LMLeaderboardBuffer::timestampForLeaderboard(
    const std::string& leaderboardId) const {
  const host::Date* stamp = m_leaderboardsDict[leaderboardId].date();
  return stamp ? std::optional<host::Date>(*stamp) : std::nullopt;
}

void LMLeaderboardBuffer::setTimestampForLeaderboard(const std::string& leaderboardId) {
  // The clock's count is divided by a million, so 2500000 is stored as 2.5.
  m_leaderboardsDict.set(leaderboardId, host::Date{double(host::Clock::now()) / 1e6});
  writeToFile();
}

void LMLeaderboardBuffer::clearBuffer() {
  m_leaderboardsDict.clear();
  writeToFile();
}
