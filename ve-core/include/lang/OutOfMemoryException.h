#ifndef LANG_OUTOFMEMORYEXCEPTION_H
#define LANG_OUTOFMEMORYEXCEPTION_H

#include <lang/Exception.h>

namespace lang {

// A failed allocation; raised with an empty message.
class OutOfMemoryException : public lang::Exception {
 public:
  OutOfMemoryException() = default;
  explicit OutOfMemoryException(const lang::Format& msg) : lang::Exception(msg) {}
};

// Throws lang::OutOfMemoryException with the empty message.
[[noreturn]] void throw_OutOfMemoryException();

}  // namespace lang

#endif
