/*
 * Index texts are parsed into a FileBundle, which maps a member's full path to its pack file,
 * offset and size. Most tests hand the text over in memory through parse; the last one uses the
 * overload that opens an index file. Lookups are made with the joined and normalised path, not
 * with the name written in the index. Records are stored as they are read, so those before a
 * corrupt one remain after the exception.
 */
#include <gtest/gtest.h>
#include <io/ByteArrayInputStream.h>
#include <io/DataCorruptedException.h>
#include <io/FileBundle.h>
#include <io/FileInputStream.h>
#include <lang/Exception.h>

#include <string>

#include "IoTestSupport.h"

using io::FileBundle;
using iotest::messageOf;

namespace {

// A record is four fields: pack, member, offset, size.
const char* const kTwoRecords = "pack1.bin,sprites/a.png,0,1024\npack1.bin,sprites/b.png,1024,2048\n";

void parse(FileBundle& bundle, const std::string& text, const char* base = "/app/data") {
  io::ByteArrayInputStream index(text.data(), static_cast<int>(text.size()));
  bundle.parseIndex(index, base);
}

// The assertion leaves this helper early for an unlisted name, because the getters after it would
// throw.
void expectMember(const FileBundle& bundle, const char* name, const char* pack, int offset, int size) {
  ASSERT_TRUE(bundle.containsFile(name)) << name;
  EXPECT_EQ(pack, bundle.getBundle(name)) << name;
  EXPECT_EQ(offset, bundle.getOffset(name)) << name;
  EXPECT_EQ(size, bundle.getSize(name)) << name;
}

// The caller keeps the bundle, so it can check which records survived the failed parse.
std::string corruption(FileBundle& bundle, const std::string& text) {
  return messageOf<io::DataCorruptedException>([&] { parse(bundle, text); });
}

}  // namespace

TEST(FileBundleTest, RecordsCountByTokensWhateverTheLayout) {
  // Commas, line feeds and carriage returns all separate tokens, and empty tokens are skipped. A
  // record may therefore run over several lines, and two records may share one.
  const std::string layouts[] = {
      kTwoRecords,
      "pack1.bin,sprites/a.png,0,1024,pack1.bin,sprites/b.png,1024,2048",
      "\n\npack1.bin,,sprites/a.png,0\n\n,1024\r\npack1.bin,sprites/b.png,,,1024,2048\r\n",
  };
  for (const std::string& text : layouts) {
    FileBundle bundle;
    parse(bundle, text);
    expectMember(bundle, "/app/data/sprites/a.png", "/app/data/pack1.bin", 0, 1024);
    expectMember(bundle, "/app/data/sprites/b.png", "/app/data/pack1.bin", 1024, 2048);
    // The relative name is not a key, and letter case matters.
    EXPECT_FALSE(bundle.containsFile("sprites/a.png"));
    EXPECT_FALSE(bundle.containsFile("/app/data/sprites/A.png"));
  }
}

TEST(FileBundleTest, NumbersAreReadLikeIntegerParse) {
  FileBundle bundle;
  // Reading stops at the first character that does not belong to the number: "x12" gives 0 and
  // "12abc" gives 12. The leading space in " 7" is passed over, and "-0" is 0, so it is not
  // refused as negative.
  parse(bundle, "p,a,x12,12abc\np,b, 7,-0\n");
  expectMember(bundle, "/app/data/a", "/app/data/p", 0, 12);
  expectMember(bundle, "/app/data/b", "/app/data/p", 7, 0);
}

TEST(FileBundleTest, NamesAreJoinedToTheBaseAndNormalised) {
  FileBundle bundle;
  // Backslashes count as separators and ".." removes the last part of the base, x.
  parse(bundle, "..\\packs\\p.bin,..\\b.png,1,2\n", "/app/data/x");
  expectMember(bundle, "/app/data/b.png", "/app/data/packs/p.bin", 1, 2);
}

TEST(FileBundleTest, LaterRecordReplacesEarlierOne) {
  FileBundle bundle;
  parse(bundle, "p1,m,1,2\np2,m,3,4\n");
  // Pack, offset and size all come from the second record.
  expectMember(bundle, "/app/data/m", "/app/data/p2", 3, 4);
}

TEST(FileBundleTest, EmptyOrCutShortIndexIsCorrupted) {
  // The text ends at its first zero byte.
  for (const std::string& text : {std::string(), std::string(",\n,,\n\n"), std::string("\0p,a,1,2", 8)}) {
    FileBundle bundle;
    EXPECT_EQ("FileBundle corrupted", corruption(bundle, text));
  }
  FileBundle bundle;
  // Three whole records are followed by a lone pack name. The shortage is reported only after the
  // complete records have been stored.
  EXPECT_EQ("FileBundle corrupted", corruption(bundle, "p,a,1,2\np,b,3,4\np,c,5,6\np\n"));
  expectMember(bundle, "/app/data/a", "/app/data/p", 1, 2);
  expectMember(bundle, "/app/data/c", "/app/data/p", 5, 6);
}

// A member window before its bundle's start or of negative length cannot be read from.
TEST(FileBundleTest, NegativeOffsetOrSizeIsCorrupted) {
  for (const char* text : {"p,a,1,2\np,b,-5,4\n", "p,a,1,2\np,b,5,-4\n"}) {
    FileBundle bundle;
    EXPECT_EQ("FileBundle corrupted", corruption(bundle, text)) << text;
    expectMember(bundle, "/app/data/a", "/app/data/p", 1, 2);
    // The bad record itself must not be added, only the one before it kept.
    EXPECT_FALSE(bundle.containsFile("/app/data/b"));
  }
}

TEST(FileBundleTest, UnlistedNamesAreNotFound) {
  // A bundle that has parsed nothing answers lookups in the same way as one without the name.
  FileBundle empty;
  EXPECT_FALSE(empty.containsFile("a"));
  EXPECT_EQ("File not found in bundle", messageOf<lang::Exception>([&] { empty.getOffset("a"); }));

  FileBundle bundle;
  parse(bundle, kTwoRecords);
  EXPECT_EQ("File not found in bundle", messageOf<lang::Exception>([&] { bundle.getBundle("a"); }));
  EXPECT_EQ("File not found in bundle", messageOf<lang::Exception>([&] { bundle.getSize("a"); }));
}

TEST(FileBundleTest, ParsesAnIndexFile) {
  std::string dir = iotest::freshWorkDir("file-bundle");
  iotest::writeFile(dir + "/bundleIndex.idx", kTwoRecords);
  FileBundle bundle;
  // The directory is given separately as the base; it is not taken from the path of the index
  // file.
  bundle.parseIndex((dir + "/bundleIndex.idx").c_str(), dir.c_str());
  expectMember(bundle, (dir + "/sprites/b.png").c_str(), (dir + "/pack1.bin").c_str(), 1024, 2048);

  std::string missing = dir + "/none.idx";
  // A file that cannot be opened raises IOException with its path, unlike bad contents, which
  // raise DataCorruptedException.
  EXPECT_EQ("Failed to open " + missing,
            messageOf<io::IOException>([&] { bundle.parseIndex(missing.c_str(), dir.c_str()); }));
}
