#ifndef HOST_UI_IMAGECODEC_H
#define HOST_UI_IMAGECODEC_H

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace host::ui {

// PNG (through cairo's reader and writer, over libpng) and JPEG (libjpeg) to and from ARGB32
// surfaces. Corrupt or truncated input gives null, never a crash: libjpeg's errors return through
// its setjmp boundary and nothing throws through either library. JPEG pictures of more than 8192 x
// 8192 pixels are refused.
class ImageCodec {
 public:
  static bool isPng(const uint8_t* data, size_t size);
  static bool isJpeg(const uint8_t* data, size_t size);
  // A new surface, or null.
  static cairo_surface_t* decodePng(const uint8_t* data, size_t size);
  static cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size);
  // Empty on failure.
  static std::vector<uint8_t> encodePng(cairo_surface_t* surface);
  // quality from 0 to 1.
  static std::vector<uint8_t> encodeJpeg(cairo_surface_t* surface, float quality);
};

}  // namespace host::ui

#endif
