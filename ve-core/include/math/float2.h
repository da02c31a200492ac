/*
 * Supplies the two-component vector: the class defines the compound assignments, and the
 * IsFloatVector specialisation lets the shared operator templates build +, -, * and / from them.
 */
#ifndef MATH_FLOAT2_H
#define MATH_FLOAT2_H

#include <math/VectorOperators.h>

#include <cmath>

namespace math {

// Two floats (x, y). May alias: float3::xy() hands out the leading two components of a float3 as a
// float2 sharing its storage.
class __attribute__((__may_alias__)) float2 {
 public:
  // x and y must stay the first members, in this order, because float3::xy() lays a float2 over
  // the start of a float3.
  float x = 0.f;
  float y = 0.f;

  float2() = default;
  float2(float x0, float y0) : x(x0), y(y0) {}

  float& operator[](int i);
  float operator[](int i) const;

  float2& operator+=(const float2& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  float2& operator-=(const float2& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  float2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  float2& operator/=(float s) {
    x /= s;
    y /= s;
    return *this;
  }

  bool operator==(const float2& o) const { return x == o.x && y == o.y; }
  bool operator!=(const float2& o) const { return !(*this == o); }
};

template <>
struct IsFloatVector<float2> : std::true_type {};

// Member pointers let operator[] choose a component without treating the object as an array; i is
// unchecked and must be 0 or 1.
inline constexpr float float2::*FLOAT2_COMPONENTS[] = {&float2::x, &float2::y};

inline float& float2::operator[](int i) {
  return this->*FLOAT2_COMPONENTS[i];
}
inline float float2::operator[](int i) const {
  return this->*FLOAT2_COMPONENTS[i];
}

inline float dot(const float2& a, const float2& b) {
  return a.x * b.x + a.y * b.y;
}

inline float length(const float2& v) {
  return std::sqrt(dot(v, v));
}

}  // namespace math

#endif
