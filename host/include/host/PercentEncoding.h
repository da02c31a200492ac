#ifndef HOST_PERCENTENCODING_H
#define HOST_PERCENTENCODING_H

#include <optional>
#include <string>

namespace host {

// The text as a browser writes it into a URL: each byte a URL cannot hold (controls, space,
// non-ASCII bytes and "<>\^`{|}) becomes %XX; every other byte, '%' included, stays.
std::string percentEncode(const std::string& text);

// The text as one component of a URL or of a form body: every byte other than the letters, the
// digits, "-._~" and those of alsoKept becomes %XX (so "&", "=", "+", "/" and the space are escaped
// unless alsoKept has them).
std::string percentEncodeComponent(const std::string& text, const char* alsoKept = "");

// Each %XX replaced by its byte. Nothing when an escape is malformed or the result is not UTF-8.
std::optional<std::string> percentDecodeUTF8(const std::string& text);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValidUTF8(const std::string& text);

}  // namespace host

#endif
