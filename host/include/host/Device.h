#ifndef HOST_DEVICE_H
#define HOST_DEVICE_H

#include <string>

namespace host {

// How the device is held; 1 to 4 have the numbers of the interface orientations they match.
enum DeviceOrientation {
  DEVICE_ORIENTATION_UNKNOWN = 0,
  DEVICE_ORIENTATION_PORTRAIT = 1,
  DEVICE_ORIENTATION_PORTRAIT_UPSIDE_DOWN = 2,
  DEVICE_ORIENTATION_LANDSCAPE_LEFT = 3,
  DEVICE_ORIENTATION_LANDSCAPE_RIGHT = 4,
  DEVICE_ORIENTATION_FACE_UP = 5,
  DEVICE_ORIENTATION_FACE_DOWN = 6,
};

enum UserInterfaceIdiom { USER_INTERFACE_IDIOM_PHONE = 0, USER_INTERFACE_IDIOM_PAD = 1 };

// What the application may ask about the device it runs on. A desktop is never held: the
// orientation follows the status bar orientation the application sets, and the kind of device
// follows the screen's size (768 points wide or more is a tablet).
class Device {
 public:
  static UserInterfaceIdiom userInterfaceIdiom();
  static DeviceOrientation orientation();
  // Called when the status bar turns; a change is posted to the default notification centre as
  // ORIENTATION_DID_CHANGE_NOTIFICATION (no sender, no user info).
  static void setOrientation(DeviceOrientation orientation);
  static constexpr const char* ORIENTATION_DID_CHANGE_NOTIFICATION =
      "UIDeviceOrientationDidChangeNotification";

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
  // (no regular file, larger than 4 KiB, no identifier on its first line) is set aside (see
  // host/KeptFile.h) and replaced. A file whose read fails (too many open files, an I/O error)
  // is left as it is, and an identifier made for the run serves it, never stored.
  static std::string uniqueIdentifier();
  // Whether uniqueIdentifier() answers the identifier the folder keeps: false for one made for the
  // run because the file's read failed.
  static bool uniqueIdentifierIsKept();
};

}  // namespace host

#endif
