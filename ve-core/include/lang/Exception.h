/*
 * Adds a distinct catchable type, without state of its own, to lang::Throwable.
 */
#ifndef LANG_EXCEPTION_H
#define LANG_EXCEPTION_H

#include <lang/Throwable.h>

namespace lang {

// General failure.
class Exception : public lang::Throwable {
 public:
  Exception() = default;
  // Explicit, so a Format never silently becomes an exception.
  explicit Exception(const lang::Format& msg) : lang::Throwable(msg) {}
};

}  // namespace lang

#endif
