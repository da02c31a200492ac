#include <io/InputStream.h>

namespace io {

int InputStream::skip(int count) {
  // Reads through a stack buffer so skipping never touches the heap.
  const int CHUNK = 256;
  char scratch[CHUNK];
  int total = 0;
  while (total < count) {
    int got = read(scratch, count - total < CHUNK ? count - total : CHUNK);
    if (got <= 0) break;
    total += got;
  }
  return total;
}

}  // namespace io
