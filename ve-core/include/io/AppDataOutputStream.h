#ifndef IO_APPDATAOUTPUTSTREAM_H
#define IO_APPDATAOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <io/StdioFile.h>

namespace io {

// Writes a file below the application-data root as a whole, the way io::FileOutputStream does.
class AppDataOutputStream : public OutputStream {
 public:
  // The folder names are joined to; separate from the input class's root.
  static void setRootPath(const lang::String& path);

  // Opens the root joined with name (see io::PathName, whose errors pass out unchanged); throws
  // io::IOException "Failed to open {0} for writing" with the joined path.
  explicit AppDataOutputStream(const lang::String& name);

  // Throws io::IOException "Failed to write {1} bytes to {0}" unless every byte was taken.
  void write(const void* data, int size) override;
  // Writes out what is buffered, syncs it and puts the file in place; throws io::IOException
  // "Failed to close {0}" when that fails or a write failed before (the old file then stays). The
  // destructor closes unchecked, and leaves the old file when a write failed or an exception is on
  // its way out.
  void close();
  // The joined path.
  lang::String toString() const override;

 private:
  static lang::String m_rootPath;

  StdioFile m_file;
};

}  // namespace io

#endif
