// Shared body of the archive fuzz targets: any bytes must give entries or an engine exception,
// never a crash or a hang.
#ifndef VE_FUZZ_ARCHIVEFUZZ_H
#define VE_FUZZ_ARCHIVEFUZZ_H

#include <io/ByteArrayInputStream.h>
#include <io/ZipFileInputStream.h>
#include <lang/Throwable.h>

#include <cstddef>
#include <cstdint>
#include <memory>

inline int fuzzArchive(const uint8_t* data, size_t size, io::ZipFileInputStream::FileFormat format) {
  if (size > 1 << 20) return 0;
  io::ByteArrayInputStream in(data, static_cast<int>(size));
  try {
    io::ZipFileInputStream zip(in, format);
    for (int i = 0; i < zip.getEntryCount() && i < 16; ++i) {
      try {
        std::unique_ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(i));
      } catch (const lang::Throwable&) {
      }
    }
  } catch (const lang::Throwable&) {
  }
  return 0;
}

#endif
