// Pixel conversion through gr::SurfaceFormat beside hand-written loops doing the same conversion,
// on a 1024 x 1024 surface.
#include "RatioReporter.h"

#include <gr/SurfaceFormat.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Times two pixel conversions, each done once through copyPixels and once by a plain loop, and
// main registers the two sides as a pair. Both sides draw their source from patternBytes, so they
// convert identical bytes. Buffers are filled and allocated before the timed loop, which leaves
// only the conversion inside it.
const int kSide = 1024;
const int kPixels = kSide * kSide;

typedef gr::SurfaceFormat SF;

// The fixed seed makes every call yield the same sequence. Arithmetic wraps at 32 bits, and the
// top byte is taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> patternBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = 12345;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = uint8_t(state >> 24);
  }
  return bytes;
}

void convertWithSurfaceFormat(benchmark::State& state, SF dstFormat, SF srcFormat) {
  std::vector<uint8_t> src = patternBytes(size_t(srcFormat.getMemoryUsage(kSide, kSide)));
  std::vector<uint8_t> dst(size_t(dstFormat.getMemoryUsage(kSide, kSide)));
  for (auto _ : state) {
    // The size of a single row serves as the stride, so rows lie tightly packed on both sides.
    dstFormat.copyPixels(dst.data(), dstFormat.getMemoryUsage(kSide, 1), SF(), nullptr, srcFormat, src.data(),
                         srcFormat.getMemoryUsage(kSide, 1), SF(), nullptr, kSide, kSide);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_SurfaceFormat_B8G8R8_to_A8B8G8R8(benchmark::State& state) {
  convertWithSurfaceFormat(state, SF::A8B8G8R8, SF::B8G8R8);
}

void BM_HandLoop_B8G8R8_to_A8B8G8R8(benchmark::State& state) {
  std::vector<uint8_t> src = patternBytes(size_t(kPixels) * 3);
  std::vector<uint8_t> dst(size_t(kPixels) * 4);
  for (auto _ : state) {
    const uint8_t* s = src.data();
    uint8_t* d = dst.data();
    for (int i = 0; i < kPixels; ++i, s += 3, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      // The source has no alpha, so each pixel is made opaque.
      d[3] = 0xFF;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_SurfaceFormat_A8R8G8B8_to_R5G6B5(benchmark::State& state) {
  convertWithSurfaceFormat(state, SF::R5G6B5, SF::A8R8G8B8);
}

void BM_HandLoop_A8R8G8B8_to_R5G6B5(benchmark::State& state) {
  std::vector<uint8_t> bytes = patternBytes(size_t(kPixels) * 4);
  std::vector<uint32_t> src(kPixels);
  for (int i = 0; i < kPixels; ++i) {
    // Puts the first byte lowest: 11 22 33 44 becomes 0x44332211.
    src[i] = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16 |
             uint32_t(bytes[4 * i + 3]) << 24;
  }
  std::vector<uint16_t> dst(kPixels);
  for (auto _ : state) {
    for (int i = 0; i < kPixels; ++i) {
      uint32_t v = src[i];
      // Drops the top byte and truncates the others to 5, 6 and 5 bits, without rounding:
      // 0xFF8040C0 gives 0x8000 | 0x0200 | 0x0018 = 0x8218.
      dst[i] = uint16_t(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPixels);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("B8G8R8_to_A8B8G8R8", BM_SurfaceFormat_B8G8R8_to_A8B8G8R8,
                                     BM_HandLoop_B8G8R8_to_A8B8G8R8);
  bench::RatioReporter::registerPair("A8R8G8B8_to_R5G6B5", BM_SurfaceFormat_A8R8G8B8_to_R5G6B5,
                                     BM_HandLoop_A8R8G8B8_to_R5G6B5);
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
