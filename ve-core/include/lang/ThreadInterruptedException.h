#ifndef LANG_THREADINTERRUPTEDEXCEPTION_H
#define LANG_THREADINTERRUPTEDEXCEPTION_H

#include <lang/Exception.h>

namespace lang {

// Reserved for the thread support; never raised.
class ThreadInterruptedException : public lang::Exception {
 public:
  ThreadInterruptedException() = default;
  explicit ThreadInterruptedException(const lang::Format& msg) : lang::Exception(msg) {}
};

}  // namespace lang

#endif
