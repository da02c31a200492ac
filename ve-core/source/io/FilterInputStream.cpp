/*
 * Forwards calls to the wrapped stream m_in and adds the bytes read and skipped to m_position,
 * which starts at 0 on wrapping. The wrapped stream must not be null and must outlive its use
 * here.
 */
#include <io/FilterInputStream.h>

namespace io {

FilterInputStream::FilterInputStream(InputStream* in) : m_in(in), m_position(0) {}

int FilterInputStream::read(void* data, int size) {
  int count = m_in->read(data, size);
  m_position += count;
  return count;
}

int FilterInputStream::skip(int count) {
  int skipped = m_in->skip(count);
  m_position += skipped;
  return skipped;
}

bool FilterInputStream::seek(int offset, SeekMode mode) {
  // A refused seek leaves m_position as it was.
  if (!m_in->seek(offset, mode)) return false;
  if (mode == SEEKMODE_BEGIN)
    m_position = offset;
  else if (mode == SEEKMODE_CURRENT)
    m_position += offset;
  return true;
}

int FilterInputStream::available() const {
  return m_in->available();
}

lang::String FilterInputStream::toString() const {
  return m_in->toString();
}

}  // namespace io
