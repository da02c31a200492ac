#ifndef LANG_THROWABLE_H
#define LANG_THROWABLE_H

#include <lang/Format.h>

namespace lang {

// Root of all exceptions. It has no virtual functions: the message template is its only state,
// formatted by whoever catches it.
class Throwable {
 public:
  Throwable() = default;
  // Formats the message once, so a malformed template raises lang::FormatException from here.
  explicit Throwable(const Format& msg);

  const Format& getMessage() const { return m_msg; }
  // Writes "EXCEPTION: <message>" and a line feed to standard output.
  void showExceptionDialog() const;

 private:
  Format m_msg;
};

// Throws a copy of e, of exactly e's type.
template <class T>
[[noreturn]] void throwError(const T& e) {
  throw e;
}

}  // namespace lang

#endif
