#include <host/Value.h>

#include <cstdio>

namespace host {

int64_t Value::integerValue() const {
  switch (type()) {
    case INTEGER:
      return std::get<int64_t>(m_value);
    case BOOLEAN:
      return std::get<bool>(m_value) ? 1 : 0;
    case REAL: {
      const double number = std::get<double>(m_value);
      // Out of range (or not a number) would be undefined as a conversion.
      if (!(number > -9.2e18 && number < 9.2e18)) return 0;
      return int64_t(number);
    }
    default:
      return 0;
  }
}

double Value::doubleValue() const {
  return type() == REAL ? std::get<double>(m_value) : double(integerValue());
}

bool Value::boolValue() const {
  return type() == REAL ? std::get<double>(m_value) != 0 : integerValue() != 0;
}

std::string Value::stringValue() const {
  switch (type()) {
    case STRING:
      return std::get<std::string>(m_value);
    case INTEGER:
    case BOOLEAN:
      return std::to_string(integerValue());
    case REAL: {
      char text[32];
      snprintf(text, sizeof text, "%.15g", std::get<double>(m_value));
      return text;
    }
    default:
      return "";
  }
}

const Value& Value::operator[](std::string_view key) const {
  static const Value none;
  const Dictionary* entries = dictionary();
  return entries ? lookup(*entries, key) : none;
}

namespace {

// Dictionaries up to this size are searched in order, where keys of another length are passed over
// without a comparison of their text; larger ones through the tree.
const size_t SCANNED_SIZE = 4;

}  // namespace

const Value& Value::lookup(const Dictionary& dictionary, std::string_view key) {
  static const Value none;
  if (dictionary.size() <= SCANNED_SIZE) {
    for (const auto& [name, value] : dictionary) {
      if (name == key) return value;
    }
    return none;
  }
  auto found = dictionary.find(key);
  return found == dictionary.end() ? none : found->second;
}

}  // namespace host
