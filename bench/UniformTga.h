#ifndef BENCH_UNIFORMTGA_H
#define BENCH_UNIFORMTGA_H

// The drawing benchmarks' sheet images: what they draw matters, not how it looks.

#include "ve3d_writer.h"

#include <cstdint>

namespace bench {

// A 32-bit TGA of one half-transparent colour.
inline ve3dpack::Bytes uniformTga(int width, int height) {
  ve3dpack::Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int side : {width, height}) {
    file.push_back(uint8_t(side));
    file.push_back(uint8_t(side >> 8));
  }
  file.push_back(32);
  file.push_back(8);
  for (int i = 0; i < width * height; ++i) file.insert(file.end(), {0x40, 0x80, 0xC0, 0x80});
  return file;
}

}  // namespace bench

#endif
