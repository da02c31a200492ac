#ifndef HOST_JSON_H
#define HOST_JSON_H

// Stands in for the platform's JSON reader and writer, reading with RapidJSON and writing with
// nlohmann's JSON: objects read as dictionaries, arrays as arrays, integers as integer numbers,
// other numbers as reals, null as the null value.
// What it cannot do: dates, bytes and object references have no JSON form and are refused, as
// are reals that are not finite (a number too large for a double is refused when read); integers
// beyond 64-bit signed range read as reals; a document nested deeper than MAX_JSON_DEPTH containers
// is refused rather than read; object keys come out sorted.

#include <host/Value.h>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// How deep a document read here may nest: every reader of JSON refuses a deeper one, so that no
// input can exhaust the stack of whatever walks what was read.
constexpr int MAX_JSON_DEPTH = 256;

// One whole JSON text; nothing, with whyNot set (when given), when it is not well-formed JSON.
std::optional<Value> parseJson(std::string_view text, std::string* whyNot = nullptr);
// Where a member of an object read member by member goes: its value is made in *value, a repeated
// key making it there again; but when members is set and the value is an object, *value is made
// an empty dictionary and the object is read member by member in turn, where members answers.
// A slot stays put until the reading ends and lies in no container still being read.
struct MemberSlot;
using MemberSlots = std::function<MemberSlot(std::string_view key)>;
struct MemberSlot {
  Value* value;
  const MemberSlots* members = nullptr;
};

// One whole JSON text that must be an object, read member by member where members answers, with
// no dictionary made for it: for a reader that wants a few parts of a document as they come. False,
// with whyNot set, where parseJson fails or when the text is no object; slots may have been written
// by then.
bool parseJsonMembers(std::string_view text, const MemberSlots& members, std::string* whyNot = nullptr);

// One whole JSON text as nlohmann's model, for the readers that work on that one: nothing, with
// whyNot set, when it is not well-formed JSON or nests deeper than maxDepth containers (a file's
// reader may know its form goes less deep). No deeper container is ever made, so that copying,
// comparing or writing what was read stays within the stack. whyNot never quotes the text, which
// may hold a secret.
std::optional<nlohmann::json> parseJsonDocument(std::string_view text, int maxDepth = MAX_JSON_DEPTH,
                                                std::string* whyNot = nullptr);

// Compact JSON text; nothing, with whyNot set, when the value holds what JSON cannot. Bytes that
// are not UTF-8 in a string come out as U+FFFD.
std::optional<std::string> writeJson(const Value& value, std::string* whyNot = nullptr);

}  // namespace host

#endif
