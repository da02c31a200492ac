#ifndef LUMEN_TESTS_CLIENTTESTSUPPORT_H
#define LUMEN_TESTS_CLIENTTESTSUPPORT_H

// Each test's own client: made with the fixture, so that every part starts afresh, and let go at
// the end of the test, before the fixture's stand-ins that its parts may still reach on their way
// out. A fixture whose client needs settings of its own makes it anew with them (useSettings) in
// its SetUp, before anything is made from it: what a fixture makes from the client (its parts, a
// handle to them) belongs in SetUp, once the test's folder is set and its client made. A
// fixture's own TearDown ends with this one; a test that starts over (TearDown, then SetUp) gets a
// new client, with the same settings, at its next use.

#include "LMClientSettings.h"
#include "LumenClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace lumentest {

// Whether any of lines holds text: a fixture's log lines, say.
inline bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&text](const std::string& line) { return line.find(text) != std::string::npos; });
}

class ClientTest : public ::testing::Test {
 protected:
  LumenClient& client() {
    if (!m_client) m_client = std::make_unique<LumenClient>(m_settings);
    return *m_client;
  }

  // Lets the test's client go and makes a new one with settings.
  void useSettings(const LMClientSettings& settings) {
    m_client.reset();
    m_settings = settings;
    client();
  }

  void TearDown() override { m_client.reset(); }

 private:
  LMClientSettings m_settings;
  std::unique_ptr<LumenClient> m_client = std::make_unique<LumenClient>(m_settings);
};

}  // namespace lumentest

#endif
