/*
 * Owns a cairo ARGB32 image surface and gives read access to its bytes and single pixels.
 */
#include <host/ui/Picture.h>

#include <cairo.h>

namespace host::ui {

Picture::Picture(int width, int height)
    : m_width(width),
      m_height(height),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

Picture::~Picture() {
  cairo_surface_destroy(m_surface);
}

int Picture::stride() const {
  return cairo_image_surface_get_stride(m_surface);
}

const uint8_t* Picture::data() const {
  // Cairo may hold drawing back, so the bytes are current only after a flush.
  cairo_surface_flush(m_surface);
  return cairo_image_surface_get_data(m_surface);
}

uint32_t Picture::pixel(int x, int y) const {
  // Points outside the picture read as transparent.
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  // The stride counts bytes, so the row is found before the cast to pixels.
  return reinterpret_cast<const uint32_t*>(data() + y * stride())[x];
}

}  // namespace host::ui
