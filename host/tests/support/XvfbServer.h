#ifndef HOST_TESTS_XVFBSERVER_H
#define HOST_TESTS_XVFBSERVER_H

// An X server of a test's own (Xvfb) for real windows, and the processes such tests start beside
// it (the program under test, xdotool): spawned on the display of the test's choosing and waited
// for within a bound, never for a fixed time.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hosttest {

// Polls until condition holds; false when the generous bound passed first.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::seconds bound = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A child process with the environment's display replaced, none when display is empty (and no
// video driver chosen for it, as the test runner chooses the offscreen one); standard error to
// errorFile and standard output to outputFile when they are named (both to one file when the
// names are the same). -1 when it could not start.
inline pid_t spawn(std::vector<std::string> args, const std::string& display,
                   const std::string& errorFile = "", const std::string& outputFile = "") {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (strncmp(*entry, "DISPLAY=", 8) && strncmp(*entry, "WAYLAND_DISPLAY=", 16) &&
        strncmp(*entry, "SDL_VIDEODRIVER=", 16))
      environment.push_back(*entry);
  }
  if (!display.empty()) environment.push_back("DISPLAY=" + display);
  environment.push_back("ALSOFT_DRIVERS=null");
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
  };
  std::vector<char*> argv = pointers(args), envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int written = O_WRONLY | O_CREAT | O_TRUNC;
  if (!outputFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), written, 0644);
  if (!errorFile.empty() && errorFile == outputFile)
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  else if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), written, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit status, or 128 and the signal that ended it, within the bound (-1 when it did not end:
// it is killed).
inline int finish(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(120)) {
  int status = 0;
  if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs a program on display to its end, its output dropped: whether it succeeded.
inline bool runOn(const std::string& display, std::vector<std::string> args) {
  const pid_t pid = spawn(std::move(args), display, "/dev/null", "/dev/null");
  return pid > 0 && finish(pid) == 0;
}

// An X server of its own, on the first free display number, with one screen of the given size; it
// does not reset when its last client leaves. display() is empty when it did not start.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1024x768x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-screen",
                   "0", screen},
                  "");
    close(fds[1]);
    char number[16] = {};
    for (size_t got = 0; got < sizeof number - 1;) {
      const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += size_t(n);
      if (strchr(number, '\n')) break;
    }
    close(fds[0]);
    if (!*number) return;
    // On a loaded machine a client once met a server not yet serving: it is used once one is served.
    const std::string display = ":" + std::string(number, strcspn(number, "\n"));
    if (waitFor([&] { return runOn(display, {"xdotool", "getdisplaygeometry"}); })) m_display = display;
  }
  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return m_display; }
  void stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    finish(m_pid);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

}  // namespace hosttest

#endif
