#ifndef LMERROR_H
#define LMERROR_H

#include <string>

// An error as the client hands it to callers: the area it comes from ("LumenSession",
// "LumenTheme", "lumen"), a code within that area and a text for people.
struct LMError {
  std::string domain;
  int code = 0;
  std::string localizedDescription;
};

#endif
