// Whole-file writing: the old file stays as it was until the new one is complete, whatever goes
// wrong on the way, and nothing is left beside it.

#include <gtest/gtest.h>
#include <io/AppDataOutputStream.h>
#include <io/AtomicFile.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "KillDuringSave.h"
#include "ProcessTestSupport.h"

using iotest::messageOf;
using iotest::readFile;

namespace {

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = iotest::freshWorkDir("atomic-file");
    iotest::writeFile(path("save.lua"), "the old save");
  }

  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  std::vector<std::string> names() const { return iotest::fileNames(m_dir); }

  std::string m_dir;
};

mode_t modeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

}  // namespace

TEST_F(AtomicFileTest, TheOldFileStaysUntilCloseAndNothingIsLeftBeside) {
  io::FileOutputStream out(path("save.lua").c_str());
  out.write("the new save", 12);
  EXPECT_EQ(readFile(path("save.lua")), "the old save");
  EXPECT_EQ(names().size(), 2u);  // the save and its new version
  out.close();
  EXPECT_EQ(readFile(path("save.lua")), "the new save");
  EXPECT_EQ(names(), std::vector<std::string>{"save.lua"});
}

// A failed write (here a file size limit) fails close() as before, and the old file stays.
TEST_F(AtomicFileTest, AFailedWriteOrCloseLeavesTheOldFile) {
  const std::string block(8192, 'x');
  {
    proctest::FileSizeLimit limit(4096);
    io::FileOutputStream out(path("save.lua").c_str());
    EXPECT_EQ("Failed to write 8192 bytes to " + path("save.lua"),
              messageOf<io::IOException>([&] { out.write(block.data(), 8192); }));
    EXPECT_EQ("Failed to close " + path("save.lua"), messageOf<io::IOException>([&] { out.close(); }));

    io::FileOutputStream buffered(path("save.lua").c_str());
    buffered.write(block.data(), 3000);
    buffered.write(block.data(), 3000);  // held in the buffer: the failure shows at close
    EXPECT_EQ("Failed to close " + path("save.lua"), messageOf<io::IOException>([&] { buffered.close(); }));

    io::FileOutputStream unclosed(path("save.lua").c_str());
    EXPECT_THROW(unclosed.write(block.data(), 8192), io::IOException);
  }  // the destructor does not put a failed file in place
  EXPECT_EQ(readFile(path("save.lua")), "the old save");
  EXPECT_EQ(names(), std::vector<std::string>{"save.lua"});
}

// The destructor closes as before, unless an exception is on its way out.
TEST_F(AtomicFileTest, TheDestructorPutsTheFileInPlaceUnlessAnExceptionUnwinds) {
  try {
    io::FileOutputStream out(path("save.lua").c_str());
    out.write("half a save", 11);
    throw std::runtime_error("the save's writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(readFile(path("save.lua")), "the old save");
  EXPECT_EQ(names(), std::vector<std::string>{"save.lua"});

  io::AppDataOutputStream::setRootPath(m_dir.c_str());
  {
    io::AppDataOutputStream out("save.lua");
    out.write("a whole save", 12);
  }
  io::AppDataOutputStream::setRootPath("");
  EXPECT_EQ(readFile(path("save.lua")), "a whole save");
  EXPECT_EQ(names(), std::vector<std::string>{"save.lua"});
}

// The new file keeps the old one's permissions; a link is followed and stays a link; a device is
// written in place.
TEST_F(AtomicFileTest, PermissionsLinksAndDevicesAreKept) {
  ASSERT_EQ(chmod(path("save.lua").c_str(), 0640), 0);
  ASSERT_TRUE(io::writeWholeFile(path("save.lua"), "kept mode", 9));
  EXPECT_EQ(modeOf(path("save.lua")), 0640u);
  EXPECT_EQ(readFile(path("save.lua")), "kept mode");

  ASSERT_EQ(symlink("save.lua", path("link.lua").c_str()), 0);
  ASSERT_TRUE(io::writeWholeFile(path("link.lua"), "through the link", 16));
  EXPECT_TRUE(proctest::isLinkTo(path("link.lua"), "save.lua"));
  EXPECT_EQ(readFile(path("save.lua")), "through the link");

  ASSERT_TRUE(io::writeWholeFile("/dev/null", "gone", 4));
  EXPECT_TRUE(proctest::isCharacterDevice("/dev/null"));
  ASSERT_EQ(symlink("/dev/full", path("full").c_str()), 0);
  errno = 0;
  EXPECT_FALSE(io::writeWholeFile(path("full"), "no room", 7));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(proctest::isLinkTo(path("full"), "/dev/full"));
  EXPECT_EQ(names(), (std::vector<std::string>{"full", "link.lua", "save.lua"}));
}

TEST_F(AtomicFileTest, ErrorsComeWithTheirReason) {
  errno = 0;
  EXPECT_FALSE(io::writeWholeFile(path("missing/save.lua"), "x", 1));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(io::writeWholeFile(m_dir, "x", 1));  // a folder is not replaced
  EXPECT_EQ(errno, EISDIR);

  io::AtomicFile file;
  errno = 0;
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(errno, EBADF);
  ASSERT_NE(file.open(path("save.lua")), nullptr);
  EXPECT_FALSE(file.inPlace());
  file.discard();
  EXPECT_EQ(file.stream(), nullptr);
  EXPECT_EQ(readFile(path("save.lua")), "the old save");
  EXPECT_EQ(names(), std::vector<std::string>{"save.lua"});
}

// A write whose process died leaves its new file; the next write of the same name removes it, and
// leaves alone a write under way, other files' new files and names that only look alike.
TEST_F(AtomicFileTest, TheNextWriteRemovesWhatKilledWritesLeft) {
  ASSERT_TRUE(savetest::abandonWholeWrite(path("save.lua"), "half a secret"));
  iotest::writeFile(path(".save.lua.e0Mpty"), "");  // killed before a byte went out
  iotest::writeFile(path(".other.lua.abcdef"), "another file's write");
  iotest::writeFile(path(".save.lua.abc"), "not a new file of ours");
  ASSERT_EQ(names().size(), 5u);

  io::AtomicFile underWay;
  FILE* other = underWay.open(path("save.lua"));
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(names().size(), 4u);  // the killed writes' files are gone, this one is there
  ASSERT_GE(fputs("a write under way", other), 0);
  ASSERT_EQ(fflush(other), 0);

  ASSERT_TRUE(io::writeWholeFile(path("save.lua"), "the new save", 12));
  EXPECT_EQ(names().size(), 4u);  // the write under way is left alone
  ASSERT_TRUE(underWay.commit());
  EXPECT_EQ(readFile(path("save.lua")), "a write under way");
  EXPECT_EQ(names(), (std::vector<std::string>{".other.lua.abcdef", ".save.lua.abc", "save.lua"}));
}

// The cleaning of another write of the same name may come at any step of a write, the moment the
// new file has a name but no lock yet among them: the write goes through all the same, and nothing
// is left beside the file.
TEST_F(AtomicFileTest, AWriteGoesThroughWhateverStepAnotherWritesCleaningComesAt) {
  if (!savetest::childrenCanBeTraced()) GTEST_SKIP() << savetest::UNTRACEABLE;
  for (int at = 0;; ++at) {
    const pid_t child = savetest::forkTracedChild([this] {
      if (!io::writeWholeFile(path("save.lua"), "the new save", 12)) throw std::runtime_error("not written");
    });
    int ended = 0;
    if (!savetest::stopAtSystemCall(child, at, &ended)) {
      EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << "wait status " << ended;
      break;
    }
    io::removeStaleTemporaries(path("save.lua"));
    ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "cleaning before system call " << at << " failed the write; wait status " << status;
    EXPECT_EQ(readFile(path("save.lua")), "the new save") << at;
    EXPECT_EQ(names(), std::vector<std::string>{"save.lua"}) << at;
    iotest::writeFile(path("save.lua"), "the old save");
  }
}
