/*
 * Holds a picture as a cairo surface with a scale, its pixels per point, and draws, resizes, crops
 * or encodes it. Callers give sizes and rectangles in points, which the code turns into pixels
 * where it makes new surfaces. Resizing and cropping leave this picture as it is and paint into a
 * new surface owned by the Image they return.
 */
#include <host/ui/GraphicsContext.h>
#include <host/ui/Image.h>
#include <host/ui/ImageCodec.h>

#include <cairo.h>

#include <cmath>

namespace host::ui {

// Takes over the caller's reference to surface, which the destructor drops.
Image::Image(cairo_surface_t* surface, float scale) : m_surface(surface), m_scale(scale) {}

Image::~Image() {
  cairo_surface_destroy(m_surface);
}

// Null when decoding gives no surface, as for a picture of more than maxPixels pixels. At scale 1
// a pixel is a point.
Ref<Image> Image::fromData(const uint8_t* data, size_t size, uint64_t maxPixels) {
  cairo_surface_t* surface = ImageCodec::decode(data, size, maxPixels);
  return surface ? make<Image>(surface, 1.0f) : nullptr;
}

int Image::pixelWidth() const {
  return cairo_image_surface_get_width(m_surface);
}
int Image::pixelHeight() const {
  return cairo_image_surface_get_height(m_surface);
}

Size Image::size() const {
  return {float(pixelWidth()) / m_scale, float(pixelHeight()) / m_scale};
}

void Image::drawInRect(GraphicsContext& context, const Rect& rect) const {
  // An empty picture would divide by zero below, and a scale of zero would leave the cairo context
  // in a lasting error.
  if (pixelWidth() == 0 || pixelHeight() == 0 || rect.isEmpty()) return;
  cairo_t* cr = context.cairo();
  cairo_save(cr);
  cairo_translate(cr, rect.x, rect.y);
  // From here one unit is one pixel of the picture: 100 pixels drawn 50 wide give a factor of 0.5.
  cairo_scale(cr, rect.width / pixelWidth(), rect.height / pixelHeight());
  cairo_set_source_surface(cr, m_surface, 0, 0);
  // Edges stay sharp: the picture does not bleed into the transparent outside.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, pixelWidth(), pixelHeight());
  cairo_fill(cr);
  cairo_restore(cr);
  context.markDrawn();
}

Ref<Image> Image::resized(Size size, bool smooth) const {
  const int width = int(std::lround(size.width * m_scale)), height = int(std::lround(size.height * m_scale));
  // A size can round to nothing: 0.2 points at scale 2 are 0.4 pixels, so 0.
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // Taken from the rounded pixel sizes, so the picture fills the new surface exactly.
  cairo_scale(cr, double(width) / pixelWidth(), double(height) / pixelHeight());
  cairo_set_source_surface(cr, m_surface, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  return make<Image>(surface, m_scale);
}

Ref<Image> Image::cropped(const Rect& rect) const {
  // At scale 2, {10, 10, 20, 20} on a picture of 50 x 50 pixels becomes {20, 20, 40, 40} and is
  // cut to {20, 20, 30, 30}.
  const Rect pixels = Rect{rect.x * m_scale, rect.y * m_scale, rect.width * m_scale, rect.height * m_scale}
                          .integral()
                          .intersection(Rect{0, 0, float(pixelWidth()), float(pixelHeight())});
  if (pixels.isEmpty()) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pixels.width), int(pixels.height));
  cairo_t* cr = cairo_create(surface);
  // Shifted so the crop's corner falls on (0, 0).
  cairo_set_source_surface(cr, m_surface, -pixels.x, -pixels.y);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return make<Image>(surface, m_scale);
}

std::vector<uint8_t> Image::pngData() const {
  return ImageCodec::encodePng(m_surface);
}

// Transparency is lost, coming out black; quality is clamped to 0 to 1.
std::vector<uint8_t> Image::jpegData(float quality) const {
  return ImageCodec::encodeJpeg(m_surface, quality);
}

}  // namespace host::ui
