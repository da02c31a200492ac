#ifndef LANG_INTEGER_H
#define LANG_INTEGER_H

#include <cstdint>

namespace lang {

class Integer {
 public:
  // Decimal integer as strtol reads it, clamped to the int range. err is left untouched.
  static int parse(const char* s, const char** end = nullptr, int* err = nullptr);
  // value truncated toward zero, saturating at the int range; NaN gives 0 (the plain conversion
  // is undefined for all of these).
  static int saturate(double value);
  // a + b, held at the int64_t range instead of overflowing: a count or a time at the end of the
  // range stays there rather than wrapping to the other end.
  static int64_t addSaturating(int64_t a, int64_t b);
};

}  // namespace lang

#endif
