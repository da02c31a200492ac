#ifndef IO_PROPERTYPARSER_H
#define IO_PROPERTYPARSER_H

#include <lang/Array.h>
#include <lang/Object.h>
#include <lang/String.h>

namespace io {

// A property set: lines of key=value with comments from "--" to the end of the line, parsed once
// into pairs sorted by key. Keys are stored lower-cased (ASCII only) and looked up exactly as
// passed. Every failure is an io::IOException naming the set. Lookups reuse one scratch buffer, so
// a parser serves one caller at a time.
class PropertyParser : public lang::Object {
 public:
  struct Pair {
    lang::String key;
    lang::String value;
  };

  // Throws io::IOException when a pair lacks its '='.
  PropertyParser(const lang::String& text, const lang::String& name);

  // Replaces the whole content by the parse of text.
  void reset(const lang::String& text, const lang::String& name);

  // When key is present, out becomes its value's bytes and a zero byte, and the result is true;
  // otherwise out is untouched.
  bool get(const char* key, lang::Array<char>& out) const;
  bool hasKey(const char* key) const;
  // The value, valid until the next lookup, or null when key is missing.
  const char* getString(const char* key) const;
  // enabled/true/1/yes or disabled/false/0/no, in any letter case.
  bool getBoolean(const char* key) const;
  // A whole number within 32 bits.
  int getInt(const char* key) const;
  float getFloat(const char* key) const;
  // The set's name, as its messages give it.
  const lang::String& name() const { return m_name; }

 private:
  class Parse;

  lang::String m_text;  // without comments
  int m_length;
  lang::String m_name;
  mutable lang::Array<char> m_buffer;
  lang::Array<Pair> m_pairs;

  // Looks key up into the scratch buffer, throwing missingMessage (arguments: key, name) without it.
  const char* require(const char* key, const char* missingMessage) const;
  double getNumber(const char* key, const char* parseMessage) const;
  [[noreturn]] void fail(const char* message, const char* key) const;
};

}  // namespace io

#endif
