#ifndef LMTEXT_H
#define LMTEXT_H

#include <string>
#include <vector>

// Every piece of text between the separators, empty ones included ("a->" gives "a" and "").
inline std::vector<std::string> splitAt(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t found; (found = text.find(separator, start)) != std::string::npos;
       start = found + separator.size())
    pieces.push_back(text.substr(start, found - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

#endif
