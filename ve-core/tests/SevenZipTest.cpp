/*
 * Runs the archive reader in its 7z mode over archives packed by the 7zz program, which must be
 * available. The suite writes its source files and packs them once, and the tests share these
 * archives as bytes, opening them intact, damaged or through a stream that fails on demand. Errors
 * while opening appear as a lang::Exception with a numeric code; errors while extracting appear as
 * an io::IOException, raised when an entry stream is requested or read. The faulty stream also
 * counts the bytes it delivers, which is how repeated decoding is detected.
 */
#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>
#include <io/ZipFileInputStream.h>
#include <lang/Exception.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "ArchiveTestSupport.h"
#include "IoTestSupport.h"

using archivetest::Bytes;
using archivetest::FaultyStream;
using io::ZipFileInputStream;

namespace {

// The second symbol lies outside Latin-1, so a name conversion limited to single-byte characters
// would lose it.
const std::string NON_ASCII_NAME = "grüße ☃.txt";

class SevenZipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = iotest::freshWorkDir("sevenzip");
    // The fixed seed repeats the same bytes in every run. Random bytes hardly compress, which
    // gives the archives a large packed part beside the repetitive text.
    std::mt19937 random(5);
    Bytes binary(30000);
    for (char& b : binary) b = static_cast<char>(random());
    contents = {{"text.txt", archivetest::makeText(1, 200000)},
                {"data.bin", binary},
                {NON_ASCII_NAME, Bytes{'n', 'o', 'n', '-', 'a', 's', 'c', 'i', 'i', '\n'}},
                {"empty.bin", Bytes()},
                {"sub/nested.txt", archivetest::makeText(2, 5000)}};
    for (const auto& [name, bytes] : contents) archivetest::writeFile(dir / "src" / name, bytes);
    archivetest::writeFile(dir / "one" / "hello.txt",
                           Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});

    // "sub" is passed as a folder, so the archives can hold a directory entry that the reader has
    // to leave out.
    const std::vector<std::string> all = {"text.txt", "data.bin", NON_ASCII_NAME, "empty.bin", "sub"};
    // "-ms=on" packs the files as one solid block and "-ms=off" packs them separately. "-mx0"
    // stores without compression, so a changed byte there is a changed byte of the file.
    pack("solid-lzma.7z", "src", {"-m0=LZMA", "-ms=on"}, all);
    pack("solid-lzma2.7z", "src", {"-m0=LZMA2", "-ms=on"}, all);
    pack("nonsolid.7z", "src", {"-ms=off"}, all);
    pack("stored.7z", "src", {"-mx0"}, {"text.txt"});
    pack("one.7z", "one", {}, {"hello.txt"});
  }

  static void pack(const std::string& archive, const std::string& from,
                   const std::vector<std::string>& options, const std::vector<std::string>& files) {
    std::vector<std::string> args = {"7zz", "a", "-t7z", "-bso0", "-bsp0", (dir / archive).string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    // The program runs inside the source folder, so the entry names come out relative to it, such
    // as "sub/nested.txt".
    archivetest::run(dir / from, args);
  }

  static Bytes archive(const std::string& name) { return archivetest::readFile(dir / name); }

  static std::filesystem::path dir;
  static std::map<std::string, Bytes> contents;
};

std::filesystem::path SevenZipTest::dir;
std::map<std::string, Bytes> SevenZipTest::contents;

std::string openError(FaultyStream& stream) {
  // Constructing the reader already performs the whole opening, so a temporary is enough. Taking
  // the stream by reference lets a caller arm its faults first.
  return iotest::messageOf<lang::Exception>(
      [&] { ZipFileInputStream(stream, ZipFileInputStream::FORMAT_7ZIP); });
}

std::string openError(const Bytes& bytes) {
  FaultyStream stream(bytes);
  return openError(stream);
}

std::string entryText(ZipFileInputStream& zip, int index) {
  // The caller owns the stream that getEntryStream returns.
  std::unique_ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(index));
  return archivetest::readAll(*entry);
}

TEST_F(SevenZipTest, OneFileArchiveGivesItsEntryByName) {
  io::ByteArrayInputStream in(archive("one.7z").data(), static_cast<int>(archive("one.7z").size()));
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_7ZIP);
  ASSERT_EQ(1, zip.getEntryCount());
  EXPECT_EQ("hello.txt", zip.getEntryName(0));
  std::unique_ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(0));
  // "hello world" and its line end make 12 bytes. The text form of the stream is the entry name,
  // not its content.
  EXPECT_EQ(12, entry->available());
  EXPECT_EQ("hello.txt", entry->toString());
  EXPECT_EQ("hello world\n", archivetest::readAll(*entry));
}

TEST_F(SevenZipTest, IndexOutOfBoundsIsRefused) {
  io::ByteArrayInputStream in(archive("one.7z").data(), static_cast<int>(archive("one.7z").size()));
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_7ZIP);
  EXPECT_EQ("Entry index out of bounds! (index: 1, size: 1)",
            iotest::messageOf<lang::Exception>([&] { zip.getEntryName(1); }));
  EXPECT_EQ("Entry index out of bounds! (index: -1, size: 1)",
            iotest::messageOf<lang::Exception>([&] { zip.getEntryName(-1); }));
  EXPECT_EQ("Entry index out of bounds! (index: 1, size: 1)",
            iotest::messageOf<lang::Exception>([&] { zip.getEntryStream(1); }));
}

TEST_F(SevenZipTest, EveryEntryOfSolidAndNonSolidArchivesComesOutWhole) {
  for (const char* name : {"solid-lzma.7z", "solid-lzma2.7z", "nonsolid.7z"}) {
    SCOPED_TRACE(name);
    FaultyStream in(archive(name));
    ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_7ZIP);
    std::set<std::string> names;
    for (int i = 0; i < zip.getEntryCount(); ++i) {
      const std::string entryName = zip.getEntryName(i).c_str();
      names.insert(entryName);
      // Asserted before the lookup because operator[] would insert an unknown name with empty
      // contents.
      ASSERT_EQ(1u, contents.count(entryName)) << entryName;
      const Bytes& expected = contents[entryName];
      EXPECT_EQ(std::string(expected.begin(), expected.end()), entryText(zip, i)) << entryName;
    }
    // Directories are left out; names come as UTF-8 whatever the process locale.
    EXPECT_EQ((std::set<std::string>{"text.txt", "data.bin", NON_ASCII_NAME, "empty.bin", "sub/nested.txt"}),
              names);
  }
}

TEST_F(SevenZipTest, SolidBlockIsDecodedOnceWhenEntriesAreReadInOrder) {
  const Bytes bytes = archive("solid-lzma.7z");
  FaultyStream in(bytes);
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_7ZIP);
  // Opening reads the headers, so the count starts after it.
  const long long afterOpen = in.bytesRead();
  for (int i = 0; i < zip.getEntryCount(); ++i) entryText(zip, i);
  // One pass over the packed data (plus the header again), not one per entry.
  EXPECT_LT(in.bytesRead() - afterOpen, static_cast<long long>(bytes.size()) * 3 / 2);

  // Going back to an earlier entry still works.
  const std::string last = entryText(zip, zip.getEntryCount() - 1);
  // The same entry read twice in a row must not change. The step back to entry 0 then goes behind
  // the current position in the solid block.
  EXPECT_EQ(last, entryText(zip, zip.getEntryCount() - 1));
  const Bytes& first = contents[zip.getEntryName(0).c_str()];
  EXPECT_EQ(std::string(first.begin(), first.end()), entryText(zip, 0));
}

TEST_F(SevenZipTest, EntryStreamsOutliveTheReader) {
  std::unique_ptr<io::ZipEntryInputStream> entry;
  {
    io::ByteArrayInputStream in(archive("one.7z").data(), static_cast<int>(archive("one.7z").size()));
    ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_7ZIP);
    // The input and the reader both end at the closing brace, so the entry must not depend on
    // either for its bytes.
    entry.reset(zip.getEntryStream(0));
  }
  EXPECT_EQ("hello world\n", archivetest::readAll(*entry));
}

Bytes emptyArchive() {
  // Signature, version 0.4, checksum and 20 further bytes make the 32-byte start header. Those 20
  // bytes give the place, size and checksum of the end header; all zero, they say that there is
  // none.
  Bytes header = {'7', 'z', '\xBC', '\xAF', '\x27', '\x1C', 0, 4};
  const unsigned char zeros[20] = {};
  const uLong crc = crc32(0, zeros, sizeof(zeros));
  // The checksum is stored low byte first, and it covers the 20 zeros that the resize below
  // appends.
  for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(crc >> (8 * i)));
  header.resize(32, 0);
  return header;
}

TEST_F(SevenZipTest, EmptyArchiveHasNoEntries) {
  FaultyStream in(emptyArchive());
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_7ZIP);
  EXPECT_EQ(0, zip.getEntryCount());
  EXPECT_EQ("Entry index out of bounds! (index: 0, size: 0)",
            iotest::messageOf<lang::Exception>([&] { zip.getEntryName(0); }));
}

// Works on its own copy, so the intact archive can be reused. A negative index counts from the
// end, -8 being the eighth last byte, and any nonzero flip is sure to change the byte.
Bytes changed(Bytes bytes, long index, char flip) {
  bytes[index < 0 ? bytes.size() + index : index] ^= flip;
  return bytes;
}

TEST_F(SevenZipTest, DamagedArchivesFailToOpenWithTheirCode) {
  const Bytes good = archive("solid-lzma.7z");
  // Byte 1 belongs to the signature, byte 6 is the major version, and byte 20 lies in the part the
  // start header checksum covers. A length of 31 is one byte short of that header. The distinct
  // codes show which check refused the file.
  const struct {
    const char* what;
    Bytes bytes;
    int code;
  } cases[] = {
      {"ten zero bytes", Bytes(10, 0), 17},
      {"not a 7z signature", changed(good, 1, 1), 17},
      {"start header cut short", Bytes(good.begin(), good.begin() + 31), 17},
      {"unsupported major version", changed(good, 6, 1), 4},
      {"start header checksum", changed(good, 20, 1), 3},
      {"archive cut short", Bytes(good.begin(), good.end() - 100), 6},
      {"damaged end header", changed(good, -8, 0x55), 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ("Error opening 7zip file. Error " + std::to_string(c.code), openError(c.bytes)) << c.what;
  }
}

TEST_F(SevenZipTest, FailingStreamGivesReadError) {
  // 0 fails at once, while 40 and 200 let the 32-byte start header through. A thrown exception and
  // a negative return must both end as code 8.
  for (long long from : {0LL, 40LL, 200LL}) {
    for (FaultyStream::Fault fault : {FaultyStream::THROW, FaultyStream::NEGATIVE}) {
      FaultyStream in(archive("solid-lzma.7z"));
      in.failFrom(from, fault);
      EXPECT_EQ("Error opening 7zip file. Error 8", openError(in)) << "from byte " << from;
    }
  }
}

TEST_F(SevenZipTest, RefusedSeekGivesReadError) {
  FaultyStream in(archive("solid-lzma.7z"));
  // The end header of a 7z file follows the packed data, so opening has to seek.
  in.refuseSeeks();
  EXPECT_EQ("Error opening 7zip file. Error 8", openError(in));
}

TEST_F(SevenZipTest, DamagedEntryDataIsAnErrorNotAShortEntry) {
  const Bytes stored = archive("stored.7z");
  // Byte 1000 lies in the stored text, past the 32-byte start header, so opening succeeds. The
  // checksum then fails when the stream is requested, before any byte is handed out.
  FaultyStream corrupt(changed(stored, 1000, 1));
  ZipFileInputStream zip(corrupt, ZipFileInputStream::FORMAT_7ZIP);
  EXPECT_EQ("Error extracting 7zip entry \"text.txt\". Error 3",
            iotest::messageOf<io::IOException>([&] { zip.getEntryStream(0); }));

  FaultyStream compressed(changed(archive("solid-lzma.7z"), 2000, 0x40));
  ZipFileInputStream solid(compressed, ZipFileInputStream::FORMAT_7ZIP);
  EXPECT_THROW(
      {
        for (int i = 0; i < solid.getEntryCount(); ++i) entryText(solid, i);
      },
      io::IOException);
}

TEST_F(SevenZipTest, StreamFailingDuringExtractionGivesReadError) {
  FaultyStream in(archive("solid-lzma.7z"));
  ZipFileInputStream zip(in, ZipFileInputStream::FORMAT_7ZIP);
  // Armed after opening and counted from the bytes already read, so the fault strikes 100 bytes
  // into the extraction.
  in.failFrom(in.bytesRead() + 100, FaultyStream::THROW);
  const std::string message = iotest::messageOf<io::IOException>([&] { zip.getEntryStream(0); });
  // Compares the last seven characters, the length of "Error 8", because the entry name before
  // them depends on the packing order.
  EXPECT_EQ("Error 8", message.substr(message.size() - 7));
}

}  // namespace
