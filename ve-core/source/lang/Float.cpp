/*
 * Parses a double and narrows it to float; a failed scan throws only when the caller passes no
 * err.
 */
#include <lang/Float.h>

#include <lang/FormatException.h>
#include <lang/String.h>

namespace lang {

float Float::parse(const char* s, const char** end, int* err) {
  int code = 0;
  const double value = String::scanDouble(s, end, err ? err : &code);
  if (!err && code != 0) throwError(FormatException(Format("Double::parse({0}) failed", s)));
  return static_cast<float>(value);
}

}  // namespace lang
