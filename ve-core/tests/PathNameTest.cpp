/*
 * Checks how PathName tidies a text, splits it into drive, directory, base name and suffix, joins
 * two texts and refuses long ones, and then how guessFileFormat judges a name by its ending. Most
 * checks are tables of input and expected result, with the input added to the message where rows
 * share one test. For the failures, a PathName is constructed inside a lambda and messageOf hands
 * back the text of the exception, which is compared in full or by its start.
 */
#include <gtest/gtest.h>
#include <io/FileFormat.h>
#include <io/IOException.h>
#include <io/PathName.h>

#include <string>

#include "IoTestSupport.h"

using io::PathName;
using iotest::messageOf;

namespace {

// `name` becomes part of the test's name, so it must be unique in the table and use letters and
// digits.
struct Normalised {
  const char* name;  // of the test case
  const char* input;
  const char* path;
};

class PathNormalisationTest : public ::testing::TestWithParam<Normalised> {};

std::string letters(int n) {
  return std::string(n, 'x');
}

}  // namespace

TEST_P(PathNormalisationTest, CollapsesDotComponents) {
  EXPECT_STREQ(GetParam().path, PathName(GetParam().input).path());
}

// Parent steps cancel one after another: a/b/c/../../d becomes a/b/../d and then a/d. A dot
// component at the very end has no slash after it and stays. A leading ../ has nothing to cancel,
// and the text after it is left as it is, including a later ./. Under the root the step is
// dropped, but /../a loses its leading slash as well.
INSTANTIATE_TEST_SUITE_P(
    Table, PathNormalisationTest,
    ::testing::Values(Normalised{"BackslashesBecomeSlashes", "a\\b\\..\\c.txt", "a/c.txt"},
                      Normalised{"TwoParentSteps", "a/b/c/../../d", "a/d"},
                      Normalised{"CurrentFolderInside", "a/./b", "a/b"},
                      Normalised{"CurrentFolderFirst", "./a", "a"},
                      Normalised{"CurrentFolderBeforeTrailingSlash", "a/./", "a/"},
                      Normalised{"ParentStepUnderTheRoot", "/a/../b", "/b"},
                      Normalised{"ParentStepAboveTheRoot", "/../a", "a"},
                      Normalised{"ParentStepBeyondTheStart", "a/../../b", "../b"},
                      Normalised{"LeadingParentStepKeepsTheRest", "../a/./b", "../a/./b"},
                      Normalised{"TrailingParentStepKept", "a/b/..", "a/b/.."},
                      Normalised{"TrailingCurrentFolderKept", "a/b/.", "a/b/."},
                      Normalised{"NameEndingInADot", "a/b./c", "a/b./c"},
                      Normalised{"NameEndingInTwoDots", "a/x../b", "a/x../b"},
                      Normalised{"TwoDotsInsideAName", "data/x..y", "data/x..y"},
                      Normalised{"DoubleSlashBeforeAParentStep", "a//../b", "a/b"},
                      Normalised{"DoubleSlashKept", "a//b", "a//b"}, Normalised{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<Normalised>& info) { return std::string(info.param.name); });

// The suffix starts at the last dot of the file name and includes it, so y.tar.gz gives y.tar and
// .gz, and .hidden is a suffix with an empty base name.
TEST(PathNameTest, SplitsIntoDriveDirectoryBaseNameAndSuffix) {
  struct Case {
    const char* input;
    const char* drive;
    const char* directory;
    const char* basename;
    const char* suffix;
  } cases[] = {
      {"a\\b\\..\\c.txt", "", "a/", "c", ".txt"},
      {"c:/x/y.tar.gz", "c:", "/x/", "y.tar", ".gz"},
      {"a/.hidden", "", "a/", "", ".hidden"},
      {"x", "", "", "x", ""},
      {"dir/", "", "dir/", "", ""},
  };
  for (const Case& c : cases) {
    PathName p(c.input);
    EXPECT_STREQ(c.drive, p.drive()) << c.input;
    EXPECT_STREQ(c.directory, p.directory()) << c.input;
    EXPECT_STREQ(c.basename, p.basename()) << c.input;
    EXPECT_STREQ(c.suffix, p.suffix()) << c.input;
    // Put back together in this order, the four parts must give the path, so no character is lost
    // or held twice.
    EXPECT_EQ(std::string(p.path()), std::string(p.drive()) + p.directory() + p.basename() + p.suffix());
  }
  EXPECT_EQ("c.txt", PathName("a\\b\\..\\c.txt").filename());
}

// One slash separates the two texts whether neither or both of them bring one, while an empty base
// adds none. The joined text is normalised afterwards: /app/data/x/../b.png becomes
// /app/data/b.png.
TEST(PathNameTest, JoinsNameUnderBase) {
  struct Case {
    const char* base;
    const char* name;
    const char* path;
  } cases[] = {
      {"data", "img/a.png", "data/img/a.png"},
      {"data/", "/img/a.png", "data/img/a.png"},
      {"data\\", "\\img/a.png", "data/img/a.png"},
      {"", "/img/a.png", "/img/a.png"},
      {"data", "", "data/"},
      {"/app/data/x", "..\\b.png", "/app/data/b.png"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.path, PathName(c.base, c.name).path()) << c.base << " + " << c.name;

  // An empty name still leaves the slash behind the base, so the whole text counts as directory.
  PathName folder("data", "");
  EXPECT_STREQ("data/", folder.directory());
  EXPECT_STREQ("", folder.basename());
  EXPECT_STREQ("", folder.suffix());
}

// Texts within the length limits pass the length check; at these lengths the parts then overflow
// the buffer, which tells the two failures apart.
TEST(PathNameTest, RefusesTooLongTexts) {
  const std::string overflow = "Path name buffer overflow";
  // A find() result of 0 means the message starts with the overflow text; 249 letters is the
  // longest single text that gets this far.
  EXPECT_EQ(0u, messageOf<io::IOException>([] { PathName(letters(249).c_str()); }).find(overflow));
  EXPECT_EQ("Too long path name: \"" + letters(250) + "\"",
            messageOf<io::IOException>([] { PathName(letters(250).c_str()); }));

  // The base has a limit of its own: 250 letters plus one are refused here, although 252 letters
  // in total pass the length check below.
  EXPECT_EQ(0u, messageOf<io::IOException>([] { PathName(letters(249).c_str(), ""); }).find(overflow));
  EXPECT_EQ("Too long path name: \"" + letters(250) + "\" and \"n\"",
            messageOf<io::IOException>([] { PathName(letters(250).c_str(), "n"); }));
  EXPECT_EQ(0u, messageOf<io::IOException>([] {
                  PathName(letters(100).c_str(), letters(152).c_str());
                }).find(overflow));
  EXPECT_EQ("Too long path name: \"" + letters(100) + "\" and \"" + letters(153) + "\"",
            messageOf<io::IOException>([] { PathName(letters(100).c_str(), letters(153).c_str()); }));
}

// The whole path and its parts share one 500-byte buffer: d/<n letters>.png fits up to n = 241.
TEST(PathNameTest, ReportsBufferOverflowWithTheBytesNeeded) {
  // A further letter costs two bytes, one in the whole path and one in the base name. So 241
  // letters fill the 500 bytes exactly, 242 need 502 and 243 need 504.
  std::string fits = "d/" + letters(241) + ".png";
  EXPECT_STREQ(fits.c_str(), PathName(fits.c_str()).path());
  for (int n : {242, 243}) {
    std::string tooLong = "d/" + letters(n) + ".png";
    std::string bytes = std::to_string(n == 242 ? 502 : 504);
    EXPECT_EQ("Path name buffer overflow, " + bytes + " bytes. Initial path name was \"" + tooLong + "\".",
              messageOf<io::IOException>([&] { PathName(tooLong.c_str()); }));
  }
}

TEST(PathNameTest, ParentDropsTheLastComponent) {
  struct Case {
    const char* input;
    const char* parent;
  } cases[] = {{"a/b/c.png", "a/b"}, {"a/b/", "a"}, {"c.png", ""}, {"/a", ""}, {"c:/x", "c:"}};
  // A trailing slash does not count as a component, so a/b/ gives a. The slash before the dropped
  // component goes too, which leaves /a empty and c:/x as c: alone.
  for (const Case& c : cases) EXPECT_STREQ(c.parent, PathName(c.input).parent().path()) << c.input;
}

TEST(PathNameTest, CopiesOwnTheirParts) {
  PathName source("c:/x/y.tar.gz");
  PathName copy(source);
  PathName assigned;
  assigned = source;
  // Giving the source a different text exposes a copy whose parts still point into the source's
  // buffer.
  source = PathName("other/z.png");
  for (const PathName* p : {&copy, &assigned}) {
    EXPECT_STREQ("c:/x/y.tar.gz", p->path());
    EXPECT_STREQ("c:", p->drive());
    EXPECT_STREQ("/x/", p->directory());
    EXPECT_STREQ("y.tar", p->basename());
    EXPECT_STREQ(".gz", p->suffix());
  }
  EXPECT_STREQ("other/z.png", source.path());
}

// Case is ignored and no dot is needed, so image_png counts as PNG. The name must be longer than
// four characters, which rules out .png, and x.jpeg fails because it ends in "peg".
TEST(FileFormatTest, GuessesFromTheLastThreeCharacters) {
  struct Case {
    const char* name;
    io::FileFormat format;
  } cases[] = {
      {"a.BMP", io::FILEFORMAT_BMP},     {"song.Mp3", io::FILEFORMAT_MP3}, {"x.jpeg", io::FILEFORMAT_UNKNOWN},
      {"b.png", io::FILEFORMAT_PNG},     {".png", io::FILEFORMAT_UNKNOWN}, {"a.png ", io::FILEFORMAT_UNKNOWN},
      {"image_png", io::FILEFORMAT_PNG}, {"x.tga", io::FILEFORMAT_TGA},    {"x.jpg", io::FILEFORMAT_JPG},
      {"x.dds", io::FILEFORMAT_DDS},     {"x.psd", io::FILEFORMAT_PSD},    {"x.pcx", io::FILEFORMAT_PCX},
      {"x.pnm", io::FILEFORMAT_PNM},     {"x.gif", io::FILEFORMAT_GIF},    {"x.tif", io::FILEFORMAT_TIF},
      {"x.ntx", io::FILEFORMAT_NTX},     {"x.pvr", io::FILEFORMAT_PVR},    {"x.wav", io::FILEFORMAT_WAV},
      {"x.HGR", io::FILEFORMAT_HGR},     {"", io::FILEFORMAT_UNKNOWN},
  };
  for (const Case& c : cases) EXPECT_EQ(c.format, io::guessFileFormat(c.name)) << c.name;
}
