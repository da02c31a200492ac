/*
 * Runs the file, application-data and bundle streams against real files in a work folder, with
 * Linux device files supplying the failures that are hard to cause otherwise. A stream finds its
 * data by plain path, by a name joined to a static root path, or by a name listed in a static
 * bundle pointer. The fixtures set the files up and put those statics back after each test, so one
 * test's roots or bundle do not reach the next. Failures are compared as whole message texts,
 * which pins how paths and byte counts are reported.
 */
#include <gtest/gtest.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/FileBundle.h>
#include <io/FileInputStream.h>
#include <io/FileNotFoundException.h>
#include <io/FileOutputStream.h>
#include <io/IOException.h>

#include <string>
#include <vector>

#include "IoTestSupport.h"

using io::InputStream;
using iotest::messageOf;

namespace {

// Makes a single read call and does not loop, so the length of the result is the count that one
// call gave. A count of zero or less becomes an empty string, which is how the tests see the end
// of a file.
std::string readAll(InputStream& in, int size) {
  std::vector<char> buf(size);
  int count = in.read(buf.data(), size);
  return std::string(buf.data(), count > 0 ? count : 0);
}

// Bytes whose value tells their position, so a window into them shows where it lies.
std::string patternBytes(int size) {
  // The pattern repeats every 26 bytes: offset 1000 gives 1000 % 26 = 12, so a window starting
  // there begins with 'M', while one starting at 0 begins with 'A'.
  std::string bytes(size, 0);
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
  return bytes;
}

// Each byte of ten.bin is the digit of its own offset, so text read back from it tells where the
// stream stood.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = iotest::freshWorkDir("file-streams");
    iotest::writeFile(path("ten.bin"), "0123456789");
  }
  // Runs for the derived fixture too, and before its members are destroyed, so the static bundle
  // pointer is cleared while the bundle it points to still exists.
  void TearDown() override {
    io::FileInputStream::sm_fileBundle = nullptr;
    io::AppDataInputStream::setRootPath("");
    io::AppDataOutputStream::setRootPath("");
  }

  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  std::string m_dir;
};

class BundleMemberTest : public FileStreamTest {
 protected:
  // The base set-up must come first, because path() builds on the folder name it stores.
  void SetUp() override {
    FileStreamTest::SetUp();
    iotest::writeFile(path("pack.bin"), patternBytes(1100));
    // The window covers bytes 1000 to 1049 of 1100. With other bytes on both sides, a read or seek
    // that leaves the window would show foreign data instead of simply meeting the end of the
    // file.
    m_bundle.addFile("member", path("pack.bin").c_str(), 1000, 50);
    m_bundle.addFile("first", path("pack.bin").c_str(), 0, 3);
    io::FileInputStream::sm_fileBundle = &m_bundle;
  }

  io::FileBundle m_bundle;
};

}  // namespace

TEST_F(FileStreamTest, PlainFileReadsToTheEndByShortCounts) {
  io::FileInputStream in(path("ten.bin").c_str());
  EXPECT_EQ(10, in.available());
  EXPECT_EQ("0123", readAll(in, 4));
  // skip returns the distance moved, not the distance asked for: four of ten bytes are gone, so
  // 1000 is cut to 6, and the next skip gets 0.
  EXPECT_EQ(6, in.skip(1000));
  EXPECT_EQ(0, in.skip(1));
  EXPECT_EQ("", readAll(in, 10));
  EXPECT_EQ(0, in.available());
  EXPECT_EQ(path("ten.bin"), in.toString().c_str());
}

TEST_F(FileStreamTest, PlainFileSeeks) {
  io::FileInputStream in(path("ten.bin").c_str());
  // The offsets run 6 after this seek, 4 after the next, 6 after reading "45", then 1, and 2 after
  // reading "1".
  EXPECT_TRUE(in.seek(-4, InputStream::SEEKMODE_END));
  EXPECT_EQ(4, in.available());
  EXPECT_TRUE(in.seek(-2, InputStream::SEEKMODE_CURRENT));
  EXPECT_EQ("45", readAll(in, 2));
  EXPECT_TRUE(in.seek(1, InputStream::SEEKMODE_BEGIN));
  EXPECT_EQ("1", readAll(in, 1));
  EXPECT_FALSE(in.seek(-1, InputStream::SEEKMODE_BEGIN));
  EXPECT_FALSE(in.seek(0, static_cast<InputStream::SeekMode>(5)));
  // Neither refused seek moved the stream: it still stands at offset 2, which leaves 8 of 10
  // bytes.
  EXPECT_EQ(8, in.available());
  // Past the end there is nothing to read, and no negative count to pass on.
  EXPECT_TRUE(in.seek(5, InputStream::SEEKMODE_END));
  EXPECT_EQ(0, in.available());
  EXPECT_EQ(0, in.skip(4));
  EXPECT_EQ("", readAll(in, 4));
}

TEST_F(FileStreamTest, ReadErrorIsReported) {
  io::FileInputStream in("/proc/self/mem");  // opens, but its first page is not mapped
  char buf[10];
  EXPECT_EQ("Failed to read 10 bytes from /proc/self/mem",
            messageOf<io::IOException>([&] { in.read(buf, 10); }));
}

// A FIFO nothing writes to would block the open for good; a folder or device would read as no file.
TEST_F(FileStreamTest, OnlyRegularFilesOpen) {
  // The root matters only for the last check, where the application-data stream reaches the same
  // FIFO by its bare name.
  io::AppDataInputStream::setRootPath(m_dir.c_str());
  iotest::makeFifo(path("settings.lua"));
  for (const std::string& name : {path("settings.lua"), m_dir, std::string("/dev/zero")}) {
    EXPECT_EQ("Failed to open " + name + ": not a regular file",
              messageOf<io::IOException>([&] { io::FileInputStream in(name.c_str()); }));
  }
  EXPECT_EQ("Failed to open " + path("settings.lua") + ": not a regular file",
            messageOf<io::IOException>([&] { io::AppDataInputStream in("settings.lua"); }));
}

TEST_F(FileStreamTest, OpenFailuresShortenLongNames) {
  // The folder, the slash and the fill add up to 128 characters, the longest name shown here in
  // full. The subtraction is unsigned, so the work folder's path has to be shorter than 127
  // characters.
  std::string exact = m_dir + "/" + std::string(127 - m_dir.size(), 'n');
  ASSERT_EQ(128u, exact.size());
  EXPECT_EQ("Failed to open " + exact,
            messageOf<io::IOException>([&] { io::FileInputStream(exact.c_str()); }));

  std::string longName = m_dir + "/" + std::string(199 - m_dir.size(), 'n');
  ASSERT_EQ(200u, longName.size());
  // The last 124 characters plus the four of "... " make 128 again, so the first 76 of the 200 are
  // dropped and the file name's end stays readable.
  std::string shortened = "... " + longName.substr(200 - 124);
  EXPECT_EQ("Failed to open " + shortened,
            messageOf<io::IOException>([&] { io::FileInputStream(longName.c_str()); }));

  io::AppDataInputStream::setRootPath(m_dir.c_str());
  // The bare name alone is shorter than 200; only with the folder and slash does it reach that
  // length. The expected text thus shows that the joined path is what gets shortened.
  std::string appName(199 - m_dir.size(), 'a');
  std::string joined = path(appName);
  EXPECT_EQ("Failed to open ... " + joined.substr(joined.size() - 124),
            messageOf<io::IOException>([&] { io::AppDataInputStream(appName.c_str()); }));
}

TEST_F(FileStreamTest, OutputOpenFailuresNameTheWholePath) {
  // The parent folder does not exist, so opening for writing fails.
  std::string missing = path("missing/out.bin");
  EXPECT_EQ("Failed to open " + missing + " for writing",
            messageOf<io::FileNotFoundException>([&] { io::FileOutputStream(missing.c_str()); }));

  io::AppDataOutputStream::setRootPath(m_dir.c_str());
  // A handler for io::IOException also accepts types derived from it, so the inner catch is what
  // singles out FileNotFoundException. It returns normally after noting the failure, and no
  // exception then reaches messageOf.
  std::string message = messageOf<io::IOException>([&] {
    try {
      io::AppDataOutputStream("missing/out.bin");
    } catch (const io::FileNotFoundException&) {
      ADD_FAILURE() << "the application-data stream fails with a plain io::IOException";
    }
  });
  EXPECT_EQ("Failed to open " + missing + " for writing", message);
}

TEST_F(FileStreamTest, WrittenFileReadsBack) {
  io::FileOutputStream out(path("out.bin").c_str());
  out.write("abc", 3);
  out.write("de", 2);
  EXPECT_EQ(path("out.bin"), out.toString().c_str());
  // Closing comes before the read-back so that buffered bytes are in the file. The write that
  // follows must fail and add nothing, which the five bytes read at the end confirm.
  out.close();
  EXPECT_EQ("Failed to write 1 bytes to " + path("out.bin"),
            messageOf<io::IOException>([&] { out.write("f", 1); }));
  io::FileInputStream in(path("out.bin").c_str());
  EXPECT_EQ("abcde", readAll(in, 10));
}

// A full disk often shows only when buffered bytes are written out: closing must say so.
TEST_F(FileStreamTest, FullDiskIsReportedNotSwallowed) {
  // This device opens normally but refuses written data for lack of space. Three bytes fit in the
  // buffer, so write succeeds and the error appears only at close.
  io::FileOutputStream buffered("/dev/full");
  buffered.write("abc", 3);
  EXPECT_EQ("Failed to close /dev/full", messageOf<io::IOException>([&] { buffered.close(); }));

  io::FileOutputStream large("/dev/full");
  // 65536 bytes are too many to wait in the buffer, so here write itself meets the full device and
  // reports the count asked for.
  std::string block(1 << 16, 'x');
  EXPECT_EQ("Failed to write 65536 bytes to /dev/full",
            messageOf<io::IOException>([&] { large.write(block.data(), static_cast<int>(block.size())); }));

  io::AppDataOutputStream::setRootPath("/dev");
  io::AppDataOutputStream appData("full");
  appData.write("abc", 3);
  EXPECT_EQ("Failed to close /dev/full", messageOf<io::IOException>([&] { appData.close(); }));
}

TEST_F(FileStreamTest, AppDataStreamsJoinTheirOwnRoots) {
  io::AppDataOutputStream::setRootPath(m_dir.c_str());
  {
    // The leading slash does not lead to a doubled one: root and name are joined by a single
    // slash.
    io::AppDataOutputStream out("/saved.lua");
    EXPECT_EQ(path("saved.lua"), out.toString().c_str());
    out.write("x = 1\n", 6);
    out.close();
  }
  // The input root is still empty: the name stands alone.
  EXPECT_EQ("Failed to open saved.lua",
            messageOf<io::IOException>([] { io::AppDataInputStream("saved.lua"); }));

  io::AppDataInputStream::setRootPath(m_dir.c_str());
  io::AppDataInputStream in("saved.lua");
  EXPECT_EQ(path("saved.lua"), in.toString().c_str());
  EXPECT_EQ(6, in.available());
  // The file holds "x = 1" and a newline. Skipping 2 leaves four bytes, and the later seek to 2
  // before the end lands on offset 4, at the '1'.
  EXPECT_EQ(2, in.skip(2));
  EXPECT_EQ("= 1\n", readAll(in, 10));
  EXPECT_TRUE(in.seek(-2, InputStream::SEEKMODE_END));
  EXPECT_EQ("1\n", readAll(in, 10));
  EXPECT_FALSE(in.seek(0, static_cast<InputStream::SeekMode>(5)));
}

TEST_F(BundleMemberTest, MemberShowsOnlyItsOwnBytes) {
  io::FileInputStream in("member");
  EXPECT_EQ("member", in.toString());
  EXPECT_EQ(50, in.available());
  // The read asks for 80 bytes though the pack file has 100 left from here; the count must stop at
  // the member's 50.
  EXPECT_EQ(patternBytes(1100).substr(1000, 50), readAll(in, 80));
  EXPECT_EQ("", readAll(in, 80));
  EXPECT_EQ(0, in.available());
}

TEST_F(BundleMemberTest, MemberSeeksAreMemberRelative) {
  io::FileInputStream in("member");
  const std::string bytes = patternBytes(1100).substr(1000, 50);
  // Ten before the member's end is member offset 40, byte 1040 of the pack file. Measured from the
  // pack file's end it would be byte 1090.
  EXPECT_TRUE(in.seek(-10, InputStream::SEEKMODE_END));
  EXPECT_EQ(10, in.available());
  EXPECT_EQ(bytes.substr(40), readAll(in, 80));
  EXPECT_TRUE(in.seek(0, InputStream::SEEKMODE_BEGIN));
  EXPECT_EQ(50, in.available());
  // The skip is cut to the 50 bytes of the member, so stepping back 5 stands at member offset 45.
  EXPECT_EQ(50, in.skip(100));
  EXPECT_TRUE(in.seek(-5, InputStream::SEEKMODE_CURRENT));
  EXPECT_EQ(bytes.substr(45), readAll(in, 80));

  // Outside the member's window lie other members' bytes.
  EXPECT_FALSE(in.seek(-1, InputStream::SEEKMODE_BEGIN));
  // Even one byte past the end is refused, whereas a plain file accepts such a seek. The refusals
  // leave the stream where the last read ended, so nothing is available.
  EXPECT_FALSE(in.seek(1, InputStream::SEEKMODE_END));
  EXPECT_FALSE(in.seek(0, static_cast<InputStream::SeekMode>(5)));
  EXPECT_EQ(0, in.available());
}

TEST_F(BundleMemberTest, MemberAtOffsetZeroAndUnlistedNames) {
  // An offset of 0 must still count as a listed member; its size of 3 cuts the ten-byte read to
  // "ABC".
  io::FileInputStream first("first");
  EXPECT_EQ("ABC", readAll(first, 10));

  // A name the bundle does not list is opened as a file on disk, even while a bundle is set.
  io::FileInputStream plain(path("ten.bin").c_str());
  EXPECT_EQ(10, plain.available());
  EXPECT_TRUE(plain.seek(20, InputStream::SEEKMODE_BEGIN));  // plain files are not windowed
}
