#ifndef LUMEN_TESTS_CLIENTTESTSUPPORT_H
#define LUMEN_TESTS_CLIENTTESTSUPPORT_H

// Each test's own client: made with the fixture, so that every part starts afresh, and let go at
// the end of the test, before the fixture's stand-ins that its parts may still reach on their way
// out. A fixture's own TearDown ends with this one; a test that starts over (TearDown, then SetUp)
// gets a new client at its next use.

#include "LumenClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumentest {

class ClientTest : public ::testing::Test {
 protected:
  LumenClient& client() {
    if (!m_client) m_client = std::make_unique<LumenClient>();
    return *m_client;
  }

  void TearDown() override { m_client.reset(); }

 private:
  std::unique_ptr<LumenClient> m_client = std::make_unique<LumenClient>();
};

}  // namespace lumentest

#endif
