#ifndef GR_SURFACEFORMAT_H
#define GR_SURFACEFORMAT_H

#include <cstdint>

namespace gr {

// Layout of a pixel in memory, and the one converter of pixel runs and rectangles between layouts.
class SurfaceFormat {
 public:
  enum SurfaceFormatType {
    UNKNOWN,
    R8G8B8,
    B8G8R8,
    A8R8G8B8,
    X8R8G8B8,
    X8B8G8R8,
    A8B8G8R8,
    R5G6B5,
    R5G5B5,
    R6G6B6,
    P4,
    P8,
    L8,
    A8L8,
    A1R5G5B5,
    X4R4G4B4,
    A4R4G4B4,
    A4B4G4R4,
    R4G4B4A4,
    A1B5G5R5,
    R5G5B5A1,
    R3G3B2,
    R3G2B3,
    A8,
    A8R3G3B2,
    A8R3G2B3,
    DXT1,
    DXT3,
    DXT5,
    RGB_PVRTC_GL_2BPP,
    RGBA_PVRTC_GL_2BPP,
    RGB_PVRTC_GL_4BPP,
    RGBA_PVRTC_GL_4BPP,
    ETC1_RGB_4BPP,
    R16F,
    G16R16F,
    A16B16G16R16F,
    R32F,
    G32R32F,
    A32B32G32R32F,
    D32,
    D24,
    D16,
    D24S8,
    SURFACE_FORMAT_COUNT
  };

  constexpr SurfaceFormat() : m_type(UNKNOWN) {}
  constexpr SurfaceFormat(SurfaceFormatType type) : m_type(type) {}

  constexpr SurfaceFormatType type() const { return m_type; }
  int bitsPerPixel() const;
  bool hasAlpha() const;
  const char* toString() const;

  // Block-compressed (DXT, PVRTC, ETC1), 16/32-bit float channels, palette indices.
  bool isCompressed() const { return m_type >= DXT1 && m_type <= ETC1_RGB_4BPP; }
  bool isFloat() const { return m_type >= R16F && m_type <= A32B32G32R32F; }
  bool isPaletted() const { return m_type == P4 || m_type == P8; }
  bool isPVRTC() const { return m_type >= RGB_PVRTC_GL_2BPP && m_type <= RGBA_PVRTC_GL_4BPP; }

  // Bytes of a width x height surface; getMemoryUsage(width, 1) is the row pitch.
  int getMemoryUsage(int width, int height) const;

  // Converts a run of count pixels from srcFormat into this format. Palettes are read only for
  // P4 and P8. A pair that cannot be converted (compressed on either side) is left untouched.
  void copyPixels(void* dst, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                  const SurfaceFormat& srcFormat, const void* src, const SurfaceFormat& srcPaletteFormat,
                  const void* srcPalette, int count) const;

  // Converts a width x height rectangle, decoding DXT, ETC1 and PVRTC sources. A PVRTC source
  // must be a whole mip level.
  void copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                  const SurfaceFormat& srcFormat, const void* src, int srcPitch,
                  const SurfaceFormat& srcPaletteFormat, const void* srcPalette, int width, int height) const;

  bool operator==(const SurfaceFormat& other) const { return m_type == other.m_type; }
  bool operator!=(const SurfaceFormat& other) const { return m_type != other.m_type; }

 private:
  SurfaceFormatType m_type;
};

// One row of FORMATDESC: the masks apply to the pixel read as a little-endian integer of its size.
struct SurfaceFormatDesc {
  SurfaceFormat::SurfaceFormatType type;
  int bitsPerPixel;
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  uint32_t alphaMask;
};

// One row of HDR_INFO: element index of red, green, blue and alpha within the pixel (-1: absent).
struct HdrFormatInfo {
  SurfaceFormat::SurfaceFormatType format;
  int bitsPerChannel;
  int channelElement[4];
};

extern const SurfaceFormatDesc FORMATDESC[SurfaceFormat::SURFACE_FORMAT_COUNT];
extern const char* const FORMAT_NAMES[SurfaceFormat::SURFACE_FORMAT_COUNT];
extern const HdrFormatInfo HDR_INFO[6];

}  // namespace gr

#endif
