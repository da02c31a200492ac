/*
 * Builds PVRTC blocks by hand, decodes them and compares the pixels with colours worked out from
 * the block's two colours and a weight. A PvrtcImage holds both sides: fill its blocks, call
 * decode(), then look at pixels through at() or expectEverywhere(). Uniform images show what the
 * modulation codes do, and one image with differing blocks shows where the block colours sit and
 * how blocks are ordered. The last two tests send the same kind of blocks through
 * SurfaceFormat::copyPixels, where the format has to select the right bit rate.
 */
#include <gr/PVRTCDecoder.h>
#include <gr/SurfaceFormat.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Colour halves: bit 15 chooses opaque RGB (A: 5-5-4 bits with the mode flag as bit 0, B: 5-5-5)
// over translucent ARGB (A: 3-4-4-3, B: 3-4-4-4).
const uint16_t kOpaqueRedA = 0x8000 | 31 << 10;
const uint16_t kOpaqueBlueB = 0x8000 | 31;
// Four-bit colour channels widen to 5 bits and then to 8 by repeating their top bits: green 8
// becomes 17, then 17 << 3 | 17 >> 2 = 140. Blue has three bits here, so 5 becomes 22 and then
// 181. Alpha 4 gets a zero as its low bit, giving 8, and 8 * 17 = 136.
const uint16_t kTranslucentA = 4 << 12 | 0xF << 8 | 0x8 << 4 | 5 << 1;  // widens to (255, 140, 181, 136)
const uint16_t kTranslucentB = 7 << 12 | 0x0 << 8 | 0xF << 4 | 0x1;     // widens to (0, 255, 16, 238)

// Channels are ints so that blend() can multiply them by up to 8 without wrapping as a byte would.
struct Rgba {
  int r, g, b, a;
};

bool operator==(const Rgba& x, const Rgba& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// Lets a failed comparison print the channels as numbers instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// (A * (8 - weight) + B * weight) / 8 per channel.
Rgba blend(const Rgba& a, const Rgba& b, int weight) {
  // The division drops the fraction: red and blue at weight 3 give 255 * 5 / 8 = 159 and 255 * 3 /
  // 8 = 95.
  return {(a.r * (8 - weight) + b.r * weight) / 8, (a.g * (8 - weight) + b.g * weight) / 8,
          (a.b * (8 - weight) + b.b * weight) / 8, (a.a * (8 - weight) + b.a * weight) / 8};
}

const Rgba kRed = {255, 0, 0, 255};
const Rgba kBlue = {0, 0, 255, 255};

class PvrtcImage {
 public:
  PvrtcImage(int width, int height, bool twoBitsPerPixel)
      : m_width(width), m_height(height), m_twoBitsPerPixel(twoBitsPerPixel) {
    gr::SurfaceFormat format(twoBitsPerPixel ? gr::SurfaceFormat::RGB_PVRTC_GL_2BPP
                                             : gr::SurfaceFormat::RGB_PVRTC_GL_4BPP);
    // The format supplies the size, as width * height would be too small for a 4 x 4 image, which
    // is stored padded.
    m_data.resize(size_t(format.getMemoryUsage(width, height)));
  }

  // Sets the block stored at `address` (Morton order).
  void setBlock(int address, uint32_t modulation, uint16_t colorA, uint16_t colorB, bool modeFlag) {
    // The mode flag takes the place of colour A's lowest bit, so that bit is masked out first.
    // Colours 0xFC00 and 0x801F with the flag set make 0x801FFC01.
    uint32_t color = uint32_t(colorB) << 16 | (colorA & 0xFFFE) | (modeFlag ? 1 : 0);
    uint32_t words[2] = {modulation, color};
    // Shifting the bytes out stores both words little-endian on any host: modulation in bytes 0 to
    // 3, colours in bytes 4 to 7.
    for (int i = 0; i < 8; ++i) m_data[size_t(address) * 8 + i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
  }

  void setAllBlocks(uint32_t modulation, uint16_t colorA, uint16_t colorB, bool modeFlag) {
    for (size_t i = 0; i < m_data.size() / 8; ++i) setBlock(int(i), modulation, colorA, colorB, modeFlag);
  }

  bool decode() {
    // The 0xEE filler makes a pixel that the decoder leaves unwritten fail its comparison.
    m_pixels.assign(size_t(m_width) * m_height * 4, 0xEE);
    return gr::decodePVRTCToA8B8G8R8(m_data.data(), m_width, m_height, m_twoBitsPerPixel, m_pixels.data());
  }

  // Needs a decode() first, since m_pixels is empty until then. Rows are packed, with red in the
  // lowest byte of a pixel.
  Rgba at(int x, int y) const {
    const uint8_t* p = &m_pixels[(size_t(y) * m_width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  void expectEverywhere(const Rgba& expected) const {
    for (int y = 0; y < m_height; ++y) {
      // ASSERT_EQ returns from this helper at the first wrong pixel, so a bad image gives one
      // message and not one per pixel.
      for (int x = 0; x < m_width; ++x) ASSERT_EQ(expected, at(x, y)) << x << "," << y;
    }
  }

  const std::vector<uint8_t>& data() const { return m_data; }

 private:
  int m_width;
  int m_height;
  bool m_twoBitsPerPixel;
  std::vector<uint8_t> m_data;
  std::vector<uint8_t> m_pixels;
};

}  // namespace

// With identical blocks, interpolating between neighbours changes nothing, so the modulation alone
// decides the colour: zero bits give colour A and one bits colour B, in both modes and at both
// rates.
TEST(PVRTCDecoderTest, UniformBlocksGiveColorAOrBInEveryMode) {
  struct Case {
    int width, height;
    bool twoBitsPerPixel, modeFlag;
    uint16_t colorA, colorB;
    uint32_t modulation;
    Rgba expected;
  } cases[] = {
      {8, 8, false, false, kOpaqueRedA, kOpaqueBlueB, 0x00000000, kRed},
      {8, 8, false, false, kOpaqueRedA, kOpaqueBlueB, 0xFFFFFFFF, kBlue},
      {16, 8, false, true, kOpaqueRedA, kOpaqueBlueB, 0xFFFFFFFF, kBlue},
      {8, 16, false, false, kTranslucentA, kTranslucentB, 0x00000000, {255, 140, 181, 136}},
      {8, 8, false, false, kTranslucentA, kTranslucentB, 0xFFFFFFFF, {0, 255, 16, 238}},
      {16, 8, true, false, kOpaqueRedA, kOpaqueBlueB, 0x00000000, kRed},
      {16, 8, true, false, kOpaqueRedA, kOpaqueBlueB, 0xFFFFFFFF, kBlue},
      {16, 16, true, false, kTranslucentA, kTranslucentB, 0xFFFFFFFF, {0, 255, 16, 238}},
      {32, 8, true, true, kTranslucentA, kTranslucentB, 0x00000000, {255, 140, 181, 136}},
      {16, 8, true, true, kOpaqueRedA, kOpaqueBlueB, 0xFFFFFFFF, kBlue},
      {4, 4, false, false, kOpaqueRedA, kOpaqueBlueB, 0xFFFFFFFF, kBlue},  // padded to 8 x 8
      {4, 4, true, false, kOpaqueRedA, kOpaqueBlueB, 0x00000000, kRed},    // padded to 16 x 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.twoBitsPerPixel ? " 2bpp" : " 4bpp")
                                    << " mode " << c.modeFlag << " modulation " << std::hex << c.modulation);
    PvrtcImage image(c.width, c.height, c.twoBitsPerPixel);
    image.setAllBlocks(c.modulation, c.colorA, c.colorB, c.modeFlag);
    ASSERT_TRUE(image.decode());
    image.expectEverywhere(c.expected);
  }
}

TEST(PVRTCDecoderTest, FourBitCodesWeightStandardAndPunchThrough) {
  // 0xE4 is 11 10 01 00 in binary. Codes are read from the low bits up, so the block's first row
  // holds 0, 1, 2, 3 and its other rows hold 0, which is why (7, 1) is red.
  const uint32_t firstRowCodes0123 = 0xE4;
  PvrtcImage standard(8, 8, false);
  standard.setAllBlocks(firstRowCodes0123, kOpaqueRedA, kOpaqueBlueB, false);
  ASSERT_TRUE(standard.decode());
  EXPECT_EQ(kRed, standard.at(4, 0));
  EXPECT_EQ(blend(kRed, kBlue, 3), standard.at(5, 0));
  EXPECT_EQ(blend(kRed, kBlue, 5), standard.at(6, 0));
  EXPECT_EQ(kBlue, standard.at(7, 0));
  EXPECT_EQ(kRed, standard.at(7, 1));

  PvrtcImage punchThrough(8, 8, false);
  punchThrough.setAllBlocks(firstRowCodes0123, kOpaqueRedA, kOpaqueBlueB, true);
  ASSERT_TRUE(punchThrough.decode());
  // With the mode flag set, codes 1 and 2 both weigh 4, and code 2 also clears alpha while keeping
  // the blended colour.
  Rgba half = blend(kRed, kBlue, 4);
  EXPECT_EQ(kRed, punchThrough.at(0, 4));
  EXPECT_EQ(half, punchThrough.at(1, 4));
  EXPECT_EQ((Rgba{half.r, half.g, half.b, 0}), punchThrough.at(2, 4));
  EXPECT_EQ(kBlue, punchThrough.at(3, 4));
}

TEST(PVRTCDecoderTest, TwoBitInterpolatedModeFillsTheCheckerboard) {
  // All stored codes 2 (weight 5); code 0 turns into 3 (weight 8) since its low bit is the
  // both-directions flag. (1, 0) averages 8 and three 5s from above (wrapped), right and below.
  PvrtcImage both(16, 8, true);
  both.setAllBlocks(0xAAAAAAAA, kOpaqueRedA, kOpaqueBlueB, true);
  ASSERT_TRUE(both.decode());
  EXPECT_EQ(kBlue, both.at(0, 0));
  // The average is rounded: (8 + 5 + 5 + 5 + 2) / 4 = 6 in integers.
  EXPECT_EQ(blend(kRed, kBlue, 6), both.at(1, 0));
  EXPECT_EQ(blend(kRed, kBlue, 5), both.at(2, 0));
  EXPECT_EQ(blend(kRed, kBlue, 5), both.at(3, 0));

  // Codes 1 (weight 3) with flag bits: code 0 and the centre code 10 become 0. Bit 20 set:
  // vertical neighbours only, so (3, 2) ignores its left neighbour at the centre.
  PvrtcImage vertical(16, 8, true);
  vertical.setAllBlocks(0x55555555, kOpaqueRedA, kOpaqueBlueB, true);
  ASSERT_TRUE(vertical.decode());
  EXPECT_EQ(kRed, vertical.at(4, 2));
  EXPECT_EQ(blend(kRed, kBlue, 3), vertical.at(3, 2));
  EXPECT_EQ(blend(kRed, kBlue, 3), vertical.at(5, 2));

  PvrtcImage horizontal(16, 8, true);
  // The 4 in the constant clears bit 20 and leaves the other codes at 1, so only left and right
  // neighbours count. (3, 2) lies between weight 3 and the centre's 0: (3 + 0 + 1) / 2 = 2. (1, 2)
  // has 3 on both sides and stays at 3.
  horizontal.setAllBlocks(0x55455555, kOpaqueRedA, kOpaqueBlueB, true);
  ASSERT_TRUE(horizontal.decode());
  EXPECT_EQ(blend(kRed, kBlue, 2), horizontal.at(3, 2));
  EXPECT_EQ(blend(kRed, kBlue, 2), horizontal.at(5, 2));
  EXPECT_EQ(blend(kRed, kBlue, 3), horizontal.at(1, 2));
}

TEST(PVRTCDecoderTest, BlockColorsSitAtBlockCentresInMortonOrder) {
  // 4 x 2 blocks: address = y bit 0, x bit 0 above it, then the rest of x.
  PvrtcImage image(16, 8, false);
  int addressOf[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      // Reds run from 0 to 28 in steps of 4, which fits five bits and gives every block its own
      // value. Modulation 0 keeps colour B out of the result.
      int red5 = 4 * (by * 4 + bx);
      image.setBlock(addressOf[by][bx], 0, uint16_t(0x8000 | red5 << 10), kOpaqueBlueB, false);
    }
  }
  ASSERT_TRUE(image.decode());
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      int red5 = 4 * (by * 4 + bx);
      // At its centre a block's colour is unmixed, so the five bits just widen to eight: 28
      // becomes 224 | 7 = 231.
      EXPECT_EQ((Rgba{red5 << 3 | red5 >> 2, 0, 0, 255}), image.at(bx * 4 + 2, by * 4 + 2))
          << bx << "," << by;
    }
  }
  // (0, 0) lies halfway between the centres of blocks (3, 1), (0, 1), (3, 0) and (0, 0),
  // reached by wrapping: the mean of red 28, 16, 12 and 0 is 14.
  EXPECT_EQ((Rgba{14 << 3 | 14 >> 2, 0, 0, 255}), image.at(0, 0));
}

TEST(PVRTCDecoderTest, SizesWithoutABlockLayoutAreRefused) {
  // The buffers are large enough for 24 x 8, so the refusal is about the size itself: 24 is not a
  // power of two and 0 holds no pixels. The output has to stay untouched.
  std::vector<uint8_t> data(256, 0);
  std::vector<uint8_t> out(24 * 8 * 4, 0xEE);
  EXPECT_FALSE(gr::decodePVRTCToA8B8G8R8(data.data(), 24, 8, false, out.data()));
  EXPECT_FALSE(gr::decodePVRTCToA8B8G8R8(data.data(), 0, 8, false, out.data()));
  EXPECT_EQ(std::vector<uint8_t>(out.size(), 0xEE), out);
}

TEST(PVRTCDecoderTest, RectangleConversionTakesEachPvrtcFormatAtItsOwnRate) {
  // The same blocks decode differently at 2 and 4 bits per pixel (checked at the end), so each
  // format must match the decoder run at its own rate.
  const struct {
    gr::SurfaceFormat::SurfaceFormatType format;
    bool twoBitsPerPixel;
  } cases[] = {
      {gr::SurfaceFormat::RGB_PVRTC_GL_2BPP, true},
      {gr::SurfaceFormat::RGBA_PVRTC_GL_2BPP, true},
      {gr::SurfaceFormat::RGB_PVRTC_GL_4BPP, false},
      {gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP, false},
  };
  for (const auto& c : cases) {
    PvrtcImage image(16, 8, c.twoBitsPerPixel);
    // At 4 bits per pixel this pattern is code 1 everywhere, a blend of weight 3. At 2 bits per
    // pixel its single bits alternate between colours B and A.
    image.setAllBlocks(0x55555555, kOpaqueRedA, kOpaqueBlueB, false);
    ASSERT_TRUE(image.decode());
    std::vector<uint8_t> direct(16 * 8 * 4);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        Rgba p = image.at(x, y);
        uint8_t* out = &direct[(y * 16 + x) * 4];
        out[0] = uint8_t(p.r), out[1] = uint8_t(p.g), out[2] = uint8_t(p.b), out[3] = uint8_t(p.a);
      }
    }
    std::vector<uint8_t> converted(16 * 8 * 4, 0xEE);
    gr::SurfaceFormat(gr::SurfaceFormat::A8B8G8R8)
        .copyPixels(converted.data(), 16 * 4, gr::SurfaceFormat(), nullptr, c.format, image.data().data(), 0,
                    gr::SurfaceFormat(), nullptr, 16, 8);
    EXPECT_EQ(direct, converted) << gr::SurfaceFormat(c.format).toString();
  }
  PvrtcImage two(16, 8, true), four(16, 8, false);
  two.setAllBlocks(0x55555555, kOpaqueRedA, kOpaqueBlueB, false);
  four.setAllBlocks(0x55555555, kOpaqueRedA, kOpaqueBlueB, false);
  ASSERT_TRUE(two.decode() && four.decode());
  EXPECT_FALSE(two.at(0, 0) == four.at(0, 0))
      << "the rates must decode differently for the table to tell them apart";
}

TEST(PVRTCDecoderTest, RectangleConversionDecodesPvrtcSources) {
  PvrtcImage image(8, 8, false);
  image.setAllBlocks(0xFFFFFFFF, kOpaqueRedA, kOpaqueBlueB, false);
  std::vector<uint16_t> rgb565(64, 0);
  gr::SurfaceFormat(gr::SurfaceFormat::R5G6B5)
      .copyPixels(rgb565.data(), 16, gr::SurfaceFormat(), nullptr, gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP,
                  image.data().data(), 0, gr::SurfaceFormat(), nullptr, 8, 8);
  // Pure blue in 5-6-5 is the low five bits, 0x001F. The destination pitch of 16 is 8 pixels of
  // two bytes.
  EXPECT_EQ(std::vector<uint16_t>(64, 0x001F), rgb565);
}
