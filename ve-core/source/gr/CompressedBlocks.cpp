/*
 * Decodes single pixels of DXT and ETC1 images into A8R8G8B8 words. Each call finds the 4 x 4
 * block that holds the pixel, reduces x and y to a position inside it and rebuilds the colour from
 * that block alone, so calls share no mutable state and may come in any order. DXT pixels pick one
 * of four colours derived from two end points; ETC1 pixels add a brightness step to the base
 * colour of their half of the block.
 */
#include <gr/CompressedBlocks.h>

#include <algorithm>
#include <cstring>

namespace gr {

// The row is the sub-block's 3-bit table code, the column the pixel's 2-bit index, whose high bit
// selects the negative steps.
const int kModifierTable[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},    {9, 29, -9, -29},
                                  {13, 42, -13, -42},   {18, 60, -18, -60},  {24, 80, -24, -80},
                                  {33, 106, -33, -106}, {47, 183, -47, -183}};

// A 3-bit field read as two's complement: 7 means -1.
const int kLookup[8] = {0, 1, 2, 3, -4, -3, -2, -1};

namespace {

struct Rgb {
  int r, g, b;
};

uint16_t readLittleEndian16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

uint32_t packArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Scales each field to 0..255, rounding down: a 5-bit 16 gives 16 * 255 / 31 = 131.
Rgb expandR5G6B5(uint16_t c) {
  return {(c >> 11) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31};
}

uint32_t opaque(const Rgb& c) {
  return packArgb(255, c.r, c.g, c.b);
}

// The order of the end points selects the mode: col0 > col1 gives two blends at thirds, otherwise
// DXT1 gets one midpoint and a transparent black. The + 1 rounds thirds to nearest: 255 and 0 give
// 170 and 85.
void blockColors(const DXTColBlock& block, bool threeColorVariantAllowed, unsigned int* colors) {
  Rgb c0 = expandR5G6B5(block.col0);
  Rgb c1 = expandR5G6B5(block.col1);
  colors[0] = opaque(c0);
  colors[1] = opaque(c1);
  if (!threeColorVariantAllowed || block.col0 > block.col1) {
    colors[2] = opaque({(2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3});
    colors[3] = opaque({(c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3});
  } else {
    colors[2] = opaque({(c0.r + c1.r) / 2, (c0.g + c1.g) / 2, (c0.b + c1.b) / 2});
    colors[3] = 0;
  }
}

DXTColBlock readColorBlock(const uint8_t* p) {
  DXTColBlock block;
  block.col0 = readLittleEndian16(p);
  block.col1 = readLittleEndian16(p + 2);
  std::memcpy(block.row, p + 4, 4);
  return block;
}

uint32_t colorBlockPixel(const uint8_t* p, bool threeColorVariantAllowed, int x, int y) {
  DXTColBlock block = readColorBlock(p);
  unsigned int colors[4];
  blockColors(block, threeColorVariantAllowed, colors);
  // One byte per row, two bits per pixel, with the leftmost pixel in the lowest bits.
  return colors[(block.row[y] >> (2 * x)) & 3];
}

uint32_t dxt3Alpha(const uint8_t* block, int x, int y) {
  int alpha4 = (readLittleEndian16(block + 2 * y) >> (4 * x)) & 15;
  return uint32_t(alpha4 * 255 / 15);
}

// Two end points are followed by 48 bits of 3-bit indices. With a0 > a1, indices 2 to 7 blend in
// sevenths: 255, 0 and index 2 give (6 * 255 + 3) / 7 = 219. Otherwise 2 to 5 blend in fifths, and
// 6 and 7 mean 0 and 255.
uint32_t dxt5Alpha(const uint8_t* block, int x, int y) {
  int a0 = block[0];
  int a1 = block[1];
  uint64_t indices = 0;
  for (int i = 0; i < 6; ++i) indices |= uint64_t(block[2 + i]) << (8 * i);
  int index = int(indices >> (3 * (x + 4 * y))) & 7;
  if (index < 2) return uint32_t(index == 0 ? a0 : a1);
  if (a0 > a1) return uint32_t(((8 - index) * a0 + (index - 1) * a1 + 3) / 7);
  if (index >= 6) return index == 6 ? 0 : 255;
  return uint32_t(((6 - index) * a0 + (index - 1) * a1 + 2) / 5);
}

// ETC1 stores its 64-bit blocks big-endian.
uint64_t readBigEndian64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
  return value;
}

int expand4(int v) {
  return (v << 4) | v;
}
int expand5(int v) {
  return (v << 3) | (v >> 2);
}

// Base colour of sub-block 0 or 1 at 8 bits per channel.
Rgb etc1BaseColor(uint64_t block, int subBlock) {
  int shifts[3] = {59, 51, 43};  // lowest bit of the 5-bit base of red, green, blue
  int channels[3];
  bool differential = (block >> 33) & 1;
  for (int i = 0; i < 3; ++i) {
    if (differential) {
      int base = int(block >> shifts[i]) & 31;
      // The second base is the first plus a signed offset from the three bits below it: base 10
      // with code 7 gives 9.
      if (subBlock == 1) base = (base + kLookup[(block >> (shifts[i] - 3)) & 7]) & 31;
      channels[i] = expand5(base);
    } else {
      // Two separate 4-bit bases share a byte, sub-block 0 in the high nibble: red is at bit 60 or
      // 56.
      channels[i] = expand4(int(block >> (shifts[i] + 1 - 4 * subBlock)) & 15);
    }
  }
  return {channels[0], channels[1], channels[2]};
}

int clampChannel(int v) {
  return std::min(255, std::max(0, v));
}

}  // namespace

void getBlockColorsA8R8G8B8(const DXTColBlock* block, unsigned int* colors) {
  blockColors(*block, true, colors);
}

uint32_t decodeDXTPixelA8R8G8B8(SurfaceFormat::SurfaceFormatType type, const void* src, int srcPitch, int x,
                                int y) {
  int blockSize = type == SurfaceFormat::DXT1 ? 8 : 16;
  // srcPitch is the bytes from one row of blocks to the next, not from one pixel row to the next.
  const uint8_t* block = static_cast<const uint8_t*>(src) + (y / 4) * srcPitch + (x / 4) * blockSize;
  x %= 4;
  y %= 4;
  if (type == SurfaceFormat::DXT1) return colorBlockPixel(block, true, x, y);
  uint32_t alpha = type == SurfaceFormat::DXT3 ? dxt3Alpha(block, x, y) : dxt5Alpha(block, x, y);
  // The first 8 bytes hold alpha and the last 8 colour; the mask drops the 255 alpha that colour
  // decoding put in.
  return (alpha << 24) | (colorBlockPixel(block + 8, false, x, y) & 0xFFFFFF);
}

uint32_t decodeETC1PixelA8R8G8B8(const void* src, int width, int x, int y) {
  // Rounded up so that a partial block at the right edge counts: width 5 has 2 blocks per row.
  int blocksPerRow = (width + 3) / 4;
  uint64_t block = readBigEndian64(static_cast<const uint8_t*>(src) + 8 * (blocksPerRow * (y / 4) + x / 4));
  x %= 4;
  y %= 4;
  bool flipped = (block >> 32) & 1;
  // A flipped block is split into top and bottom halves, others into left and right.
  int subBlock = flipped ? (y >= 2) : (x >= 2);
  int tableCode = int(block >> (subBlock ? 34 : 37)) & 7;
  // Pixel indices are stored column by column: LSBs in bits 0-15, MSBs in bits 16-31.
  int bit = x * 4 + y;
  int index = int(((block >> (16 + bit)) & 1) << 1 | ((block >> bit) & 1));
  int modifier = kModifierTable[tableCode][index];
  Rgb base = etc1BaseColor(block, subBlock);
  return packArgb(255, clampChannel(base.r + modifier), clampChannel(base.g + modifier),
                  clampChannel(base.b + modifier));
}

}  // namespace gr
