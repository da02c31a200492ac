#ifndef LANG_FORMAT_H
#define LANG_FORMAT_H

#include <lang/Formattable.h>
#include <lang/String.h>

namespace lang {

// Message template: placeholders "{0}" to "{9}" with an optional number format after a comma
// ("{0,#.##}", "{1,x}"), and a backslash escape. The text is produced only when asked for.
class Format {
 public:
  enum { MAX_ARGS = 10 };

  Format();
  explicit Format(const String& pattern);
  Format(const String& pattern, const Formattable& a0);
  Format(const String& pattern, const Formattable& a0, const Formattable& a1);
  Format(const String& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2);
  Format(const String& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
         const Formattable& a3);

  // Writes at most size - 1 bytes and a terminating zero; returns the complete length plus one.
  // Throws lang::FormatException for a malformed placeholder.
  int format(char* buf, int size) const;
  String format() const;

  const String& pattern() const { return m_pattern; }
  int argumentCount() const { return m_argumentCount; }
  const Formattable& argument(int index) const { return m_arguments[index]; }

 private:
  String m_pattern;
  int m_argumentCount;
  Formattable m_arguments[MAX_ARGS];
};

}  // namespace lang

#endif
