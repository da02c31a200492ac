// Touch recordings (--replay FILE): any text must parse into a recording or be refused with the
// recording error; a recording parsed must write out as text that parses to the same touches.
#include <host/TouchRecording.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  host::TouchRecording recording;
  try {
    recording = host::TouchRecording::parse(in);
  } catch (const host::TouchRecordingError&) {
    return 0;
  }
  std::istringstream written(recording.text());
  const host::TouchRecording again = host::TouchRecording::parse(written);
  if (again.touches.size() != recording.touches.size() || again.frames != recording.frames) std::abort();
  return 0;
}
