#ifndef HOST_TESTS_WEBENGINETESTSUPPORT_H
#define HOST_TESTS_WEBENGINETESTSUPPORT_H

// For the tests of pages shown by the browser engine: page files of a test's own, the engine's
// helper processes, and a web server that takes connections and never answers, so that a load stays
// in progress.

#include "HostTestSupport.h"

#include <host/Application.h>
#include <host/Options.h>
#include <host/Paths.h>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace webtest {

// Writes html to name in folder; answers the page's file URL.
inline std::string writePage(const std::string& folder, const std::string& name, const std::string& html) {
  std::ofstream(folder + "/" + name) << html;
  return "file://" + folder + "/" + name;
}

// A headless application whose bundle is folder, where a test's pages are.
inline void showPagesHeadlessFrom(const std::string& folder) {
  host::Paths::setBundleDirectory(folder);
  host::Options headless;
  headless.headless = true;
  host::Application::shared().applyOptions(headless);
}

// The live processes below pid whose program is name.
inline std::vector<int> descendants(int pid, const std::string& name) {
  struct Process {
    int pid, parent;
    std::string name;
  };
  std::vector<Process> processes;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state;
    Process process{std::atoi(line.c_str()), 0, line.substr(open + 1, close - open - 1)};
    rest >> state >> process.parent;
    if (state != 'Z') processes.push_back(process);
  }
  closedir(proc);
  std::vector<int> found;
  std::vector<int> parents{pid};
  while (!parents.empty()) {
    const int parent = parents.back();
    parents.pop_back();
    for (const Process& process : processes) {
      if (process.parent != parent) continue;
      parents.push_back(process.pid);
      if (process.name == name.substr(0, 15)) found.push_back(process.pid);  // names are cut at 15
    }
  }
  return found;
}

// The page processes of this test program.
inline std::vector<int> pageProcesses() {
  return descendants(getpid(), "WPEWebProcess");
}

inline bool isRunning(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  return line[line.rfind(')') + 2] != 'Z';
}

// The megabytes a process holds resident; 0 for one that is gone.
inline uint64_t residentMegabytes(int pid) {
  uint64_t size = 0, pages = 0;
  std::ifstream("/proc/" + std::to_string(pid) + "/statm") >> size >> pages;
  return pages * uint64_t(sysconf(_SC_PAGESIZE)) >> 20;
}

// An HTTP server on a free port of 127.0.0.1 that answers only when told: its loads stay in progress
// until then.
class SilentServer {
 public:
  SilentServer() : m_socket(socket(AF_INET, SOCK_STREAM, 0)) {
    m_port = hosttest::bindToFreeLoopbackPort(m_socket);
    listen(m_socket, 16);
  }
  ~SilentServer() {
    for (int connection : m_connections) close(connection);
    close(m_socket);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

  // Takes the connections that came; answers whether any came so far.
  bool connected() {
    pollfd ready{m_socket, POLLIN, 0};
    while (poll(&ready, 1, 0) == 1) m_connections.push_back(accept(m_socket, nullptr, nullptr));
    return !m_connections.empty();
  }
  // Sends the start of a page, and never its end, on each connection that came since the last call.
  void beginPages() {
    const std::string start =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(PAGE_BYTES) +
        "\r\n\r\n" + std::string(START_BYTES, ' ');
    connected();
    for (; m_begun < m_connections.size(); ++m_begun)
      send(m_connections[m_begun], start.data(), start.size(), MSG_NOSIGNAL);
  }

 private:
  static constexpr size_t PAGE_BYTES = 100000;
  static constexpr size_t START_BYTES = 4096;  // enough for the engine to show the page
  int m_socket;
  int m_port = 0;
  std::vector<int> m_connections;
  size_t m_begun = 0;  // of the connections, those that have the start of a page
};

}  // namespace webtest

#endif
