#include <io/RegularFile.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace io {

namespace {

// Names tried after aside itself before giving up with EEXIST.
const int ASIDE_ATTEMPTS = 1000;

// Renames path to name unless name exists; EEXIST when it does.
bool renameToFreeName(const std::string& path, const std::string& name) {
  // RENAME_NOREPLACE: taking a free name and renaming onto it is one step, so that two processes
  // setting files aside at once cannot replace each other's.
  if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without that flag: the name is checked, then taken.
  struct stat info;
  if (lstat(name.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(path.c_str(), name.c_str()) == 0;
}

FILE* refuse(int fd, int error, std::string* whyNot, const char* reason) {
  if (fd >= 0) close(fd);
  if (whyNot) *whyNot = reason;
  errno = error;
  return nullptr;
}

}  // namespace

FILE* openRegularFile(const std::string& path, std::string* whyNot) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse(fd, errno, whyNot, std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) return refuse(fd, errno, whyNot, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(fd, EINVAL, whyNot, "not a regular file");
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return refuse(fd, errno, whyNot, std::strerror(errno));
  FILE* file = fdopen(fd, "rb");
  if (!file) return refuse(fd, errno, whyNot, std::strerror(errno));
  return file;
}

std::string renameAside(const std::string& path, const std::string& aside) {
  for (int attempt = 1; attempt <= ASIDE_ATTEMPTS; ++attempt) {
    const std::string name = attempt == 1 ? aside : aside + "-" + std::to_string(attempt);
    if (renameToFreeName(path, name)) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace io
