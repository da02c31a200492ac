#ifndef LMSERVERDATATYPES_H
#define LMSERVERDATATYPES_H

#include "LMAbstractServerData.h"

// The server-data kinds that carry nothing but their type and URL (and the device token's POST
// body); their payloads are read where they are used.

template <int32_t TYPE>
class LMUrlServerData : public LMAbstractServerData {
 public:
  explicit LMUrlServerData(std::string url = "") {
    set_dataType(TYPE);
    set_url(std::move(url));
  }
  // Decoded from an envelope stamped timeStamp.
  explicit LMUrlServerData(host::Date timeStamp) : LMAbstractServerData(timeStamp) { set_dataType(TYPE); }
};

// Its meaning lies in its URL and signed query: the POST body is the envelope with "meta" only.
class LMNullPost : public LMUrlServerData<LMAbstractServerData::NULL_POST> {
  using LMUrlServerData::LMUrlServerData;
};
class LMLeaderboardData : public LMUrlServerData<LMAbstractServerData::LEADERBOARD> {
  using LMUrlServerData::LMUrlServerData;
};
class LMGameCenterLeaderboardData : public LMUrlServerData<LMAbstractServerData::GAME_CENTER_LEADERBOARD> {
  using LMUrlServerData::LMUrlServerData;
};
class LMGameCenterAchievementData : public LMUrlServerData<LMAbstractServerData::GAME_CENTER_ACHIEVEMENT> {
  using LMUrlServerData::LMUrlServerData;
};
class LMAchievementData : public LMUrlServerData<LMAbstractServerData::ACHIEVEMENT> {
  using LMUrlServerData::LMUrlServerData;
};
class LMAffiliateData : public LMUrlServerData<LMAbstractServerData::AFFILIATE> {
  using LMUrlServerData::LMUrlServerData;
};

// The push device token, posted once; never cached. The caller sets the URL.
class LMDeviceToken : public LMAbstractServerData {
 public:
  LMDeviceToken() { set_dataType(DEVICE_TOKEN); }
  // Decoded from an envelope stamped timeStamp.
  explicit LMDeviceToken(host::Date timeStamp) : LMAbstractServerData(timeStamp) {
    set_dataType(DEVICE_TOKEN);
  }
  // The POST body is the token's bytes as lower-case hexadecimal ASCII, without separators.
  explicit LMDeviceToken(const host::Data& deviceToken);
};

#endif
