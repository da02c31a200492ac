#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Format.h>

#include <algorithm>
#include <cstring>

namespace img {

namespace {

const int TGA_HEADER_BYTES = 18;
const int MAX_COLOR_MAP_ENTRIES = 256;
const int MAX_PACKET_PIXELS = 128;
const int MAX_PIXEL_BYTES = 4;

[[noreturn]] void throwInvalid(const io::InputStream* in, const char* message) {
  throw io::IOException(lang::Format(message, in->toString()));
}

// The pixel and colour-map depths the reader has formats and buffers for.
bool isSupportedDepth(int bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// 8-bit pixels index the colour map; without one they are grey levels (the grey-scale image types).
gr::SurfaceFormat tgaPixelFormat(int bitsPerPixel, bool colorMapped) {
  switch (bitsPerPixel) {
    case 8:
      return colorMapped ? gr::SurfaceFormat::P8 : gr::SurfaceFormat::L8;
    case 16:
      return gr::SurfaceFormat::R5G5B5;
    case 24:
      return gr::SurfaceFormat::R8G8B8;
    default:
      return gr::SurfaceFormat::A8R8G8B8;
  }
}

}  // namespace

void ImageReader::readHeader_tga() {
  unsigned char header[TGA_HEADER_BYTES];
  readFully(m_in, header, TGA_HEADER_BYTES);
  int idLength = header[0];
  int colorMapType = header[1];
  bool rle = header[2] > 8;
  int firstEntry = getUInt16LE(header, 3);
  int colorMapLength = getUInt16LE(header, 5);
  int entryBits = header[7];
  int width = getUInt16LE(header, 12);
  int height = getUInt16LE(header, 14);
  int bitsPerPixel = header[16];
  int descriptor = header[17];

  if (colorMapType > 1 || bitsPerPixel % 8 != 0 || (descriptor & 0xC0) != 0)
    throwInvalid(m_in, "Invalid bits per pixel in {0}");
  if (rle && bitsPerPixel < 8) throwInvalid(m_in, "RLE Targa ({0}) not supported with 4-bit images");
  if (!isSupportedDepth(bitsPerPixel)) throwInvalid(m_in, "Invalid bits per pixel in {0}");
  m_in->skip(idLength);

  gr::SurfaceFormat colorMapFormat = gr::SurfaceFormat::UNKNOWN;
  if (colorMapLength == 0) {
    if (colorMapType != 0) throwInvalid(m_in, "Invalid color map type in {0}");
  } else {
    if (colorMapLength > MAX_COLOR_MAP_ENTRIES || firstEntry != 0)
      throwInvalid(m_in, "Invalid color map length in {0}");
    if (!isSupportedDepth(entryBits)) throwInvalid(m_in, "Invalid bits per pixel in {0}");
    // Each entry is held as stored, in the format a pixel of its depth has (8-bit ones grey levels), as
    // the other readers hold their indexed pictures: 16-bit entries read as blue, green, red bytes
    // would scramble their channels, and 32-bit ones keep their alpha, so that a transparent entry
    // draws transparent.
    colorMapFormat = tgaPixelFormat(entryBits, false);
    readFully(m_in, m_colorMap, colorMapLength * entryBits / 8);
  }

  m_width = width;
  m_height = height;
  m_surfaceCount = 1;
  m_bitsPerPixel = bitsPerPixel;
  m_scanlineBytes = (bitsPerPixel + 7) / 8 * width;
  m_bottomUp = (descriptor & 0x20) == 0;
  m_rle = rle;
  m_format = tgaPixelFormat(bitsPerPixel, colorMapLength != 0);
  m_colorMapFormat = m_format == gr::SurfaceFormat::P8 ? colorMapFormat : gr::SurfaceFormat::UNKNOWN;
  checkSurfaceSize(m_width, m_height, m_format);
  // A run-length row takes at least one packet (header and one pixel) per 128 pixels.
  int64_t packetsPerRow = (m_width + MAX_PACKET_PIXELS - 1) / MAX_PACKET_PIXELS;
  int64_t rowBytes = m_rle ? packetsPerRow * (1 + bitsPerPixel / 8) : m_scanlineBytes;
  requireData(rowBytes * m_height);
}

void ImageReader::readScanline_tgaRLE(unsigned char* line) {
  int pixelBytes = m_bitsPerPixel / 8;
  int x = 0;
  while (x < m_width) {
    unsigned char packet;
    readFully(m_in, &packet, 1);
    int count = (packet & 0x7F) + 1;
    int kept = std::min(count, m_width - x);
    unsigned char* dst = line + x * pixelBytes;
    if (packet & 0x80) {
      unsigned char pixel[MAX_PIXEL_BYTES];
      readFully(m_in, pixel, pixelBytes);
      for (int i = 0; i < kept; ++i) std::memcpy(dst + i * pixelBytes, pixel, pixelBytes);
    } else {
      readFully(m_in, dst, kept * pixelBytes);
      // Pixels past the row's end are read and dropped: every row starts with a new packet.
      unsigned char dropped[MAX_PACKET_PIXELS * MAX_PIXEL_BYTES];
      readFully(m_in, dropped, (count - kept) * pixelBytes);
    }
    x += kept;
  }
}

}  // namespace img
