/*
 * Checks narrowing from float to 16-bit half against exact bit patterns, widening back by value,
 * and then both together over the 65536 halves, apart from NaNs and negative zero. Narrowing can
 * round, overflow to infinity or lose a sign, while widening is exact, which is what lets a half
 * come back unchanged.
 */
#include <gr/HalfFloat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using gr::floatToHalf;
using gr::halfToFloat;

TEST(HalfFloatTest, NarrowsWithRoundingOverflowAndUnderflow) {
  // Ties go up, not to even: 1 + 1/2048 lies midway between 0x3C00 and 0x3C01, which are 1/1024
  // apart, and gives the upper one.
  struct Case {
    float value;
    uint16_t half;
  } cases[] = {
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {0.5f, 0x3800},
      {65504.0f, 0x7BFF},  // largest half
      {65520.0f, 0x7C00},  // rounds up into infinity
      {70000.0f, 0x7C00},  // overflow keeps the sign
      {-70000.0f, 0xFC00},
      {1.0f + 1.0f / 2048, 0x3C01},     // dropped bit 12 set: rounds up
      {1.0f + 1.0f / 4096, 0x3C00},     // below half an ulp: truncated
      {std::ldexp(1.0f, -24), 0x0001},  // smallest subnormal
      {std::ldexp(1.0f, -25), 0x0001},  // rounds up to it
      {std::ldexp(1.0f, -26), 0x0000},  // below the range
      {1e-10f, 0x0000},
      {-1e-10f, 0x0000},  // sign dropped below the range
      {-0.0f, 0x0000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
      {-std::numeric_limits<float>::infinity(), 0xFC00},
      {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
  };
  for (const Case& c : cases) EXPECT_EQ(c.half, floatToHalf(c.value)) << c.value;
}

TEST(HalfFloatTest, NaNWithOnlyLowMantissaBitsStaysNaN) {
  // Keeping only the top ten mantissa bits would leave 0x7C00, which is infinity, so a mantissa
  // bit has to be set in the result.
  uint32_t bits = 0x7F800001;
  float nan;
  std::memcpy(&nan, &bits, sizeof nan);
  EXPECT_EQ(0x7C01, floatToHalf(nan));
}

TEST(HalfFloatTest, WidensExactly) {
  EXPECT_EQ(1.0f, halfToFloat(0x3C00));
  EXPECT_EQ(-2.0f, halfToFloat(0xC000));
  EXPECT_EQ(std::ldexp(1.0f, -24), halfToFloat(0x0001));
  EXPECT_EQ(std::ldexp(1023.0f, -24), halfToFloat(0x03FF));
  // Negative zero compares equal to 0.0f, so only signbit can show that the sign was kept.
  EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
  EXPECT_EQ(0.0f, halfToFloat(0x8000));
  EXPECT_EQ(std::numeric_limits<float>::infinity(), halfToFloat(0x7C00));
  EXPECT_EQ(-std::numeric_limits<float>::infinity(), halfToFloat(0xFC00));
  EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
}

TEST(HalfFloatTest, EveryHalfSurvivesTheRoundTrip) {
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    // A full exponent with an empty mantissa is infinity, so both infinities stay in the round
    // trip.
    bool isNaN = (h & 0x7C00) == 0x7C00 && (h & 0x3FF);
    if (isNaN || h == 0x8000) continue;  // -0 narrows to +0 by design
    ASSERT_EQ(h, floatToHalf(halfToFloat(uint16_t(h)))) << std::hex << h;
  }
}
