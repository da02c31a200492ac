// Sound reader: arbitrary WAV or MP3 bytes must open and read to the end, or fail with an engine
// exception. The first byte picks the kind (even: WAV, odd: MP3).
#include <audio/AudioReader.h>
#include <io/ByteArrayInputStream.h>
#include <lang/Throwable.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  const io::FileFormat kind = data[0] % 2 ? io::FILEFORMAT_MP3 : io::FILEFORMAT_WAV;
  io::ByteArrayInputStream in(data + 1, static_cast<int>(size - 1));
  try {
    audio::AudioReader reader(&in, kind);
    char buffer[4096];
    int offset = 0;
    for (int n; (n = reader.readData(buffer, offset, sizeof buffer)) > 0;) offset += n;
    // Back to the start, and past the end, as looping and alternating plays do.
    reader.readData(buffer, 0, sizeof buffer);
    reader.readData(buffer, offset + (1 << 20), sizeof buffer);
  } catch (const lang::Throwable&) {
  }
  return 0;
}
