// Files at names the user controls: only regular ones open, and a file set aside never replaces
// one set aside before.

#include <gtest/gtest.h>
#include <io/RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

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
}

}  // namespace
