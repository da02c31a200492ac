#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Format.h>
#include <lang/TempBuffer.h>

#include <climits>

namespace img {

namespace {

const int NTX_HEADER_BYTES = 14;
const unsigned NTX_FIRST_VERSION = 259;
const unsigned NTX_LAST_VERSION = 260;
const unsigned NTX_PACKED = 0x0002;
const int MAX_COLOR_MAP_ENTRY_BYTES = 4;

// Rows need whole bytes per pixel; compressed and 4-bit formats have none. The stored format is that of the
// pixels or of the colour map's entries, so never one of indices: those would have no colours to index.
bool isNtxPixelFormat(unsigned type) {
  if (type >= gr::SurfaceFormat::SURFACE_FORMAT_COUNT) return false;
  gr::SurfaceFormat format(static_cast<gr::SurfaceFormat::SurfaceFormatType>(type));
  int bits = format.bitsPerPixel();
  return bits > 0 && bits % 8 == 0 && !format.isPaletted();
}

}  // namespace

void ImageReader::readHeader_ntx() {
  unsigned char header[NTX_HEADER_BYTES];
  readFully(m_in, header, NTX_HEADER_BYTES);
  unsigned version = getUInt16LE(header, 0);
  unsigned format = getUInt16LE(header, 6);
  int colorCount = getUInt16LE(header, 8);
  unsigned flags = getUInt16LE(header, 10);
  if (version < NTX_FIRST_VERSION || version > NTX_LAST_VERSION)
    throw io::IOException(
        lang::Format("NTX file {0} has incorrect version ({1}, expected to be from {2} to {3}",
                     m_in->toString(), version, NTX_FIRST_VERSION, NTX_LAST_VERSION));
  if (flags & NTX_PACKED) unpackNtxBody();

  m_width = getUInt16LE(header, 2);
  m_height = getUInt16LE(header, 4);
  if (!isNtxPixelFormat(format))
    throw io::IOException(
        lang::Format("NTX file {0} has unsupported format ({1})", m_in->toString(), format));
  m_format = static_cast<gr::SurfaceFormat::SurfaceFormatType>(format);
  m_colorMapFormat = gr::SurfaceFormat::UNKNOWN;
  m_surfaceCount = 1;
  m_mipLevels = 1;
  if (colorCount != 0) readNtxColorMap(colorCount);
  m_scanlineBytes = m_width * (m_format.bitsPerPixel() / 8);
  checkSurfaceSize(m_width, m_height, m_format);
  requireData(static_cast<int64_t>(m_scanlineBytes) * m_height);
}

void ImageReader::readNtxColorMap(int colorCount) {
  int entryBytes = m_format.bitsPerPixel() / 8;
  // Indices reach up to entry 255, so entries wider than 4 bytes would index past the map.
  if (entryBytes > MAX_COLOR_MAP_ENTRY_BYTES || colorCount * entryBytes > COLOR_MAP_BYTES)
    throw io::IOException(lang::Format("NTX file {0} has too large color map ({1} entries of {2} bytes)",
                                       m_in->toString(), colorCount, entryBytes));
  // Indices are looked up through the entries' channel masks: float and depth entries have none.
  const gr::SurfaceFormatDesc& entry = gr::FORMATDESC[m_format.type()];
  if ((entry.redMask | entry.greenMask | entry.blueMask | entry.alphaMask) == 0)
    throw io::IOException(lang::Format("NTX file {0} has unsupported color map format ({1})",
                                       m_in->toString(), m_format.toString()));
  m_colorMapFormat = m_format;
  m_format = gr::SurfaceFormat::P8;
  readFully(m_in, m_colorMap, colorCount * entryBytes);
}

void ImageReader::unpackNtxBody() {
  unsigned char word[4];
  readFully(m_in, word, 4);
  int64_t wordCount = getUInt32LE(word, 0);
  // Every symbol takes at least one code bit, and the words must fit a memory stream.
  requireData((wordCount + 7) / 8);
  if (wordCount > INT_MAX / 2)
    throw io::IOException(lang::Format("NTX file {0} has too many packed words ({1})", m_in->toString(),
                                       static_cast<double>(wordCount)));
  int packedBytes = m_in->available();
  lang::ByteTempBuffer packed(packedBytes);
  readFully(m_in, packed.data(), packedBytes);
  // The symbols land in host order, the file's little-endian byte order on every target we build for.
  m_unpackedStream.reset(nullptr, static_cast<int>(wordCount * 2));
  m_huffman.decompress(packed.data(), packedBytes, reinterpret_cast<unsigned short*>(m_unpackedStream.data()),
                       static_cast<int>(wordCount));
  m_in = &m_unpackedStream;
}

}  // namespace img
