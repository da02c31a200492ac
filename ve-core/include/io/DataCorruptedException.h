#ifndef IO_DATACORRUPTEDEXCEPTION_H
#define IO_DATACORRUPTEDEXCEPTION_H

#include <io/IOException.h>

namespace io {

// Data that does not have the expected form.
class DataCorruptedException : public io::IOException {
 public:
  DataCorruptedException() = default;
  explicit DataCorruptedException(const lang::Format& msg) : io::IOException(msg) {}
};

}  // namespace io

#endif
