#ifndef LMTHEMEREMOTEREADER_H
#define LMTHEMEREMOTEREADER_H

#include <host/Value.h>

#include <optional>
#include <string>

// Reads the files of a theme that lives on a web server. Synchronous, on the calling thread.
class LMThemeRemoteReader {
 public:
  virtual ~LMThemeRemoteReader() = default;
  // The body of url; nothing when it cannot be had.
  virtual std::optional<host::Data> dataForURL(const std::string& url) = 0;
};

#endif
