#include <img/ImageReader.h>

#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>

#include <algorithm>

namespace img {

namespace {

const unsigned PVR_HEADER_BYTES = 52;
const unsigned PVR_ALPHA_FLAG = 0x8000;

// Byte offsets of the header words the reader uses.
enum PvrHeaderField {
  PVR_HEIGHT = 4,
  PVR_WIDTH = 8,
  PVR_MIP_MAP_COUNT = 12,
  PVR_PIXEL_FORMAT_FLAGS = 16,
  PVR_BIT_COUNT = 24,
  PVR_SURFACE_COUNT = 48,
};

// The format of a pixel type code, UNKNOWN for codes the reader does not take.
gr::SurfaceFormat pvrPixelFormat(unsigned flags) {
  bool alpha = (flags & PVR_ALPHA_FLAG) != 0;
  switch (flags & 0xFF) {
    case 0x10:
      return gr::SurfaceFormat::R4G4B4A4;
    case 0x11:
      return gr::SurfaceFormat::R5G5B5A1;
    case 0x12:
      return gr::SurfaceFormat::A8B8G8R8;
    case 0x13:
      return gr::SurfaceFormat::R5G6B5;
    case 0x15:
      return gr::SurfaceFormat::B8G8R8;
    case 0x16:
      return gr::SurfaceFormat::L8;
    case 0x17:
      return gr::SurfaceFormat::A8L8;
    case 0x18:
      return alpha ? gr::SurfaceFormat::RGBA_PVRTC_GL_2BPP : gr::SurfaceFormat::RGB_PVRTC_GL_2BPP;
    case 0x19:
      return alpha ? gr::SurfaceFormat::RGBA_PVRTC_GL_4BPP : gr::SurfaceFormat::RGB_PVRTC_GL_4BPP;
    case 0x1A:
      return gr::SurfaceFormat::A8R8G8B8;
    case 0x36:
      return gr::SurfaceFormat::ETC1_RGB_4BPP;
    default:
      return gr::SurfaceFormat::UNKNOWN;
  }
}

int levelSize(int size, int level) {
  return std::max(1, size >> std::min(level, 31));
}

// ETC1 decoding reads whole 4x4 blocks, more than the format counts for sizes that are not multiples
// of 4; the extra bytes stay zero.
int storageBytes(gr::SurfaceFormat format, int width, int height) {
  int bytes = format.getMemoryUsage(width, height);
  if (format != gr::SurfaceFormat::ETC1_RGB_4BPP) return bytes;
  return std::max(bytes, (width + 3) / 4 * ((height + 3) / 4) * 8);
}

}  // namespace

void ImageReader::readHeader_pvr() {
  unsigned char header[PVR_HEADER_BYTES];
  readFully(m_in, header, 4);
  unsigned headerSize = getUInt32LE(header, 0);
  // Other sizes would overrun the header record or leave its later words unread.
  if (headerSize != PVR_HEADER_BYTES)
    throw io::IOException(lang::Format("Unsupported header size {0} while reading PVR texture: {1}",
                                       headerSize, m_in->toString()));
  readFully(m_in, header + 4, PVR_HEADER_BYTES - 4);

  int64_t width = getUInt32LE(header, PVR_WIDTH);
  int64_t height = getUInt32LE(header, PVR_HEIGHT);
  int64_t mipLevels = static_cast<int64_t>(getUInt32LE(header, PVR_MIP_MAP_COUNT)) + 1;
  int64_t storedSurfaces = getUInt32LE(header, PVR_SURFACE_COUNT);
  unsigned flags = getUInt32LE(header, PVR_PIXEL_FORMAT_FLAGS);
  m_bitsPerPixel = static_cast<int>(getUInt32LE(header, PVR_BIT_COUNT));
  m_colorMapFormat = gr::SurfaceFormat::UNKNOWN;
  m_format = pvrPixelFormat(flags);
  if (m_format == gr::SurfaceFormat::UNKNOWN)
    throw lang::Exception(lang::Format("Unsupported surface format {0} while reading PVR texture: {1}",
                                       flags & 0xFF, m_in->toString()));
  // Levels are at least 1x1, whatever the header says.
  checkSurfaceSize(std::max<int64_t>(width, 1), std::max<int64_t>(height, 1), m_format);
  // Every level takes at least one byte: counts the data cannot hold are refused before anything is
  // sized by them.
  requireData(mipLevels);
  requireData(storedSurfaces * mipLevels);
  m_width = static_cast<int>(width);
  m_height = static_cast<int>(height);
  m_mipLevels = static_cast<int>(mipLevels);
  m_surfaceCount = static_cast<int>(storedSurfaces * mipLevels);
  readPvrSurfaces(static_cast<int>(storedSurfaces));
}

void ImageReader::readPvrSurfaces(int storedSurfaces) {
  int64_t bytesPerSurface = 0;
  for (int level = 0; level < m_mipLevels; ++level)
    bytesPerSurface += m_format.getMemoryUsage(levelSize(m_width, level), levelSize(m_height, level));
  // The reported levels must be there even without stored surfaces; checking one surface first also
  // keeps the product for all of them from overflowing.
  requireData(bytesPerSurface);
  requireData(storedSurfaces * bytesPerSurface);

  m_surfaces.clear();
  m_surfaces.resize(m_surfaceCount);
  for (int s = 0; s < storedSurfaces; ++s) {
    for (int level = 0; level < m_mipLevels; ++level) {
      Surface& surface = m_surfaces[s * m_mipLevels + level];
      surface.width = levelSize(m_width, level);
      surface.height = levelSize(m_height, level);
      int bytes = m_format.getMemoryUsage(surface.width, surface.height);
      surface.data.resize(storageBytes(m_format, surface.width, surface.height));
      readFully(m_in, surface.data.data(), bytes);
    }
  }
}

}  // namespace img
