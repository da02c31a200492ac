#include "LMServerDataTypes.h"

LMDeviceToken::LMDeviceToken(const host::Data& deviceToken) : LMDeviceToken() {
  static const char digits[] = "0123456789abcdef";
  host::Data body;
  for (uint8_t byte : deviceToken) {
    body.push_back(uint8_t(digits[byte >> 4]));
    body.push_back(uint8_t(digits[byte & 15]));
  }
  set_postData(std::move(body));
  set_doNotCacheOverride(true);
}
