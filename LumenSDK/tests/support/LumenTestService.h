#ifndef LUMENSDK_TESTS_LUMENTESTSERVICE_H
#define LUMENSDK_TESTS_LUMENTESTSERVICE_H

// Starts the local test service (service/lumen_service.py) for one test and stops it, and runs a run
// loop until a condition holds, within a bound. Failures to start fail the test fatally.

#include <host/RunLoop.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumentest {

// The test credentials the service checks against.
struct ServiceCredentials {
  std::string appId = "test-app-17";
  std::string secretKey = "Test-Secret-Key";
  std::string signingStrings[2] = {"elevenchars", "sixchr"};
  std::string twitterConsumerKey = "TwitterTestConsumerKey";
  std::string twitterConsumerSecret = "TwitterTestConsumerSecret";
  std::string facebookAppId = "100000000042";
};

class LumenTestService {
 public:
  static constexpr int START_SECONDS = 30;

  // Starts the service with its files in folder (which must exist); its plain-HTTP listener serves
  // themeFolder's files, when one is given. Its port is port, when given and free.
  void start(const std::string& folder, const ServiceCredentials& credentials = ServiceCredentials(),
             const std::string& themeFolder = "", int port = 0);
  // Ends the service, whose files stay.
  void stop();
  ~LumenTestService() { stop(); }

  int port() const { return m_port; }
  int untrustedPort() const { return m_untrustedPort; }
  // The plain-HTTP listener's.
  int httpPort() const { return m_httpPort; }
  const std::string& caFile() const { return m_caFile; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
  std::string baseUrl() const { return origin() + "/lumen/"; }

  // What the service received, in order (as far as the service has written it down).
  std::vector<nlohmann::json> requests() const;

  // A port on 127.0.0.1 that nothing listens on (as far as can be known).
  static int closedPort();

 private:
  std::string m_folder;
  pid_t m_pid = 0;
  int m_port = 0;
  int m_untrustedPort = 0;
  int m_httpPort = 0;
  std::string m_caFile;
};

// A wait's bound of real time. It only ends a wait that failed, so it leaves room for a loaded
// machine (and the sanitizers).
constexpr int WAIT_BOUND_SECONDS = 120;

// Turns the loop until done() holds or seconds of real time passed; answers done().
inline bool runUntil(host::RunLoop& loop, const std::function<bool()>& done,
                     int seconds = WAIT_BOUND_SECONDS) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The clock is read every few turns (a turn waits 50 ms at most): a busy loop's turns are short
  // enough for a reading on each to show in what a benchmark measures.
  for (unsigned turn = 0; !done(); ++turn) {
    if (turn % 16 == 0 && std::chrono::steady_clock::now() >= deadline) break;
    loop.runPending();
    loop.waitForWork(50 * 1000);
  }
  return done();
}

}  // namespace lumentest

#endif
