/*
 * Converts between 16-bit and 32-bit floats by moving sign, exponent and mantissa as integer bits,
 * with separate paths for subnormals, infinities and NaNs.
 */
#include <gr/HalfFloat.h>

#include <cstring>

namespace gr {

namespace {

// Added to a half's exponent field to get a float's, and subtracted on the way back.
constexpr int kExponentBias = 127 - 15;

uint32_t floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bitsToFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

float halfToFloat(uint16_t half) {
  uint32_t sign = uint32_t(half & 0x8000) << 16;
  int exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FF;

  if (exponent == 0) {
    if (mantissa == 0) return bitsToFloat(sign);
    // Subnormal: shift the leading one into the hidden bit.
    while (!(mantissa & 0x400)) {
      mantissa <<= 1;
      --exponent;
    }
    // Subnormals are scaled as exponent 1, not 0: half 0x0001 ends with exponent -9, which stands
    // for 2^-24.
    ++exponent;
    mantissa &= 0x3FF;
  } else if (exponent == 31) {
    return bitsToFloat(sign | 0x7F800000 | (mantissa << 13));
  }
  return bitsToFloat(sign | (uint32_t(exponent + kExponentBias) << 23) | (mantissa << 13));
}

uint16_t floatToHalf(float value) {
  uint32_t bits = floatBits(value);
  uint32_t sign = (bits >> 16) & 0x8000;
  int exponent = int((bits >> 23) & 0xFF) - kExponentBias;
  uint32_t mantissa = bits & 0x7FFFFF;

  if (exponent <= 0) {
    if (exponent < -10) return 0;
    mantissa = (mantissa | 0x800000) >> (1 - exponent);
    // Bit 0x1000 is the highest one about to be dropped, so ties round away from zero.
    if (mantissa & 0x1000) mantissa += 0x2000;
    return uint16_t(sign | (mantissa >> 13));
  }
  if (exponent == 0xFF - kExponentBias) {
    if (mantissa == 0) return uint16_t(sign | 0x7C00);
    mantissa >>= 13;
    // The last term keeps a NaN from becoming an infinity when its surviving mantissa bits are all
    // 0.
    return uint16_t(sign | 0x7C00 | mantissa | (mantissa == 0));
  }
  if (mantissa & 0x1000) {
    mantissa += 0x2000;
    // A carry out of the mantissa raises the exponent, so the overflow test must come after: 65520
    // rounds up to infinity.
    if (mantissa & 0x800000) {
      mantissa = 0;
      ++exponent;
    }
  }
  if (exponent >= 31) return uint16_t(sign | 0x7C00);
  return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}

}  // namespace gr
