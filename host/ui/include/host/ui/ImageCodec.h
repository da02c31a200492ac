#ifndef HOST_UI_IMAGECODEC_H
#define HOST_UI_IMAGECODEC_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace host::ui {

// PNG (read by the core library's reader, img::ImageReader, with its libpng limits; written by
// cairo's writer) and JPEG (libjpeg) to and from ARGB32 surfaces. Corrupt or truncated input gives
// null, never a crash: libjpeg's errors return through its setjmp boundary and nothing throws
// through either library. A picture whose header declares more than the caller's number of pixels
// is refused before any pixel memory is taken (a corrupt or hostile header can claim 65535 x
// 65535); a PNG of more than img::ImageReader::MAX_SURFACE_PIXELS is refused too. Where a picture
// is refused, whyNot (when given) says why: "too large: W x H pixels, more than N" for one past
// its bound, else "not a readable PNG or JPEG picture". Decoding may run on any thread.
class ImageCodec {
 public:
  static bool isPng(const uint8_t* data, size_t size);
  static bool isJpeg(const uint8_t* data, size_t size);
  // A PNG or JPEG picture, told apart by its first bytes: a new surface, or null for neither.
  static cairo_surface_t* decode(const uint8_t* data, size_t size, uint64_t maxPixels,
                                 std::string* whyNot = nullptr);
  // A new surface, or null.
  static cairo_surface_t* decodePng(const uint8_t* data, size_t size, uint64_t maxPixels,
                                    std::string* whyNot = nullptr);
  static cairo_surface_t* decodeJpeg(const uint8_t* data, size_t size, uint64_t maxPixels,
                                     std::string* whyNot = nullptr);
  // Empty on failure.
  static std::vector<uint8_t> encodePng(cairo_surface_t* surface);
  // quality from 0 to 1.
  static std::vector<uint8_t> encodeJpeg(cairo_surface_t* surface, float quality);
};

}  // namespace host::ui

#endif
