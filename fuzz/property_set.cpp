// Property-set text: any bytes must parse into pairs or raise an engine exception, and every lookup
// must answer or raise one.
#include <io/PropertyParser.h>
#include <lang/Throwable.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  try {
    io::PropertyParser set(lang::String(reinterpret_cast<const char*>(data), static_cast<int>(size)), "fuzz");
    for (const char* key : {"a", "b", "", "key", ";b"}) {
      set.getString(key);
      try {
        set.getBoolean(key);
      } catch (const lang::Throwable&) {
      }
      try {
        set.getInt(key);
      } catch (const lang::Throwable&) {
      }
      try {
        set.getFloat(key);
      } catch (const lang::Throwable&) {
      }
    }
  } catch (const lang::Throwable&) {
  }
  return 0;
}
