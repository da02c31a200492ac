#ifndef IO_IOEXCEPTION_H
#define IO_IOEXCEPTION_H

#include <lang/Exception.h>

namespace io {

// Stream, file and archive failure.
class IOException : public lang::Exception {
 public:
  IOException() = default;
  explicit IOException(const lang::Format& msg) : lang::Exception(msg) {}
};

}  // namespace io

#endif
