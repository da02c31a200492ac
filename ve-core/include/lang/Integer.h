#ifndef LANG_INTEGER_H
#define LANG_INTEGER_H

namespace lang {

class Integer {
 public:
  // Decimal integer as strtol reads it, clamped to the int range. err is left untouched.
  static int parse(const char* s, const char** end = nullptr, int* err = nullptr);
  // value truncated toward zero, saturating at the int range; NaN gives 0 (the plain conversion
  // is undefined for all of these).
  static int saturate(double value);
};

}  // namespace lang

#endif
