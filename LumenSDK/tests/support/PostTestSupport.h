#ifndef LUMEN_TESTS_POSTTESTSUPPORT_H
#define LUMEN_TESTS_POSTTESTSUPPORT_H

// A session wired to the local test service whose post queue is the real post manager: the
// client's settings name the service's host, port, signing strings and CA file, and the main run
// loop carries the transfers on the system clock (the HTTP client's timers need real time).

#include "LMAsyncPostManager.h"
#include "LumenTestCredentials.h"
#include "LumenTestService.h"
#include "SessionTestSupport.h"

#include <host/Reachability.h>

#include <algorithm>

namespace lumentest {

class PostTest : public SessionTest {
 protected:
  LumenTestService m_service;
  ServiceCredentials m_credentials;

  void SetUp() override {
    SessionTest::SetUp();
    host::Clock::install(nullptr);
    const std::string serviceFolder = host::Paths::userDataDirectory() + "/service";
    host::Paths::makeDirectories(serviceFolder);
    ASSERT_NO_FATAL_FAILURE(m_service.start(serviceFolder, m_credentials));
    host::Reachability::reset();
    host::Reachability::setState(host::Reachability::ONLINE);
    startClient(serviceSettings(m_service, m_credentials));
    LMAsyncPostManager::installInSession(client().sessionLinks());
  }

  void TearDown() override {
    SessionTest::TearDown();
    host::Reachability::setState(host::Reachability::ONLINE);
    host::Reachability::reset();
  }

  // The session started with the service's credentials, as the game starts it.
  LMPrivateSession& startSession() {
    LMPrivateSession& session = LMPrivateSession::sharedInstance();
    session.sessionActivatedWithAppID(m_credentials.appId, &m_delegate, 2.2, std::string("plumbrook_003"),
                                      m_credentials.secretKey);
    return session;
  }

  // The session's post manager, made and started at the session's start.
  LMAsyncPostManager& postManager() {
    return *static_cast<LMAsyncPostManager*>(startSession().postManager());
  }

  static void logIn() { LMLoginHandler::sharedInstance().setActivatedUiProxy(true); }

  // The requests the service received for the path (under /lumen/), each checked by it.
  size_t requestsTo(const std::string& path) {
    size_t count = 0;
    for (const nlohmann::json& record : m_service.requests()) {
      EXPECT_EQ(record["check"], "ok") << record["path"];
      if (record["path"] == "/lumen/" + path) ++count;
    }
    return count;
  }

  // Turns the main loop until no post of the queue has a transfer running.
  static bool settle(LMAsyncPostManager& manager) {
    return runUntil(host::RunLoop::main(), [&] {
      const auto& queue = manager._serverDataArray();
      return std::none_of(queue.begin(), queue.end(),
                          [](const LMServerDataPtr& data) { return data->_networkOpInProgress(); });
    });
  }
};

}  // namespace lumentest

#endif
