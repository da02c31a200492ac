#ifndef LMTHEMEHTTPREADER_H
#define LMTHEMEHTTPREADER_H

#include "LMThemeRemoteReader.h"

#include <cstddef>

// Reads a remote theme's files over the network, one blocking GET per file on the calling thread.
// Each read turns a run loop and HTTP client of its own (so the caller's run loop does not run
// other work meanwhile), with the shared client's trust settings: certificates and host names are
// verified on any https hop a redirect leads to. A read gives up once its deadline comes (by
// host::Clock), and on an answer that is not 2xx, is cut short or is larger than the size cap (once
// decoded).
class LMThemeHttpReader : public LMThemeRemoteReader {
 public:
  static constexpr size_t MAX_BYTES = 8u << 20;
  static constexpr int TIMEOUT_SECONDS = 20;

  explicit LMThemeHttpReader(size_t maxBytes = MAX_BYTES, int timeoutSeconds = TIMEOUT_SECONDS)
      : m_maxBytes(maxBytes), m_timeoutSeconds(timeoutSeconds) {}

  std::optional<host::Data> dataForURL(const std::string& url) override;

 private:
  size_t m_maxBytes;
  int m_timeoutSeconds;
};

#endif
