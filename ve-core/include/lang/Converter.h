#ifndef LANG_CONVERTER_H
#define LANG_CONVERTER_H

#include <lang/Object.h>

namespace lang {

// Decodes and encodes one character at a time between code points and the bytes of an encoding.
// Converters hold no mutable state, so one may serve any number of threads.
class Converter : public Object {
 public:
  // Reads one character from [src, srcEnd). On success *code is the code point and *bytes the
  // bytes consumed. On failure *bytes is how many bytes the caller should treat as examined (0 when
  // the input is too short to hold a character at all).
  virtual bool decode(const void* src, const void* srcEnd, int* bytes, int* code) const = 0;
  // Writes one character into [dst, dstEnd); *bytes is the count written, 0 on failure, which
  // writes nothing.
  virtual bool encode(void* dst, void* dstEnd, int* bytes, int code) const = 0;
};

}  // namespace lang

#endif
