#ifndef LANG_HASH_H
#define LANG_HASH_H

#include <lang/String.h>

namespace lang {

// Hash code of an integer (or enum) key: the value itself.
template <class T>
class Hash {
 public:
  int operator()(const T& key) const { return static_cast<int>(key); }
};

// h = 31 h + c over the bytes taken as signed, wrapping at 32 bits; 0 for the empty string.
template <>
class Hash<String> {
 public:
  int operator()(const String& key) const {
    const char* bytes = key.c_str();
    unsigned h = 0;
    for (int i = 0; i < key.length(); ++i)
      h = 31u * h + static_cast<unsigned>(static_cast<signed char>(bytes[i]));
    return static_cast<int>(h);
  }
};

}  // namespace lang

#endif
