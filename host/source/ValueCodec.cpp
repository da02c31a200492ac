#include "ValueCodec.h"

// With this the reader skips white space and scans strings 16 bytes at a time, in aligned blocks
// that may run past the end of the text: readJsonText gives it room for them.
#ifdef __SSE2__
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace host {
namespace codec {
namespace {

using json = nlohmann::json;

std::vector<uint8_t> dateBytes(const Date& date) {
  uint64_t bits;
  std::memcpy(&bits, &date.secondsSince1970, sizeof bits);
  std::vector<uint8_t> bytes(8);
  for (int i = 7; i >= 0; --i, bits >>= 8) bytes[i] = uint8_t(bits);
  return bytes;
}

Date dateFromBytes(const std::vector<uint8_t>& bytes) {
  uint64_t bits = 0;
  for (uint8_t byte : bytes) bits = bits << 8 | byte;
  Date date;
  std::memcpy(&date.secondsSince1970, &bits, sizeof bits);
  return date;
}

// The double nearest to the decimal number of length bytes at text, as the C library rounds it,
// whatever locale the program runs in: infinite when it is beyond the largest double.
double exactDouble(const char* text, size_t length) {
  static const locale_t s_plain = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(std::string(text, length).c_str(), nullptr, s_plain);
}

// Builds a Value from a parser's events. Containers under construction are kept as pointers into
// the tree: only the innermost one grows, so the outer ones never move.
class Builder {
 public:
  Builder() = default;
  // Reads the members of an outermost object where members answers for their keys, with no
  // dictionary made for the object; any other outermost value is refused.
  explicit Builder(const MemberSlots& members) : m_outermostMembers(&members) {}

  Value& result() { return m_root; }
  // Why the events were refused; empty while they were not.
  const std::string& whyNot() const { return m_whyNot; }

  // Adds the value made of made (the null value of nothing).
  template <typename... Made>
  bool add(Made&&... made) {
    if (awaitsMembers()) return fail(NOT_AN_OBJECT);
    put(std::forward<Made>(made)...);
    return true;
  }
  // Numbers beyond the signed range can only be kept approximately.
  bool addUnsigned(uint64_t number) {
    if (number <= uint64_t(INT64_MAX)) return add(int64_t(number));
    return add(double(number));
  }
  // The key of the next value; its text must stay until that value is added.
  void setKey(std::string_view name) { m_key = name; }
  template <typename Container>
  bool open(Container&& empty) {
    if (m_depth >= MAX_DEPTH) return fail("nested deeper than " + std::to_string(MAX_DEPTH));
    if (awaitsMembers()) {
      if (!IS_OBJECT<Container>) return fail(NOT_AN_OBJECT);
      m_open[m_depth++] = {nullptr, m_outermostMembers};
      return true;
    }
    m_open[m_depth] = place(std::forward<Container>(empty));
    ++m_depth;
    return true;
  }
  bool close() {
    --m_depth;
    return true;
  }
  bool fail(std::string reason) {
    m_whyNot = std::move(reason);
    return false;
  }

 private:
  static constexpr const char* NOT_AN_OBJECT = "not an object";
  template <typename Container>
  static constexpr bool IS_OBJECT = std::is_same_v<std::decay_t<Container>, Dictionary>;

  // A container being read: the array or dictionary it fills, or, for an object read member by
  // member, where its members go.
  struct Open {
    Value* container;
    const MemberSlots* members;
  };

  std::string m_whyNot;
  Value m_root;
  const MemberSlots* m_outermostMembers = nullptr;
  // The open containers, innermost last; held here, as the bound is small, rather than allocated.
  Open m_open[MAX_DEPTH];
  int m_depth = 0;
  std::string_view m_key;

  // Whether the outermost value, to be read member by member, is still to come.
  bool awaitsMembers() const { return m_outermostMembers && m_depth == 0; }
  // Where the innermost open object's members go; null when they are made in a container.
  const MemberSlots* innermostMembers() const { return m_depth ? m_open[m_depth - 1].members : nullptr; }

  // Makes a container where put would, but an object whose slot reads it member by member only
  // as an empty dictionary there.
  template <typename Container>
  Open place(Container&& empty) {
    const MemberSlots* members = innermostMembers();
    if (!members) return {put(std::forward<Container>(empty)), nullptr};
    const MemberSlot slot = (*members)(m_key);
    if (IS_OBJECT<Container> && slot.members) {
      *slot.value = Dictionary();
      return {nullptr, slot.members};
    }
    return {&(*slot.value = Value(std::forward<Container>(empty))), nullptr};
  }

  // Makes the value in the innermost open container, in its member's slot, or at the root;
  // answers where it now lies.
  template <typename... Made>
  Value* put(Made&&... made) {
    if (m_depth == 0) return &(m_root = Value(std::forward<Made>(made)...));
    const Open& open = m_open[m_depth - 1];
    if (open.members) return &(*(*open.members)(m_key).value = Value(std::forward<Made>(made)...));
    Value& container = *open.container;
    if (Array* array = container.array()) return &array->emplace_back(std::forward<Made>(made)...);
    Dictionary& dictionary = *container.dictionary();
    const auto slot = dictionary.lower_bound(m_key);
    // A repeated key keeps its last value.
    if (slot != dictionary.end() && slot->first == m_key)
      return &(slot->second = Value(std::forward<Made>(made)...));
    return &dictionary
                .emplace_hint(slot, std::piecewise_construct, std::forward_as_tuple(m_key),
                              std::forward_as_tuple(std::forward<Made>(made)...))
                ->second;
  }
};

// nlohmann's events, for CBOR.
class CborEvents {
 public:
  explicit CborEvents(Builder& builder) : m_builder(builder) {}

  bool null() { return m_builder.add(); }
  bool boolean(bool flag) { return m_builder.add(flag); }
  bool number_integer(json::number_integer_t number) { return m_builder.add(int64_t(number)); }
  bool number_unsigned(json::number_unsigned_t number) { return m_builder.addUnsigned(number); }
  bool number_float(json::number_float_t number, const json::string_t&) { return m_builder.add(number); }
  bool string(json::string_t& text) { return m_builder.add(std::move(text)); }
  bool binary(json::binary_t& bytes) {
    if (!bytes.has_subtype()) return m_builder.add(Data(bytes.begin(), bytes.end()));
    if (bytes.subtype() == DATE_TAG && bytes.size() == 8) return m_builder.add(dateFromBytes(bytes));
    return m_builder.fail("unknown tagged bytes");
  }
  bool start_object(size_t) { return m_builder.open(Dictionary()); }
  // The reader reuses its key's string: the builder reads the key from this copy.
  bool key(json::string_t& name) {
    m_key = std::move(name);
    m_builder.setKey(m_key);
    return true;
  }
  bool end_object() { return m_builder.close(); }
  bool start_array(size_t) { return m_builder.open(Array()); }
  bool end_array() { return m_builder.close(); }
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& error) {
    return m_builder.fail(error.what() + std::string(" (byte ") + std::to_string(position) + ")");
  }

 private:
  Builder& m_builder;
  std::string m_key;
};

// RapidJSON's events, for JSON text: its reader takes a small document in about half the time of
// nlohmann's.
class JsonTextEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonTextEvents> {
 public:
  // checkSurrogates: whether the text holds a backslash, without which no escape can make an
  // unpaired surrogate (see isText).
  JsonTextEvents(Builder& builder, bool checkSurrogates)
      : m_builder(builder), m_checkSurrogates(checkSurrogates) {}

  bool Null() { return m_builder.add(); }
  bool Bool(bool flag) { return m_builder.add(flag); }
  // Every number comes as its text (see JSON_FLAGS); the reader has checked its grammar.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const char* end = text + length;
    int64_t integer;
    const auto [digitsEnd, outcome] = std::from_chars(text, end, integer);
    // Digits to the end: a whole number, with no fraction or exponent.
    if (digitsEnd == end) {
      if (outcome == std::errc()) return m_builder.add(integer);
      uint64_t unsignedInteger;
      if (std::from_chars(text, end, unsignedInteger).ec == std::errc())
        return m_builder.addUnsigned(unsignedInteger);
    }
    const double number = exactDouble(text, length);
    if (!std::isfinite(number)) return m_builder.fail("a number too large for a double");
    return m_builder.add(number);
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return isText(text, length) && m_builder.add(std::string_view(text, length));
  }
  bool StartObject() { return m_builder.open(Dictionary()); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (!isText(text, length)) return false;
    // The key lies in the text read in place, which lasts until the end of the reading.
    m_builder.setKey(std::string_view(text, length));
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return m_builder.close(); }
  bool StartArray() { return m_builder.open(Array()); }
  bool EndArray(rapidjson::SizeType) { return m_builder.close(); }

 private:
  Builder& m_builder;
  const bool m_checkSurrogates;

  // The reader checks the document's bytes but lets an escaped low surrogate without its high one
  // ("\udc00") through, as the three bytes ED B0-BF xx that UTF-8 does not allow: the only way such
  // bytes get into a string here.
  bool isText(const char* text, size_t length) {
    if (!m_checkSurrogates) return true;
    for (const char* end = text + length;
         (text = static_cast<const char*>(std::memchr(text, 0xED, end - text)));) {
      if (++text < end && uint8_t(*text) >= 0xA0) return m_builder.fail("an unpaired surrogate in a string");
    }
    return true;
  }
};

// Strict JSON: no comments, trailing commas or NaN; strings whole UTF-8 (validated unless the text
// is ASCII); numbers handed over as their text and read exactly here (the reader's own
// full-precision path reads some numbers wrong, such as 0.000...0 with many zeros, and has
// undefined behaviour on others). Read in place, in a copy of the text: strings and numbers are
// then taken where they lie, never through the reader's stack, whose first use adds to a null
// pointer.
constexpr unsigned JSON_FLAGS = rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;

const size_t UTF8_TAIL_BYTES = 3;

// Whether every byte is below 0x80: such text is UTF-8 whatever it holds, and the reader need not
// validate it byte by byte.
bool isAscii(const uint8_t* bytes, size_t size) {
  uint64_t seen = 0;
  size_t at = 0;
  for (uint64_t word; at + sizeof word <= size; at += sizeof word) {
    std::memcpy(&word, bytes + at, sizeof word);
    seen |= word;
  }
  for (; at < size; ++at) seen |= bytes[at];
  return (seen & 0x8080808080808080u) == 0;
}

template <unsigned flags>
rapidjson::ParseResult parseJsonText(rapidjson::InsituStringStream& stream, JsonTextEvents& events) {
  rapidjson::Reader reader;
  return reader.Parse<flags>(stream, events);
}

// The reader's blocks (see RAPIDJSON_SSE2): the copy starts on such a boundary and runs to one.
const size_t BLOCK_SIZE = 16;
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= BLOCK_SIZE);

// Texts up to this size, such as most of the service's answers, are copied to the stack to be
// read, rather than to the heap.
const size_t STACK_COPY_SIZE = 4096;

bool readJsonText(const uint8_t* bytes, size_t size, Builder& builder) {
  // The stream does not stop at the end of its text: a character cut short there is validated
  // with the bytes after it, up to three, which the zero bytes here make harmless. The reader
  // stops at the first of them, but reads the whole block that holds it.
  const size_t copySize = (size + UTF8_TAIL_BYTES + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE;
  alignas(BLOCK_SIZE) char onStack[STACK_COPY_SIZE];
  const std::unique_ptr<char[]> onHeap(copySize > sizeof onStack ? new char[copySize] : nullptr);
  char* const text = onHeap ? onHeap.get() : onStack;
  if (size) std::memcpy(text, bytes, size);  // bytes may be null when there are none
  std::memset(text + size, 0, copySize - size);
  rapidjson::InsituStringStream stream(text);
  JsonTextEvents events(builder, std::memchr(text, '\\', size) != nullptr);
  const rapidjson::ParseResult result =
      isAscii(bytes, size)
          ? parseJsonText<JSON_FLAGS & ~rapidjson::kParseValidateEncodingFlag>(stream, events)
          : parseJsonText<JSON_FLAGS>(stream, events);
  if (!result) {
    if (builder.whyNot().empty())
      builder.fail(std::string(rapidjson::GetParseError_En(result.Code())) + " (byte " +
                   std::to_string(result.Offset()) + ")");
    return false;
  }
  // The reader takes a zero byte for the end of its input: what follows one is refused here.
  if (stream.Tell() != size)
    return builder.fail("a zero byte after the document (byte " + std::to_string(stream.Tell()) + ")");
  return true;
}

}  // namespace

std::optional<json> toJson(const Value& value, Format format, std::string* whyNot) {
  auto refuse = [whyNot](const char* reason) -> std::optional<json> {
    if (whyNot) *whyNot = reason;
    return std::nullopt;
  };
  switch (value.type()) {
    case Value::NONE:
      return json(nullptr);
    case Value::BOOLEAN:
      return json(value.boolValue());
    case Value::INTEGER:
      return json(value.integerValue());
    case Value::REAL:
      if (format == Format::JSON && !std::isfinite(value.doubleValue()))
        return refuse("a number JSON cannot hold");
      return json(value.doubleValue());
    case Value::STRING:
      return json(*value.string());
    case Value::DATE:
      if (format == Format::JSON) return refuse("a date in JSON");
      return json::binary(dateBytes(*value.date()), DATE_TAG);
    case Value::DATA:
      if (format == Format::JSON) return refuse("bytes in JSON");
      return json::binary(*value.data());
    case Value::OBJECT:
      return refuse("an object reference");
    case Value::ARRAY: {
      json array = json::array();
      for (const Value& element : *value.array()) {
        std::optional<json> converted = toJson(element, format, whyNot);
        if (!converted) return std::nullopt;
        array.push_back(std::move(*converted));
      }
      return array;
    }
    case Value::DICTIONARY: {
      json object = json::object();
      for (const auto& [key, element] : *value.dictionary()) {
        std::optional<json> converted = toJson(element, format, whyNot);
        if (!converted) return std::nullopt;
        object[key] = std::move(*converted);
      }
      return object;
    }
  }
  return refuse("an unknown kind of value");
}

namespace {

bool readDocument(const uint8_t* bytes, size_t size, Format format, Builder& builder) {
  if (format == Format::JSON) return readJsonText(bytes, size, builder);
  // The public sax_parse refuses every CBOR tag; the reader it wraps can keep them, which the
  // dates need.
  auto input = nlohmann::detail::input_adapter(bytes, bytes + size);
  nlohmann::detail::binary_reader<json, decltype(input), CborEvents> reader(std::move(input),
                                                                            json::input_format_t::cbor);
  CborEvents events(builder);
  return reader.sax_parse(json::input_format_t::cbor, &events, true, json::cbor_tag_handler_t::store);
}

// Reads into builder; on failure, whyNot (when given) tells why.
bool build(const uint8_t* bytes, size_t size, Format format, Builder& builder, std::string* whyNot) {
  bool parsed = false;
  try {
    parsed = readDocument(bytes, size, format, builder);
  } catch (const std::exception& error) {
    builder.fail(error.what());
  }
  if (!parsed && whyNot) *whyNot = builder.whyNot();
  return parsed;
}

}  // namespace

std::optional<Value> read(const uint8_t* bytes, size_t size, Format format, std::string* whyNot) {
  Builder builder;
  if (!build(bytes, size, format, builder, whyNot)) return std::nullopt;
  return std::move(builder.result());
}

bool readMembers(const uint8_t* bytes, size_t size, Format format, const MemberSlots& members,
                 std::string* whyNot) {
  Builder builder(members);
  return build(bytes, size, format, builder, whyNot);
}

}  // namespace codec
}  // namespace host
