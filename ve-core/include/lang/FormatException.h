#ifndef LANG_FORMATEXCEPTION_H
#define LANG_FORMATEXCEPTION_H

#include <lang/Exception.h>

namespace lang {

// Malformed message template or number text.
class FormatException : public lang::Exception {
 public:
  FormatException() = default;
  explicit FormatException(const lang::Format& msg) : lang::Exception(msg) {}
};

}  // namespace lang

#endif
