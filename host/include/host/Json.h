#ifndef HOST_JSON_H
#define HOST_JSON_H

// Stands in for the platform's JSON reader and writer, reading with RapidJSON and writing with
// nlohmann's JSON: objects read as dictionaries, arrays as arrays, integers as integer numbers,
// other numbers as reals, null as the null value.
// What it cannot do: dates, bytes and object references have no JSON form and are refused, as
// are reals that are not finite (a number too large for a double is refused when read); integers
// beyond 64-bit signed range read as reals; a document nested deeper than 256 containers is
// refused rather than read; object keys come out sorted.

#include <host/Value.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// One whole JSON text; nothing, with whyNot set (when given), when it is not well-formed JSON.
std::optional<Value> parseJson(std::string_view text, std::string* whyNot = nullptr);
// One whole JSON text that must be an object, read member by member: each member's value is made
// in the value memberSlot answers for its key (a repeated key makes its value there again), with
// no dictionary made for the object. False, with whyNot set, where parseJson fails or when the
// text is no object; slots may have been written by then.
bool parseJsonMembers(std::string_view text, const std::function<Value&(std::string_view key)>& memberSlot,
                      std::string* whyNot = nullptr);
// Compact JSON text; nothing, with whyNot set, when the value holds what JSON cannot. Bytes that
// are not UTF-8 in a string come out as U+FFFD.
std::optional<std::string> writeJson(const Value& value, std::string* whyNot = nullptr);

}  // namespace host

#endif
