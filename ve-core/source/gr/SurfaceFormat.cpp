/*
 * Describes the pixel formats through tables indexed by format type and converts pixels between
 * them. The surface copyPixels first decodes a compressed source to 32-bit pixels, then hands each
 * row to the run copyPixels. That one tries the cheapest route first: a plain copy, a kernel
 * compiled for the pair, a kernel for the pair of pixel sizes, and last a source object paired
 * with a destination object that step through the run pixel by pixel. The integer routes share
 * ChannelMap, so they agree on the result.
 */
#include <gr/SurfaceFormat.h>

#include <gr/CompressedBlocks.h>
#include <gr/HalfFloat.h>
#include <gr/PVRTCDecoder.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace gr {

typedef SurfaceFormat SF;

// constexpr: the kernels of common pairs below fold their channel maps from it at compile time.
constexpr SurfaceFormatDesc FORMATDESC[SF::SURFACE_FORMAT_COUNT] = {
    {SF::UNKNOWN, 0, 0, 0, 0, 0},
    {SF::R8G8B8, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {SF::B8G8R8, 24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {SF::A8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {SF::X8R8G8B8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {SF::X8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {SF::A8B8G8R8, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {SF::R5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0},
    {SF::R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {SF::R6G6B6, 32, 0x0003F000, 0x00000FC0, 0x0000003F, 0},
    {SF::P4, 4, 0, 0, 0, 0},
    {SF::P8, 8, 0, 0, 0, 0},
    {SF::L8, 8, 0xFF, 0xFF, 0xFF, 0},
    {SF::A8L8, 16, 0x00FF, 0x00FF, 0x00FF, 0xFF00},
    {SF::A1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {SF::X4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0},
    {SF::A4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {SF::A4B4G4R4, 16, 0x000F, 0x00F0, 0x0F00, 0xF000},
    {SF::R4G4B4A4, 16, 0xF000, 0x0F00, 0x00F0, 0x000F},
    {SF::A1B5G5R5, 16, 0x001F, 0x03E0, 0x7C00, 0x8000},
    {SF::R5G5B5A1, 16, 0xF800, 0x07C0, 0x003E, 0x0001},
    {SF::R3G3B2, 8, 0xE0, 0x1C, 0x03, 0},
    {SF::R3G2B3, 8, 0xE0, 0x18, 0x07, 0},
    {SF::A8, 8, 0, 0, 0, 0xFF},
    {SF::A8R3G3B2, 16, 0x00E0, 0x001C, 0x0003, 0xFF00},
    {SF::A8R3G2B3, 16, 0x00E0, 0x0018, 0x0007, 0xFF00},
    {SF::DXT1, 0, 0, 0, 0, 0},
    {SF::DXT3, 0, 0, 0, 0, 0},
    {SF::DXT5, 0, 0, 0, 0, 0},
    {SF::RGB_PVRTC_GL_2BPP, 2, 0, 0, 0, 0},
    {SF::RGBA_PVRTC_GL_2BPP, 2, 0, 0, 0, 0},
    {SF::RGB_PVRTC_GL_4BPP, 4, 0, 0, 0, 0},
    {SF::RGBA_PVRTC_GL_4BPP, 4, 0, 0, 0, 0},
    {SF::ETC1_RGB_4BPP, 4, 0, 0, 0, 0},
    {SF::R16F, 16, 0, 0, 0, 0},
    {SF::G16R16F, 32, 0, 0, 0, 0},
    {SF::A16B16G16R16F, 64, 0, 0, 0, 0},
    {SF::R32F, 32, 0, 0, 0, 0},
    {SF::G32R32F, 64, 0, 0, 0, 0},
    {SF::A32B32G32R32F, 128, 0, 0, 0, 0},
    {SF::D32, 32, 0, 0, 0, 0},
    {SF::D24, 24, 0, 0, 0, 0},
    {SF::D16, 16, 0, 0, 0, 0},
    {SF::D24S8, 32, 0, 0, 0, 0},
};

// Indexed by the type's value, as FORMATDESC is, so a new format needs its row at the same
// position in both tables.
const char* const FORMAT_NAMES[SF::SURFACE_FORMAT_COUNT] = {
    "UNKNOWN",
    "R8G8B8",
    "B8G8R8",
    "A8R8G8B8",
    "X8R8G8B8",
    "X8B8G8R8",
    "A8B8G8R8",
    "R5G6B5",
    "R5G5B5",
    "R6G6B6",
    "P4",
    "P8",
    "L8",
    "A8L8",
    "A1R5G5B5",
    "X4R4G4B4",
    "A4R4G4B4",
    "A4B4G4R4",
    "R4G4B4A4",
    "A1B5G5R5",
    "R5G5B5A1",
    "R3G3B2",
    "R3G2B3",
    "A8",
    "A8R3G3B2",
    "A8R3G2B3",
    "DXT1",
    "DXT3",
    "DXT5",
    "RGB_PVRTC_GL_2BPP",
    "RGBA_PVRTC_GL_2BPP",
    "RGB_PVRTC_GL_4BPP",
    "RGBA_PVRTC_GL_4BPP",
    "ETC1_RGB_4BPP",
    "R16F",
    "G16R16F",
    "A16B16G16R16F",
    "R32F",
    "G32R32F",
    "A32B32G32R32F",
    "D32",
    "D24",
    "D16",
    "D24S8",
};

// One row for each float format, in type order starting at R16F. The list gives the element that
// holds red, green, blue and alpha, with -1 for a channel the format lacks.
const HdrFormatInfo HDR_INFO[6] = {
    {SF::R16F, 16, {0, -1, -1, -1}}, {SF::G16R16F, 16, {0, 1, -1, -1}}, {SF::A16B16G16R16F, 16, {0, 1, 2, 3}},
    {SF::R32F, 32, {0, -1, -1, -1}}, {SF::G32R32F, 32, {0, 1, -1, -1}}, {SF::A32B32G32R32F, 32, {0, 1, 2, 3}},
};

namespace {

const int kAlpha = 3;

// 1/255 as the nearest float; 8-bit channels become float channels by this factor.
const float kChannelToFloat = 0.003921569f;

struct Channels8 {
  uint8_t c[4];  // red, green, blue, alpha
};

// The same channel order as Channels8; values are not limited to 0..1, so float to float
// conversion keeps the wider range.
struct ChannelsF {
  float c[4];
};

constexpr const SurfaceFormatDesc& descOf(const SurfaceFormat& format) {
  return FORMATDESC[format.type()];
}

// Turns the four named masks into an index, in the order red, green, blue, alpha that the loops
// over channels use.
constexpr uint32_t maskOf(const SurfaceFormatDesc& desc, int channel) {
  const uint32_t masks[4] = {desc.redMask, desc.greenMask, desc.blueMask, desc.alphaMask};
  return masks[channel];
}

// Valid just for the six float formats; another type would index outside the table.
const HdrFormatInfo& hdrInfoOf(const SurfaceFormat& format) {
  return HDR_INFO[format.type() - SF::R16F];
}

constexpr int countBits(uint32_t v) {
  int n = 0;
  // Each step clears the lowest set bit, so the loop runs once per set bit: 0xF800 takes 5 steps.
  for (; v; v &= v - 1) ++n;
  return n;
}

constexpr int lowestBit(uint32_t v) {
  // An empty mask would keep the loop below from ending. The 32 is no usable shift for a 32-bit
  // value, so callers must check that the channel exists first.
  if (!v) return 32;
  int n = 0;
  while (!(v & 1)) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Bytes read or written for one pixel value of the given size; a pixel of no bits has no byte.
constexpr int valueBytes(int bits) {
  switch (bits) {
    case 0:
      return 0;
    case 16:
      return 2;
    case 24:
      return 3;
    case 32:
      return 4;
    // 8-bit pixels, and 4-bit ones, which are read through the whole byte that holds them.
    default:
      return 1;
  }
}

template <class Word>
Word loadWord(const uint8_t* p) {
  Word w;
  // memcpy because p may be unaligned: a pixel row can start at any byte address.
  std::memcpy(&w, p, sizeof w);
  return w;
}

template <class Word>
void storeWord(uint8_t* p, Word w) {
  std::memcpy(p, &w, sizeof w);
}

// loadWord and storeWord copy words in the machine's byte order while the 3-byte path builds the
// value by hand; the two agree on little-endian machines.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel values are read as little-endian words");

// Pixel values are little-endian: 2- and 4-byte ones move as whole words, which the compiler can
// vectorise; 3-byte ones byte by byte.
uint32_t readValue(const uint8_t* p, int bytes) {
  if (bytes == 4) return loadWord<uint32_t>(p);
  if (bytes == 2) return loadWord<uint16_t>(p);
  uint32_t v = 0;
#pragma GCC unroll 4
  // Goes from the last byte to the first, so bytes 11 22 33 (hex) give 0x332211; a size of 0 reads
  // nothing and gives 0.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void writeValue(uint8_t* p, int bytes, uint32_t v) {
  if (bytes == 4) return storeWord(p, v);
  if (bytes == 2) return storeWord(p, uint16_t(v));
#pragma GCC unroll 4
  for (int i = 0; i < bytes; ++i, v >>= 8) p[i] = uint8_t(v);
}

// Saturates to 0..255: NaN and negatives give 0, anything above 1 gives 255.
uint8_t floatToChannel8(float v) {
  // Written as a negated comparison so that NaN, which fails every ordered comparison, lands here
  // as well.
  if (!(v >= 0.0f)) return 0;
  if (v > 1.0f) return 255;
  // Rounds down: 0.5 gives 127.
  return uint8_t(v * 255.0f);
}

// Position of a pixel that may share its byte with others (4-bit pixels).
template <class Byte>
struct BitCursor {
  Byte* byte;
  int bit;

  // Moves on by a pixel and carries full bytes into the pointer. Two 4-bit steps take bit from 0
  // to 4, then to 0 of the next byte; a 32-bit step adds 4 bytes and leaves bit alone.
  void advance(int bits) {
    bit += bits;
    byte += bit >> 3;
    bit &= 7;
  }
};

// Masks of an integer layout with each channel's width and position.
struct ChannelLayout {
  uint32_t mask[4];
  int bits[4];
  int shift[4];
  int bytes;

  constexpr explicit ChannelLayout(const SurfaceFormat& format)
      : mask(), bits(), shift(), bytes(valueBytes(descOf(format).bitsPerPixel)) {
    const SurfaceFormatDesc& desc = descOf(format);
    for (int c = 0; c < 4; ++c) {
      mask[c] = maskOf(desc, c);
      bits[c] = countBits(mask[c]);
      shift[c] = lowestBit(mask[c]);
    }
  }

  constexpr bool has(int c) const { return bits[c] != 0; }

  // No bit replication: a 5-bit 31 reads 248. An absent channel reads 0.
  Channels8 channels(uint32_t value) const {
    Channels8 out;
    // The test for the channel must come before the shift, since an absent channel has shift 32,
    // which is undefined for a 32-bit value.
    for (int c = 0; c < 4; ++c)
      out.c[c] = has(c) ? uint8_t(((value & mask[c]) >> shift[c]) << (8 - bits[c])) : 0;
    return out;
  }
};

// Built on first use and then shared, so that FloatSource::layout() can return a reference that
// outlives the source.
const ChannelLayout& a8b8g8r8Layout() {
  static const ChannelLayout layout(SF::A8B8G8R8);
  return layout;
}

// Converts an integer pixel value into another integer layout, with the result of widening each
// channel to 8 bits (no replication) and truncating it to the destination width, moving each
// channel by one shift (never wrapping: the kept bits land inside the destination channel). Channels the
// source lacks, and bits outside every destination mask, are all ones; where destination masks overlap (L8)
// the later channel wins.
class ChannelMap {
 public:
  // Works out once per format pair what map() needs for each pixel: the source bits to keep, one
  // shift and the destination bits to fill.
  constexpr ChannelMap(const ChannelLayout& source, const SurfaceFormat& destination)
      : m_ones(0xFFFFFFFF), m_sourceMask(), m_leftShift(), m_rightShift(), m_ownMask() {
    ChannelLayout target(destination);
    uint32_t laterMasks = 0;
    // Runs from alpha down to red so that a later channel claims shared bits first. For L8, whose
    // three colour masks are equal, blue takes all 8 bits and red and green are left with none.
    for (int c = 3; c >= 0; --c) {
      uint32_t ownMask = target.mask[c] & ~laterMasks;
      laterMasks |= target.mask[c];
      bool moved = source.has(c) && target.has(c);
      // Clears just the bits that a source channel will fill. X8R8G8B8 has no alpha, so in
      // A8R8G8B8 those bits stay set and alpha becomes 255.
      if (source.has(c)) m_ones &= ~ownMask;
      m_ownMask[c] = moved ? ownMask : 0;
      m_sourceMask[c] = moved ? source.mask[c] & keptBits(source, target, c) : 0;
      // Lines up the top bits of both channels. Red from A8R8G8B8 to R5G6B5 gives 11 + 5 - 16 - 8
      // = -8, a right shift by 8 that takes 0x00F80000 to 0xF800.
      const int up = moved ? target.shift[c] + target.bits[c] - source.shift[c] - source.bits[c] : 0;
      m_leftShift[c] = std::max(up, 0);
      m_rightShift[c] = std::max(-up, 0);
    }
  }

  // At most one of a channel's two shifts is non-zero, so applying both needs no branch; a channel
  // that is not moved has zero masks and adds nothing.
  constexpr uint32_t map(uint32_t value) const {
    uint32_t out = m_ones;
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c)
      out |= ((value & m_sourceMask[c]) << m_leftShift[c] >> m_rightShift[c]) & m_ownMask[c];
    return out;
  }

 private:
  // The source bits that survive truncation to the target width.
  static constexpr uint32_t keptBits(const ChannelLayout& source, const ChannelLayout& target, int c) {
    // Zero when the target is at least as wide. 8 bits going to 5 drop 3, so for red at shift 16
    // the bits below 19 are cleared.
    int dropped = std::max(0, source.bits[c] - target.bits[c]);
    return ~uint32_t((uint64_t(1) << (source.shift[c] + dropped)) - 1);
  }

  uint32_t m_ones;
  uint32_t m_sourceMask[4];
  int m_leftShift[4];
  int m_rightShift[4];
  uint32_t m_ownMask[4];
};

// Reads an integer source, directly or through its palette.
class IntegerSource {
 public:
  // The palette is used just for a paletted format. If a paletted format comes with a null
  // palette, its own layout applies, which has no channels, so the values read carry no colour.
  IntegerSource(const SurfaceFormat& format, const void* src, const SurfaceFormat& paletteFormat,
                const void* palette)
      : m_palette(format.isPaletted() ? static_cast<const uint8_t*>(palette) : nullptr),
        m_layout(m_palette ? paletteFormat : format),
        m_pixelBits(format.bitsPerPixel()),
        m_indexMask(format.type() == SF::P4 ? 15 : 255),
        m_entryBytes(paletteFormat.bitsPerPixel() / 8),
        m_cursor{static_cast<const uint8_t*>(src), 0} {}

  const ChannelLayout& layout() const { return m_layout; }
  bool has(int c) const { return m_layout.has(c); }

  // The pixel's value in layout().
  uint32_t nextValue() {
    // The address must be taken before the cursor moves. With a palette the cursor steps by the
    // size of an index while the value read has the size of a palette entry.
    const uint8_t* p = m_palette ? m_palette + paletteIndex() * m_entryBytes : m_cursor.byte;
    m_cursor.advance(m_pixelBits);
    return readValue(p, m_layout.bytes);
  }

  Channels8 next() { return m_layout.channels(nextValue()); }

 private:
  // P4 reads the high nibble first.
  int paletteIndex() const {
    // For P4 this gives 4 at bit 0 and 0 at bit 4; for P8 it is 0 throughout.
    int shift = (((8 - m_pixelBits) % 8) - m_cursor.bit + 8) % 8;
    return (*m_cursor.byte >> shift) & m_indexMask;
  }

  // Must stay declared before m_layout: members are initialised in declaration order, and
  // m_layout's initialiser tests this pointer.
  const uint8_t* m_palette;
  ChannelLayout m_layout;
  int m_pixelBits;
  int m_indexMask;
  int m_entryBytes;
  BitCursor<const uint8_t> m_cursor;
};

// Reads half or single float elements; absent colour channels read 0 and absent alpha 1.
class FloatSource {
 public:
  FloatSource(const SurfaceFormat& format, const void* src)
      : m_info(hdrInfoOf(format)),
        m_pixelBytes(format.bitsPerPixel() / 8),
        m_src(static_cast<const uint8_t*>(src)) {}

  // Every channel has a value; towards integer layouts they travel as A8B8G8R8.
  const ChannelLayout& layout() const { return a8b8g8r8Layout(); }
  bool has(int) const { return true; }

  uint32_t nextValue() {
    ChannelsF f = next();
    uint32_t value = 0;
    // Packs alpha first, so red ends in the lowest byte, as the A8B8G8R8 layout promises. Values
    // outside 0..1 are clamped on this route, but not through next().
    for (int c = 3; c >= 0; --c) value = (value << 8) | floatToChannel8(f.c[c]);
    return value;
  }

  ChannelsF next() {
    ChannelsF out;
    for (int c = 0; c < 4; ++c) {
      int element = m_info.channelElement[c];
      // A negative element marks a channel the format lacks; it must not reach readElement, which
      // would read before the pixel.
      out.c[c] = element < 0 ? (c == kAlpha ? 1.0f : 0.0f) : readElement(element);
    }
    m_src += m_pixelBytes;
    return out;
  }

 private:
  float readElement(int element) const {
    if (m_info.bitsPerChannel == 16) {
      uint16_t half;
      std::memcpy(&half, m_src + 2 * element, sizeof half);
      return halfToFloat(half);
    }
    float v;
    std::memcpy(&v, m_src + 4 * element, sizeof v);
    return v;
  }

  const HdrFormatInfo& m_info;
  int m_pixelBytes;
  const uint8_t* m_src;
};

// Stores a value of bitsPerPixel bits little-endian; 4-bit values go into the nibble at the
// cursor, the first pixel of a byte into the low nibble.
void storeValue(BitCursor<uint8_t>& cursor, int bitsPerPixel, uint32_t value) {
  // Rewrites one nibble and keeps the other: storing 3 at bit 4 of 0xAB gives 0x3B. The byte is
  // read first, so it must be readable.
  if (bitsPerPixel == 4) {
    *cursor.byte = uint8_t((*cursor.byte & ~(0xF << cursor.bit)) | ((value & 0xF) << cursor.bit));
  } else if (bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32) {
    writeValue(cursor.byte, bitsPerPixel / 8, value);
  }
  cursor.advance(bitsPerPixel);
}

// Stores integer pixels through a channel map that is built once from the source's layout; each
// pixel then costs one read, one map and one store.
class IntegerDestination {
 public:
  template <class Source>
  IntegerDestination(const SurfaceFormat& format, void* dst, const Source& source)
      : m_bits(format.bitsPerPixel()),
        m_cursor{static_cast<uint8_t*>(dst), 0},
        m_map(source.layout(), format) {}

  template <class Source>
  void take(Source& source) {
    storeValue(m_cursor, m_bits, m_map.map(source.nextValue()));
  }

 private:
  int m_bits;
  BitCursor<uint8_t> m_cursor;
  ChannelMap m_map;
};

// Writes the index of the nearest palette entry (sum of squared channel differences; the lowest
// index wins a tie).
class PaletteDestination {
 public:
  // Expands the whole palette to 8-bit channels up front so that pixels can be compared directly.
  // It reads 16 entries for P4 and 256 otherwise, so the palette must hold that many.
  PaletteDestination(const SurfaceFormat& format, void* dst, const SurfaceFormat& paletteFormat,
                     const void* palette)
      : m_bits(format.bitsPerPixel()), m_cursor{static_cast<uint8_t*>(dst), 0} {
    ChannelLayout layout(paletteFormat);
    int entryBytes = paletteFormat.bitsPerPixel() / 8;
    int entries = format.type() == SF::P4 ? 16 : 256;
    const uint8_t* p = static_cast<const uint8_t*>(palette);
    for (int i = 0; i < entries; ++i)
      m_entries.push_back(layout.channels(readValue(p + i * entryBytes, layout.bytes)));
  }

  template <class Source>
  void take(Source& source) {
    storeValue(m_cursor, m_bits, uint32_t(nearestEntry(source.layout().channels(source.nextValue()))));
  }

 private:
  // Alpha counts in the distance like a colour; a layout without alpha reads 0 there, on either
  // side.
  int nearestEntry(const Channels8& ch) const {
    int best = -1;
    // Above the largest possible distance, 4 * 255 * 255 = 260100, so the first entry is accepted
    // and the result is a valid index.
    int bestDistance = 1 << 30;
    // Stops at an exact match, since no later entry can be nearer.
    for (size_t i = 0; i < m_entries.size() && bestDistance > 0; ++i) {
      int distance = 0;
      for (int c = 0; c < 4; ++c) {
        int d = int(ch.c[c]) - int(m_entries[i].c[c]);
        distance += d * d;
      }
      if (distance < bestDistance) {
        bestDistance = distance;
        best = int(i);
      }
    }
    return best;
  }

  int m_bits;
  BitCursor<uint8_t> m_cursor;
  std::vector<Channels8> m_entries;
};

// Writes the channels that have an element as half or single floats; other bytes stay untouched.
class FloatDestination {
 public:
  template <class Source>
  FloatDestination(const SurfaceFormat& format, void* dst, const Source& source)
      : m_info(hdrInfoOf(format)),
        m_pixelBytes(format.bitsPerPixel() / 8),
        m_dst(static_cast<uint8_t*>(dst)) {
    // Copied once because put() receives bare channel values, from which a missing channel cannot
    // be told apart from a stored 0.
    for (int c = 0; c < 4; ++c) m_sourceHas[c] = source.has(c);
  }

  template <class Source>
  void take(Source& source) {
    // The source's type selects the overload: integer channels are scaled to 0..1 first, float
    // channels go out without scaling or clamping.
    put(source.next());
  }

 private:
  void put(const Channels8& ch) {
    ChannelsF f;
    // Channels the source lacks, alpha included, are written as 0, unlike the all-ones fill of
    // integer destinations.
    for (int c = 0; c < 4; ++c) f.c[c] = m_sourceHas[c] ? ch.c[c] * kChannelToFloat : 0.0f;
    put(f);
  }

  void put(const ChannelsF& f) {
    for (int c = 0; c < 4; ++c) {
      int element = m_info.channelElement[c];
      if (element >= 0) writeElement(element, f.c[c]);
    }
    m_dst += m_pixelBytes;
  }

  void writeElement(int element, float v) {
    if (m_info.bitsPerChannel == 16) {
      uint16_t half = floatToHalf(v);
      std::memcpy(m_dst + 2 * element, &half, sizeof half);
    } else {
      std::memcpy(m_dst + 4 * element, &v, sizeof v);
    }
  }

  const HdrFormatInfo& m_info;
  // Step to the next pixel, whichever of its elements were written.
  int m_pixelBytes;
  uint8_t* m_dst;
  bool m_sourceHas[4];
};

// The common case, whole-byte integer pixels without palettes, compiled per pair of pixel sizes
// around the same channel map as the general path.
template <int SrcBytes, int DstBytes>
inline void convertBytePackedRun(const ChannelMap& channelMap, const uint8_t* src, uint8_t* dst, int count) {
  const ChannelMap map = channelMap;  // a local copy: the byte stores cannot alias it
  for (int i = 0; i < count; ++i, src += SrcBytes, dst += DstBytes) {
    // The sizes are template constants, so the branches on size inside readValue and writeValue
    // can be resolved at compile time.
    writeValue(dst, DstBytes, map.map(readValue(src, SrcBytes)));
  }
}

typedef void (*BytePackedRun)(const ChannelMap&, const uint8_t*, uint8_t*, int);

// Kernels for one source size; the entry at index n writes n + 1 bytes per pixel.
template <int SrcBytes>
struct BytePackedRunsFrom {
  static constexpr BytePackedRun runs[4] = {
      convertBytePackedRun<SrcBytes, 1>, convertBytePackedRun<SrcBytes, 2>, convertBytePackedRun<SrcBytes, 3>,
      convertBytePackedRun<SrcBytes, 4>};
};

// Indexed by source bytes - 1, then destination bytes - 1: 24-bit to 16-bit is [2][1].
const BytePackedRun* const kBytePackedRuns[4] = {BytePackedRunsFrom<1>::runs, BytePackedRunsFrom<2>::runs,
                                                 BytePackedRunsFrom<3>::runs, BytePackedRunsFrom<4>::runs};

// The pairs images and textures meet most (the readers' layouts to the upload layouts), compiled with
// their channel maps as constants: the same conversion, with every mask and rotation folded into the
// code and the pixel reads and writes merged into whole words.
template <SF::SurfaceFormatType SRC, SF::SurfaceFormatType DST>
void convertCommonPair(const uint8_t* src, uint8_t* dst, int count) {
  static constexpr ChannelMap map{ChannelLayout(SRC), DST};
  convertBytePackedRun<valueBytes(FORMATDESC[SRC].bitsPerPixel), valueBytes(FORMATDESC[DST].bitsPerPixel)>(
      map, src, dst, count);
}

// One specialised conversion and the exact formats it serves; run takes the source, the
// destination and the number of pixels.
struct CommonPair {
  SF::SurfaceFormatType src;
  SF::SurfaceFormatType dst;
  void (*run)(const uint8_t*, uint8_t*, int);
};

template <SF::SurfaceFormatType SRC, SF::SurfaceFormatType DST>
constexpr CommonPair commonPair() {
  return {SRC, DST, &convertCommonPair<SRC, DST>};
}

// Entries affect speed, not results: a byte-packed pair left out takes the general kernels with an
// equal map. An entry must join integer formats of 1 to 4 whole bytes without palette or
// compression, because this table is searched before isBytePacked is asked.
const CommonPair kCommonPairs[] = {
    commonPair<SF::B8G8R8, SF::A8B8G8R8>(),   commonPair<SF::R8G8B8, SF::A8B8G8R8>(),
    commonPair<SF::A8R8G8B8, SF::A8B8G8R8>(), commonPair<SF::X8R8G8B8, SF::A8B8G8R8>(),
    commonPair<SF::A8B8G8R8, SF::A8R8G8B8>(), commonPair<SF::B8G8R8, SF::A8R8G8B8>(),
    commonPair<SF::R8G8B8, SF::A8R8G8B8>(),   commonPair<SF::A8B8G8R8, SF::B8G8R8>(),
    commonPair<SF::A8R8G8B8, SF::B8G8R8>(),   commonPair<SF::A8R8G8B8, SF::R5G6B5>(),
    commonPair<SF::A8B8G8R8, SF::R5G6B5>(),   commonPair<SF::B8G8R8, SF::R5G6B5>(),
    commonPair<SF::R8G8B8, SF::R5G6B5>(),     commonPair<SF::A8R8G8B8, SF::A4R4G4B4>(),
    commonPair<SF::A8B8G8R8, SF::A4B4G4R4>(),
};

// The kernel of a common pair, or null.
void (*commonPairRun(const SurfaceFormat& src, const SurfaceFormat& dst))(const uint8_t*, uint8_t*, int) {
  for (const CommonPair& pair : kCommonPairs)
    if (pair.src == src.type() && pair.dst == dst.type()) return pair.run;
  return nullptr;
}

// Tells whether a format fits the kernel table. The lower limit matters because 0 bits would pass
// the remainder test and then give index -1; the upper one keeps the index below 4.
bool isBytePacked(const SurfaceFormat& format) {
  int bits = format.bitsPerPixel();
  return !format.isFloat() && !format.isPaletted() && !format.isCompressed() && bits % 8 == 0 && bits >= 8 &&
         bits <= 32;
}

// Both sides keep their own position and move on with each pixel, so the pixels must be taken one
// after another, from the first.
template <class Source, class Destination>
void convertRun(Source& source, Destination destination, int count) {
  for (int i = 0; i < count; ++i) destination.take(source);
}

// Chooses the destination type once per run, so the loop over pixels has no format switch.
template <class Source>
void convertRunTo(const SurfaceFormat& dstFormat, void* dst, const SurfaceFormat& dstPaletteFormat,
                  const void* dstPalette, Source& source, int count) {
  if (dstFormat.isFloat()) {
    convertRun(source, FloatDestination(dstFormat, dst, source), count);
  } else if (dstFormat.isPaletted() && dstPalette) {
    convertRun(source, PaletteDestination(dstFormat, dst, dstPaletteFormat, dstPalette), count);
  } else {
    // A paletted destination without a palette also comes here; its layout has no channels, so
    // each index is stored with all bits set.
    convertRun(source, IntegerDestination(dstFormat, dst, source), count);
  }
}

}  // namespace

// 0 for UNKNOWN and the DXT types; the size of a DXT image has to come from getMemoryUsage.
int SurfaceFormat::bitsPerPixel() const {
  return FORMATDESC[m_type].bitsPerPixel;
}

// Compressed formats have no masks in the table, so those with alpha are named here. DXT1 is among
// them because its blocks can hold a transparent colour.
bool SurfaceFormat::hasAlpha() const {
  switch (m_type) {
    case DXT1:
    case DXT3:
    case DXT5:
    case RGBA_PVRTC_GL_2BPP:
    case RGBA_PVRTC_GL_4BPP:
      return true;
    default:
      return FORMATDESC[m_type].alphaMask != 0;
  }
}

const char* SurfaceFormat::toString() const {
  return FORMAT_NAMES[m_type];
}

int SurfaceFormat::getMemoryUsage(int width, int height) const {
  // 64-bit, so that width * bits * height does not overflow before the division; the result must
  // still fit an int.
  long long w = width;
  long long h = height;
  switch (m_type) {
    case DXT1:
      // Partial blocks count as whole: 5 x 5 pixels take 2 * 2 blocks, 32 bytes.
      return int(((w + 3) / 4) * ((h + 3) / 4) * 8);
    case DXT3:
    case DXT5:
      return int(((w + 3) / 4) * ((h + 3) / 4) * 16);
    case RGB_PVRTC_GL_2BPP:
    case RGBA_PVRTC_GL_2BPP:
      // The minimum sides match the padding in decodePVRTCToA8B8G8R8: even a 1 x 1 image takes 16
      // * 8 * 2 / 8 = 32 bytes.
      return int(std::max(w, 16LL) * std::max(h, 8LL) * 2 / 8);
    case RGB_PVRTC_GL_4BPP:
    case RGBA_PVRTC_GL_4BPP:
      return int(std::max(w, 8LL) * std::max(h, 8LL) * 4 / 8);
    case ETC1_RGB_4BPP:
      // Whole 4 x 4 blocks of 8 bytes, so that sides that are not multiples of 4 are covered.
      return int(((w + 3) / 4) * ((h + 3) / 4) * 8);
    default:
      // Bits are summed over the whole image before dividing, with no row padding: a 5 x 2 P4
      // image takes 40 bits, 5 bytes.
      return int(w * bitsPerPixel() * h / 8);
  }
}

void SurfaceFormat::copyPixels(void* dst, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                               const SurfaceFormat& srcFormat, const void* src,
                               const SurfaceFormat& srcPaletteFormat, const void* srcPalette,
                               int count) const {
  // Equal formats are copied as raw bytes without looking at the palettes, so palette indices keep
  // their numbers even if the two palettes differ.
  if (*this == srcFormat) {
    size_t bytes = count > 0 ? size_t(bitsPerPixel()) * size_t(count) / 8 : 0;
    // Skips memcpy for an empty run, where it would still need valid pointers.
    if (bytes > 0) std::memcpy(dst, src, bytes);
    return;
  }
  // A run of pixels does not line up with blocks, so nothing is converted and the destination
  // keeps its contents; no error is reported.
  if (isCompressed() || srcFormat.isCompressed()) return;
  if (auto run = commonPairRun(srcFormat, *this)) {
    run(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count);
    return;
  }
  // After this test, what remains has a float or palette on one side, or pixels that are not 1 to
  // 4 whole bytes.
  if (isBytePacked(*this) && isBytePacked(srcFormat)) {
    ChannelMap map(ChannelLayout(srcFormat), *this);
    kBytePackedRuns[srcFormat.bitsPerPixel() / 8 - 1][bitsPerPixel() / 8 - 1](
        map, static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), count);
    return;
  }
  if (srcFormat.isFloat()) {
    FloatSource source(srcFormat, src);
    convertRunTo(*this, dst, dstPaletteFormat, dstPalette, source, count);
  } else {
    IntegerSource source(srcFormat, src, srcPaletteFormat, srcPalette);
    convertRunTo(*this, dst, dstPaletteFormat, dstPalette, source, count);
  }
}

namespace {

// Decodes every pixel of a block-compressed surface into A8R8G8B8 words, little-endian.
template <class DecodePixel>
void decodeEachPixel(uint8_t* out, int width, int height, DecodePixel decodePixel) {
  // Rows are written without padding, so out must hold width * height * 4 bytes and its pitch is
  // width * 4.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) writeValue(out + 4 * (size_t(y) * width + x), 4, decodePixel(x, y));
  }
}

}  // namespace

// Empty sizes return at once. An uncompressed source is converted straight from its rows; a
// compressed one needs a temporary 32-bit image, because neighbouring pixels share blocks.
void SurfaceFormat::copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPaletteFormat,
                               const void* dstPalette, const SurfaceFormat& srcFormat, const void* src,
                               int srcPitch, const SurfaceFormat& srcPaletteFormat, const void* srcPalette,
                               int width, int height) const {
  if (width <= 0 || height <= 0) return;
  auto convertRows = [&](const SurfaceFormat& rowFormat, const uint8_t* rows, int rowPitch,
                         const SurfaceFormat& rowPaletteFormat, const void* rowPalette) {
    for (int y = 0; y < height; ++y) {
      // The offsets are computed as ptrdiff_t, so a large surface does not overflow int and a
      // negative pitch steps backwards.
      copyPixels(static_cast<uint8_t*>(dst) + std::ptrdiff_t(y) * dstPitch, dstPaletteFormat, dstPalette,
                 rowFormat, rows + std::ptrdiff_t(y) * rowPitch, rowPaletteFormat, rowPalette, width);
    }
  };
  if (!srcFormat.isCompressed()) {
    convertRows(srcFormat, static_cast<const uint8_t*>(src), srcPitch, srcPaletteFormat, srcPalette);
    return;
  }
  std::vector<uint8_t> decoded(size_t(width) * size_t(height) * 4);
  // Right for the DXT and ETC1 decoders; the PVRTC branch changes it, as its decoder writes red
  // into the lowest byte.
  SurfaceFormat decodedFormat = A8R8G8B8;
  switch (srcFormat.type()) {
    case DXT1:
    case DXT3:
    case DXT5:
      decodeEachPixel(decoded.data(), width, height, [&](int x, int y) {
        return decodeDXTPixelA8R8G8B8(srcFormat.type(), src, srcPitch, x, y);
      });
      break;
    case ETC1_RGB_4BPP:
      // srcPitch plays no part here: ETC1 rows of blocks are taken as tightly packed and their
      // length follows from width.
      decodeEachPixel(decoded.data(), width, height,
                      [&](int x, int y) { return decodeETC1PixelA8R8G8B8(src, width, x, y); });
      break;
    default:  // PVRTC
      // The comparison relies on both 2 bpp types coming before the 4 bpp ones. The decoder
      // refuses sides that are not powers of two after padding, and then the destination is left
      // untouched.
      if (!decodePVRTCToA8B8G8R8(src, width, height, srcFormat.type() <= RGBA_PVRTC_GL_2BPP, decoded.data()))
        return;
      decodedFormat = A8B8G8R8;
  }
  // The decoded pixels have no palette, hence the default format and null. If the destination has
  // the decoded format, each row ends as a plain copy.
  convertRows(decodedFormat, decoded.data(), width * 4, SF(), nullptr);
}

}  // namespace gr
