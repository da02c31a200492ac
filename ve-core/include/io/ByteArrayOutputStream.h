#ifndef IO_BYTEARRAYOUTPUTSTREAM_H
#define IO_BYTEARRAYOUTPUTSTREAM_H

#include <io/OutputStream.h>
#include <lang/Array.h>

namespace io {

// Collects written bytes in a growable array.
class ByteArrayOutputStream : public OutputStream {
 public:
  // A capacity above 0 reserves room for at least that many bytes up front.
  explicit ByteArrayOutputStream(int capacity = 0);

  // Appends the bytes; a size below 1 writes nothing.
  void write(const void* data, int size) override;
  // "ByteArrayInputStream", the default name of memory streams.
  lang::String toString() const override;

  // Every byte written so far; valid until the next write or the stream's end.
  const lang::Array<char>& toByteArray() const { return m_buffer; }

 private:
  lang::Array<char> m_buffer;
};

}  // namespace io

#endif
