/*
 * Draws into a bitmap of its own through a GraphicsContext and hands out snapshots of it as
 * images.
 */
#include <host/ui/BitmapContext.h>

#include <cairo.h>

#include <cmath>

namespace host::ui {

BitmapContext::BitmapContext(Size size, float scale)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32,
                                           std::max(0, int(std::lround(size.width * scale))),
                                           std::max(0, int(std::lround(size.height * scale))))),
      m_scale(scale),
      m_context(new GraphicsContext(m_surface, scale)) {}

BitmapContext::~BitmapContext() {
  // The context goes first, while the surface it draws on still exists.
  m_context.reset();
  cairo_surface_destroy(m_surface);
}

Ref<Image> BitmapContext::makeImage() const {
  cairo_surface_flush(m_surface);
  cairo_surface_t* copy =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(m_surface),
                                 cairo_image_surface_get_height(m_surface));
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, m_surface, 0, 0);
  // SOURCE replaces the copy's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The image takes over the copy, so later drawing here leaves it unchanged.
  return make<Image>(copy, m_scale);
}

}  // namespace host::ui
