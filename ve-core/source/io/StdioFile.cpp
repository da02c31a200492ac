/*
 * Reads and writes files through stdio and turns failed reads, writes and closes into IOException.
 * Output may go to m_replacement, which close or the destructor commits, or discards after a
 * failed write. Only close reports a failed commit, so a writer that must know calls it before the
 * object is destroyed.
 */
#include <io/IOException.h>
#include <io/RegularFile.h>
#include <io/StdioFile.h>

#include <cerrno>
#include <climits>

namespace io {

namespace {

const int MAX_MESSAGE_NAME = 128;
const char SHORTENED_PREFIX[] = "... ";

}  // namespace

StdioFile::~StdioFile() {
  if (m_replacement.stream()) {
    // A count above the stored one means a further exception is unwinding, so the content may be
    // incomplete. Comparing counts still lets a file that is used within a cleanup commit.
    if (m_writeFailed || std::uncaught_exceptions() > m_uncaughtAtOpen)
      m_replacement.discard();
    else
      m_replacement.commit();
  } else if (m_file) {
    std::fclose(m_file);
  }
}

void StdioFile::openForReading(const lang::String& path) {
  m_file = openRegularFile(path.c_str());
  if (m_file) return;
  const char* pattern = errno == EINVAL ? "Failed to open {0}: not a regular file" : "Failed to open {0}";
  lang::throwError(IOException(lang::Format(pattern, shortenedName(m_name))));
}

int StdioFile::read(void* data, int size) {
  if (size <= 0) return 0;
  int count = static_cast<int>(std::fread(data, 1, size, m_file));
  // A short count without an error is the end of the file and is returned as it is.
  if (count < size && std::ferror(m_file)) fail("Failed to read {1} bytes from {0}", size);
  return count;
}

void StdioFile::write(const void* data, int size) {
  if (size <= 0) return;
  // Also refused after close: every byte must reach the file or the caller must hear of it.
  if (!m_file || std::fwrite(data, 1, size, m_file) != static_cast<size_t>(size)) {
    // Set before fail throws, because close and the destructor decide by it to discard the
    // replacement.
    m_writeFailed = true;
    fail("Failed to write {1} bytes to {0}", size);
  }
}

bool StdioFile::seek(long offset, int whence) {
  return std::fseek(m_file, offset, whence) == 0;
}

bool StdioFile::seek(int offset, InputStream::SeekMode mode) {
  switch (mode) {
    case InputStream::SEEKMODE_BEGIN:
      return seek(offset, SEEK_SET);
    case InputStream::SEEKMODE_CURRENT:
      return seek(offset, SEEK_CUR);
    case InputStream::SEEKMODE_END:
      return seek(offset, SEEK_END);
  }
  return false;
}

// Seeks to the end and back, so success leaves the position unchanged: 100 in a file of 250 bytes
// gives 150.
int StdioFile::bytesToEnd() const {
  long current = std::ftell(m_file);
  if (current < 0 || std::fseek(m_file, 0, SEEK_END) != 0) fail("Failed to seek {0}");
  long end = std::ftell(m_file);
  if (end < 0 || std::fseek(m_file, current, SEEK_SET) != 0) fail("Failed to seek {0}");
  if (end <= current) return 0;
  return end - current > INT_MAX ? INT_MAX : static_cast<int>(end - current);
}

void StdioFile::close() {
  if (m_replacement.stream()) {
    m_file = nullptr;
    if (m_writeFailed) m_replacement.discard();
    if (m_writeFailed || !m_replacement.commit()) fail("Failed to close {0}");
    return;
  }
  if (!m_file) return;
  // Both calls run before either result is judged, so the file is closed even when the flush
  // fails.
  bool flushed = std::fflush(m_file) == 0;
  bool closed = std::fclose(m_file) == 0;
  m_file = nullptr;
  if (!flushed || !closed) fail("Failed to close {0}");
}

// A name of length 200 keeps its last 124 behind the prefix of 4, which makes 128.
lang::String StdioFile::shortenedName(const lang::String& name) {
  if (name.length() <= MAX_MESSAGE_NAME) return name;
  int kept = MAX_MESSAGE_NAME - (sizeof(SHORTENED_PREFIX) - 1);
  return lang::String(SHORTENED_PREFIX) + name.substring(name.length() - kept);
}

void StdioFile::fail(const char* pattern) const {
  lang::throwError(IOException(lang::Format(pattern, m_name)));
}

void StdioFile::fail(const char* pattern, int count) const {
  lang::throwError(IOException(lang::Format(pattern, m_name, count)));
}

}  // namespace io
