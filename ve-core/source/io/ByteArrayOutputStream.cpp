/*
 * Collects written bytes in m_buffer, which grows by the size of each write.
 */
#include <io/ByteArrayOutputStream.h>

#include <climits>
#include <cstring>

namespace io {

ByteArrayOutputStream::ByteArrayOutputStream(int capacity) {
  if (capacity > 0) {
    m_buffer.resize(capacity);
    m_buffer.resize(0);
  }
}

void ByteArrayOutputStream::write(const void* data, int size) {
  if (size <= 0) return;
  int oldSize = m_buffer.size();
  // Compared by subtraction because oldSize + size could itself overflow int.
  if (size > INT_MAX - oldSize) lang::throw_OutOfMemoryException();
  m_buffer.resize(oldSize + size);
  std::memcpy(m_buffer.data() + oldSize, data, size);
}

lang::String ByteArrayOutputStream::toString() const {
  return "ByteArrayInputStream";
}

}  // namespace io
