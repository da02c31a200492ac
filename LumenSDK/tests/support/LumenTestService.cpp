// Compiled once here: every client test starts the service, and its JSON reading and writing would
// otherwise be compiled again into each of them.

#include "LumenTestService.h"

#include "HostTestSupport.h"

#include <cstdio>
#include <utility>

namespace lumentest {

// Writes the credentials to a file, spawns the Python service and polls for the service.json it
// leaves in folder, from which the ports and the CA file are read. The ASSERTs only return from
// this function, so a caller that must not go on wraps the call in ASSERT_NO_FATAL_FAILURE. After
// a timeout m_pid is still set, so stop() ends the slow process.
void LumenTestService::start(const std::string& folder, const ServiceCredentials& credentials,
                             const std::string& themeFolder, int port) {
  m_folder = folder;
  const std::string credentialsFile = folder + "/credentials.json";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // service is spawned.
  std::ofstream(credentialsFile) << nlohmann::json{
      {"app_id", credentials.appId},
      {"secret_key", credentials.secretKey},
      {"signing_strings", {credentials.signingStrings[0], credentials.signingStrings[1]}},
      {"twitter_consumer_key", credentials.twitterConsumerKey},
      {"twitter_consumer_secret", credentials.twitterConsumerSecret},
      {"facebook_app_id", credentials.facebookAppId}};
  // argv only borrows its text: credentialsFile and portText must live until posix_spawnp returns.
  std::vector<const char*> argv = {"python3", LUMEN_TEST_SERVICE, folder.c_str(), credentialsFile.c_str()};
  if (!themeFolder.empty()) argv.push_back(themeFolder.c_str());
  const std::string portText = std::to_string(port);
  argv.insert(argv.end(), {"--port", portText.c_str(), nullptr});
  std::remove((folder + "/service.json").c_str());  // a run before this one's
  ASSERT_EQ(posix_spawnp(&m_pid, "python3", nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(START_SECONDS);
  std::ifstream ready;
  while (!(ready = std::ifstream(folder + "/service.json")).is_open()) {
    int status = 0;
    // With WNOHANG, waitpid answers 0 while the child runs, so a service that dies at once fails
    // here rather than after the 30 seconds.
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

// Clearing m_pid first makes a second call, such as the destructor's, do nothing. SIGTERM gets 250
// tries of 20 ms, about 5 seconds, before SIGKILL.
void LumenTestService::stop() {
  if (m_pid <= 0) return;
  const pid_t pid = std::exchange(m_pid, 0);
  kill(pid, SIGTERM);
  for (int tries = 0; tries < 250; ++tries) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Reads the whole file again at each call; a missing file gives an empty list.
std::vector<nlohmann::json> LumenTestService::requests() const {
  std::vector<nlohmann::json> records;
  std::ifstream file(m_folder + "/requests.jsonl");
  // A line the service is still writing has no line break yet: it is read next time.
  for (std::string line; std::getline(file, line) && !file.eof();)
    records.push_back(nlohmann::json::parse(line));
  return records;
}

int LumenTestService::closedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int port = hosttest::bindToFreeLoopbackPort(fd);
  close(fd);
  return port;
}

}  // namespace lumentest
