#include <host/Analytics.h>

#include <host/Clock.h>
#include <host/KeptFile.h>
#include <host/Log.h>
#include <host/Paths.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace host {

namespace {

std::mutex s_logMutex;

// fd when it is open on a regular file; else -1 with errno EINVAL, fd closed.
int regularOnly(int fd) {
  if (fd < 0) return fd;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  ::close(fd);
  errno = EINVAL;
  return -1;
}

// The log at path opened for appending, made when missing; -1 with errno set when it cannot be.
// Something else at its name is set aside and a log begun afresh.
int openLog(const std::string& path) {
  // O_NONBLOCK: opening a FIFO that no one reads fails at once (ENXIO) instead of waiting for one.
  const auto openAppending = [&] {
    return regularOnly(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600));
  };
  const int fd = openAppending();
  if (fd >= 0 || (errno != ENXIO && errno != EINVAL)) return fd;
  setAsideDamaged("analytics", path, "not a regular file");
  return openAppending();
}

// One line in one write, so that a line is never torn by another writer.
void append(nlohmann::json record) {
  record["time"] = Clock::now();
  const std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(s_logMutex);
  Paths::makeDirectories(Paths::userDataDirectory());
  const int fd = openLog(Analytics::logFile());
  const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == ssize_t(line.size());
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!written) log("analytics: cannot append to %s: %s", Analytics::logFile().c_str(), strerror(error));
}

}  // namespace

void Analytics::startSession(const std::string& applicationKey) {
  append({{"session", "start"}, {"keyGiven", !applicationKey.empty()}});
}

void Analytics::setSessionReportsOnClose(bool on) {
  append({{"setting", "sessionReportsOnClose"}, {"value", on}});
}

void Analytics::setSessionReportsOnPause(bool on) {
  append({{"setting", "sessionReportsOnPause"}, {"value", on}});
}

void Analytics::logEvent(const std::string& name) {
  append({{"event", name}});
}

void Analytics::logEvent(const std::string& name, const Parameters& parameters) {
  nlohmann::json values = nlohmann::json::object();
  for (const auto& [key, value] : parameters) values[key] = value;
  append({{"event", name}, {"parameters", values}});
}

std::string Analytics::logFile() {
  return Paths::userDataDirectory() + "/" + FILE_NAME;
}

}  // namespace host
