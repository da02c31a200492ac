// Leaderboard answers as the readers take them: any envelope decodes or is refused, and every
// entry of its lists answers the entry accessors whatever its values' kinds.
#include "LMAbstractServerData.h"
#include "LMServerDataDecoder.h"
#include "LumenLeaderboards.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void readEntry(const host::Value& entry) {
  const host::Dictionary* fields = entry.dictionary();
  LumenLeaderboards::userIdForLeaderboardEntry(fields);
  LumenLeaderboards::usernameForLeaderboardEntry(fields);
  LumenLeaderboards::positionForLeaderboardEntry(fields);
  LumenLeaderboards::percentileRankForLeaderboardEntry(fields);
  LumenLeaderboards::scoreForLeaderboardEntry(fields);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  try {
    const LMServerDataPtr object =
        LMServerDataDecoder::serverDataFromJSONData(std::string(reinterpret_cast<const char*>(data), size));
    if (!object || !object->_mainDataDictionary()) return 0;
    const host::Dictionary& answer = *object->_mainDataDictionary();
    for (const char* list : {"top20", "top20_friends", "top20_random"}) {
      if (const host::Array* entries = host::Value::lookup(answer, list).array())
        for (const host::Value& entry : *entries) readEntry(entry);
    }
    readEntry(host::Value::lookup(answer, "user"));
  } catch (const LMServerDataException&) {
  }
  return 0;
}
