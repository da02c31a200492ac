/*
 * Scales a vector to unit length, or returns float3() below FLT_MIN.
 */
#include <math/float3.h>

#include <cfloat>

namespace math {

float3 normalize0(const float3& v) {
  const float len = length(v);
  return len >= FLT_MIN ? v * (1.f / len) : float3();
}

}  // namespace math
