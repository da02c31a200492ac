#ifndef MATH_FLOAT3X3_H
#define MATH_FLOAT3X3_H

#include <math/float3.h>

namespace math {

// 3 x 3 float matrix, row-major (element (r, c) at index 3r + c), acting on column vectors.
class float3x3 {
 public:
  enum { ROWS = 3, COLUMNS = 3 };

  // All zero.
  float3x3() = default;
  // Rotation by angle radians about axis (normalised here), counter-clockwise by the right-hand rule.
  float3x3(const float3& axis, float angle);

  float& operator()(int r, int c) { return m_elements[COLUMNS * r + c]; }
  float operator()(int r, int c) const { return m_elements[COLUMNS * r + c]; }
  const float* data() const { return m_elements; }

  float3 getRow(int r) const { return float3((*this)(r, 0), (*this)(r, 1), (*this)(r, 2)); }
  float3 getColumn(int c) const { return float3((*this)(0, c), (*this)(1, c), (*this)(2, c)); }
  void setColumn(int c, const float3& v);

  // this x b: b is applied first.
  float3x3 operator*(const float3x3& b) const;
  float3 operator*(const float3& v) const;

  // Sets the columns to x, y and z: x is perpendicular to the first of up, (1, 0, 0), (0, 0, 1),
  // (0, 1, 0) not parallel to z, and y = z x x. z is kept as given, so the basis is orthonormal
  // only for a unit z.
  void generateOrthonormalBasisFromZ(const float3& z, const float3& up);
  void generateOrthonormalBasisFromZ(const float3& z);

 private:
  float m_elements[ROWS * COLUMNS] = {};
};

}  // namespace math

#endif
