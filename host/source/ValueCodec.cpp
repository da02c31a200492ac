#include "ValueCodec.h"

#include <cmath>
#include <cstring>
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

// Builds a Value from the parser's events. Containers under construction are kept as pointers
// into the tree: only the innermost one grows, so the outer ones never move.
class Builder {
 public:
  explicit Builder(std::string* whyNot) : m_whyNot(whyNot) {}

  Value& result() { return m_root; }

  bool null() { return add(Value()); }
  bool boolean(bool flag) { return add(Value(flag)); }
  bool number_integer(json::number_integer_t number) { return add(Value(int64_t(number))); }
  bool number_unsigned(json::number_unsigned_t number) {
    // Beyond the signed range a number can only be kept approximately.
    return add(number <= uint64_t(INT64_MAX) ? Value(int64_t(number)) : Value(double(number)));
  }
  bool number_float(json::number_float_t number, const json::string_t&) { return add(Value(number)); }
  bool string(json::string_t& text) { return add(Value(std::move(text))); }
  bool binary(json::binary_t& bytes) {
    if (!bytes.has_subtype()) return add(Value(Data(bytes.begin(), bytes.end())));
    if (bytes.subtype() == DATE_TAG && bytes.size() == 8) return add(Value(dateFromBytes(bytes)));
    return fail("unknown tagged bytes");
  }
  bool start_object(size_t) { return open(Value(Dictionary())); }
  bool key(json::string_t& name) {
    m_key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(size_t) { return open(Value(Array())); }
  bool end_array() { return close(); }
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& error) {
    return fail(error.what() + std::string(" (byte ") + std::to_string(position) + ")");
  }

 private:
  std::string* m_whyNot;
  Value m_root;
  std::vector<Value*> m_open;  // innermost last
  std::string m_key;

  Value* add(Value value) {
    if (m_open.empty()) {
      m_root = std::move(value);
      return &m_root;
    }
    Value& container = *m_open.back();
    if (Array* array = container.array()) {
      array->push_back(std::move(value));
      return &array->back();
    }
    // A repeated key keeps its last value.
    const auto [slot, added] = container.dictionary()->try_emplace(std::move(m_key), std::move(value));
    if (!added) slot->second = std::move(value);
    return &slot->second;
  }
  bool open(Value container) {
    if (int(m_open.size()) >= MAX_DEPTH) return fail("nested deeper than " + std::to_string(MAX_DEPTH));
    m_open.push_back(add(std::move(container)));
    return true;
  }
  bool close() {
    m_open.pop_back();
    return true;
  }
  bool fail(const std::string& reason) {
    if (m_whyNot) *m_whyNot = reason;
    return false;
  }
};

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

std::optional<Value> read(const uint8_t* bytes, size_t size, Format format, std::string* whyNot) {
  Builder builder(whyNot);
  bool parsed = false;
  try {
    if (format == Format::JSON) {
      parsed = json::sax_parse(bytes, bytes + size, &builder, json::input_format_t::json, true);
    } else {
      // The public sax_parse refuses every CBOR tag; the reader it wraps can keep them, which the
      // dates need.
      auto input = nlohmann::detail::input_adapter(bytes, bytes + size);
      nlohmann::detail::binary_reader<json, decltype(input), Builder> reader(std::move(input),
                                                                             json::input_format_t::cbor);
      parsed = reader.sax_parse(json::input_format_t::cbor, &builder, true, json::cbor_tag_handler_t::store);
    }
  } catch (const std::exception& error) {
    if (whyNot) *whyNot = error.what();
    return std::nullopt;
  }
  if (!parsed) return std::nullopt;
  return std::move(builder.result());
}

}  // namespace codec
}  // namespace host
