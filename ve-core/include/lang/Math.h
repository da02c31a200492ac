#ifndef LANG_MATH_H
#define LANG_MATH_H

namespace lang {

// Numeric constants shared by the engine, in the single precision the engine computes in.
class Math {
 public:
  static constexpr float PI = 3.1415927f;
};

}  // namespace lang

#endif
