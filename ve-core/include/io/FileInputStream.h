#ifndef IO_FILEINPUTSTREAM_H
#define IO_FILEINPUTSTREAM_H

#include <io/InputStream.h>
#include <io/StdioFile.h>

namespace io {

class FileBundle;

// Reads a file by name. When the installed bundle index lists the name, the stream shows exactly
// that member's bytes from inside its bundle file instead; callers cannot tell the two apart.
class FileInputStream : public InputStream {
 public:
  // Throws io::IOException "Failed to open {0}" (the name shortened past 128 bytes), or "Failed to
  // seek {0}" when a member's offset cannot be reached.
  explicit FileInputStream(const lang::String& name);

  // Throws "Failed to read {1} bytes from {0}" on a read error; the end is a short count.
  int read(void* data, int size) override;
  // Throws "Failed to skip {1} bytes from {0}" when the file cannot move.
  int skip(int count) override;
  // Offsets are member-relative for a member; a seek outside a member's bytes is refused.
  bool seek(int offset, SeekMode mode) override;
  // Throws "Failed to seek {0}" when a plain file cannot be measured.
  int available() const override;
  // The name given to the constructor, for a member too.
  lang::String toString() const override;

  // The bundle index consulted by every stream opened afterwards; not owned, null for none.
  static FileBundle* sm_fileBundle;

 private:
  StdioFile m_file;
  int m_bundleOffset;
  int m_memberSize;
  // Bytes from the position to the member's end; -1 for a plain file.
  int m_remaining;

  bool isMember() const { return m_remaining >= 0; }
  bool seekInMember(int offset, SeekMode mode);
};

}  // namespace io

#endif
