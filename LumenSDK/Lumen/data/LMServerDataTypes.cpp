/*
 * Turns raw push token bytes into an object ready for posting.
 */
#include "LMServerDataTypes.h"

#include <host/Digest.h>

LMDeviceToken::LMDeviceToken(const host::Data& deviceToken) : LMDeviceToken() {
  // Bytes 0x0A 0xFF give the four characters "0aff".
  const std::string hex = host::hexDigits(deviceToken);
  set_postData(host::Data(hex.begin(), hex.end()));
  set_doNotCacheOverride(true);
}
