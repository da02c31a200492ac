/*
 * Converts text and doubles to int and adds 64-bit integers, clamping to the type's limits where
 * the plain operation would overflow.
 */
#include <lang/Integer.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace lang {

int Integer::parse(const char* s, const char** end, int* /*err*/) {
  char* stop;
  const long value = strtol(s, &stop, 10);
  if (end) *end = stop;
  // long is wider than int here: clamp as a 32-bit strtol would.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int Integer::saturate(double value) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

int64_t Integer::addSaturating(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both operands share a sign, so b alone tells which limit was passed.
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace lang
