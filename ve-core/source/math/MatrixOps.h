#ifndef MATH_MATRIXOPS_H
#define MATH_MATRIXOPS_H

#include <math/float3.h>

namespace math {

// Product a x b of two square row-major matrices of the same type.
template <class M>
M multiplySquare(const M& a, const M& b) {
  static_assert(M::ROWS == M::COLUMNS, "square matrices only");
  M out;
  for (int r = 0; r < M::ROWS; ++r) {
    for (int c = 0; c < M::COLUMNS; ++c) {
      float sum = 0.f;
      for (int k = 0; k < M::COLUMNS; ++k) sum += a(r, k) * b(k, c);
      out(r, c) = sum;
    }
  }
  return out;
}

// The upper-left 3 x 3 block of m times v.
template <class M>
float3 rotateByUpperLeft(const M& m, const float3& v) {
  return float3(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// d on the diagonal; the other elements are left as they are.
template <class M>
void setDiagonal(M& m, float d) {
  for (int i = 0; i < M::ROWS && i < M::COLUMNS; ++i) m(i, i) = d;
}

}  // namespace math

#endif
