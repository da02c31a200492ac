#ifndef IO_INPUTSTREAM_H
#define IO_INPUTSTREAM_H

#include <lang/Object.h>
#include <lang/String.h>

namespace io {

// Abstract byte source. The end of the data shows as a short count from read and skip, never as an
// exception; sizes, offsets and positions are signed 32-bit.
class InputStream : public lang::Object {
 public:
  // Fixed underlying type: any int is a valid value, so unknown modes can be passed and refused.
  enum SeekMode : int {
    SEEKMODE_BEGIN = 0,
    SEEKMODE_SET = SEEKMODE_BEGIN,
    SEEKMODE_CURRENT = 1,
    SEEKMODE_END = 2,
  };

  ~InputStream() override = default;

  // Copies up to size bytes; returns how many arrived (0 at the end).
  virtual int read(void* data, int size) = 0;
  // Skips up to count bytes; returns how many were skipped (0 for count below 1).
  virtual int skip(int count);
  // SEEKMODE_END counts from the end: offsets of 0 or less land inside the data.
  virtual bool seek(int offset, SeekMode mode) = 0;
  // Bytes left from the current position to the end.
  virtual int available() const = 0;
  // The stream's name for messages.
  virtual lang::String toString() const = 0;
};

}  // namespace io

#endif
