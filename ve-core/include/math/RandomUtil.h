#ifndef MATH_RANDOMUTIL_H
#define MATH_RANDOMUTIL_H

#include <math/float2.h>
#include <math/float3.h>

namespace math {

// Uniform random numbers and random points on simple shapes. Every number comes from the
// process-wide rand(), so whatever seeding the application does applies; the draws are made in
// the order the functions describe, so a seeded sequence is reproducible.
class RandomUtil {
 public:
  // rand() * 2^-31 rounded to float: a value from 0 to 1, both inclusive.
  static float random();
  // a + u * (b - a).
  static float getRandom(float a, float b);

  static float3 getPointOnLine(const float3& a, const float3& b);
  static float2 getPointOnLine(const float2& a, const float2& b);
  // One draw per component, in the order x, y, z.
  static float3 getPointInBox(const float3& min, const float3& max);
  static float2 getPointInBox(const float2& min, const float2& max);
  // origin + u1 * e1 + u2 * e2.
  static float3 getPointOnRectangle(const float3& origin, const float3& e1, const float3& e2);
  static float2 getPointOnRectangle(const float2& origin, const float2& e1, const float2& e2);
  // The triangle spanned by the corner origin and its two edges e1 and e2.
  static float3 getPointOnTriangle(const float3& origin, const float3& e1, const float3& e2);
  static float2 getPointOnTriangle(const float2& origin, const float2& e1, const float2& e2);

  // A point of the ring between radii r2 and r1 around the origin: radius r2 + (r1 - r2) * u1^2.
  static void getPointOnDisk(float r1, float r2, float* x, float* y);
  static float2 getPointOnDisk(const float2& center, float r1, float r2);
  // The ring in the plane through center perpendicular to normal.
  static float3 getPointOnDisk(const float3& center, const float3& normal, float r1, float r2);
  // A ring point around the axis from a to b, moved a random part of the way along the axis.
  static float3 getPointInCylinder(const float3& a, const float3& b, float r1, float r2);
  // A point of the shell between radii r2 and r1 around the origin: radius r2 + (r1 - r2) * u^3.
  static float3 getPointInSphere(float r1, float r2);
};

}  // namespace math

#endif
