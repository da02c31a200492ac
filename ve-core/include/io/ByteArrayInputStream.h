#ifndef IO_BYTEARRAYINPUTSTREAM_H
#define IO_BYTEARRAYINPUTSTREAM_H

#include <io/InputStream.h>
#include <lang/Array.h>
#include <lang/String.h>

namespace io {

// Reads from its own copy of a block of bytes. The position never leaves 0 and may pass the end
// only by a seek; reads and skips there deliver nothing.
class ByteArrayInputStream : public InputStream {
 public:
  ByteArrayInputStream();
  // A null data gives size zero bytes.
  ByteArrayInputStream(const void* data, int size);

  // Replaces the bytes with a copy of data (size zero bytes when data is null) and starts again at
  // the first byte; the name stays.
  void reset(const void* data, int size);

  // Returns 0 for size below 1 or at or past the end.
  int read(void* data, int size) override;
  // Returns 0 for count below 1 or at or past the end.
  int skip(int count) override;
  // A position past the end is kept; one before the first byte is refused with false. Unknown
  // modes change nothing and answer true.
  bool seek(int offset, SeekMode mode) override;
  // Never negative, also after a seek past the end.
  int available() const override;
  // The name, or "ByteArrayInputStream" when it is empty.
  lang::String toString() const override;

  void setName(const lang::String& name) { m_name = name; }
  // The first held byte (not the read position), writable so callers can fill the block in place.
  char* data() { return m_bytes.data(); }
  const char* data() const { return m_bytes.data(); }

 private:
  lang::Array<char> m_bytes;
  lang::String m_name;
  int m_position;
};

}  // namespace io

#endif
