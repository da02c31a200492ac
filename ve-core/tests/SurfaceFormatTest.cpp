/*
 * Checks the pixel format tables, the memory size calculation and the conversion of pixels between
 * formats. Conversions go through `copyPixels`, either as a run of pixels or as a rectangle with a
 * pitch for each side, and each side may bring a palette with its own format. The first tests
 * compare single pixels with values worked out by hand. The last two compare many values for every
 * pair of byte-sized integer formats with a slow reference conversion, so a change to the
 * conversion rules has to be made in both places.
 */
#include <gr/SurfaceFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using gr::SurfaceFormat;
// In the calls below, `SF()` followed by a null pointer means that this side has no palette.
typedef SurfaceFormat SF;

namespace {

// Converts one pixel given as the bytes of `in` into `Out`, starting from `fill` bytes.
template <class Out, class In>
Out convertPixel(SF dst, SF src, const In& in, Out fill = Out()) {
  Out out = fill;
  // The arguments are the destination with its palette format and palette, then the source format,
  // the source and its palette, then the pixel count. `in` is a reference, so an array keeps its
  // type and `&in` is the address of its first byte.
  dst.copyPixels(&out, SF(), nullptr, src, &in, SF(), nullptr, 1);
  return out;
}

// Wraps the array because a function can't return a plain one by value.
struct Floats4 {
  float v[4];
};

}  // namespace

// Rows are matched to formats by position, so they must follow the order of the enum. Alpha is
// listed separately since it doesn't follow from the mask: the DXT formats report alpha with a
// zero mask, and A16B16G16R16F reports none. R6G6B6 uses 18 bits but occupies 32.
TEST(SurfaceFormatTest, FormatTableHoldsBitsMasksAndNames) {
  struct Row {
    const char* name;
    int bits;
    uint32_t r, g, b, a;
    bool hasAlpha;
  } rows[SF::SURFACE_FORMAT_COUNT] = {
      {"UNKNOWN", 0, 0, 0, 0, 0, false},
      {"R8G8B8", 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false},
      {"B8G8R8", 24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, false},
      {"A8R8G8B8", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, true},
      {"X8R8G8B8", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, false},
      {"X8B8G8R8", 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0, false},
      {"A8B8G8R8", 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, true},
      {"R5G6B5", 16, 0xF800, 0x07E0, 0x001F, 0, false},
      {"R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0, false},
      {"R6G6B6", 32, 0x0003F000, 0x00000FC0, 0x0000003F, 0, false},
      {"P4", 4, 0, 0, 0, 0, false},
      {"P8", 8, 0, 0, 0, 0, false},
      {"L8", 8, 0xFF, 0xFF, 0xFF, 0, false},
      {"A8L8", 16, 0x00FF, 0x00FF, 0x00FF, 0xFF00, true},
      {"A1R5G5B5", 16, 0x7C00, 0x03E0, 0x001F, 0x8000, true},
      {"X4R4G4B4", 16, 0x0F00, 0x00F0, 0x000F, 0, false},
      {"A4R4G4B4", 16, 0x0F00, 0x00F0, 0x000F, 0xF000, true},
      {"A4B4G4R4", 16, 0x000F, 0x00F0, 0x0F00, 0xF000, true},
      {"R4G4B4A4", 16, 0xF000, 0x0F00, 0x00F0, 0x000F, true},
      {"A1B5G5R5", 16, 0x001F, 0x03E0, 0x7C00, 0x8000, true},
      {"R5G5B5A1", 16, 0xF800, 0x07C0, 0x003E, 0x0001, true},
      {"R3G3B2", 8, 0xE0, 0x1C, 0x03, 0, false},
      {"R3G2B3", 8, 0xE0, 0x18, 0x07, 0, false},
      {"A8", 8, 0, 0, 0, 0xFF, true},
      {"A8R3G3B2", 16, 0x00E0, 0x001C, 0x0003, 0xFF00, true},
      {"A8R3G2B3", 16, 0x00E0, 0x0018, 0x0007, 0xFF00, true},
      {"DXT1", 0, 0, 0, 0, 0, true},
      {"DXT3", 0, 0, 0, 0, 0, true},
      {"DXT5", 0, 0, 0, 0, 0, true},
      {"RGB_PVRTC_GL_2BPP", 2, 0, 0, 0, 0, false},
      {"RGBA_PVRTC_GL_2BPP", 2, 0, 0, 0, 0, true},
      {"RGB_PVRTC_GL_4BPP", 4, 0, 0, 0, 0, false},
      {"RGBA_PVRTC_GL_4BPP", 4, 0, 0, 0, 0, true},
      {"ETC1_RGB_4BPP", 4, 0, 0, 0, 0, false},
      {"R16F", 16, 0, 0, 0, 0, false},
      {"G16R16F", 32, 0, 0, 0, 0, false},
      {"A16B16G16R16F", 64, 0, 0, 0, 0, false},
      {"R32F", 32, 0, 0, 0, 0, false},
      {"G32R32F", 64, 0, 0, 0, 0, false},
      {"A32B32G32R32F", 128, 0, 0, 0, 0, false},
      {"D32", 32, 0, 0, 0, 0, false},
      {"D24", 24, 0, 0, 0, 0, false},
      {"D16", 16, 0, 0, 0, 0, false},
      {"D24S8", 32, 0, 0, 0, 0, false},
  };
  for (int t = 0; t < SF::SURFACE_FORMAT_COUNT; ++t) {
    // Adds the format name to any failure, as the loop index alone says little.
    SCOPED_TRACE(rows[t].name);
    SF format(static_cast<SF::SurfaceFormatType>(t));
    const gr::SurfaceFormatDesc& desc = gr::FORMATDESC[t];
    EXPECT_EQ(t, desc.type);
    EXPECT_EQ(rows[t].bits, desc.bitsPerPixel);
    EXPECT_EQ(rows[t].bits, format.bitsPerPixel());
    EXPECT_EQ(rows[t].r, desc.redMask);
    EXPECT_EQ(rows[t].g, desc.greenMask);
    EXPECT_EQ(rows[t].b, desc.blueMask);
    EXPECT_EQ(rows[t].a, desc.alphaMask);
    EXPECT_EQ(rows[t].hasAlpha, format.hasAlpha());
    EXPECT_STREQ(rows[t].name, format.toString());
    EXPECT_STREQ(rows[t].name, gr::FORMAT_NAMES[t]);
  }
  EXPECT_EQ(SF::UNKNOWN, SF().type());
}

TEST(SurfaceFormatTest, FloatTableGivesElementPerChannel) {
  SF::SurfaceFormatType formats[] = {SF::R16F, SF::G16R16F, SF::A16B16G16R16F,
                                     SF::R32F, SF::G32R32F, SF::A32B32G32R32F};
  int channels[] = {1, 2, 4, 1, 2, 4};
  for (int i = 0; i < 6; ++i) {
    const gr::HdrFormatInfo& info = gr::HDR_INFO[i];
    EXPECT_EQ(formats[i], info.format);
    EXPECT_EQ(i < 3 ? 16 : 32, info.bitsPerChannel);
    // Channels are stored in the order red, green, blue, alpha, with -1 for a missing one: G16R16F
    // gives 0, 1, -1, -1.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(c < channels[i] ? c : -1, info.channelElement[c]);
  }
}

// DXT and ETC1 sizes count whole 4x4 blocks: a 5x5 DXT1 image needs 2 x 2 blocks of 8 bytes, 32 in
// all. PVRTC sizes are raised to at least 16x8 pixels at 2 bits and 8x8 at 4 bits, which is 32
// bytes either way. Other formats multiply out the bits of the whole image and drop the remainder,
// without padding rows: P4 at 3x1 is 12 bits and gives 1 byte, at 3x2 it is 24 bits and gives 3.
TEST(SurfaceFormatTest, MemoryUsageCoversBlocksAndMinimumSizes) {
  struct Case {
    SF::SurfaceFormatType type;
    int width, height, bytes;
  } cases[] = {
      {SF::DXT1, 5, 5, 32},
      {SF::DXT1, 4, 4, 8},
      {SF::DXT3, 8, 4, 32},
      {SF::DXT5, 4, 4, 16},
      {SF::DXT5, 1, 1, 16},
      {SF::RGB_PVRTC_GL_2BPP, 4, 4, 32},
      {SF::RGBA_PVRTC_GL_2BPP, 32, 16, 128},
      {SF::RGB_PVRTC_GL_4BPP, 4, 4, 32},
      {SF::RGBA_PVRTC_GL_4BPP, 64, 64, 2048},
      {SF::ETC1_RGB_4BPP, 2, 2, 8},
      {SF::ETC1_RGB_4BPP, 16, 8, 64},
      {SF::ETC1_RGB_4BPP, 6, 6, 32},  // every block the decoder reads
      {SF::R8G8B8, 3, 1, 9},
      {SF::P4, 3, 1, 1},
      {SF::P4, 3, 2, 3},
      {SF::A32B32G32R32F, 2, 3, 96},
      {SF::A8R8G8B8, 1024, 1024, 4 << 20},
      {SF::UNKNOWN, 10, 10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes, SF(c.type).getMemoryUsage(c.width, c.height))
        << SF(c.type).toString() << " " << c.width << "x" << c.height;
  }
}

TEST(SurfaceFormatTest, ConvertsIntegerLayoutsThroughEightBitChannels) {
  // The five red bits, 31, are shifted left by 3 and give 0xF8 rather than 0xFF. The source has no
  // alpha, so that channel is filled with ones.
  EXPECT_EQ(0xFFF80000u,
            convertPixel<uint32_t>(SF::A8R8G8B8, SF::R5G6B5, uint16_t(0xF800)));  // no replication
  // Red FF becomes 31, green 80 becomes 32 and blue 40 becomes 8, which pack to F800 + 0400 +
  // 0008.
  EXPECT_EQ(0xFC08, convertPixel<uint16_t>(SF::R5G6B5, SF::A8R8G8B8, 0x80FF8040u));
  // Pixels are little endian, so the lowest byte, blue, comes first in memory.
  uint8_t rgb[3] = {0x56, 0x34, 0x12};
  EXPECT_EQ(0xFF123456u, convertPixel<uint32_t>(SF::X8R8G8B8, SF::R8G8B8, rgb));
  EXPECT_EQ(0xFF808080u, convertPixel<uint32_t>(SF::A8R8G8B8, SF::L8, uint8_t(0x80)));
  // An alpha-only source has no colour channels, and each of them is filled with ones, giving
  // white.
  EXPECT_EQ(0x40FFFFFFu, convertPixel<uint32_t>(SF::A8R8G8B8, SF::A8, uint8_t(0x40)));
  EXPECT_EQ(0xF0102030u, convertPixel<uint32_t>(SF::A8R8G8B8, SF::A4R4G4B4, uint16_t(0xF123)));
  // One bit of alpha keeps just the top bit of the eight, so 0x80 is the lowest value that sets
  // it.
  EXPECT_EQ(0xF801, convertPixel<uint16_t>(SF::R5G5B5A1, SF::A8R8G8B8, 0x80FF0000u));
  // Each channel keeps its high four bits: alpha 8, blue 1, green 2 and red 4, from the top down.
  EXPECT_EQ(0x8124, convertPixel<uint16_t>(SF::A4B4G4R4, SF::A8R8G8B8, 0x8F442211u));
  // Overlapping masks: the last channel written (blue) wins.
  EXPECT_EQ(0x30, convertPixel<uint8_t>(SF::L8, SF::A8R8G8B8, 0xFF102030u));
  uint8_t bgr[3] = {0x11, 0x22, 0x33};
  EXPECT_EQ(0xFF332211u, convertPixel<uint32_t>(SF::A8B8G8R8, SF::B8G8R8, bgr));
  // Colour and unused byte are checked apart. The source alpha is 0, yet the unused byte comes out
  // as FF.
  EXPECT_EQ(0x00332211u, convertPixel<uint32_t>(SF::X8B8G8R8, SF::A8R8G8B8, 0x00112233u) & 0x00FFFFFF);
  EXPECT_EQ(0xFF000000u, convertPixel<uint32_t>(SF::X8B8G8R8, SF::A8R8G8B8, 0x00112233u) & 0xFF000000);
  // Bits outside every mask end up set; reduction truncates.
  EXPECT_EQ(0x0003FFFFu | 0xFFFC0000u, convertPixel<uint32_t>(SF::R6G6B6, SF::A8R8G8B8, 0xFFFFFFFFu));
  EXPECT_EQ(0xFFFC0000u | (0x3Fu << 12), convertPixel<uint32_t>(SF::R6G6B6, SF::A8R8G8B8, 0x00FC0000u));
}

// Source pixels take 3 bytes and destination pixels 4, so a step of the wrong size shows up in the
// second pixel.
TEST(SurfaceFormatTest, RunsAdvanceByPixelSize) {
  uint8_t rgb[6] = {0x03, 0x02, 0x01, 0x06, 0x05, 0x04};
  uint32_t out[2] = {};
  SF(SF::A8R8G8B8).copyPixels(out, SF(), nullptr, SF::R8G8B8, rgb, SF(), nullptr, 2);
  EXPECT_EQ(0xFF010203u, out[0]);
  EXPECT_EQ(0xFF040506u, out[1]);
}

// Equal formats are copied as raw bytes, with the size rounded down from bits times count. The
// DXT1 entry lists 0 bits per pixel, so that copy writes nothing.
TEST(SurfaceFormatTest, EqualFormatsCopyBitsTimesCountBytes) {
  uint8_t src[4] = {0x12, 0x34, 0x56, 0x78};
  uint8_t dst[4] = {};
  SF(SF::P4).copyPixels(dst, SF(), nullptr, SF::P4, src, SF(), nullptr, 3);  // 12 bits: one byte
  EXPECT_EQ(0x12, dst[0]);
  EXPECT_EQ(0, dst[1]);
  uint8_t untouched[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  SF(SF::DXT1).copyPixels(untouched, SF(), nullptr, SF::DXT1, src, SF(), nullptr, 16);  // 0 bits per pixel
  EXPECT_EQ(0xAA, untouched[0]);
}

TEST(SurfaceFormatTest, CompressedRunsAreLeftUntouched) {
  uint32_t src[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
  uint32_t dst[4] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
  SF(SF::DXT1).copyPixels(dst, SF(), nullptr, SF::A8R8G8B8, src, SF(), nullptr, 4);
  SF(SF::A8R8G8B8).copyPixels(dst, SF(), nullptr, SF::ETC1_RGB_4BPP, src, SF(), nullptr, 4);
  // A rectangle with one side of zero must not write anything either.
  SF(SF::A8R8G8B8).copyPixels(dst, 16, SF(), nullptr, SF::A8R8G8B8, src, 16, SF(), nullptr, 0, 1);
  for (uint32_t v : dst) EXPECT_EQ(0xAAAAAAAAu, v);
}

TEST(SurfaceFormatTest, IntegerToFloatScalesByOneOver255) {
  // Elements come out as red, green, blue, alpha, whatever the bit order of the integer source:
  // 00, 80, FF, FF.
  Floats4 f = convertPixel<Floats4>(SF::A32B32G32R32F, SF::A8R8G8B8, 0xFF0080FFu);
  EXPECT_EQ(0.0f, f.v[0]);
  EXPECT_EQ(128 * 0.003921569f, f.v[1]);
  EXPECT_EQ(255 * 0.003921569f, f.v[2]);
  EXPECT_EQ(255 * 0.003921569f, f.v[3]);
  uint8_t rgb[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0.0f, convertPixel<Floats4>(SF::A32B32G32R32F, SF::R8G8B8, rgb).v[3]);  // absent alpha
  uint16_t halves[4];
  uint32_t opaqueRed = 0xFFFF0000;
  SF(SF::A16B16G16R16F).copyPixels(halves, SF(), nullptr, SF::A8R8G8B8, &opaqueRed, SF(), nullptr, 1);
  // 0x3C00 is 1.0 as a half float. The product 255 * 0.003921569f lies slightly above 1 and rounds
  // to it.
  EXPECT_EQ(0x3C00, halves[0]);
  EXPECT_EQ(0x0000, halves[1]);
  EXPECT_EQ(0x3C00, halves[3]);
}

// Values are clamped to 0..1, scaled by 255 and truncated, so 0.5 gives 127.5 and then 0x7F. NaN
// becomes 0, seen here in the alpha byte.
TEST(SurfaceFormatTest, FloatToIntegerSaturates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Floats4 in = {{1.5f, -0.2f, 0.5f, nan}};
  EXPECT_EQ(0x00FF007Fu, convertPixel<uint32_t>(SF::A8R8G8B8, SF::A32B32G32R32F, in));
  Floats4 extremes = {{inf, -inf, 1e30f, -1e30f}};
  EXPECT_EQ(0x00FF00FFu, convertPixel<uint32_t>(SF::A8R8G8B8, SF::A32B32G32R32F, extremes));
  // Float channels the pixel lacks read 0, and a missing alpha reads 1.
  EXPECT_EQ(0xFF7F0000u, convertPixel<uint32_t>(SF::A8R8G8B8, SF::R32F, 0.5f));
  uint16_t halves[4] = {0x3C00, 0x3800, 0x0000, 0x7C00};  // 1, 0.5, 0, infinity
  EXPECT_EQ(0xFFFF7F00u, convertPixel<uint32_t>(SF::A8R8G8B8, SF::A16B16G16R16F, halves));
}

// Between float formats nothing is clamped, so 3.0 arrives as the half 0x4200. Blue and alpha have
// no element in G16R16F and are dropped. When widening, missing colours read 0 and a missing alpha
// reads 1.
TEST(SurfaceFormatTest, FloatToFloatPassesValuesAndWritesOnlyPresentElements) {
  Floats4 in = {{0.25f, 3.0f, -1.0f, 0.5f}};
  uint16_t g16r16[2];
  SF(SF::G16R16F).copyPixels(g16r16, SF(), nullptr, SF::A32B32G32R32F, &in, SF(), nullptr, 1);
  EXPECT_EQ(0x3400, g16r16[0]);
  EXPECT_EQ(0x4200, g16r16[1]);
  Floats4 widened = convertPixel<Floats4>(SF::A32B32G32R32F, SF::R16F, uint16_t(0x3800));
  EXPECT_EQ(0.5f, widened.v[0]);
  EXPECT_EQ(0.0f, widened.v[1]);
  EXPECT_EQ(1.0f, widened.v[3]);
}

class PaletteTest : public ::testing::Test {
 protected:
  // A8R8G8B8 entries: 0 black, 1 red, 2 green, 3 green again, then grey levels.
  void SetUp() override {
    // This has to come first, as it overwrites all entries. The full 256 give every 8-bit index an
    // entry to read.
    m_palette.assign(256, 0xFF808080);
    m_palette[0] = 0xFF000000;
    m_palette[1] = 0xFFFF0000;
    m_palette[2] = 0xFF00FF00;
    m_palette[3] = 0xFF00FF00;
  }

  std::vector<uint32_t> m_palette;
};

TEST_F(PaletteTest, PalettedSourcesReadTheirEntries) {
  uint8_t index = 2;
  uint32_t out = 0;
  SF(SF::A8R8G8B8).copyPixels(&out, SF(), nullptr, SF::P8, &index, SF::A8R8G8B8, m_palette.data(), 1);
  EXPECT_EQ(0xFF00FF00u, out);

  uint8_t nibbles = 0x12;  // high nibble first
  uint32_t pair[2] = {};
  SF(SF::A8R8G8B8).copyPixels(pair, SF(), nullptr, SF::P4, &nibbles, SF::A8R8G8B8, m_palette.data(), 2);
  // 0x12 yields index 1, red, and then index 2, green.
  EXPECT_EQ(0xFFFF0000u, pair[0]);
  EXPECT_EQ(0xFF00FF00u, pair[1]);

  // Without a palette an index carries no channels: opaque white.
  SF(SF::A8R8G8B8).copyPixels(&out, SF(), nullptr, SF::P8, &index, SF(), nullptr, 1);
  EXPECT_EQ(0xFFFFFFFFu, out);
}

TEST_F(PaletteTest, PalettedDestinationsTakeTheNearestEntry) {
  uint32_t colors[3] = {0xFF00FF00, 0xFFF01010, 0xFF7F8081};
  uint8_t indices[3] = {};
  // The second colour is a slightly off red and the third is one step away from grey 0x80. All
  // entries from 4 on hold that grey, and the first of them is taken.
  SF(SF::P8).copyPixels(indices, SF::A8R8G8B8, m_palette.data(), SF::A8R8G8B8, colors, SF(), nullptr, 3);
  EXPECT_EQ(2, indices[0]);  // the first exact entry wins over the equal entry 3
  EXPECT_EQ(1, indices[1]);
  EXPECT_EQ(4, indices[2]);

  uint8_t nibbles = 0;
  SF(SF::P4).copyPixels(&nibbles, SF::A8R8G8B8, m_palette.data(), SF::A8R8G8B8, colors, SF(), nullptr, 2);
  // Green has index 2 and red index 1, so the byte is 2 | 1 << 4.
  EXPECT_EQ(0x12, nibbles);  // the first pixel of a byte goes to the low nibble

  // Without a palette the index is all ones.
  SF(SF::P8).copyPixels(indices, SF(), nullptr, SF::A8R8G8B8, colors, SF(), nullptr, 1);
  EXPECT_EQ(0xFF, indices[0]);

  // Entry 0 is a candidate like any other: near black, and exact black, find it.
  uint32_t dark[2] = {0xFF101010, 0xFF000000};
  // The start value 0xEE makes a written index 0 distinguishable from a byte left alone.
  uint8_t darkIndices[2] = {0xEE, 0xEE};
  SF(SF::P8).copyPixels(darkIndices, SF::A8R8G8B8, m_palette.data(), SF::A8R8G8B8, dark, SF(), nullptr, 2);
  EXPECT_EQ(0, darkIndices[0]);
  EXPECT_EQ(0, darkIndices[1]);
}

// A source row is two 3-byte pixels plus two bytes of padding, and a destination row has room for
// three pixels while two are converted. Reading the padding would bring 0xEE into the second row,
// and writing too far would change the third column.
TEST(SurfaceFormatTest, RectangleConversionRespectsPitches) {
  uint8_t src[2][8] = {{1, 2, 3, 4, 5, 6, 0xEE, 0xEE}, {7, 8, 9, 10, 11, 12, 0xEE, 0xEE}};  // B8G8R8, pitch 8
  uint32_t dst[2][3];
  std::memset(dst, 0xAA, sizeof dst);
  SF(SF::A8R8G8B8).copyPixels(dst, 12, SF(), nullptr, SF::B8G8R8, src, 8, SF(), nullptr, 2, 2);
  EXPECT_EQ(0xFF010203u, dst[0][0]);
  EXPECT_EQ(0xFF040506u, dst[0][1]);
  EXPECT_EQ(0xAAAAAAAAu, dst[0][2]);
  EXPECT_EQ(0xFF070809u, dst[1][0]);
  EXPECT_EQ(0xFF0A0B0Cu, dst[1][1]);
}

namespace {

// The integer conversion step by step: widen each channel to 8 bits without replication, then
// pack red, green, blue and alpha in turn, a channel the source lacks setting all its bits.
uint32_t referenceIntegerConversion(SF dst, SF src, uint32_t value) {
  const gr::SurfaceFormatDesc& s = gr::FORMATDESC[src.type()];
  const gr::SurfaceFormatDesc& d = gr::FORMATDESC[dst.type()];
  uint32_t sourceMasks[4] = {s.redMask, s.greenMask, s.blueMask, s.alphaMask};
  uint32_t targetMasks[4] = {d.redMask, d.greenMask, d.blueMask, d.alphaMask};
  // Starting from all ones leaves the bits outside every target mask set, which is what the unused
  // byte of X8R8G8B8 shows.
  uint32_t out = 0xFFFFFFFF;
  for (int c = 0; c < 4; ++c) {
    uint32_t sm = sourceMasks[c];
    uint32_t tm = targetMasks[c];
    if (!tm) continue;
    uint32_t part = tm;
    if (sm) {
      int sourceBits = __builtin_popcount(sm);
      // For the red of R5G6B5 0xF800 this gives 31 << 3 = 0xF8. Both shifts rely on masks of at
      // most 8 contiguous bits.
      uint32_t channel = ((value & sm) >> __builtin_ctz(sm)) << (8 - sourceBits);
      part = (channel >> (8 - __builtin_popcount(tm))) << __builtin_ctz(tm);
    }
    // Clearing the target bits first lets a later channel replace an earlier one where masks
    // overlap, as in L8, so the order of the masks above matters.
    out = (out & ~tm) | part;
  }
  int bits = dst.bitsPerPixel();
  // Shifting a 32-bit value by 32 is undefined, so full width is handled apart.
  return bits == 32 ? out : out & ((1u << bits) - 1);
}

// Starts at 1 because UNKNOWN has 0 bits, which would pass the test for whole bytes and give
// pixels of no size.
std::vector<SF> bytePackedIntegerFormats() {
  std::vector<SF> formats;
  for (int t = 1; t < SF::SURFACE_FORMAT_COUNT; ++t) {
    SF f(static_cast<SF::SurfaceFormatType>(t));
    if (!f.isFloat() && !f.isPaletted() && !f.isCompressed() && f.bitsPerPixel() % 8 == 0)
      formats.push_back(f);
  }
  return formats;
}

// Up to 16 bits every value is listed, at most 65536. Wider formats get 4096 values from a
// generator with a fixed start, so a failure can be repeated.
std::vector<uint32_t> sampleValues(int bits) {
  std::vector<uint32_t> values;
  if (bits <= 16) {
    for (uint32_t v = 0; v < (1u << bits); ++v) values.push_back(v);
    return values;
  }
  uint32_t state = 2024;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1664525u + 1013904223u;
    // For 24 bits the low byte is dropped, since the low bits of such a generator repeat after
    // short periods.
    values.push_back(bits == 32 ? state : state >> 8);
  }
  return values;
}

// Writes the lowest byte first, so 0x123456 in three bytes becomes 56 34 12. Bits above the given
// width are cut off.
std::vector<uint8_t> littleEndianBytes(const std::vector<uint32_t>& values, int bytesPerValue) {
  std::vector<uint8_t> bytes;
  for (uint32_t v : values) {
    for (int i = 0; i < bytesPerValue; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  return bytes;
}

uint32_t readLittleEndian(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  // Goes from the last byte down, so the first byte ends up lowest, reversing `littleEndianBytes`.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

TEST(SurfaceFormatTest, EveryIntegerPairMatchesTheStepByStepConversion) {
  std::vector<SF> formats = bytePackedIntegerFormats();
  for (SF src : formats) {
    std::vector<uint32_t> values = sampleValues(src.bitsPerPixel());
    std::vector<uint8_t> srcBytes = littleEndianBytes(values, src.bitsPerPixel() / 8);
    for (SF dst : formats) {
      // Equal formats are copied as raw bytes and keep their unused bits, while the reference sets
      // those to ones.
      if (dst == src) continue;
      int dstBytes = dst.bitsPerPixel() / 8;
      std::vector<uint8_t> out(values.size() * dstBytes);
      // The whole sample is converted as one run, so stepping from pixel to pixel is tested along
      // with the values.
      dst.copyPixels(out.data(), SF(), nullptr, src, srcBytes.data(), SF(), nullptr, int(values.size()));
      for (size_t i = 0; i < values.size(); ++i) {
        // A failed assertion ends the test at the first mismatch instead of reporting thousands of
        // them.
        ASSERT_EQ(referenceIntegerConversion(dst, src, values[i]),
                  readLittleEndian(&out[i * dstBytes], dstBytes))
            << src.toString() << " -> " << dst.toString() << " value " << std::hex << values[i];
      }
    }
  }
}

TEST(SurfaceFormatTest, PaletteEntriesOfEveryLayoutMatchTheStepByStepConversion) {
  std::vector<SF> formats = bytePackedIntegerFormats();
  std::vector<uint8_t> indices(256);
  // Each index occurs once and in order, so output pixel `i` shows palette entry `i`.
  for (int i = 0; i < 256; ++i) indices[i] = uint8_t(i);
  for (SF paletteFormat : formats) {
    std::vector<uint32_t> entries = sampleValues(32);
    entries.resize(256);
    int entryBytes = paletteFormat.bitsPerPixel() / 8;
    std::vector<uint8_t> palette = littleEndianBytes(entries, entryBytes);
    for (SF dst : formats) {
      int dstBytes = dst.bitsPerPixel() / 8;
      std::vector<uint8_t> out(256 * dstBytes);
      // A destination equal to the palette format isn't skipped here: the source is P8, so its
      // entries still go through the conversion and the reference applies.
      dst.copyPixels(out.data(), SF(), nullptr, SF::P8, indices.data(), paletteFormat, palette.data(), 256);
      for (int i = 0; i < 256; ++i) {
        // The entry is read back from the palette bytes because narrower formats lost the upper
        // bits of the 32-bit sample.
        uint32_t entry = readLittleEndian(&palette[i * entryBytes], entryBytes);
        ASSERT_EQ(referenceIntegerConversion(dst, paletteFormat, entry),
                  readLittleEndian(&out[i * dstBytes], dstBytes))
            << paletteFormat.toString() << " palette -> " << dst.toString() << " entry " << i;
      }
    }
  }
}
