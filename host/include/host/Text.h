#ifndef HOST_TEXT_H
#define HOST_TEXT_H

#include <algorithm>
#include <string>
#include <string_view>

namespace host {

// Whether text begins with prefix (an empty prefix begins every text).
inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether part occurs anywhere in text.
inline bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Header names and host names are ASCII, compared without case as HTTP and DNS compare them: not
// by the locale.
inline char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace host

#endif
