#ifndef IO_FILEOUTPUTSTREAM_H
#define IO_FILEOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <io/StdioFile.h>

namespace io {

// Writes a file by name as a whole: the bytes go to a new file beside it, which close() puts in the
// old one's place (see io::AtomicFile), so that the file is never seen half written, not even
// after the process is killed. Devices and pipes are written in place.
class FileOutputStream : public OutputStream {
 public:
  // Throws io::FileNotFoundException "Failed to open {0} for writing".
  explicit FileOutputStream(const lang::String& name);

  // Throws io::IOException "Failed to write {1} bytes to {0}" unless every byte was taken.
  void write(const void* data, int size) override;
  // Writes out what is buffered, syncs it and puts the file in place; throws io::IOException
  // "Failed to close {0}" when that fails (a full disk often shows only here) or a write failed
  // before, and the old file stays as it was. The destructor closes unchecked, and leaves the old
  // file when a write failed or an exception is on its way out.
  void close();
  lang::String toString() const override;

 private:
  StdioFile m_file;
};

}  // namespace io

#endif
