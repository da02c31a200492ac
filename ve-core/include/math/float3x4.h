#ifndef MATH_FLOAT3X4_H
#define MATH_FLOAT3X4_H

#include <math/float3x3.h>

namespace math {

// Affine transform as 3 rows of 4 floats, row-major: columns 0 to 2 hold the rotation and scale,
// column 3 the translation.
class float3x4 {
 public:
  enum { ROWS = 3, COLUMNS = 4 };

  // All zero.
  float3x4() = default;
  // d on the diagonal of the 3 x 3 part, zero translation.
  explicit float3x4(float d);
  float3x4(const float3x3& rotation, const float3& translation);

  float& operator()(int r, int c) { return m_elements[COLUMNS * r + c]; }
  float operator()(int r, int c) const { return m_elements[COLUMNS * r + c]; }
  const float* data() const { return m_elements; }

  float3 getColumn(int c) const { return float3((*this)(0, c), (*this)(1, c), (*this)(2, c)); }
  void setColumn(int c, const float3& v);
  float3 translation() const { return getColumn(3); }

  // *out = R v + t.
  void transform(const float3& v, float3* out) const;
  // R v, without the translation.
  float3 rotate(const float3& v) const;

 private:
  float m_elements[ROWS * COLUMNS] = {};
};

}  // namespace math

#endif
