#include <gr/TexelCoverage.h>

#include <algorithm>

namespace gr {

namespace {

int wrapped(int coordinate, int size) {
  const int r = coordinate % size;
  return r < 0 ? r + size : r;
}

}  // namespace

TexelCoverage::TexelCoverage(int width, int height, const SurfaceFormat& format)
    : m_width(width), m_height(height) {
  if (format.hasAlpha()) m_flags.assign(size_t(width) * size_t(height), 0);
}

void TexelCoverage::record(int x, int y, const void* pixels, const SurfaceFormat& format, int width,
                           int height) {
  if (m_flags.empty()) return;
  const int left = std::max(x, 0), right = std::min(x + width, m_width);
  const int top = std::max(y, 0), bottom = std::min(y + height, m_height);
  if (left >= right || top >= bottom) return;
  // Texels that cannot be read one by one are neither clear nor opaque.
  const bool readable = !format.isCompressed() && !format.isPaletted() && !format.isFloat();
  // GL takes the colour of an alpha-only texel from the vertex: it adds to what lies under it even at alpha
  // 0.
  const bool clearable = format.type() != SurfaceFormat::A8;
  const SurfaceFormat argb(SurfaceFormat::A8R8G8B8);
  const int bytesPerPixel = format.bitsPerPixel() / 8;
  const int pitch = format.getMemoryUsage(width, 1);  // GL reads the rows packed
  std::vector<uint32_t> row(size_t(right - left));
  for (int ty = top; ty < bottom; ++ty) {
    uint8_t* flags = &m_flags[size_t(ty) * m_width + left];
    if (!readable) {
      std::fill(flags, flags + (right - left), uint8_t(0));
      continue;
    }
    const unsigned char* source =
        static_cast<const unsigned char*>(pixels) + (ty - y) * pitch + (left - x) * bytesPerPixel;
    argb.copyPixels(row.data(), SurfaceFormat(), nullptr, format, source, SurfaceFormat(), nullptr,
                    right - left);
    for (uint32_t pixel : row)
      *flags++ = (clearable && pixel == 0 ? CLEAR : 0) | (pixel >> 24 == 0xFF ? OPAQUE : 0);
  }
}

uint8_t TexelCoverage::flagsAt(int x, int y) const {
  if (m_flags.empty()) return OPAQUE;
  return m_flags[size_t(wrapped(y, m_height)) * m_width + wrapped(x, m_width)];
}

}  // namespace gr
