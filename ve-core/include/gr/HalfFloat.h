#ifndef GR_HALFFLOAT_H
#define GR_HALFFLOAT_H

#include <cstdint>

namespace gr {

// IEEE 754 half precision, shared by the float surface formats and the half vertex formats.

// Exact widening: zero and sign kept, subnormals normalised, infinity and NaN kept.
float halfToFloat(uint16_t half);

// Narrowing with the dropped bits rounded half up (a carry raises the exponent). Overflow gives
// infinity with the sign; values below the subnormal range give +0 (the sign is dropped);
// NaN stays NaN.
uint16_t floatToHalf(float value);

}  // namespace gr

#endif
