#include <host/Application.h>
#include <host/Log.h>
#include <host/RunLoop.h>
#include <host/URLOpener.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace host {

namespace {

using Answer = std::function<void(bool opened)>;

bool isURLCharacter(unsigned char c) {
  // Printable ASCII without space and the characters RFC 3986 leaves out of URLs.
  return c > 0x20 && c < 0x7F && !strchr("\"<>\\^`{|}", c);
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

void answerLater(const Answer& answer, bool opened) {
  if (answer) RunLoop::main().perform([answer, opened] { answer(opened); });
}

std::string schemeOf(const std::string& url) {
  return lowerCase(url.substr(0, url.find(':')));
}

// One line on the log where a link was not opened; what the opener itself says goes nowhere.
void logNotOpened(const std::string& scheme, const std::string& why) {
  log("the %s link was not opened: %s", scheme.c_str(), why.c_str());
}

// Why the opener did not open the link, from how it ended (xdg-open's statuses: 3, no program
// takes the URL; 4, the one that took it failed).
std::string whyNotOpened(const std::string& scheme, int status) {
  if (WIFSIGNALED(status)) return std::string("xdg-open was ended by signal ") + strsignal(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case 3:
      return "no program on this desktop opens " + scheme + " links";
    case 4:
      return "the program that opens " + scheme + " links failed";
    default:
      return "xdg-open ended with status " + std::to_string(WEXITSTATUS(status));
  }
}

// Started without a shell, the URL its one argument; its standard streams are /dev/null, so that
// the lines it and the programs it tries write never reach the player's terminal.
std::optional<pid_t> spawnOpener(const std::string& url) {
  const char* opener = "xdg-open";
  char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(url.c_str()), nullptr};
  posix_spawn_file_actions_t streams;
  posix_spawn_file_actions_init(&streams);
  posix_spawn_file_actions_addopen(&streams, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&streams, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&streams, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid;
  const int error = posix_spawnp(&pid, opener, &streams, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&streams);
  if (error) {
    logNotOpened(schemeOf(url), std::string("xdg-open cannot start: ") + strerror(error));
    return std::nullopt;
  }
  return pid;
}

// On the main run loop: waits for the opener's process descriptor to become readable (the process
// ended), then reaps the opener, says on the log why a link was not opened, and answers.
void watchOpener(pid_t pid, int process, const std::string& scheme, const Answer& answer) {
  RunLoop& loop = RunLoop::main();
  auto watch = std::make_shared<RunLoop::WatchId>();
  *watch = loop.watchDescriptor(process, RunLoop::IO_READ, [pid, watch, scheme, answer](int fd, unsigned) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) return;
    RunLoop::main().cancelWatch(*watch);
    close(fd);
    const bool opened = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!opened)
      logNotOpened(scheme, ended == pid ? whyNotOpened(scheme, status) : "xdg-open's end is unknown");
    if (answer) answer(opened);
  });
}

// Reaps the opener, so that no zombie is left behind, and answers whether it opened the URL. The
// watch starts on the main run loop's turn, whichever thread started the opener; nothing waits for
// an opener that never ends.
void awaitOpener(pid_t pid, const std::string& scheme, Answer answer) {
  const int process = int(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    answerLater(answer, true);
    return;
  }
  RunLoop::main().perform(
      [pid, process, scheme, answer = std::move(answer)] { watchOpener(pid, process, scheme, answer); });
}

// Hands url on as openURL says; when it was, answer hears later whether it was opened.
bool handOn(const std::string& url, const Answer& answer) {
  if (!isOpenableURL(url)) {
    log("refused to open a URL that is not a plain http, https or mailto URL");
    return false;
  }
  if (Application::shared().isHeadless()) {
    log("open URL %s", url.c_str());
    answerLater(answer, true);
    return true;
  }
  const std::optional<pid_t> pid = spawnOpener(url);
  if (pid) awaitOpener(*pid, schemeOf(url), answer);
  return pid.has_value();
}

}  // namespace

bool isOpenableURL(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon + 1 == url.size()) return false;
  const std::string scheme = schemeOf(url);
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return false;
  for (char c : url) {
    if (!isURLCharacter(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool openURL(const std::string& url) {
  return handOn(url, nullptr);
}

void openURL(const std::string& url, std::function<void(bool opened)> answer) {
  if (!handOn(url, answer)) answerLater(answer, false);
}

}  // namespace host
