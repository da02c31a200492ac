/*
 * Owns a cairo pixel surface for an area measured in points, created with the store and destroyed
 * with it.
 */
#include <host/ui/BackingStore.h>

#include <cairo.h>

#include <cmath>

namespace host::ui {

namespace {
// Rounds up, so a partly covered pixel counts: 10.2 points at scale 2 give 21.
int pixels(float points, float scale) {
  return std::max(0, int(std::ceil(points * scale)));
}
}  // namespace

BackingStore::BackingStore(Size size, float scale)
    : m_size(size),
      m_scale(scale),
      m_pixelWidth(pixels(size.width, scale)),
      m_pixelHeight(pixels(size.height, scale)),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_pixelWidth, m_pixelHeight)) {}

BackingStore::~BackingStore() {
  cairo_surface_destroy(m_surface);
}

}  // namespace host::ui
