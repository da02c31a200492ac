// The tests' stand-in for a failing read: the opens of one file for reading fail, every one or only
// the first few, while writes and other files go on.

#include <gtest/gtest.h>
#include <io/RegularFile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "FailingReads.h"
#include "IoTestSupport.h"

namespace {

// The error of an open of path with flags; 0 when it opened.
int openError(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

TEST(FailingReadsTest, FailsTheFirstOpensForReadingOrEveryOne) {
  const std::string dir = iotest::freshWorkDir("failing-reads");
  const std::string file = dir + "/file", other = dir + "/other";
  iotest::writeFile(file, "1234");
  iotest::writeFile(other, "5678");
  const struct {
    int count;
    int error;
    std::vector<int> errors;  // of five opens for reading in a row
  } cases[] = {
      {1, EMFILE, {EMFILE, 0, 0, 0, 0}},
      {3, EIO, {EIO, EIO, EIO, 0, 0}},
      {iotest::FailingReads::EVERY_OPEN, EIO, {EIO, EIO, EIO, EIO, EIO}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    {
      iotest::FailingReads failing(file, c.error, c.count);
      std::vector<int> errors;
      for (int i = 0; i < 5; ++i) {
        errors.push_back(openError(file, O_RDONLY));
        // Writing it, and reading another file, count for nothing.
        EXPECT_EQ(openError(file, O_WRONLY), 0);
        EXPECT_EQ(openError(file, O_RDONLY | O_CREAT), 0);
        EXPECT_EQ(openError(other, O_RDONLY), 0);
      }
      EXPECT_EQ(errors, c.errors);
      const int failed = int(std::count(c.errors.begin(), c.errors.end(), c.error));
      EXPECT_EQ(failing.failures(), failed);
      EXPECT_EQ(failing.passed(), 5 - failed);
    }
    // Gone, it fails nothing.
    EXPECT_EQ(io::readRegularFile(file, 4).value, std::optional<std::string>("1234"));
  }
}

}  // namespace
