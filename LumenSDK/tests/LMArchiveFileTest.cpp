// Reading the client's files: a damaged file is set aside and logged, a missing one is no damage,
// and neither is one whose read fails, which is not written over.

#include "LMArchiveFile.h"

#include <FailingReads.h>
#include <HostTestSupport.h>
#include <host/KeyedArchive.h>
#include <host/SystemLog.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

bool isArray(const host::Value& root) {
  return root.array() != nullptr;
}

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(LMArchiveFileTest, ADamagedFileIsSetAsideWhereItCanBeFound) {
  const std::string path = hosttest::testFolder() + "/Queue";
  std::vector<std::string> log;
  host::SystemLog::setSink([&log](const std::string& line) { log.push_back(line); });

  EXPECT_EQ(LMArchiveFile::readOrSetAside(path, isArray), std::nullopt);
  EXPECT_TRUE(log.empty());

  ASSERT_TRUE(host::KeyedArchive::archiveToFile(path, host::Array{1, 2}));
  EXPECT_EQ(LMArchiveFile::readOrSetAside(path, isArray), host::Value(host::Array{1, 2}));
  EXPECT_TRUE(std::filesystem::exists(path));

  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {{"no archive", "garbage, not an archive"},
                 {"truncated", std::string("\x82\x01", 2)},
                 {"another kind of root", std::string("\xa1\x61\x61\x01", 4)}};
  for (const auto& file : damaged) {
    SCOPED_TRACE(file.what);
    log.clear();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file.bytes;
    EXPECT_EQ(LMArchiveFile::readOrSetAside(path, isArray), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(contents(LMArchiveFile::setAsidePath(path)), file.bytes);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("Lumen Error: ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(LMArchiveFile::setAsidePath(path)), std::string::npos) << log[0];
  }
  host::SystemLog::setSink(nullptr);
}

// The fetch cache, the post queue and Game Center's reports are read and written here.
TEST(LMArchiveFileTest, AFileWhoseReadFailsIsLeftAsItIsAndNotWrittenOverUntilItReads) {
  const std::string folder = hosttest::testFolder(), path = folder + "/Queue";
  ASSERT_TRUE(host::KeyedArchive::archiveToFile(path, host::Array{1, 2}));
  const std::string bytes = contents(path);
  std::vector<std::string> log;
  host::SystemLog::setSink([&log](const std::string& line) { log.push_back(line); });
  std::string whyNot;
  {
    iotest::FailingReads failing(path, EIO);
    EXPECT_EQ(LMArchiveFile::readOrSetAside(path, isArray), std::nullopt);
    EXPECT_FALSE(LMArchiveFile::write(path, host::Array{3}, &whyNot));
  }
  EXPECT_EQ(contents(path), bytes);
  EXPECT_FALSE(std::filesystem::exists(LMArchiveFile::setAsidePath(path)));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "Lumen Error: " + path + ": " + std::strerror(EIO) + "; left as it is and not written over");
  EXPECT_EQ(whyNot, path + ": its last read failed, and it is not written over");

  EXPECT_EQ(LMArchiveFile::readOrSetAside(path, isArray), host::Value(host::Array{1, 2}));
  EXPECT_TRUE(LMArchiveFile::write(path, host::Array{3}, &whyNot)) << whyNot;
  EXPECT_EQ(host::KeyedArchive::unarchiveFile(path), host::Value(host::Array{3}));
  host::SystemLog::setSink(nullptr);
}

}  // namespace
