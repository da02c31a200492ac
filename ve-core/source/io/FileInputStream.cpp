/*
 * Reads a plain file or a member stored inside a bundle file through the same calls. The
 * constructor decides which by asking sm_fileBundle; for a member it opens the bundle and moves to
 * the member's first byte. From then on m_remaining, the bytes left in the member, has to follow
 * each move in the file, because read, skip and available take their limit from it.
 */
#include <io/FileBundle.h>
#include <io/FileInputStream.h>
#include <io/IOException.h>

namespace io {

// Consulted only during construction, so setting it affects streams created later, not those
// already open. While it is null, names are opened as plain files.
FileBundle* FileInputStream::sm_fileBundle = nullptr;

FileInputStream::FileInputStream(const lang::String& name)
    : m_file(name), m_bundleOffset(0), m_memberSize(0), m_remaining(-1) {
  lang::String path = name;
  if (sm_fileBundle && sm_fileBundle->containsFile(name)) {
    path = sm_fileBundle->getBundle(name);
    m_bundleOffset = sm_fileBundle->getOffset(name);
    m_memberSize = m_remaining = sm_fileBundle->getSize(name);
  }
  m_file.openForReading(path);
  if (m_bundleOffset > 0 && !m_file.seek(m_bundleOffset, SEEK_SET))
    lang::throwError(IOException(lang::Format("Failed to seek {0}", name)));
}

int FileInputStream::read(void* data, int size) {
  if (isMember() && size > m_remaining) size = m_remaining;
  int count = m_file.read(data, size);
  if (isMember()) m_remaining -= count;
  return count;
}

int FileInputStream::skip(int count) {
  int left = available();
  int n = count < left ? count : left;
  if (n <= 0) return 0;
  if (!m_file.seek(n, SEEK_CUR))
    lang::throwError(IOException(lang::Format("Failed to skip {1} bytes from {0}", m_file.name(), n)));
  if (isMember()) m_remaining -= n;
  return n;
}

bool FileInputStream::seek(int offset, SeekMode mode) {
  if (isMember()) return seekInMember(offset, mode);
  return m_file.seek(offset, mode);
}

// Keeps the stream inside the member's window, so reads never reach a neighbouring member.
bool FileInputStream::seekInMember(int offset, SeekMode mode) {
  long position;
  switch (mode) {
    case SEEKMODE_BEGIN:
      position = offset;
      break;
    case SEEKMODE_CURRENT:
      // Size less remainder is the current position: with a size of 100 and 30 left, an offset of
      // -20 gives 50.
      position = static_cast<long>(m_memberSize) - m_remaining + offset;
      break;
    case SEEKMODE_END:
      position = static_cast<long>(m_memberSize) + offset;
      break;
    default:
      return false;
  }
  // The position just past the last byte is allowed and leaves nothing to read.
  if (position < 0 || position > m_memberSize) return false;
  if (!m_file.seek(m_bundleOffset + position, SEEK_SET)) return false;
  // Updated only after the file has moved, so a refused seek leaves the count matching the old
  // position.
  m_remaining = m_memberSize - static_cast<int>(position);
  return true;
}

int FileInputStream::available() const {
  return isMember() ? m_remaining : m_file.bytesToEnd();
}

lang::String FileInputStream::toString() const {
  return m_file.name();
}

}  // namespace io
