#include <io/AtomicFile.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace io {

namespace {

// Attempts at a free temporary name before giving up with EEXIST.
const int NAME_ATTEMPTS = 100;
// The longest part of the file's name that goes into its temporary name (names are at most 255
// bytes).
const size_t NAME_KEPT = 200;
// The letters of a temporary name's random suffix.
const char SUFFIX_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const size_t SUFFIX_LENGTH = 6;

// Six letters or digits, different on every call of every process.
std::string randomSuffix() {
  static std::atomic<unsigned long> s_counter{0};
  unsigned char bytes[SUFFIX_LENGTH];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long mixed =
        (unsigned long)now.tv_nsec * 2654435761u ^ (unsigned long)getpid() << 20 ^ s_counter++;
    for (unsigned char& byte : bytes) {
      byte = (unsigned char)mixed;
      mixed = mixed >> 8 | mixed << 56;
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += SUFFIX_LETTERS[byte % (sizeof SUFFIX_LETTERS - 1)];
  return suffix;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the folder's entries (the rename) durable; a folder that cannot be synced is no error,
// since the new file is in place already.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The part of a temporary name before its suffix: ".<name>." in the file's folder.
std::string temporaryStem(const std::string& name) {
  return "." + name.substr(0, NAME_KEPT) + ".";
}

bool isTemporaryOf(const std::string& entry, const std::string& stem) {
  if (entry.size() != stem.size() + SUFFIX_LENGTH || entry.compare(0, stem.size(), stem) != 0) return false;
  return entry.find_first_not_of(SUFFIX_LETTERS, stem.size()) == std::string::npos;
}

// Removes the temporary file entry of the folder open as folderFd when it belongs to no writer: its
// writer's lock is free. The lock is held while it goes (see lockNew).
void removeIfStale(int folderFd, const char* entry) {
  const int fd = openat(folderFd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
    unlinkat(folderFd, entry, 0);
  close(fd);
}

// Locks a new temporary file for as long as it is open: the lock tells a live write from one whose
// process died. Until it holds, another write's cleaning may take the file for a dead one's: false
// when that cleaning holds the file or has removed it (the file is then made again under another
// name). Where the file system has no locks, no file is ever taken for a dead write's.
bool lockNew(int fd) {
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK;
  struct stat info;
  return fstat(fd, &info) != 0 || info.st_nlink > 0;
}

}  // namespace

void removeStaleTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return;
  const std::string stem = temporaryStem(name);
  const int error = errno;
  DIR* folder = opendir(folderOf(path).c_str());
  if (!folder) {
    errno = error;
    return;
  }
  while (const dirent* entry = readdir(folder)) {
    if (isTemporaryOf(entry->d_name, stem)) removeIfStale(dirfd(folder), entry->d_name);
  }
  closedir(folder);
  errno = error;
}

AtomicFile::~AtomicFile() {
  discard();
}

FILE* AtomicFile::open(const std::string& path) {
  discard();
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  struct stat entry;
  const bool link = lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
  // Names that cannot be replaced: devices, pipes, sockets, links to nothing.
  if (exists ? !S_ISREG(info.st_mode) : link) {
    m_file = std::fopen(path.c_str(), "wb");
    m_path = path;
    return m_file;
  }
  std::string target = path;
  if (link) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return nullptr;
    target = resolved;
    free(resolved);
  }
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) {
    errno = EISDIR;
    return nullptr;
  }
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;

  removeStaleTemporaries(target);
  const std::string stem = folderOf(target) + "/" + temporaryStem(name);
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; fd < 0 && attempt < NAME_ATTEMPTS; ++attempt) {
    temporary = stem + randomSuffix();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return nullptr;
    if (fd >= 0 && !lockNew(fd)) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) return nullptr;
  if (exists) {
    // The new file takes the old one's owner (where allowed) and permissions.
    (void)!fchown(fd, info.st_uid, info.st_gid);
    (void)!fchmod(fd, info.st_mode & 07777);
  }
  m_file = fdopen(fd, "wb");
  if (!m_file) {
    const int error = errno;
    close(fd);
    unlink(temporary.c_str());
    errno = error;
    return nullptr;
  }
  m_path = target;
  m_temporary = temporary;
  return m_file;
}

bool AtomicFile::commit() {
  if (!m_file) {
    errno = EBADF;
    return false;
  }
  FILE* file = m_file;
  m_file = nullptr;
  int error = 0;
  if (std::ferror(file))
    error = EIO;  // a write failed earlier, perhaps leaving nothing buffered
  else if (std::fflush(file) != 0)
    error = errno;
  else if (!m_temporary.empty() && fsync(fileno(file)) != 0)
    error = errno;
  // Renamed while still open and locked, so that no other write takes it for a stale one.
  else if (!m_temporary.empty() && std::rename(m_temporary.c_str(), m_path.c_str()) != 0)
    error = errno;
  const bool renamed = error == 0 && !m_temporary.empty();
  if (std::fclose(file) != 0 && error == 0 && !renamed) error = errno;
  if (error != 0 && !m_temporary.empty()) unlink(m_temporary.c_str());
  if (renamed) syncFolder(folderOf(m_path));
  m_temporary.clear();
  errno = error;
  return error == 0;
}

void AtomicFile::discard() {
  if (!m_file) return;
  const int error = errno;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  std::fclose(m_file);
  m_file = nullptr;
  m_temporary.clear();
  errno = error;
}

bool writeWholeFile(const std::string& path, const void* data, size_t size, int mode) {
  AtomicFile file;
  FILE* out = file.open(path);
  if (!out) return false;
  if ((mode != -1 && fchmod(fileno(out), mode_t(mode)) != 0) ||
      (size > 0 && std::fwrite(data, 1, size, out) != size)) {
    file.discard();
    return false;
  }
  return file.commit();
}

}  // namespace io
