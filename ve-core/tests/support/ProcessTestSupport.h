#ifndef PROCESSTESTSUPPORT_H
#define PROCESSTESTSUPPORT_H

// Making file writing fail on purpose: one of the project's programs (a tool, the stub
// application) run as a child process with its standard error kept and optionally a limit on the
// size of the files it writes, or such a limit on the test process itself; and checks that links
// and devices are still what they were. Shared with the ve3d and game tests.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace proctest {

struct Run {
  std::vector<std::string> args;  // the program's path first
  std::string* errors = nullptr;  // receives standard error when given
  long fileSizeLimit = -1;        // RLIMIT_FSIZE when not negative; writes past it fail with EFBIG
  std::string outputFile = "";    // receives standard output (made anew) when given
};

// The child's exit status, or -1 when it did not exit normally or could not start.
inline int runProgram(const Run& run) {
  std::vector<char*> argv;
  for (const std::string& arg : run.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Opened before the fork, as the child makes only async-signal-safe calls.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> output(nullptr, std::fclose);
  if (!run.outputFile.empty()) {
    output.reset(std::fopen(run.outputFile.c_str(), "we"));
    if (!output) return -1;
  }
  const int outputFd = output ? fileno(output.get()) : -1;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return -1;
  }
  if (child == 0) {  // only async-signal-safe calls until exec
    close(pipeEnds[0]);
    if (run.errors && dup2(pipeEnds[1], 2) < 0) _exit(126);
    close(pipeEnds[1]);
    if (outputFd >= 0 && dup2(outputFd, 1) < 0) _exit(126);
    if (run.fileSizeLimit >= 0) {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGXFSZ, &ignore, nullptr);
      const rlimit limit = {rlim_t(run.fileSizeLimit), rlim_t(run.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t count;
  while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    if (run.errors) run.errors->append(buffer, size_t(count));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Files of this process may grow to limit bytes while the object lives; writes past it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &m_oldAction);
    const rlimit lower = {limit, m_old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    sigaction(SIGXFSZ, &m_oldAction, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_old;
  struct sigaction m_oldAction;
};

// Whether path is still a symbolic link to target.
inline bool isLinkTo(const std::string& path, const std::string& target) {
  char text[4096];
  const ssize_t length = readlink(path.c_str(), text, sizeof text);
  return length >= 0 && std::string(text, size_t(length)) == target;
}

// Whether path names a character device.
inline bool isCharacterDevice(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace proctest

#endif
