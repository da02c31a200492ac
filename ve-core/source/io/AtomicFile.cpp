#include <io/AtomicFile.h>

#include <fcntl.h>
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

// Six letters or digits, different on every call of every process.
std::string randomSuffix() {
  static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned long> s_counter{0};
  unsigned char bytes[6];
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
  for (unsigned char byte : bytes) suffix += LETTERS[byte % (sizeof LETTERS - 1)];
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

}  // namespace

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

  const std::string stem = folderOf(target) + "/." + name.substr(0, NAME_KEPT) + ".";
  int fd = -1;
  std::string temporary;
  for (int attempt = 0; fd < 0 && attempt < NAME_ATTEMPTS; ++attempt) {
    temporary = stem + randomSuffix();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return nullptr;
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
  bool done = false;
  int error = 0;
  if (std::ferror(file))
    error = EIO;  // a write failed earlier, perhaps leaving nothing buffered
  else if (std::fflush(file) != 0)
    error = errno;
  else if (!m_temporary.empty() && fsync(fileno(file)) != 0)
    error = errno;
  else
    done = true;
  if (std::fclose(file) != 0 && done) done = false, error = errno;
  if (m_temporary.empty()) {
    if (!done) errno = error;
    return done;
  }
  if (done && std::rename(m_temporary.c_str(), m_path.c_str()) != 0) done = false, error = errno;
  if (!done) {
    unlink(m_temporary.c_str());
    m_temporary.clear();
    errno = error;
    return false;
  }
  m_temporary.clear();
  syncFolder(folderOf(m_path));
  return true;
}

void AtomicFile::discard() {
  if (!m_file) return;
  const int error = errno;
  std::fclose(m_file);
  m_file = nullptr;
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
  m_temporary.clear();
  errno = error;
}

bool writeWholeFile(const std::string& path, const void* data, size_t size) {
  AtomicFile file;
  FILE* out = file.open(path);
  if (!out) return false;
  if (size > 0 && std::fwrite(data, 1, size, out) != size) {
    file.discard();
    return false;
  }
  return file.commit();
}

}  // namespace io
