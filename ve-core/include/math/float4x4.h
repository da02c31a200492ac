#ifndef MATH_FLOAT4X4_H
#define MATH_FLOAT4X4_H

#include <math/float3x3.h>
#include <math/float4.h>

namespace math {

// 4 x 4 float matrix, row-major (element (r, c) at index 4r + c), acting on column vectors; the
// translation is in column 3.
class float4x4 {
 public:
  enum { ROWS = 4, COLUMNS = 4 };

  // All zero.
  float4x4() = default;
  // d on the diagonal: 1 gives the identity.
  explicit float4x4(float d);
  // Rows 0 to 2 are r's rows followed by t.x, t.y and t.z; row 3 is (0, 0, 0, 1).
  float4x4(const float3x3& r, const float3& t);

  float& operator()(int r, int c) { return m_elements[COLUMNS * r + c]; }
  float operator()(int r, int c) const { return m_elements[COLUMNS * r + c]; }
  const float* data() const { return m_elements; }

  // this x b: b is applied first.
  float4x4 operator*(const float4x4& b) const;
  float4 operator*(const float4& v) const;
  float4 transform(const float4& v) const { return *this * v; }

  // The same matrix in column-major order, as fixed-function GL loads it.
  float4x4 transpose() const;

  // Perspective projection with the horizontal field of view fov (radians): a point at distance z
  // in front of the viewer gets w = z and, after the division by w, depth 0 at front and 1 at back.
  void setPerspectiveProjection(float fov, float front, float back, float aspect);

 private:
  float m_elements[ROWS * COLUMNS] = {};
};

}  // namespace math

#endif
