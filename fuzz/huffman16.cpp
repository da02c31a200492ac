// 16-bit Huffman streams: any bytes must decode within the output buffer or raise an engine
// exception; one decoder is reused as the image reader reuses it.
#include <lang/Huffman16.h>
#include <lang/Throwable.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static lang::Huffman16 decoder;
  unsigned short out[4096];
  const int outCount = static_cast<int>(std::min<size_t>(sizeof(out) / sizeof(out[0]), size * 8));
  try {
    decoder.decompress(data, static_cast<int>(size), out, outCount);
  } catch (const lang::Throwable&) {
  }
  return 0;
}
