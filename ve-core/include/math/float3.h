#ifndef MATH_FLOAT3_H
#define MATH_FLOAT3_H

#include <math/float2.h>

namespace math {

// Three floats (x, y, z). May alias: float4::xyz() hands out the leading three components of a
// float4 as a float3 sharing its storage.
class __attribute__((__may_alias__)) float3 {
 public:
  float x = 0.f;
  float y = 0.f;
  float z = 0.f;

  float3() = default;
  float3(float x0, float y0, float z0) : x(x0), y(y0), z(z0) {}

  // The first two components, sharing this vector's storage.
  float2& xy() { return reinterpret_cast<float2&>(*this); }
  const float2& xy() const { return reinterpret_cast<const float2&>(*this); }

  float& operator[](int i);
  float operator[](int i) const;

  float3& operator+=(const float3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  float3& operator-=(const float3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  float3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  float3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }

  bool operator==(const float3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const float3& o) const { return !(*this == o); }
};

template <>
struct IsFloatVector<float3> : std::true_type {};

inline constexpr float float3::*FLOAT3_COMPONENTS[] = {&float3::x, &float3::y, &float3::z};

inline float& float3::operator[](int i) {
  return this->*FLOAT3_COMPONENTS[i];
}
inline float float3::operator[](int i) const {
  return this->*FLOAT3_COMPONENTS[i];
}

inline float dot(const float3& a, const float3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline float3 cross(const float3& a, const float3& b) {
  return float3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float length(const float3& v) {
  return std::sqrt(dot(v, v));
}

// v scaled to unit length, or (0, 0, 0) when its length is below the smallest normal float.
float3 normalize0(const float3& v);

}  // namespace math

#endif
