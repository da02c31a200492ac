/*
 * Checks the vertex format class in two roles: describing a vertex as elements with one data
 * format each, and converting between float4 values and the raw bytes of a format. Values are
 * written with setData, often inspected as raw words, and read back with getData, because the two
 * do not mirror each other: integers are stored as unsigned low bits but read as signed. copyData
 * does the same for arrays with separate pitches. Values that do not fit are clamped, wrapped or
 * zeroed, not refused.
 */
#include <gr/VertexFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using gr::VertexFormat;
typedef VertexFormat VF;

namespace {

// 16 bytes hold the largest format, FLOAT4. The result starts as nines so that a component getData
// fails to set shows up instead of passing for a zero.
math::float4 roundTrip(VF::DataFormat f, const math::float4& v) {
  unsigned char bytes[16] = {};
  VF::setData(f, bytes, v);
  math::float4 out(9.0f, 9.0f, 9.0f, 9.0f);
  VF::getData(f, bytes, &out);
  return out;
}

}  // namespace

TEST(VertexFormatTest, SizesAndDimensionsOfEveryFormat) {
  // The size does not follow from the dimension alone: PACKED5551 holds four components in 2
  // bytes. DataFormat(17) stands for an unknown format, which has size and dimension 0.
  struct Case {
    VF::DataFormat format;
    int size, dim;
  } cases[] = {
      {VF::DF_NONE, 0, 0}, {VF::FLOAT1, 4, 1},         {VF::SHORT1, 2, 1},  {VF::BYTE1, 1, 1},
      {VF::FLOAT2, 8, 2},  {VF::SHORT2, 4, 2},         {VF::BYTE2, 2, 2},   {VF::FLOAT3, 12, 3},
      {VF::SHORT3, 6, 3},  {VF::BYTE3, 3, 3},          {VF::FLOAT4, 16, 4}, {VF::SHORT4, 8, 4},
      {VF::BYTE4, 4, 4},   {VF::PACKED5551, 2, 4},     {VF::HALF2, 4, 2},   {VF::HALF3, 6, 3},
      {VF::HALF4, 8, 4},   {VF::DataFormat(17), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.size, VF::getDataSize(c.format)) << c.format;
    EXPECT_EQ(c.dim, VF::getDataDim(c.format)) << c.format;
  }
  // Sizes round up to the next multiple: 3 becomes 4, and 12 becomes 16 for an alignment of 8. A
  // size of 0 stays 0.
  EXPECT_EQ(4, VF::getDataSizeAligned(VF::BYTE3, 4));
  EXPECT_EQ(16, VF::getDataSizeAligned(VF::FLOAT3, 8));
  EXPECT_EQ(0, VF::getDataSizeAligned(VF::DataFormat(17), 4));
}

TEST(VertexFormatTest, VertexSizeSumsAlignedElements) {
  VF format;
  EXPECT_EQ(0, format.vertexSize());
  EXPECT_EQ(1, format.alignEach());
  format.addPosition(VF::FLOAT3).addDiffuse(VF::BYTE4);
  EXPECT_EQ(16, format.vertexSize());
  format.setAlignEach(8);
  // Each element is rounded before summing: 12 becomes 16 and 4 becomes 8, which makes 24.
  // Rounding the sum instead would leave it at 16.
  EXPECT_EQ(24, format.vertexSize());
  VF bytes;
  bytes.addPosition(VF::BYTE3).addDiffuse(VF::BYTE3);
  EXPECT_EQ(6, bytes.vertexSize());
  bytes.setAlignEach(4);
  EXPECT_EQ(8, bytes.vertexSize());
}

TEST(VertexFormatTest, TextureCoordinatesFillFreeLayersAndKeepOtherNibbles) {
  VF format;
  format.addPosition(VF::FLOAT3).addDiffuse(VF::BYTE4).addTransformedPosition(VF::FLOAT4);
  format.setDataFormat(VF::TANGENT, VF::SHORT3);
  // Five coordinates for four layers: the first four fill TEXCOORD0 to TEXCOORD3 in order, and the
  // fifth is dropped without replacing one of them or disturbing the other elements.
  VF::DataFormat layers[] = {VF::FLOAT2, VF::SHORT2, VF::HALF2, VF::BYTE2, VF::FLOAT1};
  for (VF::DataFormat f : layers) format.addTextureCoordinate(f);
  EXPECT_EQ(VF::FLOAT2, format.getDataFormat(VF::TEXCOORD0));
  EXPECT_EQ(VF::SHORT2, format.getDataFormat(VF::TEXCOORD1));
  EXPECT_EQ(VF::HALF2, format.getDataFormat(VF::TEXCOORD2));
  EXPECT_EQ(VF::BYTE2, format.getDataFormat(VF::TEXCOORD3));
  EXPECT_EQ(VF::FLOAT3, format.getDataFormat(VF::POSITION));
  EXPECT_EQ(VF::FLOAT4, format.getDataFormat(VF::TRANSFORMED_POSITION));
  EXPECT_EQ(VF::BYTE4, format.getDataFormat(VF::DIFFUSE));
  EXPECT_EQ(VF::SHORT3, format.getDataFormat(VF::TANGENT));
  EXPECT_EQ(VF::DF_NONE, format.getDataFormat(VF::NORMAL));
  EXPECT_EQ(VF::DF_NONE, format.getDataFormat(VF::SPECULAR));
}

// Equal formats can therefore differ in vertexSize(), so code that relies on the same stride must
// compare the alignment as well.
TEST(VertexFormatTest, EqualityIgnoresAlignment) {
  VF a;
  a.addPosition(VF::FLOAT3).addTextureCoordinate(VF::FLOAT2);
  VF b = a;
  b.setAlignEach(4);
  EXPECT_TRUE(a == b);
  b.addDiffuse(VF::BYTE4);
  EXPECT_FALSE(a == b);
}

TEST(VertexFormatTest, IntegerElementsWrapTheirLowBitsAndReadSigned) {
  unsigned char bytes[8] = {};
  // A negative value is clamped to 0 when stored. 70000 is cut to its low 16 bits: 70000 - 65536 =
  // 4464.
  VF::setData(VF::SHORT2, bytes, math::float4(-3.7f, 70000.0f, 0.0f, 0.0f));
  uint16_t shorts[2];
  std::memcpy(shorts, bytes, 4);
  EXPECT_EQ(0, shorts[0]);
  EXPECT_EQ(4464, shorts[1]);
  EXPECT_EQ(math::float4(0.0f, 4464.0f, 0.0f, 0.0f),
            roundTrip(VF::SHORT2, math::float4(-3.7f, 70000.0f, 0, 0)));

  VF::setData(VF::BYTE4, bytes, math::float4(255.0f, 128.0f, 1.0f, 0.0f));
  EXPECT_EQ(255, bytes[0]);
  EXPECT_EQ(128, bytes[1]);
  // The stored bytes 255 and 128 read back as -1 and -128, so only values from 0 to 127 survive a
  // round trip in a byte.
  EXPECT_EQ(math::float4(-1.0f, -128.0f, 1.0f, 0.0f), roundTrip(VF::BYTE4, math::float4(255, 128, 1, 0)));
  // 200 reads as 200 - 256 = -56, 256 has a zero low byte, and -5 is clamped to 0.
  EXPECT_EQ(math::float4(-56.0f, 0.0f, 0.0f, 0.0f), roundTrip(VF::BYTE4, math::float4(200, 256, -5, 0)));
}

TEST(VertexFormatTest, OutOfRangeFloatsSaturateBeforeTheLowBitsAreKept) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  unsigned char bytes[8] = {};
  // Above 2^32 - 1 saturates to all ones; NaN and -inf to 0.
  VF::setData(VF::SHORT4, bytes, math::float4(1e20f, inf, nan, -inf));
  uint16_t shorts[4];
  std::memcpy(shorts, bytes, 8);
  EXPECT_EQ(0xFFFF, shorts[0]);
  EXPECT_EQ(0xFFFF, shorts[1]);
  EXPECT_EQ(0, shorts[2]);
  EXPECT_EQ(0, shorts[3]);
  // A float cannot hold 4294967295 exactly; the literal rounds to 2^32, which is above the limit
  // and saturates.
  VF::setData(VF::BYTE2, bytes, math::float4(4294967295.0f, nan, 0, 0));
  EXPECT_EQ(0xFF, bytes[0]);
  EXPECT_EQ(0, bytes[1]);
  // Packed components saturate to the signed range: 2^31 - 1 and -2^31 before the 5-bit mask.
  EXPECT_EQ(math::float4(31.0f, 0.0f, 0.0f, 1.0f),
            roundTrip(VF::PACKED5551, math::float4(1e20f, -1e20f, nan, inf)));
  EXPECT_EQ(math::float4(0.0f, 0.0f, 0.0f, 0.0f), roundTrip(VF::PACKED5551, math::float4(0, 0, 0, nan)));
}

TEST(VertexFormatTest, PackedElementsMaskEachComponent) {
  unsigned char bytes[2];
  // The parts are 33 & 31 = 1, 2, and -1 & 31 = 31, placed at bits 0, 5 and 10: 1 + 64 + 31744 =
  // 0x7C41. The fraction is dropped first, so the last component 0.5 becomes 0 and leaves the top
  // bit clear. Unlike in the SHORT and BYTE formats, -1 is not clamped to 0.
  VF::setData(VF::PACKED5551, bytes, math::float4(33.9f, 2.0f, -1.0f, 0.5f));
  uint16_t word;
  std::memcpy(&word, bytes, 2);
  EXPECT_EQ(0x7C41, word);
  EXPECT_EQ(math::float4(1.0f, 2.0f, 31.0f, 0.0f),
            roundTrip(VF::PACKED5551, math::float4(33.9f, 2.0f, -1.0f, 0.5f)));
  // The last component is 1 for a nonzero whole part, not its low bit, which would be 0 for -2.
  EXPECT_EQ(math::float4(0.0f, 0.0f, 0.0f, 1.0f), roundTrip(VF::PACKED5551, math::float4(0, 0, 0, -2.0f)));
}

TEST(VertexFormatTest, HalfElementsRoundAndOverflow) {
  unsigned char bytes[8];
  VF::setData(VF::HALF2, bytes, math::float4(1.0f, -2.0f, 7.0f, 7.0f));
  uint16_t halves[2];
  std::memcpy(halves, bytes, 4);
  EXPECT_EQ(0x3C00, halves[0]);
  EXPECT_EQ(0xC000, halves[1]);
  // 1e-10 is too small for a half and becomes 0; 70000 is above the largest finite half, 65504,
  // and becomes infinity, 0x7C00.
  VF::setData(VF::HALF2, bytes, math::float4(1e-10f, 70000.0f, 0, 0));
  std::memcpy(halves, bytes, 4);
  EXPECT_EQ(0x0000, halves[0]);
  EXPECT_EQ(0x7C00, halves[1]);
  // HALF3 has no fourth component, so the 9 is not stored and reads as 0.
  EXPECT_EQ(math::float4(0.5f, -0.25f, 3.0f, 0.0f),
            roundTrip(VF::HALF3, math::float4(0.5f, -0.25f, 3.0f, 9.0f)));
  EXPECT_EQ(math::float4(0.5f, -0.25f, 3.0f, 1.0f),
            roundTrip(VF::HALF4, math::float4(0.5f, -0.25f, 3.0f, 1.0f)));
}

TEST(VertexFormatTest, ComponentsOutsideTheFormatReadZeroAndUnknownFormatsDoNothing) {
  EXPECT_EQ(math::float4(1.5f, 0.0f, 0.0f, 0.0f),
            roundTrip(VF::FLOAT1, math::float4(1.5f, 2.0f, 3.0f, 4.0f)));
  EXPECT_EQ(math::float4(1.5f, 2.0f, 3.0f, 0.0f),
            roundTrip(VF::FLOAT3, math::float4(1.5f, 2.0f, 3.0f, 4.0f)));
  unsigned char bytes[4] = {1, 2, 3, 4};
  math::float4 untouched(9.0f, 9.0f, 9.0f, 9.0f);
  // A known format zeroes the components it lacks, but an unknown one leaves the whole output as
  // it was, so callers must not count on it being set.
  VF::getData(VF::DataFormat(17), bytes, &untouched);
  EXPECT_EQ(math::float4(9.0f, 9.0f, 9.0f, 9.0f), untouched);
  VF::setData(VF::DataFormat(0), bytes, math::float4(7, 7, 7, 7));
  EXPECT_EQ(1, bytes[0]);
}

TEST(VertexFormatTest, CopyDataConvertsOrCopiesByPitch) {
  // The 99s are padding between elements and must not reach the destination.
  float src[2][4] = {{1.0f, -2.0f, 300.5f, 99.0f}, {4.0f, 5.0f, 6.0f, 99.0f}};  // FLOAT3 at pitch 16
  int16_t shorts[2][4];
  // The fill pattern makes bytes that the copy did not write recognisable.
  std::memset(shorts, 0x55, sizeof shorts);
  // The destination elements take 6 bytes at a pitch of 8, leaving one short between them.
  VF::copyData(shorts, 8, VF::SHORT3, src, 16, VF::FLOAT3, 2);
  EXPECT_EQ(1, shorts[0][0]);
  EXPECT_EQ(0, shorts[0][1]);  // -2 cannot be written
  EXPECT_EQ(300, shorts[0][2]);
  EXPECT_EQ(0x5555, uint16_t(shorts[0][3]));  // beyond the element: untouched
  EXPECT_EQ(6, shorts[1][2]);

  float packed[6] = {1, 2, 3, 4, 5, 6};
  float copy[6] = {};
  VF::copyData(copy, 12, VF::FLOAT3, packed, 12, VF::FLOAT3, 2);
  EXPECT_EQ(0, std::memcmp(packed, copy, sizeof copy));
  float spread[2][4];
  std::memset(spread, 0, sizeof spread);
  // The formats match but the pitches do not, so the elements cannot go over as one block: the
  // second one starts at float 3 in the source and at float 4 in the destination.
  VF::copyData(spread, 16, VF::FLOAT3, packed, 12, VF::FLOAT3, 2);
  EXPECT_EQ(4.0f, spread[1][0]);
  EXPECT_EQ(0.0f, spread[0][3]);
  VF::copyData(copy, 12, VF::FLOAT3, src, 16, VF::FLOAT3, 0);
  EXPECT_EQ(1.0f, copy[0]);
}
