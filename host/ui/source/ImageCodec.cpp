#include <host/ui/ImageCodec.h>

#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Throwable.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace host::ui {

namespace {

const char UNREADABLE[] = "not a readable PNG or JPEG picture";

void refuse(std::string* whyNot, const std::string& reason) {
  if (whyNot) *whyNot = reason;
}

// Whether a picture of width by height pixels is within maxPixels; one past it is refused as too
// large.
bool withinPixels(uint64_t width, uint64_t height, uint64_t maxPixels, std::string* whyNot) {
  if (width * height <= maxPixels) return true;
  refuse(whyNot, "too large: " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels, more than " + std::to_string(maxPixels));
  return false;
}

// A PNG's size as its first chunk (IHDR, which must come first) declares it, when it is within
// maxPixels; no chunk counts as none, which libpng then refuses anyway.
bool pngWithinPixels(const uint8_t* data, size_t size, uint64_t maxPixels, std::string* whyNot) {
  const size_t SIGNATURE = 8, WIDTH = SIGNATURE + 8, HEIGHT = WIDTH + 4;
  if (size < HEIGHT + 4 || memcmp(data + SIGNATURE + 4, "IHDR", 4) != 0) return true;
  const auto bigEndian = [data](size_t at) {
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
           data[at + 3];
  };
  return withinPixels(bigEndian(WIDTH), bigEndian(HEIGHT), maxPixels, whyNot);
}

// Cairo's ARGB32 is premultiplied: each colour times alpha / 255, rounded as cairo rounds it.
void premultiply(cairo_surface_t* surface) {
  uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface), stride = cairo_image_surface_get_stride(surface);
  const auto times = [](uint32_t colour, uint32_t alpha) {
    const uint32_t product = colour * alpha + 0x80;
    return (product + (product >> 8)) >> 8;
  };
  for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * stride);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = row[x], alpha = pixel >> 24;
      if (alpha == 0xff) continue;
      row[x] = alpha << 24 | times(pixel >> 16 & 0xff, alpha) << 16 | times(pixel >> 8 & 0xff, alpha) << 8 |
               times(pixel & 0xff, alpha);
    }
  }
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// libjpeg reports errors by calling error_exit, which must not return: jump back to the caller.
struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf back;
};

void jumpBack(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}

// Warnings pass, except the two after which libjpeg makes up the rest of the picture (grey, from
// no data): a few hundred bytes could then claim a picture of millions of pixels and the time to
// decode it. Such a file is cut short or corrupt, and refused.
void refuseMadeUpData(j_common_ptr info, int level) {
  const int code = info->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) jumpBack(info);
}

// A progressive picture is decoded in one pass over the whole picture per scan, and a scan can take
// a few bytes: more scans than any encoder writes are refused.
const int MAX_JPEG_SCANS = 100;

void limitScans(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MAX_JPEG_SCANS)
    jumpBack(info);
}

void setUpErrors(JpegError& error) {
  jpeg_std_error(&error.manager);
  error.manager.error_exit = jumpBack;
  error.manager.emit_message = refuseMadeUpData;
}

// Fills surface rows from libjpeg's RGB scanlines; answers false when libjpeg gave up.
bool readJpegRows(jpeg_decompress_struct& info, JpegError& error, cairo_surface_t* surface,
                  std::vector<uint8_t>& row) {
  if (setjmp(error.back)) return false;
  uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[] = {row.data()};
    const unsigned y = info.output_scanline;
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    auto* out = reinterpret_cast<uint32_t*>(pixels + y * stride);
    for (unsigned x = 0; x < info.output_width; ++x)
      out[x] = 0xff000000u | uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
  }
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

bool ImageCodec::isPng(const uint8_t* data, size_t size) {
  static const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return size >= sizeof signature && memcmp(data, signature, sizeof signature) == 0;
}

bool ImageCodec::isJpeg(const uint8_t* data, size_t size) {
  return size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

cairo_surface_t* ImageCodec::decode(const uint8_t* data, size_t size, uint64_t maxPixels,
                                    std::string* whyNot) {
  if (isPng(data, size)) return decodePng(data, size, maxPixels, whyNot);
  if (isJpeg(data, size)) return decodeJpeg(data, size, maxPixels, whyNot);
  refuse(whyNot, UNREADABLE);
  return nullptr;
}

// Through the core library's PNG reader, whose libpng limits refuse chunks that claim or inflate to
// far more than the picture needs (a compressed text chunk can unpack to gigabytes), and takes no
// more pixels than its surfaces may have.
cairo_surface_t* ImageCodec::decodePng(const uint8_t* data, size_t size, uint64_t maxPixels,
                                       std::string* whyNot) {
  maxPixels = std::min<uint64_t>(maxPixels, img::ImageReader::MAX_SURFACE_PIXELS);
  if (!pngWithinPixels(data, size, maxPixels, whyNot)) return nullptr;
  if (size > size_t(INT_MAX)) {
    refuse(whyNot, UNREADABLE);
    return nullptr;
  }
  io::ByteArrayInputStream in(data, int(size));
  cairo_surface_t* surface = nullptr;
  try {
    img::ImageReader reader(&in, io::FILEFORMAT_PNG);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, reader.surfaceWidth(), reader.surfaceHeight());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
    cairo_surface_flush(surface);
    reader.readSurface(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
                       reader.surfaceWidth(), reader.surfaceHeight(), gr::SurfaceFormat::A8R8G8B8, nullptr,
                       gr::SurfaceFormat::UNKNOWN);
  } catch (const std::exception&) {
    cairo_surface_destroy(surface);
    refuse(whyNot, UNREADABLE);
    return nullptr;
  } catch (const lang::Throwable&) {
    cairo_surface_destroy(surface);
    refuse(whyNot, UNREADABLE);
    return nullptr;
  }
  premultiply(surface);
  cairo_surface_mark_dirty(surface);
  return surface;
}

cairo_surface_t* ImageCodec::decodeJpeg(const uint8_t* data, size_t size, uint64_t maxPixels,
                                        std::string* whyNot) {
  jpeg_decompress_struct info;
  JpegError error;
  setUpErrors(error);
  info.err = &error.manager;
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(error.back)) {
    jpeg_destroy_decompress(&info);
    if (surface) cairo_surface_destroy(surface);
    refuse(whyNot, UNREADABLE);
    return nullptr;
  }
  jpeg_create_decompress(&info);
  jpeg_progress_mgr progress = {};
  progress.progress_monitor = limitScans;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!withinPixels(info.image_width, info.image_height, maxPixels, whyNot)) {
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(info.output_width), int(info.output_height));
  std::vector<uint8_t> row(size_t(info.output_width) * 3);
  const bool complete =
      cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && readJpegRows(info, error, surface, row);
  jpeg_destroy_decompress(&info);
  if (!complete) {
    cairo_surface_destroy(surface);
    refuse(whyNot, UNREADABLE);
    return nullptr;
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

std::vector<uint8_t> ImageCodec::encodePng(cairo_surface_t* surface) {
  std::vector<uint8_t> out;
  if (cairo_surface_write_to_png_stream(surface, appendBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

std::vector<uint8_t> ImageCodec::encodeJpeg(cairo_surface_t* surface, float quality) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (!pixels || width == 0 || height == 0) return {};
  // Premultiplied ARGB to RGB: over black, so transparent parts come out black.
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(pixels + y * stride);
    for (int x = 0; x < width; ++x) {
      uint8_t* out = &rgb[(size_t(y) * width + x) * 3];
      out[0] = uint8_t(in[x] >> 16);
      out[1] = uint8_t(in[x] >> 8);
      out[2] = uint8_t(in[x]);
    }
  }
  jpeg_compress_struct info;
  JpegError error;
  setUpErrors(error);
  info.err = &error.manager;
  // libjpeg's output buffer lives on the heap, so it is still known after a jump back.
  struct Output {
    unsigned char* data = nullptr;
    unsigned long length = 0;
    ~Output() { free(data); }
  };
  const std::unique_ptr<Output> output(new Output);
  if (setjmp(error.back)) {
    jpeg_destroy_compress(&info);
    return {};
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &output->data, &output->length);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, int(std::lround(std::clamp(quality, 0.0f, 1.0f) * 100)), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row[] = {&rgb[size_t(info.next_scanline) * width * 3]};
    jpeg_write_scanlines(&info, row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::vector<uint8_t>(output->data, output->data + output->length);
}

}  // namespace host::ui
