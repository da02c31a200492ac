// Pixel conversion of arbitrary bytes between any two surface formats, compressed sources
// included: buffers sized by getMemoryUsage must never be read or written beyond.
#include <gr/SurfaceFormat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1 << 16) return 0;
  typedef gr::SurfaceFormat SF;
  SF src(SF::SurfaceFormatType(data[0] % SF::SURFACE_FORMAT_COUNT));
  SF dst(SF::SurfaceFormatType(data[1] % SF::SURFACE_FORMAT_COUNT));
  int width = 1 + data[2] % 64;
  int height = 1 + data[3] % 64;
  data += 4;
  size -= 4;

  // Rows of whole bytes: an odd count of 4-bit pixels needs the byte that getMemoryUsage rounds away.
  int srcPitch = src.isCompressed() ? src.getMemoryUsage(width, 1) : (width * src.bitsPerPixel() + 7) / 8;
  size_t srcBytes =
      src.isCompressed() ? size_t(src.getMemoryUsage(width, height)) : size_t(srcPitch) * height;
  std::vector<uint8_t> pixels(srcBytes);
  std::copy_n(data, std::min(size, pixels.size()), pixels.begin());
  std::vector<uint8_t> palette(256 * 4);
  std::copy_n(data, std::min(size, palette.size()), palette.begin());
  // Room for the widest pixel (128 bits) in every row.
  int dstPitch = width * 16;
  std::vector<uint8_t> out(size_t(dstPitch) * height);
  dst.copyPixels(out.data(), dstPitch, SF::A8R8G8B8, palette.data(), src, pixels.data(), srcPitch,
                 SF::A8R8G8B8, palette.data(), width, height);
  return 0;
}
