// PNG decoding through img::ImageReader (header, decode into its surface, delivery as A8B8G8R8)
// beside libpng's simplified API decoding the same bytes into RGBA, for a 2048 x 2048 RGBA image.
#include "RatioReporter.h"

#include <gr/SurfaceFormat.h>
#include <img/ImageReader.h>
#include <io/ByteArrayInputStream.h>

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Encodes one synthetic image to PNG in memory, then times two decoders on those same bytes and
// registers them as a pair. Each decoder writes into a pixel buffer allocated before its loop, so
// the timing leaves that allocation out. Both report throughput in decoded bytes, which makes the
// figures comparable whatever the compressed size.
const int kSide = 2048;

// Smooth gradients with some noise: compresses like a drawn texture rather than like pure noise.
std::vector<uint8_t> encodeTestImage() {
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
  // The fixed start value gives the same noise, and so the same pixels, on every run.
  uint32_t state = 12345;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      state = state * 1664525u + 1013904223u;
      uint8_t* p = &rgba[(size_t(y) * kSide + x) * 4];
      // The top two bits add 0 to 3, and the cast wraps: at x = 2047 the gradient is 255, so
      // adding 3 gives 258, stored as 2.
      p[0] = uint8_t(x / 8 + (state >> 30));
      p[1] = uint8_t(y / 8);
      p[2] = uint8_t((x + y) / 16 + (state >> 29));
      p[3] = uint8_t(255 - x / 16);
    }
  }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSide;
  image.height = kSide;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only reports the size needed; the second call writes, and the vector
  // is then cut to the size it reports.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "cannot encode the test image: %s\n", image.message);
    std::exit(1);
  }
  png.resize(size);
  return png;
}

const std::vector<uint8_t>& testPng() {
  // Encoded on the first call only. main asks for the size before the benchmarks run, so encoding
  // is never timed.
  static const std::vector<uint8_t> png = encodeTestImage();
  return png;
}

void BM_ImageReader_png(benchmark::State& state) {
  const std::vector<uint8_t>& png = testPng();
  const gr::SurfaceFormat rgba = gr::SurfaceFormat::A8B8G8R8;
  std::vector<uint8_t> pixels(rgba.getMemoryUsage(kSide, kSide));
  io::ByteArrayInputStream in(png.data(), int(png.size()));
  for (auto _ : state) {
    // The stream is shared by all iterations and must be rewound; the reader is new each time, so
    // reading the header is part of the cost.
    in.seek(0, io::InputStream::SEEKMODE_BEGIN);
    img::ImageReader reader(&in, io::FILEFORMAT_PNG);
    reader.readSurface(pixels.data(), rgba.getMemoryUsage(kSide, 1), kSide, kSide, rgba, nullptr,
                       gr::SurfaceFormat::UNKNOWN);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}

void BM_LibpngSimplified_png(benchmark::State& state) {
  const std::vector<uint8_t>& png = testPng();
  std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) state.SkipWithError(image.message);
    // Set between the two calls because the first fills in the file's own format, and the second
    // converts to whatever stands here.
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
      state.SkipWithError(image.message);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("png_2048x2048_rgba", BM_ImageReader_png, BM_LibpngSimplified_png);
  std::printf("image: %d x %d RGBA, %zu bytes of PNG\n", kSide, kSide, testPng().size());
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
