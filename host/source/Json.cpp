#include <host/Json.h>

#include "ValueCodec.h"

namespace host {

std::optional<Value> parseJson(std::string_view text, std::string* whyNot) {
  return codec::read(reinterpret_cast<const uint8_t*>(text.data()), text.size(), codec::Format::JSON, whyNot);
}

bool parseJsonMembers(std::string_view text, const MemberSlots& members, std::string* whyNot) {
  return codec::readMembers(reinterpret_cast<const uint8_t*>(text.data()), text.size(), codec::Format::JSON,
                            members, whyNot);
}

std::optional<std::string> writeJson(const Value& value, std::string* whyNot) {
  std::optional<nlohmann::json> document = codec::toJson(value, codec::Format::JSON, whyNot);
  if (!document) return std::nullopt;
  return document->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace host
