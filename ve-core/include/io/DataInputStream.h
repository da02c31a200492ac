#ifndef IO_DATAINPUTSTREAM_H
#define IO_DATAINPUTSTREAM_H

#include <io/DataInput.h>
#include <io/FilterInputStream.h>
#include <lang/Array.h>

namespace io {

// Typed big-endian reader over a borrowed stream. Failures are io::IOException naming the wrapped
// stream: "Unexpected end of file in {0}." when too few bytes arrive (those that did are
// consumed), "Invalid UTF-8 data in {0}." for a negative string length and "Too small buffer ({0})
// for UTF-8 data in {1}." when a string does not fit the caller's buffer.
class DataInputStream : public FilterInputStream, public DataInput {
 public:
  explicit DataInputStream(InputStream* in);

  int read(void* data, int size) override;
  int skip(int count) override;

  void readFully(void* data, int size) override;
  bool readBoolean() override;
  int readByte() override;
  char readChar() override;
  // Characters after a zero within each run of 249 are dropped, as zero-terminated text would.
  lang::String readChars(int count) override;
  double readDouble() override;
  float readFloat() override;
  int readInt() override;
  short readShort() override;
  lang::String readUTF() override;
  void readUTF(char* buf, int size) override;

 private:
  // Reused by readUTF(), so only a longer string than any before allocates.
  lang::Array<char> m_text;

  // size (at most 8) bytes, most significant first.
  unsigned long long readBigEndian(int size);
  int readUTFLength();
};

}  // namespace io

#endif
