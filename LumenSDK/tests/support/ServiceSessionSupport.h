#ifndef LUMEN_TESTS_SERVICESESSIONSUPPORT_H
#define LUMEN_TESTS_SERVICESESSIONSUPPORT_H

// A session wired to the local test service: the client's settings name the service's host, port,
// signing strings and CA file, the session is started with the service's credentials, and the
// main run loop carries the transfers (on the system clock, which the HTTP client's timers need).

#include "LMPrivateSession.h"
#include "LumenTestCredentials.h"
#include "LumenTestService.h"
#include "SessionTestSupport.h"

#include <HostTestSupport.h>
#include <host/Paths.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>

namespace lumentest {

class ServiceSessionTest : public ClientTest {
 protected:
  void SetUp() override {
    m_folder = hosttest::testFolder();
    host::Paths::setUserDataDirectory(m_folder);
    ASSERT_NO_FATAL_FAILURE(m_service.start(m_folder, m_credentials));
    host::Reachability::reset();
    useSettings(serviceSettings(m_service, m_credentials));
    client().sessionLinks().themeManager = &m_theme;
  }

  void TearDown() override {
    ClientTest::TearDown();
    while (host::RunLoop::main().runPending()) {
    }
  }

  // The session, started as the game starts it, with the service's credentials.
  LMPrivateSession& startSession() {
    LMPrivateSession& session = LMPrivateSession::sharedInstance();
    session.sessionActivatedWithAppID(m_credentials.appId, nullptr, 2.2, std::string("plumbrook_003"),
                                      m_credentials.secretKey);
    return session;
  }

  // Turns the main loop until done() holds (within the bound of runUntil).
  bool runMainUntil(const std::function<bool()>& done, int seconds = WAIT_BOUND_SECONDS) {
    return runUntil(host::RunLoop::main(), done, seconds);
  }

  std::string m_folder;
  ServiceCredentials m_credentials;
  LumenTestService m_service;
  RecordingTheme m_theme;
};

}  // namespace lumentest

#endif
