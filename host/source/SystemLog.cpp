/*
 * Writes log lines to a sink, or to standard error when none is set, after replacing the
 * registered secrets with asterisks. One mutex guards the sink and the secrets; the switch for
 * public API lines is an atomic outside it.
 */
#include <host/SystemLog.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

namespace host {
namespace {

const std::string MASK = "****";

// Longest first, so that a secret holding a shorter one is masked whole.
struct LongestFirst {
  bool operator()(const std::string& a, const std::string& b) const {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  }
};

std::mutex s_mutex;
SystemLog::Sink s_sink;
std::set<std::string, LongestFirst> s_secrets;
std::atomic<bool> s_publicApiLogAllowed{true};

std::string masked(std::string line) {
  for (const std::string& secret : s_secrets) {
    // The search goes on behind the inserted mask, so a secret made of asterisks cannot match its
    // own replacement forever.
    for (size_t at = line.find(secret); at != std::string::npos; at = line.find(secret, at + MASK.size())) {
      line.replace(at, secret.size(), MASK);
    }
  }
  return line;
}

}  // namespace

void SystemLog::write(const std::string& line) {
  // Held while the sink runs, so a sink must not log or set a sink itself: std::mutex is not
  // recursive.
  std::lock_guard<std::mutex> lock(s_mutex);
  const std::string shown = masked(line);
  if (s_sink) {
    s_sink(shown);
  } else {
    fprintf(stderr, "%s\n", shown.c_str());
  }
}

void SystemLog::publicApi(const std::string& line) {
  if (isPublicApiLogAllowed()) write("--> " + line);
}

void SystemLog::error(const std::string& message) {
  write("Lumen Error: " + message);
}

bool SystemLog::isPublicApiLogAllowed() {
  return s_publicApiLogAllowed;
}

void SystemLog::setPublicApiLogAllowed(bool allowed) {
  s_publicApiLogAllowed = allowed;
}

void SystemLog::hideSecret(const std::string& secret) {
  // An empty secret is found at any position, so masked would insert masks without end.
  if (secret.empty()) return;
  std::lock_guard<std::mutex> lock(s_mutex);
  s_secrets.insert(secret);
}

void SystemLog::setSink(Sink sink) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_sink = std::move(sink);
}

}  // namespace host
