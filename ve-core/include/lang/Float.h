#ifndef LANG_FLOAT_H
#define LANG_FLOAT_H

namespace lang {

class Float {
 public:
  static constexpr float MAX_VALUE = 3.4028235e38f;
  static constexpr float MIN_VALUE = 1.1754944e-38f;

  // Decimal number as String::scanDouble reads it. Without err, a scan error throws
  // lang::FormatException; with err, the code is left there.
  static float parse(const char* s, const char** end = nullptr, int* err = nullptr);
};

}  // namespace lang

#endif
