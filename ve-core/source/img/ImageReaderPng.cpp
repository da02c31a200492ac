#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Format.h>

#include <png.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

namespace img {

void readfunc(png_struct_def* png, unsigned char* data, size_t length);
void errorhandler(png_struct_def* png, const char* message);
void warninghandler(png_struct_def* png, const char* message);

namespace {

const int PNG_SIGNATURE_BYTES = 8;
// Deflate cannot pack more than 1032 bytes into one: a bound on what a file of n bytes can hold.
const int64_t MAX_DEFLATE_RATIO = 1032;
// libpng's own limits, so that no chunk's claimed length makes it allocate or read much: the
// largest chunk it may hold (a palette and its transparency take 1 KB), the ancillary chunks it may
// keep, and the image's sides (the surface size check refuses large images with a clearer message).
const png_alloc_size_t MAX_CHUNK_BYTES = 64 * 1024;
const png_uint_32 MAX_KEPT_CHUNKS = 32;
const png_uint_32 MAX_SIDE = 1 << 20;
// The ancillary chunks the reader has no use for (all but tRNS): libpng skips them unread.
const png_byte SKIPPED_CHUNKS[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0"
    "tEXt\0tIME\0zTXt";

// libpng's I/O and error pointer: what its callbacks leave for our side once setjmp returns, since
// nothing may be thrown through libpng's C frames.
struct PngSource {
  io::InputStream* in;
  std::exception_ptr streamFailure;
  char libraryError[256];
};

// Owns libpng's read and info structures.
class PngReadStructs {
 public:
  PngReadStructs(PngSource& source) : m_png(nullptr), m_info(nullptr) {
    m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, errorhandler, warninghandler);
    if (!m_png) throwFailure(source.in, "png_create_read_struct failed while loading \"{0}\"");
    m_info = png_create_info_struct(m_png);
    if (!m_info) {
      png_destroy_read_struct(&m_png, nullptr, nullptr);
      throwFailure(source.in, "png_create_info_struct failed while loading \"{0}\"");
    }
    png_set_read_fn(m_png, &source, readfunc);
    png_set_sig_bytes(m_png, PNG_SIGNATURE_BYTES);
    png_set_chunk_malloc_max(m_png, MAX_CHUNK_BYTES);
    png_set_chunk_cache_max(m_png, MAX_KEPT_CHUNKS);
    png_set_user_limits(m_png, MAX_SIDE, MAX_SIDE);
    png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, SKIPPED_CHUNKS, sizeof SKIPPED_CHUNKS / 5);
  }
  ~PngReadStructs() { png_destroy_read_struct(&m_png, &m_info, nullptr); }

  PngReadStructs(const PngReadStructs&) = delete;
  PngReadStructs& operator=(const PngReadStructs&) = delete;

  png_structp png() const { return m_png; }
  png_infop info() const { return m_info; }

  [[noreturn]] static void throwFailure(const io::InputStream* in, const char* message) {
    throw io::IOException(lang::Format(message, in->toString()));
  }

 private:
  png_structp m_png;
  png_infop m_info;
};

bool readIntoLibraryBuffer(PngSource* source, unsigned char* data, size_t length) noexcept {
  try {
    if (length > INT_MAX)
      throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", static_cast<double>(length),
                                         source->in->toString()));
    ImageReader::readFully(source->in, data, static_cast<int>(length));
    return true;
  } catch (...) {
    source->streamFailure = std::current_exception();
    return false;
  }
}

// Images below 8 bits per sample and 16-bit images both become 8 bits per sample; a transparent
// colour of a grey or truecolour image becomes an alpha channel. 8-bit palette images stay indexed.
void requestEightBitSamples(png_structp png, png_infop info, int bitDepth, int colorType) {
  if (bitDepth < 8) png_set_expand(png);
  if (bitDepth == 16) png_set_strip_16(png);
  bool direct = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB;
  if (direct && png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
}

gr::SurfaceFormat pngPixelFormat(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      return gr::SurfaceFormat::L8;
    case PNG_COLOR_TYPE_RGB:
      return gr::SurfaceFormat::B8G8R8;
    case PNG_COLOR_TYPE_PALETTE:
      return gr::SurfaceFormat::P8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return gr::SurfaceFormat::A8L8;
    default:
      return gr::SurfaceFormat::A8B8G8R8;
  }
}

// Bytes of pixel data the file's samples take before compression.
int64_t storedPixelBytes(png_structp png, png_infop info, int64_t width, int64_t height, int bitDepth) {
  return width * height * png_get_channels(png, info) * bitDepth / 8;
}

}  // namespace

void readfunc(png_struct_def* png, unsigned char* data, size_t length) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (!readIntoLibraryBuffer(source, data, length)) png_longjmp(png, 1);
}

void errorhandler(png_struct_def* png, const char* message) {
  PngSource* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->libraryError, sizeof(source->libraryError), "%s", message ? message : "");
  png_longjmp(png, 1);
}

void warninghandler(png_struct_def*, const char*) {}

void ImageReader::readHeader_png() {
  unsigned char signature[PNG_SIGNATURE_BYTES] = {};
  m_in->read(signature, PNG_SIGNATURE_BYTES);
  if (png_sig_cmp(signature, 0, PNG_SIGNATURE_BYTES) != 0)
    PngReadStructs::throwFailure(m_in, "png_check_sig failed while loading \"{0}\". File is not png?");
  PngSource source = {m_in, nullptr, ""};
  PngReadStructs structs(source);
  lang::Array<unsigned char*> rows;
  if (decodePng(structs.png(), structs.info(), rows)) return;
  if (source.streamFailure) std::rethrow_exception(source.streamFailure);
  throw io::IOException(
      lang::Format("png error while loading \"{0}\": {1}", m_in->toString(), source.libraryError));
}

bool ImageReader::decodePng(png_struct_def* png, png_info_def* info, lang::Array<unsigned char*>& rows) {
  // libpng's errors land here; everything after setjmp lives in decodePngImage, whose frame holds
  // nothing that needs destroying when libpng jumps over it.
  if (setjmp(png_jmpbuf(png))) return false;
  decodePngImage(png, info, rows);
  return true;
}

void ImageReader::decodePngImage(png_struct_def* png, png_info_def* info, lang::Array<unsigned char*>& rows) {
  png_read_info(png, info);
  png_uint_32 width, height;
  int bitDepth, colorType;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  int64_t minimumData = storedPixelBytes(png, info, width, height, bitDepth) / MAX_DEFLATE_RATIO;
  requestEightBitSamples(png, info, bitDepth, colorType);
  png_read_update_info(png, info);
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

  m_format = pngPixelFormat(colorType);
  m_colorMapFormat = gr::SurfaceFormat::UNKNOWN;
  checkSurfaceSize(width, height, m_format);
  requireData(minimumData);
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_bitsPerPixel = m_format.bitsPerPixel();
  m_scanlineBytes = m_format.getMemoryUsage(m_width, 1);
  m_mipLevels = 1;
  m_surfaceCount = 1;
  if (colorType == PNG_COLOR_TYPE_PALETTE) readPngColorMap(png, info);
  // Rows are sized for 8-bit samples of m_format; anything else would overrun them.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(m_scanlineBytes))
    PngReadStructs::throwFailure(m_in, "png row layout unsupported while loading \"{0}\"");

  m_surfaces.clear();
  m_surfaces.resize(1);
  Surface& surface = m_surfaces[0];
  surface.width = m_width;
  surface.height = m_height;
  surface.data.resize(m_height * m_scanlineBytes);
  rows.resize(m_height);
  for (int y = 0; y < m_height; ++y) rows[y] = surface.data.data() + y * m_scanlineBytes;
  png_read_image(png, rows.data());
}

void ImageReader::readPngColorMap(png_struct_def* png, png_info_def* info) {
  m_colorMapFormat = gr::SurfaceFormat::A8R8G8B8;
  std::memset(m_colorMap, 0xFF, sizeof(m_colorMap));
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &palette, &entries);
  for (int i = 0; i < std::min(entries, 256); ++i) {
    m_colorMap[4 * i] = palette[i].blue;
    m_colorMap[4 * i + 1] = palette[i].green;
    m_colorMap[4 * i + 2] = palette[i].red;
  }
  png_bytep alphas = nullptr;
  int alphaCount = 0;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
  for (int i = 0; i < std::min(alphaCount, 256); ++i) m_colorMap[4 * i + 3] = alphas[i];
}

}  // namespace img
