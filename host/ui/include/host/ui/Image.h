#ifndef HOST_UI_IMAGE_H
#define HOST_UI_IMAGE_H

#include <host/Geometry.h>
#include <host/ui/Object.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace host::ui {

class GraphicsContext;

// An immutable picture: premultiplied ARGB pixels and a scale (pixels per point); images decoded
// from bytes have scale 1, so their size in points is their size in pixels.
class Image : public Object {
 public:
  // Takes the surface (an ARGB32 image surface).
  Image(cairo_surface_t* surface, float scale);
  ~Image() override;

  // The most pixels a decoded picture may have: any picture (a photo, say), and one the service or a
  // theme sends for the screens, which is never larger than the largest screen's 2048 x 1536.
  static constexpr uint64_t MAX_PIXELS = uint64_t(8192) * 8192;
  static constexpr uint64_t MAX_SCREEN_PIXELS = uint64_t(2048) * 2048;

  // A PNG or JPEG picture; null when the bytes are neither, do not decode, or declare more than
  // maxPixels pixels (refused from the header, before any pixel memory is taken).
  static Ref<Image> fromData(const uint8_t* data, size_t size, uint64_t maxPixels = MAX_PIXELS);
  static Ref<Image> fromData(const std::vector<uint8_t>& data, uint64_t maxPixels = MAX_PIXELS) {
    return fromData(data.data(), data.size(), maxPixels);
  }

  Size size() const;
  float scale() const { return m_scale; }
  int pixelWidth() const;
  int pixelHeight() const;
  cairo_surface_t* surface() const { return m_surface; }

  // Drawn stretched into rect.
  void drawInRect(GraphicsContext& context, const Rect& rect) const;
  // A copy of size points (rounded to whole pixels); smooth=false picks the nearest pixels.
  Ref<Image> resized(Size size, bool smooth) const;
  // The part of the picture in rect (points), clipped to the picture; null when nothing is left.
  Ref<Image> cropped(const Rect& rect) const;

  // Encoded; empty when encoding failed. JPEG has no alpha: transparent parts become black.
  std::vector<uint8_t> pngData() const;
  std::vector<uint8_t> jpegData(float quality) const;

 private:
  cairo_surface_t* m_surface;
  float m_scale;
};

}  // namespace host::ui

#endif
