#ifndef IO_DATAINPUT_H
#define IO_DATAINPUT_H

#include <lang/String.h>

namespace io {

// Reads typed big-endian values; every typed read delivers its value or throws io::IOException.
class DataInput {
 public:
  virtual int skip(int count) = 0;
  virtual int read(void* data, int size) = 0;
  // Reads exactly size bytes or throws.
  virtual void readFully(void* data, int size) = 0;
  virtual bool readBoolean() = 0;
  // 0 to 255.
  virtual int readByte() = 0;
  // -128 to 127.
  virtual char readChar() = 0;
  virtual lang::String readChars(int count) = 0;
  virtual double readDouble() = 0;
  virtual float readFloat() = 0;
  virtual int readInt() = 0;
  virtual short readShort() = 0;
  // A 16-bit byte count, then that many bytes of UTF-8 text.
  virtual lang::String readUTF() = 0;
  // The same text undecoded into buf, zero-terminated; size is buf's size in bytes.
  virtual void readUTF(char* buf, int size) = 0;

 protected:
  // Streams are deleted through their stream type, never through this interface.
  ~DataInput() = default;
};

}  // namespace io

#endif
