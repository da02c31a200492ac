/*
 * Turns printf-style arguments into a string and hands it to the host's system log. The four
 * logging methods share one formatting helper and differ in the log call, the prefix and whether
 * the public API log must be on. Host values are turned into text separately, by a recursive walk.
 */
#include "LMSessionLog.h"

#include <host/SystemLog.h>

#include <cstdarg>
#include <cstdio>

namespace {

std::string formatted(const char* format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  // This pass only measures, on a copy, because a va_list that vsnprintf has used can't be read
  // again. For "%d" with 42 it gives 2, so 3 characters are allocated to hold the closing zero,
  // which the resize then drops.
  const int length = vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0) return format;
  std::string text(size_t(length) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, arguments);
  text.resize(size_t(length));
  return text;
}

}  // namespace

void LMSessionLog::write(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  host::SystemLog::write(formatted(format, arguments));
  va_end(arguments);
}

void LMSessionLog::api(const char* format, ...) {
  if (!host::SystemLog::isPublicApiLogAllowed()) return;
  va_list arguments;
  va_start(arguments, format);
  host::SystemLog::publicApi(formatted(format, arguments));
  va_end(arguments);
}

void LMSessionLog::diagnostic(const char* format, ...) {
  if (!host::SystemLog::isPublicApiLogAllowed()) return;
  va_list arguments;
  va_start(arguments, format);
  host::SystemLog::write("[LMPrivateSession] " + formatted(format, arguments));
  va_end(arguments);
}

void LMSessionLog::error(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  host::SystemLog::error(formatted(format, arguments));
  va_end(arguments);
}

std::string LMSessionLog::describe(const host::Value& value) {
  if (value.isNull()) return "(null)";
  if (const host::Array* items = value.array()) {
    std::string text = "(";
    for (size_t i = 0; i < items->size(); ++i) text += (i ? ", " : "") + describe((*items)[i]);
    return text + ")";
  }
  if (const host::Dictionary* entries = value.dictionary()) {
    std::string text = "{";
    // The last entry ends in "; " too, as in {a = x; b = y; }.
    for (const auto& entry : *entries) text += entry.first + " = " + describe(entry.second) + "; ";
    return text + "}";
  }
  return value.stringValue();
}
