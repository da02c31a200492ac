#include <gr/PVRTCDecoder.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gr {

namespace {

// Colour at block precision: 5 bits for red, green and blue, 4 bits for alpha.
struct Color5554 {
  int channel[4];  // red, green, blue, alpha
};

// Modulation weights out of 8 of the 2-bit codes; in punch-through mode code 2 also clears alpha.
const int kStandardWeights[4] = {0, 3, 5, 8};
const int kPunchThroughWeights[4] = {0, 4, 4, 8};
const int kPunchThroughFlag = 0x10;

bool isPowerOfTwo(int v) {
  return v > 0 && (v & (v - 1)) == 0;
}

int wrap(int v, int size) {
  return ((v % size) + size) % size;
}

int floorDiv(int v, int divisor) {
  return v >= 0 ? v / divisor : -((divisor - 1 - v) / divisor);
}

int ceilLog2(int v) {
  int bits = 0;
  while ((1 << bits) < v) ++bits;
  return bits;
}

uint32_t readLittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Widens a field of `bits` bits to 5 by repeating its top bits.
int widenTo5(int v, int bits) {
  return (v << (5 - bits)) | (v >> (2 * bits - 5));
}

// Colour A is the low half of the colour word and has one blue bit less than colour B (its
// lowest bit is the modulation mode); bit 15 of each half selects opaque RGB over ARGB.
Color5554 decodeColor(uint32_t half, bool isColorA) {
  int blueShift = isColorA ? 1 : 0;
  if (half & 0x8000) {
    int blueBits = isColorA ? 4 : 5;
    return {{int(half >> 10) & 31, int(half >> 5) & 31,
             widenTo5(int(half >> blueShift) & ((1 << blueBits) - 1), blueBits), 15}};
  }
  int blueBits = isColorA ? 3 : 4;
  return {{widenTo5(int(half >> 8) & 15, 4), widenTo5(int(half >> 4) & 15, 4),
           widenTo5(int(half >> blueShift) & ((1 << blueBits) - 1), blueBits), (int(half >> 12) & 7) << 1}};
}

class PvrtcDecoder {
 public:
  PvrtcDecoder(const uint8_t* src, int paddedWidth, int paddedHeight, bool twoBitsPerPixel)
      : m_blockWidth(twoBitsPerPixel ? 8 : 4),
        m_width(paddedWidth),
        m_height(paddedHeight),
        m_blocksX(paddedWidth / m_blockWidth),
        m_blocksY(paddedHeight / kBlockHeight),
        m_weightShift(ceilLog2(m_blockWidth * kBlockHeight)),
        m_weights(size_t(paddedWidth) * paddedHeight) {
    readBlocks(src);
    if (twoBitsPerPixel) {
      unpackModulation2bpp();
    } else {
      unpackModulation4bpp();
    }
  }

  void decode(int width, int height, uint8_t* dst) const {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) decodePixel(x, y, dst + 4 * (size_t(y) * width + x));
    }
  }

 private:
  static const int kBlockHeight = 4;

  struct Block {
    uint32_t modulation;
    bool modeFlag;
    Color5554 colorA;
    Color5554 colorB;
  };

  // Blocks are stored in Morton order: bits of y and x interleaved (y lowest) up to the smaller
  // side, then the remaining bits of the longer side.
  int blockAddress(int bx, int by) const {
    int address = 0;
    int shift = 0;
    for (int bit = 1; bit < std::min(m_blocksX, m_blocksY); bit <<= 1, ++shift) {
      if (by & bit) address |= 1 << (2 * shift);
      if (bx & bit) address |= 2 << (2 * shift);
    }
    int rest = (m_blocksX > m_blocksY ? bx : by) >> shift;
    return address | (rest << (2 * shift));
  }

  void readBlocks(const uint8_t* src) {
    m_blocks.resize(size_t(m_blocksX) * m_blocksY);
    for (int by = 0; by < m_blocksY; ++by) {
      for (int bx = 0; bx < m_blocksX; ++bx) {
        const uint8_t* p = src + 8 * size_t(blockAddress(bx, by));
        uint32_t color = readLittleEndian32(p + 4);
        block(bx, by) = {readLittleEndian32(p), bool(color & 1), decodeColor(color & 0xFFFF, true),
                         decodeColor(color >> 16, false)};
      }
    }
  }

  Block& block(int bx, int by) { return m_blocks[size_t(by) * m_blocksX + bx]; }
  const Block& blockAt(int bx, int by) const {
    return m_blocks[size_t(wrap(by, m_blocksY)) * m_blocksX + wrap(bx, m_blocksX)];
  }
  int& weight(int x, int y) { return m_weights[size_t(wrap(y, m_height)) * m_width + wrap(x, m_width)]; }

  void unpackModulation4bpp() {
    forEachBlockPixel([this](const Block& b, int x, int y, int i) {
      int code = int(b.modulation >> (2 * i)) & 3;
      weight(x, y) = b.modeFlag ? kPunchThroughWeights[code] | (code == 2 ? kPunchThroughFlag : 0)
                                : kStandardWeights[code];
    });
  }

  // 2 bpp blocks hold either one bit per pixel, or 2-bit codes for the pixels of one checkerboard
  // colour whose neighbours' weights fill in the others.
  void unpackModulation2bpp() {
    forEachBlockPixel([this](const Block& b, int x, int y, int i) {
      if (!b.modeFlag) weight(x, y) = (b.modulation >> i) & 1 ? 8 : 0;
    });
    forEachBlockPixel([this](const Block& b, int x, int y, int i) {
      if (b.modeFlag && ((x ^ y) & 1) == 0) weight(x, y) = kStandardWeights[storedCode(b.modulation, i / 2)];
    });
    forEachBlockPixel([this](const Block& b, int x, int y, int) {
      if (b.modeFlag && ((x ^ y) & 1) == 1) weight(x, y) = interpolatedWeight(b.modulation, x, y);
    });
  }

  // Code k of the stored pixels. Code 0's low bit says whether only one direction is interpolated,
  // and then code 10's low bit (the block's centre pixel) says which: each such code keeps its
  // high bit and becomes 0 or 3.
  static int storedCode(uint32_t modulation, int k) {
    int code = int(modulation >> (2 * k)) & 3;
    bool flagInLowBit = k == 0 || (k == 10 && (modulation & 1));
    return flagInLowBit ? (code & 2) | (code >> 1) : code;
  }

  int interpolatedWeight(uint32_t modulation, int x, int y) {
    int horizontal = weight(x - 1, y) + weight(x + 1, y);
    int vertical = weight(x, y - 1) + weight(x, y + 1);
    if (!(modulation & 1)) return (horizontal + vertical + 2) / 4;
    bool verticalOnly = (modulation >> 20) & 1;
    return ((verticalOnly ? vertical : horizontal) + 1) / 2;
  }

  // Calls f(block, x, y, i) for every pixel, i its raster index within the block.
  template <class F>
  void forEachBlockPixel(F f) {
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        const Block& b = blockAt(x / m_blockWidth, y / kBlockHeight);
        f(b, x, y, (y % kBlockHeight) * m_blockWidth + x % m_blockWidth);
      }
    }
  }

  // Colours A and B are upscaled bilinearly from the block colours, each sitting at its block's
  // centre; then the pixel's weight blends them.
  void decodePixel(int x, int y, uint8_t* out) const {
    int fx = x - m_blockWidth / 2;
    int fy = y - kBlockHeight / 2;
    int bx = floorDiv(fx, m_blockWidth);
    int by = floorDiv(fy, kBlockHeight);
    int ox = fx - bx * m_blockWidth;
    int oy = fy - by * kBlockHeight;
    const Block* corners[4] = {&blockAt(bx, by), &blockAt(bx + 1, by), &blockAt(bx, by + 1),
                               &blockAt(bx + 1, by + 1)};
    int cornerWeights[4] = {(m_blockWidth - ox) * (kBlockHeight - oy), ox * (kBlockHeight - oy),
                            (m_blockWidth - ox) * oy, ox * oy};
    int w = m_weights[size_t(y) * m_width + x];
    int modulation = w & ~kPunchThroughFlag;
    for (int c = 0; c < 4; ++c) {
      int a = 0;
      int b = 0;
      for (int k = 0; k < 4; ++k) {
        a += corners[k]->colorA.channel[c] * cornerWeights[k];
        b += corners[k]->colorB.channel[c] * cornerWeights[k];
      }
      int a8 = widenTo8(a, c == 3);
      int b8 = widenTo8(b, c == 3);
      out[c] = uint8_t((a8 * (8 - modulation) + b8 * modulation) / 8);
    }
    if (w & kPunchThroughFlag) out[3] = 0;
  }

  // Turns a corner-weighted sum of 5-bit colour (4-bit alpha) values into 8 bits, repeating the
  // top bits as an exact widening would.
  int widenTo8(int sum, bool isAlpha) const {
    return isAlpha ? (sum >> (m_weightShift - 4)) + (sum >> m_weightShift)
                   : (sum >> (m_weightShift - 3)) + (sum >> (m_weightShift + 2));
  }

  int m_blockWidth;
  int m_width;
  int m_height;
  int m_blocksX;
  int m_blocksY;
  int m_weightShift;
  std::vector<Block> m_blocks;
  std::vector<int> m_weights;
};

}  // namespace

bool decodePVRTCToA8B8G8R8(const void* src, int width, int height, bool twoBitsPerPixel, void* dst) {
  if (width <= 0 || height <= 0) return false;
  int paddedWidth = std::max(width, twoBitsPerPixel ? 16 : 8);
  int paddedHeight = std::max(height, 8);
  if (!isPowerOfTwo(paddedWidth) || !isPowerOfTwo(paddedHeight)) return false;
  PvrtcDecoder decoder(static_cast<const uint8_t*>(src), paddedWidth, paddedHeight, twoBitsPerPixel);
  decoder.decode(width, height, static_cast<uint8_t*>(dst));
  return true;
}

}  // namespace gr
