#ifndef HOST_PATHS_H
#define HOST_PATHS_H

#include <cstdint>
#include <string>

namespace host {

// The folders an application is given: its bundle (read-only data) and the user's data folder,
// which holds the Documents folder, the user defaults and the device identifier.
class Paths {
 public:
  // Names the user's data folder when none is set: $XDG_DATA_HOME/<name> or
  // ~/.local/share/<name>.
  static void setApplicationName(const std::string& name);
  static std::string applicationName();

  // Default: the folder of the running program.
  static std::string bundleDirectory();
  static void setBundleDirectory(const std::string& path);
  // Whether the absolute path, links and ".." resolved (as far as it exists), names something
  // inside the bundle's real folder.
  static bool isInBundle(const std::string& path);

  static std::string userDataDirectory();
  static void setUserDataDirectory(const std::string& path);
  // Grows at every setUserDataDirectory: what is kept of the folder's content is looked up again
  // only when it moves, without a copy of its path per look.
  static uint64_t userDataDirectoryChanges();

  // The user's pictures: the folder set, else the desktop's Pictures folder (XDG user dirs); empty
  // when the desktop names none.
  static std::string picturesDirectory();
  static void setPicturesDirectory(const std::string& path);

  // <user data>/Documents, created when missing.
  static std::string documentsDirectory();

  // Creates path and its missing parents; answers whether it exists as a folder afterwards (when
  // not, errno says why).
  static bool makeDirectories(const std::string& path);
};

}  // namespace host

#endif
