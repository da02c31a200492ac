/*
 * Expands patterns whose placeholders are {index} or {index,format}, with up to four arguments.
 * The buffer version of format writes what fits and returns the size the whole text needs,
 * terminator included; the String version uses that result to decide whether a second pass into a
 * larger buffer is needed. A malformed placeholder throws FormatException.
 */
#include <lang/Format.h>

#include <lang/Character.h>
#include <lang/FormatException.h>
#include <lang/OutOfMemoryException.h>

#include <memory>
#include <new>

namespace lang {

namespace {

// Formats its own message with Format, which cannot recurse further because the messages passed
// here hold only valid placeholders.
[[noreturn]] void throwPatternError(const char* message, const String& pattern, int position) {
  throwError(FormatException(Format(message, pattern, position)));
}

// Checks the placeholder whose '{' is at pattern[open]; returns the index of its '}'.
int checkPlaceholder(const String& pattern, int open, int argumentCount) {
  const int digitAt = open + 1;
  const int close = pattern.indexOf('}', digitAt);
  if (close < 0) throwPatternError("Failed to format \"{0}\", '}' not found after {1}", pattern, digitAt);
  if (close == digitAt)
    throwPatternError("Failed to format \"{0}\", argument index not found at {1}", pattern, digitAt);
  if (!Character::isDigit(static_cast<unsigned char>(pattern[digitAt]))) {
    throwPatternError("Failed to format \"{0}\", digit expected at {1}", pattern, digitAt);
  }
  // The index is a single digit, which is enough for the four arguments a Format can hold.
  if (pattern[digitAt] - '0' >= argumentCount) {
    throwPatternError("Failed to format \"{0}\", invalid argument index at {1}", pattern, digitAt);
  }
  return close;
}

}  // namespace

Format::Format() : m_argumentCount(0) {}

Format::Format(const String& pattern) : m_pattern(pattern), m_argumentCount(0) {}

Format::Format(const String& pattern, const Formattable& a0) : m_pattern(pattern), m_argumentCount(1) {
  m_arguments[0] = a0;
}

Format::Format(const String& pattern, const Formattable& a0, const Formattable& a1)
    : m_pattern(pattern), m_argumentCount(2) {
  m_arguments[0] = a0;
  m_arguments[1] = a1;
}

Format::Format(const String& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2)
    : m_pattern(pattern), m_argumentCount(3) {
  m_arguments[0] = a0;
  m_arguments[1] = a1;
  m_arguments[2] = a2;
}

Format::Format(const String& pattern, const Formattable& a0, const Formattable& a1, const Formattable& a2,
               const Formattable& a3)
    : m_pattern(pattern), m_argumentCount(4) {
  m_arguments[0] = a0;
  m_arguments[1] = a1;
  m_arguments[2] = a2;
  m_arguments[3] = a3;
}

int Format::format(char* buf, int size) const {
  if (size < 1) return 1;
  const int length = m_pattern.length();
  int n = 0;
  for (int i = 0; i < length; ++i) {
    char c = m_pattern[i];
    if (c == '\\') {
      // A backslash makes the next character literal, so \{ prints a brace; one at the very end of
      // the pattern is dropped.
      if (++i >= length) break;
      c = m_pattern[i];
    } else if (c == '{' && i + 1 < length) {
      const int close = checkPlaceholder(m_pattern, i, m_argumentCount);
      // For "{0,x}" at i = 0 the number format starts at 3; for "{0}" it starts at 2, on the
      // brace, and is empty. Reading i + 2 stays inside the pattern because checkPlaceholder found
      // the brace there or later.
      const int formatStart = m_pattern[i + 2] == ',' ? i + 3 : i + 2;
      const Formattable& arg = m_arguments[m_pattern[i + 1] - '0'];
      // Once the buffer is full the rest is only counted.
      n += n < size ? arg.format(buf + n, size - n, m_pattern, formatStart)
                    : arg.format(nullptr, 0, m_pattern, formatStart);
      i = close;
      continue;
    }
    if (n < size) buf[n] = c;
    ++n;
  }
  // Ten characters into a size of 8 leave seven and the terminator in buf[7], and the result is
  // 11.
  buf[n < size ? n : size - 1] = 0;
  return n + 1;
}

String Format::format() const {
  char text[512];
  const int needed = format(text, sizeof(text));
  // A text of 600 characters returns 601 here, so the truncated first pass is thrown away and
  // repeated on the heap.
  if (needed < static_cast<int>(sizeof(text))) return String(text);
  std::unique_ptr<char[]> large(new (std::nothrow) char[needed + 2]());
  if (!large) throw_OutOfMemoryException();
  format(large.get(), needed + 2);
  return String(large.get());
}

}  // namespace lang
