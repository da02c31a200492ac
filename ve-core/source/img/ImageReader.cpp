/*
 * Decodes an image stream into pixels in a buffer the caller supplies. Construction and reset zero
 * the state and run the header parser for the given file format, so size, pixel format and row
 * size are known before pixels are asked for. After that readSurface takes one of two paths: BMP,
 * TGA and NTX rows are pulled from the stream as they are needed, while the other formats are
 * copied out of m_surfaces, one entry per call. Both paths move forward only, through the stream
 * position or m_surfaceIndex, so reading again from the start needs a reset. Bad or short input
 * ends in an IOException.
 */
#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/TempBuffer.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace img {

ImageReader::ImageReader(io::InputStream* in, io::FileFormat fileFormat)
    : m_in(nullptr),
      m_width(0),
      m_height(0),
      m_bitsPerPixel(0),
      m_scanlineBytes(0),
      m_mipLevels(1),
      m_surfaceCount(0),
      m_surfaceIndex(0),
      m_fileFormat(io::FILEFORMAT_UNKNOWN),
      m_bottomUp(false),
      m_rle(false) {
  // A bad header or an unsupported format throws from here, so the constructor itself can fail.
  reset(in, fileFormat);
}

ImageReader::~ImageReader() = default;

void ImageReader::reset(io::InputStream* in, io::FileFormat fileFormat) {
  m_in = in;
  m_width = 0;
  m_height = 0;
  m_bitsPerPixel = 0;
  m_scanlineBytes = 0;
  m_mipLevels = 1;
  m_surfaceCount = 0;
  m_surfaceIndex = 0;
  m_bottomUp = false;
  m_rle = false;
  // Entries a file leaves unset must not show whatever the previous image left behind.
  std::memset(m_colorMap, 0, sizeof(m_colorMap));
  m_fileFormat = fileFormat;
  switch (fileFormat) {
    case io::FILEFORMAT_BMP:
      readHeader_bmp();
      break;
    case io::FILEFORMAT_TGA:
      readHeader_tga();
      break;
    case io::FILEFORMAT_PNG:
      readHeader_png();
      break;
    case io::FILEFORMAT_NTX:
      readHeader_ntx();
      break;
    case io::FILEFORMAT_PVR:
      readHeader_pvr();
      break;
    default:
      throwUnsupported();
  }
}

void ImageReader::readSurface(void* bits, int pitch, int width, int height, gr::SurfaceFormat format,
                              const void* palette, gr::SurfaceFormat paletteFormat) {
  if (isRowByRowKind())
    readScanlines(bits, pitch, width, height, format, palette, paletteFormat);
  else
    readSurfaceFromSurfaceBuffer(bits, pitch, width, height, format, palette, paletteFormat);
}

bool ImageReader::isRowByRowKind() const {
  return m_fileFormat == io::FILEFORMAT_BMP || m_fileFormat == io::FILEFORMAT_TGA ||
         m_fileFormat == io::FILEFORMAT_NTX;
}

void ImageReader::readScanlines(void* bits, int pitch, int width, int height, gr::SurfaceFormat format,
                                const void* palette, gr::SurfaceFormat paletteFormat) {
  // readSurface sends only row-by-row kinds here; this check covers a direct call made for another
  // kind.
  if (!isRowByRowKind()) throwUnsupported();
  if (m_fileFormat == io::FILEFORMAT_NTX) {
    // Both shortcuts return false before they touch the stream, so the next attempt still starts
    // at the first pixel byte. Keep their format and pitch tests ahead of any read.
    if (readNtxDirect(bits, pitch, width, height, format, paletteFormat)) return;
    if (expandNtxColorMap(bits, pitch, width, height, format)) return;
  }
  readRows(static_cast<unsigned char*>(bits), pitch, format, palette, paletteFormat);
}

bool ImageReader::readNtxDirect(void* bits, int pitch, int width, int height, gr::SurfaceFormat format,
                                gr::SurfaceFormat paletteFormat) {
  int bytesPerPixel = m_format.bitsPerPixel() / 8;
  // A single read can fill the whole buffer only if no conversion is wanted and the rows have no
  // gaps. A format under 8 bits per pixel gives bytesPerPixel 0, which no nonzero pitch matches,
  // so it falls through.
  if (format != m_format || paletteFormat != gr::SurfaceFormat::UNKNOWN || width * bytesPerPixel != pitch)
    return false;
  readFully(m_in, bits, bytesPerPixel * width * height);
  return true;
}

bool ImageReader::expandNtxColorMap(void* bits, int pitch, int width, int height, gr::SurfaceFormat format) {
  int entryBytes = m_colorMapFormat.bitsPerPixel() / 8;
  if (m_format != gr::SurfaceFormat::P8 || m_colorMapFormat == gr::SurfaceFormat::UNKNOWN ||
      format != m_colorMapFormat || width * entryBytes != pitch)
    return false;
  // One read per block of rows keeps stream calls few while the scratch stays small.
  const int blockRows = 16;
  lang::ByteTempBuffer indices(width * blockRows);
  unsigned char* dst = static_cast<unsigned char*>(bits);
  for (int y = 0; y < height; y += blockRows) {
    // The last block may be short: 40 rows are read as 16, 16 and 8.
    int rows = std::min(blockRows, height - y);
    int count = width * rows;
    readFully(m_in, indices.data(), count);
    for (int i = 0; i < count; ++i)
      std::memcpy(dst + i * entryBytes, m_colorMap + indices.data()[i] * entryBytes, entryBytes);
    dst += static_cast<std::ptrdiff_t>(pitch) * rows;
  }
  return true;
}

void ImageReader::readRows(unsigned char* bits, int pitch, gr::SurfaceFormat format, const void* palette,
                           gr::SurfaceFormat paletteFormat) {
  // Rows of an empty image hold no bytes.
  if (m_width == 0 || m_height == 0) return;
  // Room for two stored rows; the plain read below fills only the first half.
  lang::ByteTempBuffer line(2 * m_scanlineBytes);
  // Bytes that hold pixels, rounded up and without the padding of the stored row. A 24-bit row 3
  // pixels wide has 9 such bytes even if 12 are stored; copying m_scanlineBytes instead could run
  // past the caller's row.
  int rowBytes = static_cast<int>((static_cast<int64_t>(m_width) * m_format.bitsPerPixel() + 7) / 8);
  for (int y = 0; y < m_height; ++y) {
    if (m_rle)
      readScanline_tgaRLE(line.data());
    else
      readFully(m_in, line.data(), m_scanlineBytes);
    // With m_bottomUp the first stored row lands last: of 4 rows, y = 0 goes to row 3. The
    // widening to ptrdiff_t comes before the multiplication, so large images don't overflow int.
    unsigned char* row = bits + static_cast<std::ptrdiff_t>(m_bottomUp ? m_height - 1 - y : y) * pitch;
    if (format == m_format)
      std::memcpy(row, line.data(), rowBytes);
    else
      format.copyPixels(row, paletteFormat, palette, m_format, line.data(), m_colorMapFormat, m_colorMap,
                        m_width);
  }
}

void ImageReader::readSurfaceFromSurfaceBuffer(void* bits, int pitch, int width, int height,
                                               gr::SurfaceFormat format, const void* palette,
                                               gr::SurfaceFormat paletteFormat) {
  if (m_surfaceIndex >= m_surfaces.size())
    throw io::IOException(lang::Format("No surface left to read in {0}", m_in->toString()));
  const Surface& surface = m_surfaces[m_surfaceIndex];
  if (m_format.isCompressed() && format == m_format) {
    // Compressed data goes to a texture of its own format as stored.
    int bytes = std::min(m_format.getMemoryUsage(surface.width, surface.height), pitch * height);
    // The count is capped at pitch * height, so a stored surface larger than the caller's buffer
    // is cut off instead of overrunning it.
    std::memcpy(bits, surface.data.data(), bytes);
  } else {
    int sourcePitch = surface.width * m_format.bitsPerPixel() / 8;
    format.copyPixels(bits, pitch, paletteFormat, palette, m_format, surface.data.data(), sourcePitch,
                      m_colorMapFormat, m_colorMap, width, height);
  }
  // Moving on also publishes the size of the next surface in m_width and m_height, which lets the
  // caller size its next buffer. After the last surface the old size stays, and another call
  // throws.
  ++m_surfaceIndex;
  if (m_surfaceIndex < m_surfaces.size()) {
    m_width = m_surfaces[m_surfaceIndex].width;
    m_height = m_surfaces[m_surfaceIndex].height;
  }
}

void ImageReader::readFully(io::InputStream* in, void* buffer, int count) {
  // A partial read counts as failure, so callers never go on with a half-filled buffer.
  if (in->read(buffer, count) != count)
    throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", count, in->toString()));
}

// Swaps the first and third byte of each entry and always writes 4 bytes: 01 02 03 04 becomes 03
// 02 01 04. With 3-byte entries the fourth byte stays 0. bytesPerEntry must not exceed 4, and out
// needs 4 * count bytes.
void ImageReader::readColorMap(io::InputStream* in, int bytesPerEntry, int count, unsigned char* out) {
  for (int i = 0; i < count; ++i, out += 4) {
    unsigned char entry[4] = {};
    readFully(in, entry, bytesPerEntry);
    out[0] = entry[2];
    out[1] = entry[1];
    out[2] = entry[0];
    out[3] = entry[3];
  }
}

unsigned ImageReader::getUInt16LE(const void* bytes, int offset) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes) + offset;
  return p[0] | p[1] << 8;
}

unsigned ImageReader::getUInt32LE(const void* bytes, int offset) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes) + offset;
  // The top byte is made unsigned before the shift, since a value of 128 or more would not fit a
  // signed int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24;
}

void ImageReader::checkSurfaceSize(int64_t width, int64_t height, gr::SurfaceFormat format) const {
  // Callers size their buffers with int byte counts, at 32 bits per pixel or the stored format's;
  // one row must fit even when there are no rows (its pitch is an int too).
  int64_t maxBytesPixels = static_cast<int64_t>(INT_MAX) * 8 / std::max(32, format.bitsPerPixel());
  if (width < 0 || height < 0 ||
      (width > 0 &&
       (std::max<int64_t>(height, 1) > maxBytesPixels / width || height > MAX_SURFACE_PIXELS / width)))
    throw io::IOException(lang::Format("Image size {0,#}x{1,#} too large in {2}", static_cast<double>(width),
                                       static_cast<double>(height), m_in->toString()));
}

// Lets a header parser reject a truncated file before any pixel is read. The count is 64-bit so
// that a sum of large sizes arrives intact.
void ImageReader::requireData(int64_t bytes) const {
  if (bytes > m_in->available())
    throw io::IOException(
        lang::Format("Failed to read {0} bytes from {1}", static_cast<double>(bytes), m_in->toString()));
}

void ImageReader::throwUnsupported() const {
  throw io::IOException(lang::Format("Unsupported image file format while reading {0}", m_in->toString()));
}

}  // namespace img
