#ifndef HOST_SOURCE_VALUECODEC_H
#define HOST_SOURCE_VALUECODEC_H

// The one translation between host::Value and the JSON and CBOR forms, shared by the JSON reader
// and writer and by keyed archives. Reading builds values straight from a parser's events
// (RapidJSON's for JSON text, nlohmann's for CBOR), with the nesting bounded, so that no input can
// exhaust the stack.

#include <host/Json.h>
#include <host/Value.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace host {
namespace codec {

// Dates travel as this CBOR tag on 8 bytes: the seconds since 1970 as a big-endian IEEE double.
constexpr uint64_t DATE_TAG = 64001;
// Deeper containers are refused by the readers.
constexpr int MAX_DEPTH = MAX_JSON_DEPTH;

enum class Format { JSON, CBOR };

// nlohmann's model of value; dates and data only where CBOR can hold them. Answers nothing, with
// whyNot set, for what the format cannot hold (object references; dates and data in JSON; reals
// that are not finite in JSON).
std::optional<nlohmann::json> toJson(const Value& value, Format format, std::string* whyNot);

// Reads one whole document; nothing, with whyNot set, when it is malformed, truncated, followed
// by more bytes, nested deeper than MAX_DEPTH or holds what a value cannot.
std::optional<Value> read(const uint8_t* bytes, size_t size, Format format, std::string* whyNot);

// Reads one whole document that must be an object, member by member where members answers (see
// MemberSlot), with no dictionary made for the object; false, with whyNot set, where read refuses
// the document or it is no object. Slots may have been written before the document is refused.
bool readMembers(const uint8_t* bytes, size_t size, Format format, const MemberSlots& members,
                 std::string* whyNot);

}  // namespace codec
}  // namespace host

#endif
