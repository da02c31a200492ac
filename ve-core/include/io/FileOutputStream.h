#ifndef IO_FILEOUTPUTSTREAM_H
#define IO_FILEOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <io/StdioFile.h>

namespace io {

// Writes a file by name, created or emptied.
class FileOutputStream : public OutputStream {
 public:
  // Throws io::FileNotFoundException "Failed to open {0} for writing".
  explicit FileOutputStream(const lang::String& name);

  // Throws io::IOException "Failed to write {1} bytes to {0}" unless every byte was taken.
  void write(const void* data, int size) override;
  // Writes out what is buffered and closes the file; throws io::IOException "Failed to close {0}"
  // when that fails (a full disk often shows only here). The destructor closes unchecked.
  void close();
  lang::String toString() const override;

 private:
  StdioFile m_file;
};

}  // namespace io

#endif
