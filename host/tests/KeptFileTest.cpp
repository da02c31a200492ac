// The one way kept files are read and replaced: a read that failed is no empty file, and nothing its
// owner computed without the file lands over it.

#include "FailingReads.h"
#include "HostTestSupport.h"
#include "IoTestSupport.h"

#include <host/KeptFile.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

const size_t BOUND = 16;

TEST(KeptFileTest, AnOwnerWhoseReadFailedReplacesNothingUntilOneOfItsReadsSucceeds) {
  const std::string path = hosttest::testFolder() + "/kept";
  iotest::writeFile(path, "whole");
  host::KeptFile owner("owner", BOUND), another("owner", BOUND);
  std::optional<iotest::FailingReads> failing(std::in_place, path, EIO);
  testing::internal::CaptureStderr();
  for (int read = 0; read < 3; ++read) {
    const io::ReadResult<std::string> result = owner.read(path);
    EXPECT_TRUE(result.failed());
    EXPECT_FALSE(result.value);
    EXPECT_EQ(result.whyNot, std::strerror(EIO));
  }
  EXPECT_FALSE(owner.replace(path, "made without it"));
  // Said once, however often the reads fail.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "host: owner: cannot read " + path + " (" + std::strerror(EIO) +
                "); left as it is and not written over until it reads\n");
  failing.reset();
  EXPECT_TRUE(owner.isUnread(path));

  // Another owner's read says nothing of what this one holds.
  EXPECT_EQ(another.read(path).value, "whole");
  EXPECT_FALSE(owner.replace(path, "made without it"));
  EXPECT_EQ(iotest::readFile(path), "whole");

  EXPECT_EQ(owner.read(path).value, "whole");
  EXPECT_FALSE(owner.isUnread(path));
  EXPECT_TRUE(owner.replace(path, "new"));
  EXPECT_EQ(iotest::readFile(path), "new");

  // A failure after a read that succeeded is said again.
  failing.emplace(path, EMFILE);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(owner.read(path).failed());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read " + path), std::string::npos);
}

// What stands at the name and never reads as the file is set aside; a missing file, or one under a
// name whose folder is a file, is nothing at all.
TEST(KeptFileTest, DamageIsSetAsideAndNothingThereIsNoDamage) {
  const std::string folder = hosttest::testFolder();
  iotest::writeFile(folder + "/large", std::string(BOUND + 1, 'x'));
  iotest::makeFifo(folder + "/fifo");
  host::KeptFile owner("owner", BOUND);
  const struct {
    std::string name;
    std::optional<io::ReadFailure> failure;
    std::string said;
  } cases[] = {
      {"large", io::ReadFailure::DAMAGED, " is damaged (larger than 16 bytes); kept as "},
      {"fifo", io::ReadFailure::DAMAGED, " is damaged (not a regular file); kept as "},
      {"missing", io::ReadFailure::MISSING, ""},
      {"large/under", io::ReadFailure::MISSING, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    testing::internal::CaptureStderr();
    const io::ReadResult<std::string> result = owner.read(path);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_FALSE(result.failed());
    if (c.said.empty())
      EXPECT_EQ(said, "");
    else
      EXPECT_EQ(said.find("host: owner: " + path + c.said + path + ".damaged-"), 0u) << said;
    EXPECT_EQ(iotest::damagedCopies(path).size(), c.said.empty() ? 0u : 1u);
  }
  EXPECT_TRUE(owner.replace(folder + "/fifo", "fresh"));
  EXPECT_EQ(iotest::readFile(folder + "/fifo"), "fresh");
}

// What is written is read back: bytes past the bound are not written, and the file stays.
TEST(KeptFileTest, NothingIsWrittenLargerThanItsBound) {
  const std::string path = hosttest::testFolder() + "/kept";
  iotest::writeFile(path, "whole");
  host::KeptFile owner("owner", BOUND);
  EXPECT_TRUE(owner.replace(path, std::string(BOUND, 'x')));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(owner.replace(path, std::string(BOUND + 1, 'y')));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "host: owner: cannot write " + path + ": larger than 16 bytes\n");
  EXPECT_EQ(iotest::readFile(path), std::string(BOUND, 'x'));
}

}  // namespace
