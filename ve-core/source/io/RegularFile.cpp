#include <io/RegularFile.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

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

// Closes fd (when open) and answers the failure with errno and whyNot set.
int refuse(int fd, int error, std::string* whyNot, const std::string& reason) {
  if (fd >= 0) close(fd);
  if (whyNot) *whyNot = reason;
  errno = error;
  return -1;
}

// Reads from fd into bytes until its end, or until it holds more than maxBytes; false on an error.
bool readAtMost(int fd, size_t maxBytes, std::string& bytes) {
  char chunk[64 * 1024];
  while (bytes.size() <= maxBytes) {
    const ssize_t count = ::read(fd, chunk, std::min(sizeof chunk, maxBytes + 1 - bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) break;
    bytes.append(chunk, size_t(count));
  }
  return true;
}

}  // namespace

int openRegularFileDescriptor(const std::string& path, std::string* whyNot) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse(fd, errno, whyNot, std::strerror(errno));
  struct stat info;
  if (fstat(fd, &info) != 0) return refuse(fd, errno, whyNot, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refuse(fd, EINVAL, whyNot, "not a regular file");
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return refuse(fd, errno, whyNot, std::strerror(errno));
  return fd;
}

FILE* openRegularFile(const std::string& path, std::string* whyNot) {
  const int fd = openRegularFileDescriptor(path, whyNot);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "rb");
  if (!file) refuse(fd, errno, whyNot, std::strerror(errno));
  return file;
}

ReadFailure readFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:  // a folder of the name is a file
      return ReadFailure::MISSING;
    case EINVAL:  // not a regular file
    case EFBIG:   // over the bound
    case ENXIO:   // a socket, or a device without its driver
    case ENODEV:
    case ELOOP:  // a link that leads nowhere
      return ReadFailure::DAMAGED;
    default:
      return ReadFailure::FAILED;
  }
}

ReadResult<std::string> readRegularFile(const std::string& path, size_t maxBytes) {
  std::string whyNot;
  const int fd = openRegularFileDescriptor(path, &whyNot);
  if (fd < 0) return ReadResult<std::string>::notRead(readFailure(errno), whyNot);
  const auto fail = [&](int error, const std::string& reason) {
    refuse(fd, error, nullptr, reason);
    return ReadResult<std::string>::notRead(readFailure(error), reason);
  };
  const auto tooLarge = [&] { return fail(EFBIG, "larger than " + std::to_string(maxBytes) + " bytes"); };
  struct stat info;
  if (fstat(fd, &info) != 0) return fail(errno, std::strerror(errno));
  if (uintmax_t(info.st_size) > maxBytes) return tooLarge();
  std::string bytes;
  bytes.reserve(size_t(info.st_size));
  if (!readAtMost(fd, maxBytes, bytes)) return fail(errno, std::strerror(errno));
  if (bytes.size() > maxBytes) return tooLarge();
  close(fd);
  return ReadResult<std::string>::of(std::move(bytes));
}

std::string renameAside(const std::string& path, const std::string& aside) {
  for (int attempt = 1; attempt <= ASIDE_ATTEMPTS; ++attempt) {
    const std::string name = attempt == 1 ? aside : aside + "-" + std::to_string(attempt);
    if (renameToFreeName(path, name)) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string renameAsideDamaged(const std::string& path) {
  char time[32];
  const std::time_t now = std::time(nullptr);
  std::tm local;
  std::strftime(time, sizeof time, "%Y%m%d-%H%M%S", localtime_r(&now, &local));
  return renameAside(path, path + ".damaged-" + time);
}

}  // namespace io
