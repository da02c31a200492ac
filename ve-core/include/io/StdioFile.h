#ifndef IO_STDIOFILE_H
#define IO_STDIOFILE_H

#include <io/AtomicFile.h>
#include <io/InputStream.h>
#include <lang/Format.h>
#include <lang/String.h>
#include <lang/Throwable.h>

#include <cstdio>
#include <exception>

namespace io {

// A stdio file owned by a file stream, with the stream's name for its messages. Every failed
// stdio call it makes is reported as io::IOException.
class StdioFile {
 public:
  explicit StdioFile(const lang::String& name) : m_file(nullptr), m_name(name) {}
  // Closes without checking: a destructor cannot report, so writers call close() to learn whether
  // their bytes reached the file. A file being written is put in place only when no write failed
  // and no exception is on its way out; otherwise the old file stays as it was.
  ~StdioFile();
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  // Opens a regular file only, without blocking on a FIFO (see io/RegularFile.h). Throws
  // io::IOException "Failed to open {0}" with the name shortened for the message, with ": not a
  // regular file" after it when something else stands at the name.
  void openForReading(const lang::String& path);
  // Starts replacing the file as a whole (see io::AtomicFile: the bytes go to a new file beside
  // it, which close() puts in its place); throws E "Failed to open {0} for writing" with path.
  template <class E>
  void openForWriting(const lang::String& path) {
    m_file = m_replacement.open(path.c_str());
    if (!m_file) lang::throwError(E(lang::Format("Failed to open {0} for writing", path)));
    m_uncaughtAtOpen = std::uncaught_exceptions();
  }

  // A short count means the end of the file; throws "Failed to read {1} bytes from {0}".
  int read(void* data, int size);
  // Throws "Failed to write {1} bytes to {0}" unless every byte was taken.
  void write(const void* data, int size);
  // fseek; false when it fails.
  bool seek(long offset, int whence);
  // The stream seek modes as fseek's; false for an unknown mode.
  bool seek(int offset, InputStream::SeekMode mode);
  // Bytes from the current position to the end, 0 when past the end; throws "Failed to seek {0}".
  int bytesToEnd() const;
  // Flushes and closes; a file opened for writing takes the place of the old one only now. Throws
  // "Failed to close {0}" when buffered bytes could not be written or put in place, or a write
  // had failed before (the old file then stays as it was).
  void close();

  const lang::String& name() const { return m_name; }

  // A name longer than 128 bytes as "... " and its last 124 bytes, for open failures.
  static lang::String shortenedName(const lang::String& name);

 private:
  FILE* m_file;
  lang::String m_name;
  AtomicFile m_replacement;  // owns m_file while writing
  bool m_writeFailed = false;
  int m_uncaughtAtOpen = 0;

  [[noreturn]] void fail(const char* pattern) const;
  [[noreturn]] void fail(const char* pattern, int count) const;
};

}  // namespace io

#endif
