/*
 * Packs small source files with the 7zz command once per suite, then opens the archives through
 * ZipFileInputStream, or ZipFileInfoZip directly, and compares what comes out with the sources.
 * Archive bytes are read into memory and served by a FaultyStream, so a test can damage its own
 * copy, refuse seeks or make reads throw while the files on disk stay as packed. Opening reads the
 * directory; entry data is fetched later by getEntryStream, and so the failure tests differ in
 * which of the two calls has to throw.
 */
#include <io/IOException.h>
#include <io/InfoZip.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>

#include <gtest/gtest.h>

#include <memory>

#include "ArchiveTestSupport.h"
#include "IoTestSupport.h"

using archivetest::Bytes;
using archivetest::FaultyStream;
using io::ZipFileInputStream;

namespace {

// The slash splits the name because common file systems allow at most 255 bytes in one path
// component.
const std::string LONG_NAME = std::string(200, 'd') + "/" + std::string(100, 'f');

class InfoZipTest : public ::testing::Test {
 protected:
  // Runs once before the first test. The sources must exist before pack is called, and the tests
  // share the results, so they should alter just the copies that archive() returns.
  static void SetUpTestSuite() {
    dir = iotest::freshWorkDir("infozip");
    archivetest::writeFile(dir / "src" / "a.txt", Bytes{'a', 'a', 'a'});
    archivetest::writeFile(dir / "src" / "b.txt", Bytes{'b', 'b'});
    archivetest::writeFile(dir / "src" / "empty.bin", Bytes());
    archivetest::writeFile(dir / "src" / "big.txt", archivetest::makeText(3, 10000));
    archivetest::writeFile(dir / "src" / "grüße.txt", Bytes{'g'});
    archivetest::writeFile(dir / "src" / LONG_NAME, Bytes{'l', 'o', 'n', 'g'});
    pack("ab.zip", {}, {"a.txt", "b.txt"});
    pack("kinds.zip", {}, {"empty.bin", "big.txt", "grüße.txt", LONG_NAME});
    pack("stored.zip", {"-mx0"}, {"big.txt"});
  }

  // Runs 7zz inside the source folder, so entries are stored under their bare relative names, such
  // as "a.txt". The two -bs switches silence its output and progress; -mx0 in options stores data
  // uncompressed.
  static void pack(const std::string& archive, const std::vector<std::string>& options,
                   const std::vector<std::string>& files) {
    std::vector<std::string> args = {"7zz", "a", "-tzip", "-bso0", "-bsp0", (dir / archive).string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    archivetest::run(dir / "src", args);
  }

  static Bytes archive(const std::string& name) { return archivetest::readFile(dir / name); }
  static Bytes source(const std::string& name) { return archivetest::readFile(dir / "src" / name); }

  static std::filesystem::path dir;
};

std::filesystem::path InfoZipTest::dir;

// getEntryStream hands over a raw pointer that the caller owns; the unique_ptr frees it even when
// reading throws.
std::string entryText(ZipFileInputStream& zip, int index) {
  std::unique_ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(index));
  return archivetest::readAll(*entry);
}

std::string text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(InfoZipTest, ListsAndExtractsEntriesInDirectoryOrder) {
  FaultyStream in(archive("ab.zip"));
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_ZIP);
  ASSERT_EQ(2, zip.getEntryCount());
  EXPECT_EQ("a.txt", zip.getEntryName(0));
  EXPECT_EQ("b.txt", zip.getEntryName(1));
  // The second entry is read before the first, which shows that extraction doesn't depend on going
  // through the archive in order.
  EXPECT_EQ("bb", entryText(zip, 1));
  EXPECT_EQ("aaa", entryText(zip, 0));
  std::unique_ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(1));
  EXPECT_EQ("b.txt", entry->toString());
}

TEST_F(InfoZipTest, BackendPicksFirstEntryForNegativeIndexAndEndOfListPastTheLast) {
  FaultyStream in(archive("ab.zip"));
  io::ZipFileInfoZip zip;
  ASSERT_EQ(0, zip.open(in));
  lang::Array<char> out;
  // The same array is reused below: it holds "aaa" after this call, so the later size of 0 proves
  // that a failed extract empties it.
  EXPECT_EQ(0, zip.extract(-3, out));
  EXPECT_EQ("aaa", std::string(out.data(), out.size()));
  // Index 2 is one past the last of two entries, and -100 is minizip's end-of-list code.
  EXPECT_EQ(-100, zip.extract(2, out));
  EXPECT_EQ(0, out.size());
}

TEST_F(InfoZipTest, EmptyLargeLongAndNonAsciiNamedEntries) {
  FaultyStream in(archive("kinds.zip"));
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_ZIP);
  // Counted so that an archive listing no entries fails at the end instead of passing through an
  // empty loop.
  int found = 0;
  for (int i = 0; i < zip.getEntryCount(); ++i) {
    const std::string name = zip.getEntryName(i).c_str();
    SCOPED_TRACE(name);
    EXPECT_EQ(text(source(name)), entryText(zip, i));
    ++found;
  }
  EXPECT_EQ(4, found);  // empty.bin, big.txt, grüße.txt and the 301-byte name, all whole
}

TEST_F(InfoZipTest, StreamWithoutArchiveFailsToOpen) {
  // A hundred zero bytes hold no end-of-central-directory signature, which is what a zip reader
  // looks for first.
  FaultyStream in(Bytes(100, 0));
  EXPECT_EQ("Error opening 7zip file. Error 1", iotest::messageOf<lang::Exception>([&] {
              ZipFileInputStream(in, ZipFileInputStream::FORMAT_ZIP);
            }));
}

// minizip is told of a refused seek instead of reading from where the stream happens to stand.
TEST_F(InfoZipTest, RefusedSeekFailsTheOpen) {
  FaultyStream in(archive("ab.zip"));
  in.refuseSeeks();
  EXPECT_EQ("Error opening 7zip file. Error 1", iotest::messageOf<lang::Exception>([&] {
              ZipFileInputStream(in, ZipFileInputStream::FORMAT_ZIP);
            }));
}

// The last central-directory record's local-header offset, moved to 10 bytes before the end.
Bytes withLastLocalHeaderCutShort(Bytes bytes) {
  const std::string signature = "PK\x01\x02";
  // Searching from the back finds the record of the last entry, since the central directory
  // follows the entry data. The archive must hold at least one record, or the index below would be
  // meaningless.
  const size_t record = std::string(bytes.begin(), bytes.end()).rfind(signature);
  // A local header has 30 fixed bytes, so one starting 10 bytes before the end can't be read
  // whole.
  const uint32_t offset = static_cast<uint32_t>(bytes.size() - 10);
  // Zip numbers are little-endian: an offset of 0x0134 is written as 34 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[record + 42 + i] = static_cast<char>(offset >> (8 * i));
  return bytes;
}

TEST_F(InfoZipTest, LocalHeaderCutShortThrowsError) {
  FaultyStream in(withLastLocalHeaderCutShort(archive("ab.zip")));
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_ZIP);
  // The first entry's record and header are untouched, so the damage to its neighbour must not
  // affect it.
  EXPECT_EQ("aaa", entryText(zip, 0));
  EXPECT_EQ("Error", iotest::messageOf<lang::Exception>([&] { zip.getEntryStream(1); }));
}

TEST_F(InfoZipTest, DamagedEntryDataIsAnErrorNotAShortEntry) {
  Bytes stored = archive("stored.zip");
  stored[100] ^= 1;  // inside big.txt's stored bytes: only the checksum tells
  FaultyStream in(stored);
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_ZIP);
  // -105 is minizip's checksum error. It has to come out of getEntryStream itself, before the
  // caller holds a stream from which wrong bytes could be read.
  EXPECT_EQ("Error extracting 7zip entry \"big.txt\". Error -105",
            iotest::messageOf<io::IOException>([&] { zip.getEntryStream(0); }));

  Bytes deflated = archive("kinds.zip");
  for (size_t i = 60; i < 400; ++i) deflated[i] = 0;  // big.txt's deflate stream
  FaultyStream damaged(deflated);
  ZipFileInputStream kinds(damaged, ZipFileInputStream::FORMAT_ZIP);
  // The position of big.txt in the listing isn't assumed: all entries are read in turn until one
  // throws, and just the exception type is checked.
  EXPECT_THROW(
      {
        for (int i = 0; i < kinds.getEntryCount(); ++i) entryText(kinds, i);
      },
      io::IOException);
}

TEST_F(InfoZipTest, StreamExceptionsReachTheCallerAfterMinizipReturns) {
  FaultyStream in(archive("ab.zip"));
  in.failFrom(0, FaultyStream::THROW);
  EXPECT_EQ("stream broke", iotest::messageOf<io::IOException>(
                                [&] { ZipFileInputStream(in, ZipFileInputStream::FORMAT_ZIP); }));

  FaultyStream later(archive("ab.zip"));
  ZipFileInputStream zip(later, ZipFileInputStream::FORMAT_ZIP);
  // The failure point is set where opening stopped reading, so the open has succeeded and the next
  // read, made for the entry, throws. The stream's own message must arrive, not a minizip error
  // code.
  later.failFrom(later.bytesRead(), FaultyStream::THROW);
  EXPECT_EQ("stream broke", iotest::messageOf<io::IOException>([&] { zip.getEntryStream(1); }));
}

}  // namespace
