#ifndef VE_FUZZ_IMAGEFUZZ_H
#define VE_FUZZ_IMAGEFUZZ_H

// Shared body of the image reader fuzz targets: any bytes must be read as an image of the given
// kind, every surface converted to A8R8G8B8 as the renderer would, or refused with an engine
// exception.

#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Throwable.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline int readImageOfKind(const uint8_t* data, size_t size, io::FileFormat kind) {
  if (size > 1 << 20) return 0;
  io::ByteArrayInputStream in(data, static_cast<int>(size));
  try {
    img::ImageReader reader(&in, kind);
    for (int level = 0; level < reader.mipLevels(); ++level) {
      int width = reader.surfaceWidth();
      int height = reader.surfaceHeight();
      std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
      reader.readSurface(pixels.data(), width * 4, width, height, gr::SurfaceFormat::A8R8G8B8, nullptr,
                         gr::SurfaceFormat::UNKNOWN);
    }
  } catch (const lang::Throwable&) {
  }
  return 0;
}

#endif
