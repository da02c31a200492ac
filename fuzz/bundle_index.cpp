// Bundle index parser: arbitrary index text must end in a filled table or an engine exception.
#include <io/ByteArrayInputStream.h>
#include <io/FileBundle.h>
#include <lang/Throwable.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  io::ByteArrayInputStream index(data, static_cast<int>(size));
  io::FileBundle bundle;
  try {
    bundle.parseIndex(index, "/app/data");
  } catch (const lang::Throwable&) {
  }
  const lang::String probe = "/app/data/a.png";
  if (bundle.containsFile(probe)) {
    bundle.getBundle(probe);
    bundle.getOffset(probe);
    bundle.getSize(probe);
  }
  return 0;
}
