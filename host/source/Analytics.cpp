#include <host/Analytics.h>

#include <host/Clock.h>
#include <host/Log.h>
#include <host/Paths.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace host {

namespace {

std::mutex s_logMutex;

// One line in one write, so that a line is never torn by another writer.
void append(nlohmann::json record) {
  record["time"] = Clock::now();
  const std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(s_logMutex);
  Paths::makeDirectories(Paths::userDataDirectory());
  const int fd = ::open(Analytics::logFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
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
