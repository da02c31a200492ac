#ifndef HOST_DEVICE_H
#define HOST_DEVICE_H

#include <string>

namespace host {

// What the application may ask about the device it runs on.
class Device {
 public:
  // The system version as text, "4.1" unless set (so that every version-gated path runs).
  static std::string systemVersion();
  static void setSystemVersion(const std::string& version);
  // The version's leading decimal number ("4.1.2" reads 4.1), 0 when it has none.
  static float systemVersionNumber();

  // The model name, "iPhone" unless set.
  static std::string model();
  static void setModel(const std::string& model);
  // The hardware identifier: the machine field of uname ("x86_64" here, a model code on a phone).
  static std::string machine();
  // The system's version text as the process information gives it: "Version " and the system
  // version.
  static std::string operatingSystemVersionString();

  // 40 lower-case hex digits, made at random the first time and kept in the user's data folder
  // (never derived from the machine's own identifier). An unreadable or malformed stored value
  // is replaced.
  static std::string uniqueIdentifier();
};

}  // namespace host

#endif
