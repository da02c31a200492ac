/*
 * Turns std::rand() draws into random values and into points on or in simple shapes. Each draw
 * goes through random(), so results depend on the shared std::rand() state and on the order of
 * calls. The float2 and float3 overloads share the templates below, while pointInPlane() carries
 * the disk's x and y into 3D for tilted disks and cylinders.
 */
#include <math/RandomUtil.h>
#include <math/float3x3.h>

#include <cmath>
#include <cstdlib>

namespace math {

namespace {

const float TWO_PI = 6.2831855f;

template <class V>
V pointOnLine(const V& a, const V& b) {
  // One draw serves all components, which keeps the point on the segment.
  return a + RandomUtil::random() * (b - a);
}

template <class V>
V pointInBox(const V& min, const V& max) {
  V point;
  // Each component gets its own draw; the bound holds only while V consists of nothing but floats.
  for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(float)); ++i)
    point[i] = min[i] + RandomUtil::random() * (max[i] - min[i]);
  return point;
}

template <class V>
V pointOnRectangle(const V& origin, const V& e1, const V& e2) {
  // Separate statements fix which draw goes to which edge; within one expression the order of the
  // calls would be unspecified.
  const float u1 = RandomUtil::random();
  const float u2 = RandomUtil::random();
  return origin + u1 * e1 + u2 * e2;
}

// Points past the diagonal are folded back into the triangle.
template <class V>
V pointOnTriangle(const V& origin, const V& e1, const V& e2) {
  float u1 = RandomUtil::random();
  float u2 = RandomUtil::random();
  // For example, 0.75 and 0.5 become 0.25 and 0.5, whose sum is below 1.
  if (u1 + u2 >= 1.f) {
    u1 = 1.f - u1;
    u2 = 1.f - u2;
  }
  return origin + u1 * e1 + u2 * e2;
}

// center + x * (first axis) + y * (second axis) of a basis whose third axis is the given direction.
float3 pointInPlane(const float3& center, const float3& direction, float x, float y) {
  float3x3 basis;
  // A zero direction gives a zero basis, so the result is then center itself.
  basis.generateOrthonormalBasisFromZ(normalize0(direction));
  return center + x * basis.getColumn(0) + y * basis.getColumn(1);
}

}  // namespace

float RandomUtil::random() {
  // The factor is 2^-31. With a RAND_MAX of 2147483647 the result runs from 0 to 1, and 1 itself
  // can occur, as the cast rounds the largest draws up.
  return static_cast<float>(std::rand() * 4.656612873077393e-10);
}

float RandomUtil::getRandom(float a, float b) {
  return a + random() * (b - a);
}

float3 RandomUtil::getPointOnLine(const float3& a, const float3& b) {
  return pointOnLine(a, b);
}
float2 RandomUtil::getPointOnLine(const float2& a, const float2& b) {
  return pointOnLine(a, b);
}

float3 RandomUtil::getPointInBox(const float3& min, const float3& max) {
  return pointInBox(min, max);
}
float2 RandomUtil::getPointInBox(const float2& min, const float2& max) {
  return pointInBox(min, max);
}

float3 RandomUtil::getPointOnRectangle(const float3& origin, const float3& e1, const float3& e2) {
  return pointOnRectangle(origin, e1, e2);
}
float2 RandomUtil::getPointOnRectangle(const float2& origin, const float2& e1, const float2& e2) {
  return pointOnRectangle(origin, e1, e2);
}

float3 RandomUtil::getPointOnTriangle(const float3& origin, const float3& e1, const float3& e2) {
  return pointOnTriangle(origin, e1, e2);
}
float2 RandomUtil::getPointOnTriangle(const float2& origin, const float2& e1, const float2& e2) {
  return pointOnTriangle(origin, e1, e2);
}

void RandomUtil::getPointOnDisk(float r1, float r2, float* x, float* y) {
  const float u1 = random();
  // Runs from r2 at u1 = 0 to r1 at u1 = 1; r1 = 4, r2 = 0 and u1 = 0.5 give 1.
  const float radius = r2 + (r1 - r2) * u1 * u1;
  const float angle = random() * TWO_PI;
  *x = radius * std::cos(angle);
  *y = radius * std::sin(angle);
}

float2 RandomUtil::getPointOnDisk(const float2& center, float r1, float r2) {
  float2 point;
  getPointOnDisk(r1, r2, &point.x, &point.y);
  return center + point;
}

float3 RandomUtil::getPointOnDisk(const float3& center, const float3& normal, float r1, float r2) {
  float x, y;
  getPointOnDisk(r1, r2, &x, &y);
  return pointInPlane(center, normal, x, y);
}

float3 RandomUtil::getPointInCylinder(const float3& a, const float3& b, float r1, float r2) {
  const float3 axis = b - a;
  float x, y;
  getPointOnDisk(r1, r2, &x, &y);
  const float along = random();
  // axis keeps its full length here, so along = 1 reaches the end at b.
  return pointInPlane(a, axis, x, y) + along * axis;
}

float3 RandomUtil::getPointInSphere(float r1, float r2) {
  const float z = 2.f * (random() - 0.5f);
  // Keeps the direction at unit length: z = 0.6 gives a ring radius of 0.8.
  const float ringRadius = std::sqrt(1.f - z * z);
  const float angle = random() * TWO_PI;
  const float u = random();
  const float radius = r2 + (r1 - r2) * u * u * u;
  return float3(std::cos(angle) * ringRadius * radius, std::sin(angle) * ringRadius * radius, z * radius);
}

}  // namespace math
