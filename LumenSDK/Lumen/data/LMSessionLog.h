#ifndef LMSESSIONLOG_H
#define LMSESSIONLOG_H

#include <host/Value.h>

#include <optional>
#include <string>

// The session's lines on the system log, formatted as printf does. Texts that stand for the
// platform's objects read as the platform writes them: a missing one as "(null)", an array as
// "(a, b)".
class LMSessionLog {
 public:
  // Always written.
  static void write(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // A public API line ("--> "), while the public API log is on.
  static void api(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // A diagnostic of the session ("[LMPrivateSession] "), while the public API log is on.
  static void diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // An error line ("Lumen Error: "), always written.
  static void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

  static std::string text(const std::optional<std::string>& value) { return value ? *value : "(null)"; }
  static std::string describe(const host::Value& value);
};

#endif
