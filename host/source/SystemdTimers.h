#ifndef HOST_SOURCE_SYSTEMDTIMERS_H
#define HOST_SOURCE_SYSTEMDTIMERS_H

// Timers of the user's systemd (its manager, org.freedesktop.systemd1 on the session bus), private
// to host's core: a transient timer unit runs a command once, at a time of the wall clock, whether
// or not this program still runs then, for as long as the user's systemd runs (it ends with the
// user's last session, and its transient units with it). Where no user systemd answers, one log line
// says so and the timers are not kept anywhere: the caller keeps its own way of doing without.

#include <cstdint>
#include <string>
#include <vector>

namespace host::systemd {

struct Timer {
  // The unit's name without ".timer", its service's without ".service"; of the characters
  // unitNamePart keeps.
  std::string name;
  std::string description;
  // Microseconds since the epoch; the timer elapses at the next whole second. A time outside the
  // years 1970 to 2199 (UTC), which systemd's calendar cannot name, is not handed over.
  int64_t time = 0;
  // Programs given by absolute path with their arguments, run directly (never by a shell) and with
  // their arguments as they are (no $NAME of the environment replaced): the command, then, only
  // when it succeeded, the follow-up.
  std::vector<std::string> command;
  std::vector<std::string> followUp;
  std::vector<std::string> environment;  // "NAME=value", beside the user's systemd's own
};

// Hands the timer to the user's systemd (one of the same name that it has already stays); a refusal,
// or a time it cannot take, is logged.
void startTimer(const Timer& timer);
// Stops the timer of that name, if the user's systemd has it (a timer that is gone has elapsed or
// was never taken).
void stopTimer(const std::string& name);

// text with every character but ASCII letters, digits and '-' replaced by '_' (a unit name may
// hold it).
std::string unitNamePart(const std::string& text);

}  // namespace host::systemd

#endif
