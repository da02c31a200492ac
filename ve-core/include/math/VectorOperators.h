#ifndef MATH_VECTOROPERATORS_H
#define MATH_VECTOROPERATORS_H

#include <type_traits>

namespace math {

// Marks the float vector types; the binary operators below are written once for all of them in
// terms of each type's own compound assignments.
template <class V>
struct IsFloatVector : std::false_type {};

template <class V>
using EnableIfFloatVector = std::enable_if_t<IsFloatVector<V>::value, V>;

template <class V>
inline EnableIfFloatVector<V> operator+(V a, const V& b) {
  return a += b;
}

template <class V>
inline EnableIfFloatVector<V> operator-(V a, const V& b) {
  return a -= b;
}

template <class V>
inline EnableIfFloatVector<V> operator-(const V& a) {
  return V() -= a;
}

template <class V>
inline EnableIfFloatVector<V> operator*(V a, float s) {
  return a *= s;
}

template <class V>
inline EnableIfFloatVector<V> operator*(float s, V a) {
  return a *= s;
}

template <class V>
inline EnableIfFloatVector<V> operator/(V a, float s) {
  return a /= s;
}

}  // namespace math

#endif
