#ifndef IO_APPDATAINPUTSTREAM_H
#define IO_APPDATAINPUTSTREAM_H

#include <io/InputStream.h>
#include <io/StdioFile.h>

namespace io {

// Reads a file below the application-data root; the bundle index is never consulted.
class AppDataInputStream : public InputStream {
 public:
  // The folder names are joined to; separate from the output class's root.
  static void setRootPath(const lang::String& path);
  // The root joined with name, as the constructor opens it.
  static lang::String pathOf(const lang::String& name);

  // Opens the root joined with name (see io::PathName, whose errors pass out unchanged); throws
  // io::IOException "Failed to open {0}" with the joined path, shortened past 128 bytes.
  explicit AppDataInputStream(const lang::String& name);

  // Throws "Failed to read {1} bytes from {0}" on a read error; the end is a short count.
  int read(void* data, int size) override;
  bool seek(int offset, SeekMode mode) override;
  // Throws "Failed to seek {0}" when the file cannot be measured.
  int available() const override;
  // The joined path.
  lang::String toString() const override;

 private:
  static lang::String m_rootPath;

  StdioFile m_file;
};

}  // namespace io

#endif
