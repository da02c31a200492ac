#include <math/float3x3.h>

#include "MatrixOps.h"

#include <algorithm>

namespace math {

namespace {

// Squared length below which c x z is taken as parallel.
const float PARALLEL_LIMIT = 1e-10f;

}  // namespace

float3x3::float3x3(const float3& axis, float angle) {
  const float3 n = axis * (1.f / length(axis));
  const float s = std::sin(angle * 0.5f);
  const float x = s * n.x;
  const float y = s * n.y;
  const float z = s * n.z;
  const float w = std::cos(angle * 0.5f);
  const float rows[ROWS * COLUMNS] = {
      1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
      2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
      2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y),
  };
  std::copy(rows, rows + ROWS * COLUMNS, m_elements);
}

void float3x3::setColumn(int c, const float3& v) {
  for (int r = 0; r < ROWS; ++r) (*this)(r, c) = v[r];
}

float3x3 float3x3::operator*(const float3x3& b) const {
  return multiplySquare(*this, b);
}

float3 float3x3::operator*(const float3& v) const {
  return rotateByUpperLeft(*this, v);
}

void float3x3::generateOrthonormalBasisFromZ(const float3& z, const float3& up) {
  const float3 candidates[] = {up, float3(1, 0, 0), float3(0, 0, 1), float3(0, 1, 0)};
  float3 cz;
  for (const float3& c : candidates) {
    cz = cross(c, z);
    if (dot(cz, cz) >= PARALLEL_LIMIT) break;
  }
  // For an accepted candidate this is cz / |cz|; a zero z gets a zero basis rather than NaNs.
  const float3 x = normalize0(cz);
  setColumn(0, x);
  setColumn(1, cross(z, x));
  setColumn(2, z);
}

void float3x3::generateOrthonormalBasisFromZ(const float3& z) {
  generateOrthonormalBasisFromZ(z, float3(0, 1, 0));
}

}  // namespace math
