// Recorded sessions (--replay): any bytes must parse into a session that writes out and reads back
// the same, or be refused with a TouchRecordingError.
#include <host/TouchRecording.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    const std::string text = host::TouchRecording::parse(in).text();
    std::istringstream again(text);
    if (host::TouchRecording::parse(again).text() != text) std::abort();
  } catch (const host::TouchRecordingError&) {
  }
  return 0;
}
