#include <host/Application.h>
#include <host/Log.h>
#include <host/RunLoop.h>
#include <host/URLOpener.h>

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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

std::optional<pid_t> spawnOpener(const std::string& url) {
  const char* opener = "xdg-open";
  char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid;
  const int error = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  if (error) {
    log("cannot start %s: %s", opener, strerror(error));
    return std::nullopt;
  }
  return pid;
}

// On the main run loop: waits for the opener's process descriptor to become readable (the process
// ended), then reaps the opener and answers with its status.
void watchOpener(pid_t pid, int process, const Answer& answer) {
  RunLoop& loop = RunLoop::main();
  auto watch = std::make_shared<RunLoop::WatchId>();
  *watch = loop.watchDescriptor(process, RunLoop::IO_READ, [pid, watch, answer](int fd, unsigned) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) return;
    RunLoop::main().cancelWatch(*watch);
    close(fd);
    if (answer) answer(ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  });
}

// Reaps the opener, so that no zombie is left behind, and answers whether it opened the URL. The
// watch starts on the main run loop's turn, whichever thread started the opener.
void awaitOpener(pid_t pid, Answer answer) {
  const int process = int(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) {
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    answerLater(answer, true);
    return;
  }
  RunLoop::main().perform([pid, process, answer = std::move(answer)] { watchOpener(pid, process, answer); });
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
  if (pid) awaitOpener(*pid, answer);
  return pid.has_value();
}

}  // namespace

bool isOpenableURL(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon + 1 == url.size()) return false;
  const std::string scheme = lowerCase(url.substr(0, colon));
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
