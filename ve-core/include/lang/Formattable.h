#ifndef LANG_FORMATTABLE_H
#define LANG_FORMATTABLE_H

#include <lang/String.h>

namespace lang {

// One argument of a message template: a number or a text.
class Formattable {
 public:
  enum Type { TYPE_NONE = 0, TYPE_NUMBER = 1, TYPE_STRING = 2 };

  Formattable() : m_value(0), m_type(TYPE_NONE) {}
  Formattable(double v) : m_value(v), m_type(TYPE_NUMBER) {}
  // Integers are numbers too; these keep a literal 0 from being taken for a null text.
  Formattable(int v) : Formattable(static_cast<double>(v)) {}
  Formattable(unsigned v) : Formattable(static_cast<double>(v)) {}
  Formattable(long v) : Formattable(static_cast<double>(v)) {}
  Formattable(unsigned long v) : Formattable(static_cast<double>(v)) {}
  Formattable(long long v) : Formattable(static_cast<double>(v)) {}
  Formattable(unsigned long long v) : Formattable(static_cast<double>(v)) {}
  Formattable(const char* s) : m_value(0), m_text(s), m_type(TYPE_STRING) {}
  Formattable(const String& s) : m_value(0), m_text(s), m_type(TYPE_STRING) {}

  Type type() const { return static_cast<Type>(m_type); }
  double doubleValue() const { return m_value; }
  const String& stringValue() const { return m_text; }

  // Writes this argument for the placeholder whose number format starts at pattern[formatStart]:
  // at most size bytes, zero-terminated within size when size >= 1. Returns the full text length.
  int format(char* buf, int size, const String& pattern, int formatStart) const;

 private:
  double m_value;
  String m_text;
  int m_type;
};

}  // namespace lang

#endif
