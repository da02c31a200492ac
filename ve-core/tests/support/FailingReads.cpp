// The test program's own open() and open64(), ahead of the C library's: they fail the opens the
// armed FailingReads names and hand every other to the C library's.

#include "FailingReads.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <mutex>

namespace iotest {

namespace {

std::mutex s_mutex;
FailingReads* s_armed = nullptr;  // a plain pointer: open() may run before any constructor

// Whether open takes a mode argument: only a call that may make a file passes one.
bool takesMode(int flags) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace

bool failsOpen(const char* path, int flags) {
  if ((flags & O_ACCMODE) != O_RDONLY || takesMode(flags)) return false;
  int error = 0;
  {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (!s_armed || s_armed->m_path != path) return false;
    if (s_armed->m_failures == s_armed->m_count) {
      ++s_armed->m_passed;
      return false;
    }
    ++s_armed->m_failures;
    error = s_armed->m_error;
  }
  errno = error;
  return true;
}

FailingReads::FailingReads(std::string path, int error, int count)
    : m_path(std::move(path)), m_error(error), m_count(count) {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_armed = this;
}

FailingReads::~FailingReads() {
  std::lock_guard<std::mutex> lock(s_mutex);
  s_armed = nullptr;
}

int FailingReads::failures() const {
  std::lock_guard<std::mutex> lock(s_mutex);
  return m_failures;
}

int FailingReads::passed() const {
  std::lock_guard<std::mutex> lock(s_mutex);
  return m_passed;
}

namespace {

using Open = int (*)(const char* path, int flags, ...);

// The C library's function of that name: the next after this program's.
Open cLibraryOpen(const char* name) {
  return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}

// Opens path with next, unless the open fails here.
int openUnlessFailed(Open next, const char* path, int flags, va_list arguments) {
  const mode_t mode = takesMode(flags) ? mode_t(va_arg(arguments, unsigned)) : 0;
  if (failsOpen(path, flags)) return -1;
  return takesMode(flags) ? next(path, flags, mode) : next(path, flags);
}

}  // namespace

}  // namespace iotest

extern "C" int open(const char* path, int flags, ...) {
  static const iotest::Open next = iotest::cLibraryOpen("open");
  va_list arguments;
  va_start(arguments, flags);
  const int fd = iotest::openUnlessFailed(next, path, flags, arguments);
  va_end(arguments);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  static const iotest::Open next = iotest::cLibraryOpen("open64");
  va_list arguments;
  va_start(arguments, flags);
  const int fd = iotest::openUnlessFailed(next, path, flags, arguments);
  va_end(arguments);
  return fd;
}
