/*
 * Parses the header of a BMP stream and leaves the stream at the first stored pixel row, ready for
 * the row reader. The length field of the info header selects one of two layouts, and both are
 * reduced to the same BmpInfo, so the later steps don't depend on the layout. The order of reads
 * follows the file: file header, info header, colour map, then a skip over any gap before the
 * pixels. The image fields are set only once the header values and the pixel offset have passed
 * their checks.
 */
#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Format.h>

#include <climits>
#include <cstdint>

namespace img {

namespace {

const int FILE_HEADER_BYTES = 14;
const unsigned CORE_HEADER_BYTES = 12;
const unsigned INFO_HEADER_BYTES = 40;
const unsigned INFO2_HEADER_BYTES = 64;
const unsigned BMP_SIGNATURE = 0x4D42;  // "BM"

// Layout of the fields the reader takes from the info header.
struct BmpInfo {
  int width;
  int height;     // rows, whichever way they are stored
  bool bottomUp;  // rows stored from the bottom row up
  int bitsPerPixel;
  int entryBytes;  // colour-map entry size; 0 without a colour map
  int entryCount;
};

// The info readers let through only 4, 8, 16, 24 and 32 bits, so the default case stands for 32.
gr::SurfaceFormat bmpPixelFormat(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 4:
      return gr::SurfaceFormat::P4;
    case 8:
      return gr::SurfaceFormat::P8;
    case 16:
      return gr::SurfaceFormat::R5G5B5;
    case 24:
      return gr::SurfaceFormat::R8G8B8;
    default:
      return gr::SurfaceFormat::X8R8G8B8;
  }
}

// message holds {0} for the stream and optionally {1} for value.
[[noreturn]] void throwCorrupted(const io::InputStream* in, const char* message, double value = 0) {
  throw io::IOException(lang::Format(message, in->toString(), value));
}

int32_t getInt32LE(const unsigned char* bytes, int offset) {
  return static_cast<int32_t>(ImageReader::getUInt32LE(bytes, offset));
}

// Offsets count from the start of the info header, including its 4-byte length field. The caller
// must have read at least 40 bytes.
BmpInfo readWindowsInfo(const io::InputStream* in, const unsigned char* info) {
  BmpInfo bmp;
  // Both sizes are whole signed 32-bit fields; a negative height stores the top row first.
  int32_t width = getInt32LE(info, 4);
  int32_t height = getInt32LE(info, 8);
  if (width < 0) throwCorrupted(in, "BMP {0} header corrupted, invalid width ({1,#})", width);
  // This one value has no positive int32_t counterpart, so the negation below would overflow.
  if (height == INT32_MIN) throwCorrupted(in, "BMP {0} header corrupted, invalid height ({1,#})", height);
  bmp.width = width;
  bmp.height = height < 0 ? -height : height;
  bmp.bottomUp = height >= 0;
  unsigned planes = ImageReader::getUInt16LE(info, 12);
  bmp.bitsPerPixel = ImageReader::getUInt16LE(info, 14);
  unsigned compression = ImageReader::getUInt32LE(info, 16);
  unsigned colorsUsed = ImageReader::getUInt32LE(info, 32);
  bool indexed = bmp.bitsPerPixel == 4 || bmp.bitsPerPixel == 8;
  if (!indexed && bmp.bitsPerPixel != 16 && bmp.bitsPerPixel != 24 && bmp.bitsPerPixel != 32)
    throwCorrupted(in, "BMP {0} header corrupted, invalid bits per pixel ({1})", bmp.bitsPerPixel);
  if (planes != 1) throwCorrupted(in, "BMP {0} header corrupted, invalid planes ({1})", planes);
  if (compression != 0)
    throwCorrupted(in, "BMP {0} header corrupted, invalid compression ({1})", compression);
  // A colour count of 0 means a full map: 16 entries at 4 bits, 256 at 8 bits. The limit of 256
  // keeps readColorMap to 1024 bytes of output.
  unsigned entryCount = !indexed ? 0 : colorsUsed != 0 ? colorsUsed : 1u << bmp.bitsPerPixel;
  if (entryCount > 256)
    throwCorrupted(in, "BMP {0} header corrupted, invalid no of used colors ({1})", entryCount);
  bmp.entryBytes = indexed ? 4 : 0;
  bmp.entryCount = static_cast<int>(entryCount);
  return bmp;
}

// The short layout has unsigned 16-bit sizes, so there is no negative height and rows are always
// bottom-up. It carries no colour count either: an 8-bit image has all 256 entries, at 3 bytes
// each.
BmpInfo readCoreInfo(const io::InputStream* in, const unsigned char* info) {
  BmpInfo bmp;
  bmp.width = ImageReader::getUInt16LE(info, 4);
  bmp.height = ImageReader::getUInt16LE(info, 6);
  bmp.bottomUp = true;
  bmp.bitsPerPixel = ImageReader::getUInt16LE(info, 10);
  if (bmp.bitsPerPixel != 8 && bmp.bitsPerPixel != 24)
    throwCorrupted(in, "BMP {0} header corrupted, invalid bits per pixel ({1})", bmp.bitsPerPixel);
  bool indexed = bmp.bitsPerPixel == 8;
  bmp.entryBytes = indexed ? 3 : 0;
  bmp.entryCount = indexed ? 256 : 0;
  return bmp;
}

}  // namespace

void ImageReader::readHeader_bmp() {
  unsigned char fileHeader[FILE_HEADER_BYTES];
  readFully(m_in, fileHeader, FILE_HEADER_BYTES);
  if (getUInt16LE(fileHeader, 0) != BMP_SIGNATURE)
    throwCorrupted(m_in, "BMP {0} header corrupted, id invalid");
  unsigned pixelOffset = getUInt32LE(fileHeader, 10);

  unsigned char info[INFO2_HEADER_BYTES];
  // The length comes first because it decides how many more bytes belong to the header.
  readFully(m_in, info, 4);
  unsigned infoBytes = getUInt32LE(info, 0);
  // One unsigned comparison covers both ends: a length of 4 wraps round to a huge number and fails
  // just as 65 does. What passes is 12 to 64, so the next read asks for 8 to 60 bytes and fits in
  // info.
  if (infoBytes - CORE_HEADER_BYTES > INFO2_HEADER_BYTES - CORE_HEADER_BYTES)
    throwCorrupted(m_in, "BMP {0} header corrupted, header wrong size");
  readFully(m_in, info + 4, static_cast<int>(infoBytes) - 4);

  BmpInfo bmp;
  // Lengths within the range but other than 12, 40 and 64 are refused here.
  if (infoBytes == INFO_HEADER_BYTES || infoBytes == INFO2_HEADER_BYTES)
    bmp = readWindowsInfo(m_in, info);
  else if (infoBytes == CORE_HEADER_BYTES)
    bmp = readCoreInfo(m_in, info);
  else
    throwCorrupted(m_in, "BMP {0} header corrupted, invalid compression ({1})", 0);
  // Must come straight after the info header, where the map is stored. Without a map the count is
  // 0 and nothing is read.
  readColorMap(m_in, bmp.entryBytes, bmp.entryCount, m_colorMap);

  // The pixels must follow the colour map: a smaller offset would have to read backwards.
  int64_t gap =
      static_cast<int64_t>(pixelOffset) - FILE_HEADER_BYTES - infoBytes - bmp.entryCount * bmp.entryBytes;
  // An 8-bit image with a 40-byte header and 256 entries has its pixels at 14 + 40 + 1024 = 1078
  // at the earliest; an offset of 1100 leaves a gap of 22 bytes.
  if (gap < 0) throwCorrupted(m_in, "BMP {0} header corrupted, invalid pixel offset ({1})", pixelOffset);

  m_width = bmp.width;
  m_height = bmp.height;
  m_bitsPerPixel = bmp.bitsPerPixel;
  m_surfaceCount = 1;
  m_bottomUp = bmp.bottomUp;
  m_format = bmpPixelFormat(bmp.bitsPerPixel);
  // The format matches the byte order readColorMap leaves behind, not the order in the file.
  m_colorMapFormat = bmp.entryCount > 0 ? gr::SurfaceFormat::X8B8G8R8 : gr::SurfaceFormat::UNKNOWN;
  checkSurfaceSize(m_width, m_height, m_format);
  // The row reader holds two stored rows in one int-sized buffer.
  int64_t scanlineBytes = (static_cast<int64_t>(bmp.bitsPerPixel) * bmp.width + 31) / 32 * 4;
  if (scanlineBytes > INT_MAX / 2)
    throw io::IOException(lang::Format("Image size {0,#}x{1,#} too large in {2}",
                                       static_cast<double>(m_width), static_cast<double>(m_height),
                                       m_in->toString()));
  m_scanlineBytes = static_cast<int>(scanlineBytes);
  // Counts the gap and every padded row, so a file cut short fails here rather than midway through
  // the rows.
  requireData(gap + scanlineBytes * m_height);
  m_in->skip(static_cast<int>(gap));
}

}  // namespace img
