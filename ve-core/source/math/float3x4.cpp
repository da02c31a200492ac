/*
 * Builds and applies a 3 x 4 transform with the rotation in columns 0 to 2 and the translation in
 * column 3.
 */
#include <math/float3x4.h>

#include "MatrixOps.h"

namespace math {

float3x4::float3x4(float d) {
  setDiagonal(*this, d);
}

float3x4::float3x4(const float3x3& rotation, const float3& translation) {
  for (int c = 0; c < 3; ++c) setColumn(c, rotation.getColumn(c));
  setColumn(3, translation);
}

void float3x4::setColumn(int c, const float3& v) {
  for (int r = 0; r < ROWS; ++r) (*this)(r, c) = v[r];
}

// out may point at v, as the sum is complete before it is stored.
void float3x4::transform(const float3& v, float3* out) const {
  *out = rotate(v) + translation();
}

float3 float3x4::rotate(const float3& v) const {
  return rotateByUpperLeft(*this, v);
}

}  // namespace math
