#ifndef HOST_ANALYTICS_H
#define HOST_ANALYTICS_H

#include <string>
#include <utility>
#include <vector>

namespace host {

// The analytics client, faked locally: every session start and every event is appended as one
// JSON line to FILE_NAME in the user's data folder (something else than a regular file there is set
// aside, see host/KeptFile.h, and a log begun afresh), and nothing leaves the machine. It cannot
// deliver to any service, has no notion of a session's end or pauses (the two report switches are
// only logged), and never writes the application key. Safe to use from any thread.
class Analytics {
 public:
  static constexpr const char* FILE_NAME = "analytics.log";
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  static void startSession(const std::string& applicationKey);
  static void setSessionReportsOnClose(bool on);
  static void setSessionReportsOnPause(bool on);
  static void logEvent(const std::string& name);
  // The event carries the parameters, also when there are none.
  static void logEvent(const std::string& name, const Parameters& parameters);

  // The log's path.
  static std::string logFile();
};

}  // namespace host

#endif
