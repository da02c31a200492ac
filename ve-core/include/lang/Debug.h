#ifndef LANG_DEBUG_H
#define LANG_DEBUG_H

namespace lang {

class Debug {
 public:
  // Diagnostic channel of the engine; this build discards everything written to it.
  static void printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};

}  // namespace lang

#endif
