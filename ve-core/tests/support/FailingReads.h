#ifndef FAILINGREADS_H
#define FAILINGREADS_H

#include <string>

namespace iotest {

// Whether an open of path with flags fails here; errno is then set.
bool failsOpen(const char* path, int flags);

// While it lives, every open of the file at path for reading alone fails with error, as the
// system's own failures come (EMFILE when the process holds too many files, EIO from a failing
// disk): the file is whole, the read of it fails. Opening it for writing, and any other file, goes
// on as usual. It stands in for the C library's open in the test program that uses it; one at a
// time.
class FailingReads {
 public:
  FailingReads(std::string path, int error);
  ~FailingReads();
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

  // How many opens it failed.
  int failures() const;

 private:
  friend bool failsOpen(const char* path, int flags);

  const std::string m_path;
  const int m_error;
  int m_failures = 0;
};

}  // namespace iotest

#endif
