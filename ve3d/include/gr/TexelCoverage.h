#ifndef GR_TEXELCOVERAGE_H
#define GR_TEXELCOVERAGE_H

#include <gr/SurfaceFormat.h>

#include <cstdint>
#include <vector>

namespace gr {

// What the texels of a texture's top level do where they are drawn, recorded as they are written: a
// clear texel (every channel 0) adds nothing under premultiplied blending, an opaque one (alpha at its
// maximum) hides what lies under it. A texel not yet written, or written in a format that cannot be read
// texel by texel (compressed, paletted, floating point), is neither; an alpha-only texel is never clear. In a
// format without alpha every texel is opaque and none is clear.
class TexelCoverage {
 public:
  TexelCoverage(int width, int height, const SurfaceFormat& format);

  int width() const { return m_width; }
  int height() const { return m_height; }

  // Records a width x height block written at (x, y): pixels in format, rows packed as GL reads them. The
  // part outside the texture is ignored.
  void record(int x, int y, const void* pixels, const SurfaceFormat& format, int width, int height);

  // Texel (x, y); coordinates outside the texture wrap around, as a repeating texture's do.
  bool isClear(int x, int y) const { return (flagsAt(x, y) & CLEAR) != 0; }
  bool isOpaque(int x, int y) const { return (flagsAt(x, y) & OPAQUE) != 0; }

 private:
  enum : uint8_t { CLEAR = 1, OPAQUE = 2 };

  int m_width;
  int m_height;
  std::vector<uint8_t> m_flags;  // per texel, rows top to bottom; empty for a format without alpha

  uint8_t flagsAt(int x, int y) const;
};

}  // namespace gr

#endif
