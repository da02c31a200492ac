#ifndef LANG_INTEGER_H
#define LANG_INTEGER_H

namespace lang {

class Integer {
 public:
  // Decimal integer as strtol reads it, clamped to the int range. err is left untouched.
  static int parse(const char* s, const char** end = nullptr, int* err = nullptr);
};

}  // namespace lang

#endif
