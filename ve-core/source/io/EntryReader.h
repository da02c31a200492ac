#ifndef IO_ENTRYREADER_H
#define IO_ENTRYREADER_H

#include <lang/Array.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace io {

// The most an archive's claimed entry size may allocate before any data has arrived: a forged
// size cannot make a small archive take gigabytes, while a real large entry grows as it decodes.
const int64_t ENTRY_FIRST_ALLOCATION_LIMIT = 16 << 20;

// Reads a whole entry into out through read(buffer, count), which returns the bytes delivered,
// 0 at the end or a negative value on failure. out is sized from claimedSize and trimmed to what
// arrived; on failure, or when the entry outgrows an array, it is emptied and false returned.
template <class ReadFunction>
bool readEntry(lang::Array<char>& out, int64_t claimedSize, ReadFunction read) {
  out.resize(static_cast<int>(std::clamp<int64_t>(claimedSize, 0, ENTRY_FIRST_ALLOCATION_LIMIT)));
  int written = 0;
  char overflow[4096];  // data past the claimed size, which then grows out
  for (;;) {
    const int room = out.size() - written;
    char* target = room > 0 ? out.data() + written : overflow;
    const int count = read(target, room > 0 ? room : static_cast<int>(sizeof(overflow)));
    if (count < 0 || count > INT_MAX - written) {
      out.clear();
      return false;
    }
    if (count == 0) break;
    if (target == overflow) {
      out.resize(written + count);
      std::memcpy(out.data() + written, overflow, count);
    }
    written += count;
  }
  out.resize(written);
  return true;
}

}  // namespace io

#endif
