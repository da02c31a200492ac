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
  // themeFolder's files, when one is given.
  void start(const std::string& folder, const ServiceCredentials& credentials = ServiceCredentials(),
             const std::string& themeFolder = "") {
    m_folder = folder;
    const std::string credentialsFile = folder + "/credentials.json";
    std::ofstream(credentialsFile) << nlohmann::json{
        {"app_id", credentials.appId},
        {"secret_key", credentials.secretKey},
        {"signing_strings", {credentials.signingStrings[0], credentials.signingStrings[1]}},
        {"twitter_consumer_key", credentials.twitterConsumerKey},
        {"twitter_consumer_secret", credentials.twitterConsumerSecret},
        {"facebook_app_id", credentials.facebookAppId}};
    const char* argv[] = {"python3",
                          LUMEN_TEST_SERVICE,
                          folder.c_str(),
                          credentialsFile.c_str(),
                          themeFolder.empty() ? nullptr : themeFolder.c_str(),
                          nullptr};
    ASSERT_EQ(posix_spawnp(&m_pid, "python3", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(START_SECONDS);
    std::ifstream ready;
    while (!(ready = std::ifstream(folder + "/service.json")).is_open()) {
      int status = 0;
      ASSERT_EQ(waitpid(m_pid, &status, WNOHANG), 0) << "the test service ended at start";
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the test service did not start";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const nlohmann::json info = nlohmann::json::parse(ready);
    m_port = info.at("port");
    m_untrustedPort = info.at("untrusted_port");
    m_httpPort = info.at("http_port");
    m_caFile = info.at("ca_file");
  }

  ~LumenTestService() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    for (int tries = 0; tries < 250; ++tries) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }

  int port() const { return m_port; }
  int untrustedPort() const { return m_untrustedPort; }
  // The plain-HTTP listener's.
  int httpPort() const { return m_httpPort; }
  const std::string& caFile() const { return m_caFile; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
  std::string baseUrl() const { return origin() + "/lumen/"; }

  // What the service received, in order.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> records;
    std::ifstream file(m_folder + "/requests.jsonl");
    for (std::string line; std::getline(file, line);) records.push_back(nlohmann::json::parse(line));
    return records;
  }

  // A port on 127.0.0.1 that nothing listens on (as far as can be known).
  static int closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
  }

 private:
  std::string m_folder;
  pid_t m_pid = 0;
  int m_port = 0;
  int m_untrustedPort = 0;
  int m_httpPort = 0;
  std::string m_caFile;
};

// Turns the loop until done() holds or seconds of real time passed; answers done().
inline bool runUntil(host::RunLoop& loop, const std::function<bool()>& done, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    loop.runPending();
    loop.waitForWork(50 * 1000);
  }
  return done();
}

}  // namespace lumentest

#endif
