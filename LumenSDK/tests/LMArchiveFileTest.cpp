// Reading the client's files: a damaged file is set aside and logged, a missing one is no damage,
// and neither is one whose read fails, which its owner does not write over.

#include "LMArchiveFile.h"

#include <FailingReads.h>
#include <HostTestSupport.h>
#include <IoTestSupport.h>
#include <host/KeyedArchive.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Value::array() gives null for another kind of root, so passing this check to read makes a
// well-formed archive of the wrong kind count as damage.
bool isArray(const host::Value& root) {
  return root.array() != nullptr;
}

// A file that cannot be opened gives an empty string rather than an error.
std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(LMArchiveFileTest, ADamagedFileIsSetAsideWhereItCanBeFound) {
  const std::string path = hosttest::testFolder() + "/Queue";
  LMArchiveFile file("queue");
  testing::internal::CaptureStderr();
  // A missing file and a damaged one both read as nullopt, so it is the empty log that tells them
  // apart here.
  EXPECT_EQ(file.read(path, isArray), std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  ASSERT_TRUE(file.write(path, host::Array{1, 2}));
  EXPECT_EQ(file.read(path, isArray), host::Value(host::Array{1, 2}));

  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {{"no archive", "garbage, not an archive"},
                 {"truncated", std::string("\x82\x01", 2)},
                 {"another kind of root", std::string("\xa1\x61\x61\x01", 4)}};
  for (const auto& damage : damaged) {
    SCOPED_TRACE(damage.what);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // read opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.bytes;
    testing::internal::CaptureStderr();
    EXPECT_EQ(file.read(path, isArray), std::nullopt);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(path));
    // This one asserts, since the next line takes element 0 and would run past an empty list.
    ASSERT_EQ(iotest::damagedCopies(path).size(), 1u);
    const std::string aside = iotest::damagedCopies(path)[0];
    EXPECT_EQ(contents(aside), damage.bytes);
    EXPECT_EQ(log.find("host: queue: " + path + " is damaged ("), 0u) << log;
    EXPECT_NE(log.find("kept as " + aside), std::string::npos) << log;
    // Without this, the next kind of damage would find two copies and fail the count of one.
    std::filesystem::remove(aside);
  }
}

// The fetch cache, the post queue, the data store and Game Center's reports are read and written
// here.
TEST(LMArchiveFileTest, AFileWhoseReadFailsIsLeftAsItIsAndNotWrittenOverUntilItReads) {
  const std::string folder = hosttest::testFolder(), path = folder + "/Queue";
  ASSERT_TRUE(host::KeyedArchive::archiveToFile(path, host::Array{1, 2}));
  const std::string bytes = contents(path);
  LMArchiveFile file("queue"), another("queue");
  testing::internal::CaptureStderr();
  {
    iotest::FailingReads failing(path, EIO);
    EXPECT_EQ(file.read(path, isArray), std::nullopt);
    // The second failed read and the refused write must add nothing to the log, which is compared
    // whole with a single message below.
    EXPECT_EQ(file.read(path, isArray), std::nullopt);
    EXPECT_FALSE(file.write(path, host::Array{3}));
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(contents(path), bytes);
  EXPECT_TRUE(iotest::damagedCopies(path).empty());
  EXPECT_EQ(log, "host: queue: cannot read " + path + " (" + std::strerror(EIO) +
                     "); left as it is and not written over until it reads\n");

  // Another owner's read says nothing of what this one holds.
  EXPECT_EQ(another.read(path, isArray), host::Value(host::Array{1, 2}));
  // The fault is over, yet this object still refuses: only its own successful read lifts the
  // block, as the next read and write show.
  EXPECT_FALSE(file.write(path, host::Array{3}));
  EXPECT_EQ(contents(path), bytes);

  EXPECT_EQ(file.read(path, isArray), host::Value(host::Array{1, 2}));
  EXPECT_TRUE(file.write(path, host::Array{3}));
  EXPECT_EQ(host::KeyedArchive::unarchiveFile(path), host::Value(host::Array{3}));
}

}  // namespace
