/*
 * Supplies the four-component vector: compound assignments in the class, a specialisation that
 * opens the shared operator templates to it, and a view of its leading part as a float3.
 */
#ifndef MATH_FLOAT4_H
#define MATH_FLOAT4_H

#include <math/float3.h>

namespace math {

// Four floats (x, y, z, w).
class float4 {
 public:
  // x, y and z must stay the first three members, in float3's order, or xyz() would hand out the
  // wrong storage.
  float x = 0.f;
  float y = 0.f;
  float z = 0.f;
  float w = 0.f;

  float4() = default;
  float4(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}
  float4(const float3& v, float w0) : x(v.x), y(v.y), z(v.z), w(w0) {}

  // The first three components, sharing this vector's storage.
  float3& xyz() { return reinterpret_cast<float3&>(*this); }
  const float3& xyz() const { return reinterpret_cast<const float3&>(*this); }

  float& operator[](int i);
  float operator[](int i) const;

  float4& operator+=(const float4& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    w += o.w;
    return *this;
  }
  float4& operator-=(const float4& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    w -= o.w;
    return *this;
  }
  float4& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
  }
  // w is divided like the rest, so (2, 4, 6, 2) / 2 gives (1, 2, 3, 1).
  float4& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    w /= s;
    return *this;
  }

  bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const float4& o) const { return !(*this == o); }
};

template <>
struct IsFloatVector<float4> : std::true_type {};

// Listed in index order; i must be from 0 to 3, since operator[] does no check.
inline constexpr float float4::*FLOAT4_COMPONENTS[] = {&float4::x, &float4::y, &float4::z, &float4::w};

inline float& float4::operator[](int i) {
  return this->*FLOAT4_COMPONENTS[i];
}
inline float float4::operator[](int i) const {
  return this->*FLOAT4_COMPONENTS[i];
}

inline float dot(const float4& a, const float4& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

}  // namespace math

#endif
