// Keyed archives: any bytes must read as a value or as a failure, and a value read must archive
// to bytes that read back and archive to the same bytes (bytes, not values: NaN equals nothing).
#include <host/KeyedArchive.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::optional<host::Value> value = host::KeyedArchive::unarchive(host::Data(data, data + size));
  if (!value) return 0;
  std::optional<host::Data> again = host::KeyedArchive::archivedData(*value);
  if (!again) abort();
  std::optional<host::Value> reread = host::KeyedArchive::unarchive(*again);
  if (!reread || host::KeyedArchive::archivedData(*reread) != again) abort();
  return 0;
}
