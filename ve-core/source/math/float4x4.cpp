/*
 * Builds 4 x 4 matrices that act on column vectors, with the translation in the last column, and
 * multiplies and transposes them.
 */
#include <math/float4x4.h>

#include "MatrixOps.h"

namespace math {

float4x4::float4x4(float d) {
  setDiagonal(*this, d);
}

float4x4::float4x4(const float3x3& r, const float3& t) {
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) (*this)(row, c) = r(row, c);
    (*this)(row, 3) = t[row];
  }
  (*this)(3, 3) = 1.f;
}

float4x4 float4x4::operator*(const float4x4& b) const {
  return multiplySquare(*this, b);
}

float4 float4x4::operator*(const float4& v) const {
  float4 out;
  for (int r = 0; r < ROWS; ++r)
    out[r] = (*this)(r, 0) * v.x + (*this)(r, 1) * v.y + (*this)(r, 2) * v.z + (*this)(r, 3) * v.w;
  return out;
}

float4x4 float4x4::transpose() const {
  float4x4 out;
  for (int r = 0; r < ROWS; ++r) {
    for (int c = 0; c < COLUMNS; ++c) out(c, r) = (*this)(r, c);
  }
  return out;
}

void float4x4::setPerspectiveProjection(float fov, float front, float back, float aspect) {
  *this = float4x4();
  const float xScale = std::fabs(1.f / std::tan(fov * 0.5f));
  // After the divide by w, which is the input z, depth is 0 at front and 1 at back. With front = 1
  // and back = 101 the scale is 1.01, and z = 101 gives (102.01 - 1.01) / 101 = 1. front and back
  // must differ.
  const float depthScale = back / (back - front);
  (*this)(0, 0) = xScale;
  (*this)(1, 1) = xScale * aspect;
  (*this)(2, 2) = depthScale;
  (*this)(2, 3) = -depthScale * front;
  (*this)(3, 2) = 1.f;
}

}  // namespace math
