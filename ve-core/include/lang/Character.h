#ifndef LANG_CHARACTER_H
#define LANG_CHARACTER_H

namespace lang {

class Character {
 public:
  // True for '0' to '9' only; values above 127 are never digits.
  static bool isDigit(int c) { return c >= '0' && c <= '9'; }
  // Whitespace of the POSIX locale (space, tab, line feed, vertical tab, form feed, carriage return).
  static bool isWhitespace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
};

}  // namespace lang

#endif
