#ifndef IO_FILENOTFOUNDEXCEPTION_H
#define IO_FILENOTFOUNDEXCEPTION_H

#include <io/IOException.h>

namespace io {

// A file that cannot be opened for writing.
class FileNotFoundException : public io::IOException {
 public:
  FileNotFoundException() = default;
  explicit FileNotFoundException(const lang::Format& msg) : io::IOException(msg) {}
};

}  // namespace io

#endif
