#ifndef HOST_SYSTEMLOG_H
#define HOST_SYSTEMLOG_H

// Stands in for the platform's system log (the console every application writes to): whole lines
// on standard error, or to a sink a test installs. It also keeps the social-network client's two
// kinds of lines: public API lines ("--> "), written only while the public API log is on, and
// error lines ("Lumen Error: "), always written.
// Secrets never reach it: every string registered with hideSecret is masked in every line,
// whatever wrote the line.
// What it cannot do: no levels, no time stamps or process names, no persistence; the lines are
// gone when standard error is.

#include <functional>
#include <string>

namespace host {

class SystemLog {
 public:
  using Sink = std::function<void(const std::string& line)>;

  // One line (without its line end). Safe from any thread; lines never interleave.
  static void write(const std::string& line);
  // "--> " and line, while the public API log is on.
  static void publicApi(const std::string& line);
  // "Lumen Error: " and message.
  static void error(const std::string& message);

  // The process's public API log switch; on at start.
  static bool isPublicApiLogAllowed();
  static void setPublicApiLogAllowed(bool allowed);

  // From now on, every occurrence of secret in a line is written as "****". Empty texts are
  // ignored.
  static void hideSecret(const std::string& secret);
  // Installs a sink that receives the lines instead of standard error (null restores it).
  static void setSink(Sink sink);
};

}  // namespace host

#endif
