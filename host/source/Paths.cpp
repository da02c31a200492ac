/*
 * Decides where the program finds its read-only data and where it keeps the user's files, and
 * creates folders on demand. The paths live in one shared Folders behind a mutex; an empty one
 * means not chosen yet, and the getters for the bundle and user data then work out a default and
 * keep it. The mutex is not recursive, so a method that needs another's result, such as
 * isInBundle() or documentsDirectory(), calls it without holding the lock.
 */
#include <host/Log.h>
#include <host/Paths.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace host {

namespace {

struct Folders {
  std::mutex mutex;
  std::string applicationName = "ve";
  std::string bundle;
  std::string userData;
  std::string pictures;
  // Atomic, so userDataDirectoryChanges() can read it without the mutex.
  std::atomic<uint64_t> userDataChanges{0};
};

Folders& folders() {
  static Folders f;
  return f;
}

std::string programDirectory() {
  char path[4096];
  // readlink() writes no terminator, so the string below is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, size_t(n));
  const size_t slash = exe.rfind('/');
  // "/opt/game/ve" gives "/opt/game"; "/ve" has its only slash at 0 and gives "/" rather than an
  // empty path.
  return slash == std::string::npos || slash == 0 ? std::string("/") : exe.substr(0, slash);
}

std::string defaultUserDataDirectory(const std::string& name) {
  const char* dataHome = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the base directory specification asks.
  if (dataHome && *dataHome == '/') return std::string(dataHome) + "/" + name;
  const char* home = getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/" + name;
  return "./" + name + "-data";
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void Paths::setApplicationName(const std::string& name) {
  std::lock_guard<std::mutex> lock(folders().mutex);
  folders().applicationName = name;
}

std::string Paths::applicationName() {
  std::lock_guard<std::mutex> lock(folders().mutex);
  return folders().applicationName;
}

std::string Paths::bundleDirectory() {
  std::lock_guard<std::mutex> lock(folders().mutex);
  if (folders().bundle.empty()) folders().bundle = programDirectory();
  return folders().bundle;
}

void Paths::setBundleDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(folders().mutex);
  folders().bundle = path;
}

// Tells whether path lies below the bundle folder once links and ".." are resolved. The bundle
// itself, relative paths and paths that cannot be resolved answer false.
bool Paths::isInBundle(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path bundle = fs::canonical(bundleDirectory(), error);
  if (error || !fs::path(path).is_absolute()) return false;
  // Weakly, because the file need not exist: the existing part is resolved and the rest only
  // normalized.
  fs::path real = fs::weakly_canonical(path, error);
  if (error) return false;
  if (!real.has_filename()) real = real.parent_path();  // "folder/" is the folder
  // Only a link that leads nowhere is left: it may lead anywhere once its target exists.
  fs::path prefix;
  for (const fs::path& part : real) {
    prefix /= part;
    if (fs::is_symlink(fs::symlink_status(prefix, error))) return false;
  }
  // Compares whole components, so "/opt/game2/a" is not inside "/opt/game". The whole bundle path
  // must match and something must follow it.
  const auto [inBundle, inPath] = std::mismatch(bundle.begin(), bundle.end(), real.begin(), real.end());
  return inBundle == bundle.end() && inPath != real.end();
}

std::string Paths::userDataDirectory() {
  std::lock_guard<std::mutex> lock(folders().mutex);
  // The default is fixed on first use; a later setApplicationName() does not move it.
  if (folders().userData.empty()) folders().userData = defaultUserDataDirectory(folders().applicationName);
  return folders().userData;
}

void Paths::setUserDataDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(folders().mutex);
  folders().userData = path;
  // Lets a holder of data from the old folder notice the change by comparing counts, even if the
  // same path is set again.
  ++folders().userDataChanges;
}

uint64_t Paths::userDataDirectoryChanges() {
  return folders().userDataChanges.load();
}

std::string Paths::picturesDirectory() {
  std::lock_guard<std::mutex> lock(folders().mutex);
  if (!folders().pictures.empty()) return folders().pictures;
  const gchar* desktops = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  // GLib owns the string, and gives null where no such folder is known; the answer is then empty.
  return desktops ? desktops : "";
}

void Paths::setPicturesDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(folders().mutex);
  folders().pictures = path;
}

std::string Paths::documentsDirectory() {
  const std::string documents = userDataDirectory() + "/Documents";
  // Relies on the errno that makeDirectories() sets on failure. The path is returned even then, so
  // callers meet the error when they use it.
  if (!makeDirectories(documents)) log("cannot create %s: %s", documents.c_str(), strerror(errno));
  return documents;
}

bool Paths::makeDirectories(const std::string& path) {
  // errno tells the first step that failed, not the "missing" of every step after it.
  int firstError = 0;
  auto make = [&](const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST && !firstError) firstError = errno;
  };
  // Starts looking at 1 to pass over the root's slash: "/a/b/c" makes "/a", then "/a/b", and the
  // call after the loop makes the whole path.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    make(path.substr(0, slash));
  make(path);
  // Only the result counts: a failed step does not matter if the folder is there, and EEXIST does
  // not prove that it is one, as a plain file gives it too. ENOTDIR covers that last case, where
  // no step recorded an error.
  if (isDirectory(path)) return true;
  errno = firstError ? firstError : ENOTDIR;
  return false;
}

}  // namespace host
