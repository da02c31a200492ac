#ifndef HOST_VALUE_H
#define HOST_VALUE_H

// Stands in for the platform's property-list objects (dictionary, array, string, number, boolean,
// date, data) and for the dictionaries that travel with notifications. It is a plain value: copies
// are deep, nothing is shared between threads behind the caller's back.
// What it cannot do: there is no mutable/immutable split and no identity (two equal values are the
// same value); numbers keep whether they are integers or reals but not their C width; an object
// reference (a view, say) only travels in memory and keyed archives refuse it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace host {

class Value;
// Looked up by any text (std::less<>), with no string made for the key.
using Dictionary = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;
using Data = std::vector<uint8_t>;

// A point in time, in seconds since 1970-01-01 00:00 UTC.
struct Date {
  double secondsSince1970 = 0;
  bool operator==(const Date& other) const { return secondsSince1970 == other.secondsSince1970; }
};

// A reference to an object of the program (held, or shared when made from a shared_ptr); equal
// when it refers to the same object.
class ObjectRef {
 public:
  template <typename T>
  explicit ObjectRef(T* object) : m_object(object, [](void*) {}), m_type(typeid(T)) {}
  template <typename T>
  explicit ObjectRef(std::shared_ptr<T> object) : m_object(std::move(object)), m_type(typeid(T)) {}

  // The object when it was stored as a T, null otherwise.
  template <typename T>
  T* get() const {
    return m_type == std::type_index(typeid(T)) ? static_cast<T*>(m_object.get()) : nullptr;
  }
  const void* address() const { return m_object.get(); }
  bool operator==(const ObjectRef& other) const { return address() == other.address(); }

 private:
  std::shared_ptr<void> m_object;
  std::type_index m_type;
};

class Value {
 public:
  enum Type { NONE, DICTIONARY, ARRAY, STRING, INTEGER, REAL, BOOLEAN, DATE, DATA, OBJECT };

  Value() = default;
  Value(Dictionary dictionary) : m_value(std::move(dictionary)) {}
  Value(Array array) : m_value(std::move(array)) {}
  Value(std::string text) : m_value(std::move(text)) {}
  // The text copied straight into the value, with no string made first.
  explicit Value(std::string_view text) : m_value(std::in_place_type<std::string>, text) {}
  Value(const char* text) : m_value(std::string(text)) {}
  Value(int number) : m_value(int64_t(number)) {}
  Value(long number) : m_value(int64_t(number)) {}
  Value(long long number) : m_value(int64_t(number)) {}
  Value(double number) : m_value(number) {}
  Value(bool flag) : m_value(flag) {}
  Value(Date date) : m_value(date) {}
  Value(Data bytes) : m_value(std::move(bytes)) {}
  Value(ObjectRef object) : m_value(std::move(object)) {}
  template <typename T>
  static Value object(T* pointer) {
    return Value(ObjectRef(pointer));
  }

  Type type() const { return Type(m_value.index()); }
  bool isNull() const { return type() == NONE; }
  bool isNumber() const { return type() == INTEGER || type() == REAL || type() == BOOLEAN; }

  // Typed views: null when the value holds another type.
  const Dictionary* dictionary() const { return std::get_if<Dictionary>(&m_value); }
  Dictionary* dictionary() { return std::get_if<Dictionary>(&m_value); }
  const Array* array() const { return std::get_if<Array>(&m_value); }
  Array* array() { return std::get_if<Array>(&m_value); }
  const std::string* string() const { return std::get_if<std::string>(&m_value); }
  std::string* string() { return std::get_if<std::string>(&m_value); }
  const Date* date() const { return std::get_if<Date>(&m_value); }
  const Data* data() const { return std::get_if<Data>(&m_value); }
  template <typename T>
  T* object() const {
    const ObjectRef* ref = std::get_if<ObjectRef>(&m_value);
    return ref ? ref->get<T>() : nullptr;
  }

  // Readings as the platform's number and string objects give them: any number (booleans as 0
  // and 1) converts; other types read as 0, false or "".
  int64_t integerValue() const;
  double doubleValue() const;
  bool boolValue() const;
  // The string itself, or a number in its text form.
  std::string stringValue() const;

  // The entry of a dictionary; a null value for a missing key or when this is no dictionary.
  const Value& operator[](std::string_view key) const;
  static const Value& lookup(const Dictionary& dictionary, std::string_view key);

  bool operator==(const Value& other) const { return m_value == other.m_value; }
  bool operator!=(const Value& other) const { return !(*this == other); }

 private:
  // In the order of Type.
  std::variant<std::monostate, Dictionary, Array, std::string, int64_t, double, bool, Date, Data, ObjectRef>
      m_value;
};

}  // namespace host

#endif
