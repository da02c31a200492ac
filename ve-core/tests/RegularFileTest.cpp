// Files at names the user controls: only regular ones open, and a file set aside never replaces
// one set aside before.

#include <gtest/gtest.h>
#include <io/RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "FailingReads.h"
#include "IoTestSupport.h"

namespace {

TEST(RegularFileTest, OpensRegularFilesAndRefusesTheRestWithoutBlocking) {
  const std::string dir = iotest::freshWorkDir("regular-file");
  iotest::writeFile(dir + "/plain", "bytes");
  std::string whyNot;
  FILE* plain = io::openRegularFile(dir + "/plain", &whyNot);
  ASSERT_NE(plain, nullptr);
  char bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, plain), 5u);
  std::fclose(plain);

  for (const std::string& other : {iotest::makeFifo(dir + "/fifo"), dir, std::string("/dev/zero")}) {
    EXPECT_EQ(io::openRegularFile(other, &whyNot), nullptr) << other;
    EXPECT_EQ(errno, EINVAL) << other;
    EXPECT_EQ(whyNot, "not a regular file") << other;
  }
  EXPECT_EQ(io::openRegularFile(dir + "/missing", &whyNot), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(whyNot, "No such file or directory");
}

// Read whole only up to the bound, whatever size the file claims (the kernel's own files claim none).
// What stands at the name and never reads is told from a read the system failed, of a whole file.
TEST(RegularFileTest, ReadsARegularFileWholeUpToItsBound) {
  const std::string dir = iotest::freshWorkDir("read-regular-file");
  iotest::writeFile(dir + "/four", "1234");
  iotest::writeFile(dir + "/failing", "1234");
  iotest::FailingReads failing(dir + "/failing", EMFILE);
  using io::ReadFailure;
  const struct {
    std::string path;
    size_t bound;
    std::optional<std::string> bytes;
    std::string whyNot;
    std::optional<ReadFailure> failure;
  } cases[] = {
      {dir + "/four", 4, "1234", "", std::nullopt},
      {dir + "/four", 3, std::nullopt, "larger than 3 bytes", ReadFailure::DAMAGED},
      {"/proc/self/status", 8, std::nullopt, "larger than 8 bytes", ReadFailure::DAMAGED},
      {iotest::makeFifo(dir + "/fifo"), 4, std::nullopt, "not a regular file", ReadFailure::DAMAGED},
      {dir + "/missing", 4, std::nullopt, "No such file or directory", ReadFailure::MISSING},
      // A folder of the name is a file: nothing stands at the name.
      {dir + "/four/under", 4, std::nullopt, "Not a directory", ReadFailure::MISSING},
      {dir + "/failing", 4, std::nullopt, "Too many open files", ReadFailure::FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " up to " + std::to_string(c.bound));
    const io::ReadResult<std::string> read = io::readRegularFile(c.path, c.bound);
    EXPECT_EQ(read.value, c.bytes);
    EXPECT_EQ(read.failure, c.failure);
    EXPECT_EQ(read.whyNot, c.whyNot);
  }
  EXPECT_EQ(failing.failures(), 1);
  EXPECT_NE(io::readRegularFile("/proc/self/status", 64 * 1024).value.value_or("").find("Name:"),
            std::string::npos);
  for (const int error : {EIO, ENOMEM, EACCES, EINTR, ENFILE})
    EXPECT_EQ(io::readFailure(error), ReadFailure::FAILED);
}

TEST(RegularFileTest, SetAsideKeepsEveryEarlierCopy) {
  const std::string dir = iotest::freshWorkDir("set-aside");
  const std::string path = dir + "/schedule.json";
  for (const char* expected :
       {"/schedule.json.damaged", "/schedule.json.damaged-2", "/schedule.json.damaged-3"}) {
    iotest::writeFile(path, expected);
    EXPECT_EQ(io::renameAside(path, path + ".damaged"), dir + expected);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  for (const char* kept : {"/schedule.json.damaged", "/schedule.json.damaged-2", "/schedule.json.damaged-3"})
    EXPECT_EQ(iotest::readFile(dir + kept), kept);
  EXPECT_EQ(io::renameAside(path, path + ".damaged"), "");
  EXPECT_EQ(errno, ENOENT);

  // A damaged file is kept under the time it was found damaged.
  iotest::writeFile(path, "damaged");
  const std::string kept = io::renameAsideDamaged(path);
  EXPECT_TRUE(std::regex_match(kept, std::regex(".*/schedule\\.json\\.damaged-[0-9]{8}-[0-9]{6}"))) << kept;
  EXPECT_EQ(iotest::readFile(kept), "damaged");
}

}  // namespace
