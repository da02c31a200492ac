#ifndef LMLEADERBOARDBUFFER_H
#define LMLEADERBOARDBUFFER_H

#include "LMDataStore.h"
#include "LMStoredDictionary.h"

#include <host/Value.h>

#include <optional>
#include <string>

// When each leaderboard's data was last read, for the leaderboard reader; kept in the data store.
// Main thread.
class LMLeaderboardBuffer {
 public:
  // Loads the saved dictionary from store.
  explicit LMLeaderboardBuffer(LMPartHandle<LMDataStore> store) : m_store(store) { loadFromFile(); }

  void loadFromFile() { m_leaderboardsDict.loadFromStore(); }
  // Stores the dictionary in the data store and writes its file.
  void writeToFile();

  // None when no time stamp is stored for the leaderboard.
  std::optional<host::Date> timestampForLeaderboard(const std::string& leaderboardId) const;
  // Stamps the leaderboard with now and writes.
  void setTimestampForLeaderboard(const std::string& leaderboardId);
  void clearBuffer();

  const LMStoredDictionary& _leaderboardsDict() const { return m_leaderboardsDict; }

 private:
  const LMPartHandle<LMDataStore> m_store;
  LMStoredDictionary m_leaderboardsDict{m_store, LMDataStore::LEADERBOARD_BUFFER};  // id -> date
};

#endif
