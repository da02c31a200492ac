#ifndef FAILINGREADS_H
#define FAILINGREADS_H

#include <limits>
#include <string>

namespace iotest {

// Whether an open of path with flags fails here; errno is then set.
bool failsOpen(const char* path, int flags);

// While it lives, opens of the file at path for reading alone fail with error, as the system's own
// failures come (EMFILE when the process holds too many files, EIO from a failing disk): the file is
// whole, the read of it fails. Every such open fails, or only the first count of them, after which
// they go through again (a passing failure). Opening it for writing, and any other file, goes on as
// usual. It stands in for the C library's open in the test program that uses it; one at a time.
class FailingReads {
 public:
  static constexpr int EVERY_OPEN = std::numeric_limits<int>::max();

  FailingReads(std::string path, int error, int count = EVERY_OPEN);
  ~FailingReads();
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

  // How many opens for reading it failed, and how many it let through once count had failed.
  int failures() const;
  int passed() const;

 private:
  friend bool failsOpen(const char* path, int flags);

  const std::string m_path;
  const int m_error;
  const int m_count;
  int m_failures = 0;
  int m_passed = 0;
};

}  // namespace iotest

#endif
