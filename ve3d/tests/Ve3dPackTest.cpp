/*
 * Turns text descriptions of sprites, fonts, composites and texts into containers and checks both
 * ends: a good description must read back through the game classes, and a bad one must be refused
 * with the exact message. Text goes through parseDescription into a structure, pack turns that
 * into bytes, and writeTestFile puts them on disk for the readers. The error helpers catch what
 * was thrown and answer its message, so an empty string means that the input was accepted.
 */
#include <game/BitmapFont.h>
#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>

#include "Recording2DContext.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using namespace resourcetest;

namespace {

// Besides plain lines it holds a tab between words, a CRLF ending, a blank line, a comment, glyph
// codes in decimal and in U+ form, and texts with repeated spaces and backslash escapes.
const char DESCRIPTION[] =
    "# the menu's resources\n"
    "sheet menu.png\n"
    "sprite button 0 0 64 32 32 16\n"
    "sprite star\t64 0 16 16 8 8\r\n"
    "\n"
    "font font.png 4 1\n"
    "glyph 65 0 0 10 12 10\n"
    "glyph U+0067 10 0 8 14 8\n"
    "composite badge\n"
    "part button 0 0\n"
    "part star 20 -10\n"
    "locales en_EN fi_FI\n"
    "text title en_EN  Two  spaces\\nand a line\n"
    "text title fi_FI Otsikko\n"
    "text empty en_EN\n"
    "text empty fi_FI \\\\\n";

// Lets the composite reader find its parts in an already loaded sheet. The sheet is held by plain
// pointer and must outlive the provider.
class SheetProvider : public game::SpriteProvider {
 public:
  explicit SheetProvider(game::SpriteSheet* sheet) : m_sheet(sheet) {}
  game::Sprite* getSprite(const lang::String& name) override { return m_sheet->getSprite(name); }

 private:
  game::SpriteSheet* m_sheet;
};

// Only FormatError is turned into a message; an exception of another type escapes and fails the
// test.
std::string parseError(const std::string& text) {
  std::istringstream in(text);
  try {
    ve3dpack::parseDescription(in);
  } catch (const ve3dpack::FormatError& e) {
    return e.what();
  }
  return "";
}

// Makes inputs long enough to pass the int16 limit on counts.
std::string repeatedLines(const std::string& line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

}  // namespace

TEST(Ve3dPackTest, PackedDescriptionReadsBackThroughEveryReader) {
  std::istringstream in(DESCRIPTION);
  std::string path = writeTestFile("menu.dat", ve3dpack::pack(ve3dpack::parseDescription(in)));
  recording2d::Recording2DContext context;

  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, path.c_str());
  ASSERT_NE(nullptr, sheet->getSprite("star"));
  EXPECT_EQ(64, sheet->getSprite("star")->getPositionInSheetX());
  EXPECT_EQ(16, sheet->getSprite("button")->getPivotY());

  lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, path.c_str());
  EXPECT_EQ(4, font->getLeading());
  // The widths 10 of "A" and 8 of "g" plus the 1 from the font line give 19, so the extra spacing
  // stands between the glyphs and not after the last.
  EXPECT_EQ(19, font->getStringWidth("Ag", 0, INT_MAX));

  SheetProvider provider(sheet);
  lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(path.c_str(), &provider);
  game::CompoSprite* badge = set->getCompoSprite("badge");
  ASSERT_NE(nullptr, badge);
  EXPECT_EQ(2, badge->getSpriteCount());
  // Entries keep the order of the part lines, so entry 1 is "star" at 20, -10.
  EXPECT_EQ(-10.0f, badge->getSpriteEntry(1).y);

  lang::Ptr<game::TextGroupSet> texts = new game::TextGroupSet(path.c_str());
  texts->loadLocaleCodes();
  ASSERT_EQ(2, texts->getLocales().size());
  // One space after the locale is the separator; the second belongs to the text. The backslash and
  // n in the description become a line break.
  EXPECT_EQ(lang::String(" Two  spaces\nand a line"), texts->loadTextGroup("en_EN")->get("title"));
  // A text line without text stores an empty string. Had the id been left out of the file, get
  // would answer "empty" instead.
  EXPECT_EQ(lang::String(""), texts->getTextGroup("en_EN")->get("empty"));
  EXPECT_EQ(lang::String("\\"), texts->loadTextGroup("fi_FI")->get("empty"));
}

TEST(Ve3dPackTest, DescriptionErrorsNameTheLine) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"sprite a 0 0 1 1 0 0\n", "line 1: sprite before any sheet"},
      {"sheet a.png\nsprite a 0 0 1 1 0\n", "line 2: missing pivot y"},
      {"sheet a.png\nsprite a 0 0 x 1 0 0\n", "line 2: bad width \"x\""},
      {"sheet a.png\nsprite a 0 0 1x 1 0 0\n", "line 2: bad width \"1x\""},
      {"sheet a.png extra\n", "line 1: unexpected words at the end of the line"},
      {"font f.png 0 0\nglyph U+10000 0 0 1 1 1\n", "line 2: bad glyph code \"U+10000\""},
      {"bogus\n", "line 1: unknown keyword \"bogus\""},
      {"locales en\ntext a fi hi\n", "line 2: locale \"fi\" not in the locales line"},
      {"locales en fi\n\ntext a en hi\ntext b en ho\ntext b fi ho\n",
       "line 3: text \"a\" has no \"fi\" text"},
      {"# texts\nlocales en\n", "line 2: locales given but no text"},
      // Numbers outside their 16-bit fields, also those that wrapped when taken as 32 bits.
      {"sheet a.png\nsprite a 40000 0 1 1 0 0\n", "line 2: x out of range: 40000 (-32768 to 32767)"},
      {"sheet a.png\nsprite a 0 0 1 1 0 -32769\n", "line 2: pivot y out of range: -32769 (-32768 to 32767)"},
      {"sheet a.png\nsprite a 4294967296 0 1 1 0 0\n",
       "line 2: x out of range: 4294967296 (-32768 to 32767)"},
      {"font f.png 99999999999999999999 0\n",
       "line 1: leading out of range: 99999999999999999999 (-32768 to 32767)"},
      {"font f.png 0 0\nglyph 65 0 0 1 1 -4294934528\n",
       "line 2: baseline out of range: -4294934528 (-32768 to 32767)"},
      // Strings and counts the format stores in int16 values.
      {"sheet " + std::string(32768, 'x') + "\n", "line 1: image name longer than 32767 bytes"},
      {"locales en\ntext t en " + std::string(32768, 'x') + "\n", "line 2: text longer than 32767 bytes"},
      {"composite c\n" + repeatedLines("part s 0 0\n", 32768),
       "line 32769: more than 32767 parts in one composite"},
      // A description without statements would make an empty container.
      {"", "the description holds no statement"},
      {"# only a comment\n\n  \t\n", "the description holds no statement"},
  };
  // The cut to 80 characters keeps a failure readable for the inputs with tens of thousands of
  // characters.
  for (const Case& c : cases) EXPECT_EQ(c.error, parseError(c.text)) << c.text.substr(0, 80);

  // The ends of the ranges are accepted.
  EXPECT_EQ(
      "", parseError("sheet a.png\nsprite a -32768 32767 0 0 0 0\nfont f.png 0 0\nglyph 0xFFFF 0 0 1 1 1\n"));
  // One part fewer than in the refused case, so the limit is tested from both sides.
  EXPECT_EQ("", parseError("composite c\n" + repeatedLines("part s 0 0\n", 32767)));
}

TEST(Ve3dPackTest, DescriptionFilesThatCannotBeReadAreErrors) {
  // Catches std::exception so that failures to open or read the file and errors in its content are
  // both answered as text.
  auto readError = [](const std::string& path) {
    try {
      ve3dpack::readDescriptionFile(path);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  std::string folder = testFolder();
  // A folder can be opened but not read, so it gets another message than a missing file.
  EXPECT_EQ("cannot read: Is a directory", readError(folder));
  EXPECT_EQ("cannot open: No such file or directory", readError(folder + "/missing.txt"));
  // A file that opens but cannot be read (also for root, unlike a file without read permission).
  EXPECT_EQ("cannot read: Input/output error", readError("/proc/self/mem"));
  EXPECT_EQ("the description holds no statement", readError(writeTestFile("empty.txt", {})));

  std::string text = "sheet a.png\nsprite a 0 0 1 1 0 0\n";
  ve3dpack::Description read =
      ve3dpack::readDescriptionFile(writeTestFile("one.txt", Bytes(text.begin(), text.end())));
  // Stops the test before sheets[0] is used on an empty list.
  ASSERT_EQ(1u, read.sheets.size());
  EXPECT_EQ("a", read.sheets[0].sprites.at(0).name);
}

TEST(Ve3dPackTest, ContainerLengthCountsEverythingAfterIt) {
  Bytes file = ve3dpack::container({ve3dpack::chunk(tag("ABCD"), {1, 2, 3})});
  // The length 11 is 4 bytes of tag, 4 of size and 3 of data, without "VE3D" and the length field
  // itself. The chunk's own size, 3, counts just its data. Both are stored with the high byte
  // first.
  EXPECT_EQ(Bytes({'V', 'E', '3', 'D', 0, 0, 0, 11, 'A', 'B', 'C', 'D', 0, 0, 0, 3, 1, 2, 3}), file);
}
