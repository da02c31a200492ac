#ifndef LUMEN_TESTS_READERTESTSUPPORT_H
#define LUMEN_TESTS_READERTESTSUPPORT_H

// The public readers against the local test service: a started session with the real fetch
// manager and the posting buffers. Each reader's fixture releases its reader.

#include "LMFetchManager.h"
#include "LMPostingBuffers.h"
#include "ServiceSessionSupport.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <string>

namespace lumentest {

class ReaderTest : public ServiceSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ServiceSessionTest::SetUp());
    client().fetchManager().installInSession();
    m_buffers.emplace(client().bufferParts());  // from the data store of this test's folder
    client().sessionLinks().scorePosting = &*m_buffers;
    startSession();
  }

  // What the service answers for user_info and achievement_data from now on: a data dictionary,
  // or the name of a failure ("fail-500", "garbled", "malformed", "cut").
  void serviceAnswers(const nlohmann::json& answers) {
    std::ofstream(m_folder + "/readers.json") << answers.dump();
  }

  size_t requestsFor(const std::string& endpoint) const {
    size_t count = 0;
    for (const nlohmann::json& record : m_service.requests()) {
      count += record["path"] == "/lumen/" + endpoint;
      EXPECT_EQ(record["check"], "ok") << record["path"];
    }
    return count;
  }

  // Turns the main loop until the fetch manager has nothing left to do for the readers (failed
  // transfers stay queued, but none runs).
  bool settle() {
    return runMainUntil([] {
      for (const LMServerDataPtr& data : LMFetchManager::sharedInstance()._fetchQueue()) {
        if (data->_networkOpInProgress() || data->_networkOpAttemptCount() < LMFetchManager::MAX_ATTEMPTS)
          return false;
      }
      return true;
    });
  }

  std::optional<LMPostingBuffers> m_buffers;
};

}  // namespace lumentest

#endif
