/*
 * Reads typed values out of the main data dictionary and builds the POST body from that same
 * dictionary.
 */
#include "LMPlayerData.h"

#include <host/Json.h>

LMPlayerData::LMPlayerData(std::string url) {
  set_dataType(PLAYER_DATA);
  set_url(std::move(url));
}

std::optional<std::string> LMPlayerData::lumenplayerid() const {
  const host::Value& id = dataValue("lumenplayerid");
  if (id.isNull()) return std::nullopt;
  // The id is narrowed to 32 bits before it is printed.
  return std::to_string(int32_t(id.integerValue()));
}

int32_t LMPlayerData::integerOr(const std::string& key, int32_t fallback) const {
  const host::Value& value = dataValue(key);
  return value.isNull() ? fallback : int32_t(value.integerValue());
}

host::Value LMPlayerData::nonEmpty(const std::string& key) const {
  const host::Value& collection = dataValue(key);
  const bool empty = (collection.array() && collection.array()->empty()) ||
                     (collection.dictionary() && collection.dictionary()->empty());
  // A value that is neither array nor dictionary counts as not empty and is returned as it is.
  return empty ? host::Value() : collection;
}

void LMPlayerData::setForPost(const std::string& key, host::Value value) {
  host::Dictionary& data = ensureMainDataDictionary();
  data[key] = std::move(value);
  // The body is rebuilt from the whole dictionary, so goods set before balances are still in it.
  // If the JSON cannot be written, the body is empty.
  const std::string body = host::writeJson(data).value_or("");
  set_postData(host::Data(body.begin(), body.end()));
}
