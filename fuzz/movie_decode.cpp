// Movie decoding: arbitrary bytes must demultiplex and decode (pictures to RGBA, sound resampled to
// 16-bit stereo) to their end, or fail with a MovieError. Seeds: tiny clips of tools/make_movie.py
// in each container the tests use.
#include <host/MovieDecoder.h>

#include <cstddef>
#include <cstdint>

namespace {

struct DroppingSink : host::MovieDecoder::Sink {
  void picture(host::MoviePicture&&) override {}
  void sound(host::MovieSound&&) override {}
};

// A few seconds of a small movie at most: every input ends in bounded time.
const int MAX_PACKETS = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  try {
    host::MovieDecoder decoder(data, size, 44100);
    DroppingSink sink;
    for (int packets = 0; packets < MAX_PACKETS && decoder.decodeNext(sink); ++packets) {
    }
  } catch (const host::MovieError&) {
  }
  return 0;
}
