/*
 * Hand-built DXT and ETC1 blocks go through SurfaceFormat::copyPixels, and the resulting pixels
 * are compared with values worked out from the block bytes. Most cases use decode, which picks
 * A8R8G8B8 as the target so that each pixel is one word 0xAARRGGBB. Two tests go below that path:
 * one asks getBlockColorsA8R8G8B8 for a block's palette, the other checks the ETC1 tables entry by
 * entry. The last test changes the target format to see what follows the block decoding.
 */
#include <gr/CompressedBlocks.h>
#include <gr/SurfaceFormat.h>

#include <gtest/gtest.h>

#include <vector>

using gr::SurfaceFormat;
typedef SurfaceFormat SF;

namespace {

// Decodes a compressed surface into A8R8G8B8 words through the rectangle conversion.
std::vector<uint32_t> decode(SF format, const std::vector<uint8_t>& blocks, int width, int height,
                             int srcPitch) {
  // The fill value shows up in a comparison if the conversion leaves a pixel unwritten.
  std::vector<uint32_t> out(size_t(width) * height, 0xDEADBEEF);
  SF(SF::A8R8G8B8)
      .copyPixels(out.data(), width * 4, SF(), nullptr, format, blocks.data(), srcPitch, SF(), nullptr, width,
                  height);
  return out;
}

}  // namespace

TEST(CompressedBlocksTest, DxtBlockColorsFollowTheOrderOfTheEndpoints) {
  // The first endpoint, 0xF800, is the larger number, which selects four opaque colours. Entry 2
  // is two thirds red and one third blue: 255 * 2 / 3 = 0xAA and 255 / 3 = 0x55.
  gr::DXTColBlock block = {0xF800, 0x001F, {0, 0, 0, 0}};
  unsigned int colors[4];
  gr::getBlockColorsA8R8G8B8(&block, colors);
  EXPECT_EQ(0xFFFF0000u, colors[0]);
  EXPECT_EQ(0xFF0000FFu, colors[1]);
  EXPECT_EQ(0xFFAA0055u, colors[2]);
  EXPECT_EQ(0xFF5500AAu, colors[3]);

  // With the smaller endpoint first there are three colours: entry 2 is the plain average, 255 / 2
  // = 0x7F, and entry 3 is transparent black.
  gr::DXTColBlock swapped = {0x001F, 0xF800, {0, 0, 0, 0}};
  gr::getBlockColorsA8R8G8B8(&swapped, colors);
  EXPECT_EQ(0xFF7F007Fu, colors[2]);
  EXPECT_EQ(0u, colors[3]);
}

TEST(CompressedBlocksTest, Dxt1PixelsPickTheirColorByIndex) {
  // Row 0 holds indices 0, 1, 2, 3; rows 1 to 3 index 0. Second block: three-colour variant.
  std::vector<uint8_t> blocks = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0,  // red, blue
                                 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  // The pitch is for a row of blocks, not of pixels: two DXT1 blocks of 8 bytes give 16. Index
  // byte 0xE4 is 11 10 01 00 in binary and is read from the low bits up, hence 0, 1, 2, 3.
  std::vector<uint32_t> px = decode(SF::DXT1, blocks, 8, 4, 16);
  uint32_t row0[8] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA,
                      0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(row0[x], px[x]) << x;
  EXPECT_EQ(0xFFFF0000u, px[8 * 3 + 1]);
  EXPECT_EQ(0xFF0000FFu, px[8 * 3 + 5]);
}

TEST(CompressedBlocksTest, Dxt3TakesExplicitAlphaAndAlwaysFourColors) {
  // Alphas are nibbles, low one first, widened by repetition: 0x5A gives 0xA, then 0x5, so 0xAA
  // and 0x55. The endpoints ascend, which in DXT1 would mean three colours, yet index 3 must still
  // give 0xAA0055 here.
  std::vector<uint8_t> block = {0x5A, 0x0F, 0,    0,    0,    0, 0, 0,  // row 0 alphas 10, 5, 15, 0
                                0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  std::vector<uint32_t> px = decode(SF::DXT3, block, 4, 4, 16);
  EXPECT_EQ(0xAA0000FFu, px[0]);
  EXPECT_EQ(0x55FF0000u, px[1]);
  EXPECT_EQ(0xFF5500AAu, px[2]);
  EXPECT_EQ(0x00AA0055u, px[3]);
  EXPECT_EQ(0x000000FFu, px[4]);
}

TEST(CompressedBlocksTest, Dxt5InterpolatesAlphaInBothModes) {
  // Pixels 0 to 7 use alpha indices 0 to 7, pixels 8 to 15 likewise; colour white.
  std::vector<uint8_t> blocks = {200,  100,  0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0,    0,    0,    0,    50,   150,  0x88, 0xC6, 0xFA, 0x88,
                                 0xC6, 0xFA, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0};
  std::vector<uint32_t> px = decode(SF::DXT5, blocks, 8, 4, 32);
  // 200 > 100 selects six blends in sevenths, rounded to nearest: index 2 is (6 * 200 + 100) / 7 =
  // 185.7, so 186.
  int eightAlphas[8] = {200, 100, 186, 171, 157, 143, 129, 114};
  // 50 < 150 selects four blends in fifths, such as (4 * 50 + 150) / 5 = 70 for index 2, and
  // leaves indices 6 and 7 for the constants 0 and 255.
  int sixAlphas[8] = {50, 150, 70, 90, 110, 130, 0, 255};
  for (int i = 0; i < 8; ++i) {
    int x = i % 4;
    int y = i / 4;
    EXPECT_EQ(uint32_t(eightAlphas[i]) << 24 | 0xFFFFFF, px[y * 8 + x]) << i;
    EXPECT_EQ(uint32_t(sixAlphas[i]) << 24 | 0xFFFFFF, px[y * 8 + 4 + x]) << i;
    EXPECT_EQ(uint32_t(eightAlphas[i]) << 24 | 0xFFFFFF, px[(y + 2) * 8 + x]) << i;
  }
}

TEST(CompressedBlocksTest, Etc1DecodesIndividualAndDifferentialBlocks) {
  // In the differential block 0x54 holds the five-bit red 10 and the signed delta -4. Red 10
  // widens to 0x52, and 10 - 4 = 6 widens to 0x31 for the other half.
  std::vector<uint8_t> blocks = {
      // Individual, side by side: bases (FF, 88, 00) and (00, 11, FF), tables 0 and 7.
      0xF0, 0x81, 0x0F, 0x1C, 0x80, 0x22, 0x81, 0x30,
      // Differential, stacked: bases (52, A5, 00) and (31, BD, 00), tables 1 and 2.
      0x54, 0xA3, 0x00, 0x2B, 0x80, 0x00, 0x80, 0x00};
  std::vector<uint32_t> px = decode(SF::ETC1_RGB_4BPP, blocks, 8, 4, 0);
  // ETC1 numbers pixels down the columns, so pixel (x, y) takes its index from bit 4x + y of each
  // 16-bit half; (1, 0) is bit 4.
  auto at = [&](int x, int y) { return px[size_t(y) * 8 + x]; };
  EXPECT_EQ(0xFFFF8A02u, at(0, 0));  // +2, red clamped
  EXPECT_EQ(0xFFFF9008u, at(1, 0));  // +8
  EXPECT_EQ(0xFFFD8600u, at(0, 1));  // -2, blue clamped
  EXPECT_EQ(0xFFF78000u, at(1, 1));  // -8
  EXPECT_EQ(0xFFFF8A02u, at(0, 2));
  EXPECT_EQ(0xFFB7C8FFu, at(2, 0));  // +183 on the second sub-block
  EXPECT_EQ(0xFF2F40FFu, at(2, 1));  // +47
  EXPECT_EQ(0xFF000048u, at(3, 3));  // -183
  EXPECT_EQ(0xFF57AA05u, at(4, 0));  // top half +5
  EXPECT_EQ(0xFF57AA05u, at(7, 1));
  EXPECT_EQ(0xFF3AC609u, at(4, 2));  // bottom half +9
  EXPECT_EQ(0xFF14A000u, at(7, 3));  // -29
}

TEST(CompressedBlocksTest, Etc1RowsCountPartialBlocks) {
  // 6 x 6 pixels take 2 x 2 blocks; block i has red nibble 4i, so its pixels read 68i + 2.
  SF format(SF::ETC1_RGB_4BPP);
  std::vector<uint8_t> blocks(size_t(format.getMemoryUsage(6, 6)));
  ASSERT_EQ(32u, blocks.size());
  // Equal nibbles give both sub-blocks the same red, and the zero index bits select modifier +2.
  // Block 3 has 0xCC, so its red reads 204 + 2 = 206.
  for (int i = 0; i < 4; ++i) blocks[size_t(8 * i)] = uint8_t(0x44 * i);
  std::vector<uint32_t> px = decode(format, blocks, 6, 6, 0);
  // The source pitch is 0, so blocks 2 and 3 are found only if the width of 6 is rounded up to two
  // blocks per row.
  int blockOf[4][2] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}};  // (x, y) inside blocks 0 to 3
  for (int i = 0; i < 4; ++i) {
    uint32_t red = uint32_t(68 * i + 2);
    EXPECT_EQ(0xFF000000u | red << 16 | 0x0202, px[size_t(blockOf[i][1]) * 6 + blockOf[i][0]]) << i;
  }
}

TEST(CompressedBlocksTest, Etc1TablesMatchTheFormat) {
  int pairs[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pairs[i][0], gr::kModifierTable[i][0]);
    EXPECT_EQ(pairs[i][1], gr::kModifierTable[i][1]);
    EXPECT_EQ(-pairs[i][0], gr::kModifierTable[i][2]);
    EXPECT_EQ(-pairs[i][1], gr::kModifierTable[i][3]);
    // The lookup turns a three-bit field into a signed delta: 4 to 7 stand for -4 to -1.
    EXPECT_EQ(i < 4 ? i : i - 8, gr::kLookup[i]);
  }
}

TEST(CompressedBlocksTest, DecodedPixelsPassThroughTheRunConversion) {
  std::vector<uint8_t> block = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
  uint16_t rgb565[16];
  SF(SF::R5G6B5).copyPixels(rgb565, 8, SF(), nullptr, SF::DXT1, block.data(), 8, SF(), nullptr, 4, 4);
  EXPECT_EQ(0xF800, rgb565[0]);
  EXPECT_EQ(0x001F, rgb565[1]);
  // A compressed target is not encoded to: the call must return with the destination bytes as they
  // were.
  std::vector<uint8_t> untouched(8, 0xAA);
  SF(SF::DXT5).copyPixels(untouched.data(), 8, SF(), nullptr, SF::DXT1, block.data(), 8, SF(), nullptr, 4, 4);
  EXPECT_EQ(std::vector<uint8_t>(8, 0xAA), untouched);
}
