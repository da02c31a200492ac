#ifndef HOST_TEXT_H
#define HOST_TEXT_H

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

}  // namespace host

#endif
