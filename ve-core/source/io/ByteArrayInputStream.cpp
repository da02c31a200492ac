/*
 * Serves reads from a private copy of a byte block, with m_position as the shared cursor. reset
 * fills the copy and rewinds; read and skip limit their count to what available reports and then
 * advance the cursor, while seek sets it directly.
 */
#include <io/ByteArrayInputStream.h>

#include <climits>
#include <cstring>

namespace io {

ByteArrayInputStream::ByteArrayInputStream() : m_position(0) {}

ByteArrayInputStream::ByteArrayInputStream(const void* data, int size) : m_position(0) {
  reset(data, size);
}

void ByteArrayInputStream::reset(const void* data, int size) {
  // A negative size counts as 0, and null data with a positive size gives that many zero bytes.
  if (size < 0) size = 0;
  m_bytes.resize(size);
  if (size > 0) {
    if (data)
      std::memcpy(m_bytes.data(), data, size);
    else
      std::memset(m_bytes.data(), 0, size);
  }
  m_position = 0;
}

int ByteArrayInputStream::read(void* data, int size) {
  int left = available();
  int count = size < left ? size : left;
  if (count <= 0) return 0;
  std::memcpy(data, m_bytes.data() + m_position, count);
  m_position += count;
  return count;
}

int ByteArrayInputStream::skip(int count) {
  int left = available();
  int n = count < left ? count : left;
  if (n <= 0) return 0;
  m_position += n;
  return n;
}

bool ByteArrayInputStream::seek(int offset, SeekMode mode) {
  // Computed in long long so that adding the offset cannot overflow int before the range check.
  long long target;
  switch (mode) {
    case SEEKMODE_BEGIN:
      target = offset;
      break;
    case SEEKMODE_CURRENT:
      target = static_cast<long long>(m_position) + offset;
      break;
    case SEEKMODE_END:
      target = static_cast<long long>(m_bytes.size()) + offset;
      break;
    default:
      return true;
  }
  if (target < 0 || target > INT_MAX) return false;
  m_position = static_cast<int>(target);
  return true;
}

int ByteArrayInputStream::available() const {
  // The cursor may lie past the end: with 10 bytes, seek(15, SEEKMODE_BEGIN) succeeds and this
  // then gives 0, not -5.
  return m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
}

lang::String ByteArrayInputStream::toString() const {
  return m_name.length() > 0 ? m_name : lang::String("ByteArrayInputStream");
}

}  // namespace io
