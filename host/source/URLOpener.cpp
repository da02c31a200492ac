#include <host/Application.h>
#include <host/Log.h>
#include <host/URLOpener.h>

#include <spawn.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace host {

namespace {

bool isURLCharacter(unsigned char c) {
  // Printable ASCII without space and the characters RFC 3986 leaves out of URLs.
  return c > 0x20 && c < 0x7F && !strchr("\"<>\\^`{|}", c);
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool spawnOpener(const std::string& url) {
  const char* opener = "xdg-open";
  char* const argv[] = {const_cast<char*>(opener), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid;
  const int error = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  if (error) {
    log("cannot start %s: %s", opener, strerror(error));
    return false;
  }
  // Reaped in the background, so that no zombie is left behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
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
  if (!isOpenableURL(url)) {
    log("refused to open a URL that is not a plain http, https or mailto URL");
    return false;
  }
  if (Application::shared().isHeadless()) {
    log("open URL %s", url.c_str());
    return true;
  }
  return spawnOpener(url);
}

}  // namespace host
