/*
 * Feeds hand-built files to the four resource readers and checks how they walk the chunks of a
 * container and how they refuse bad ones. Most tests assemble bytes, write them into the test
 * folder and pass the path to readWith, which turns a failure into its message and success into an
 * empty string. Comparing whole messages separates a file rejected as malformed from one whose
 * data simply ran out. loadSheet is used where the sprites that survived the walk matter.
 */
#include <game/BitmapFont.h>
#include <game/CompoSpriteSet.h>
#include <game/SpriteProvider.h>
#include <game/SpriteSheet.h>
#include <game/TextGroupSet.h>

#include "Recording2DContext.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace resourcetest;
using recording2d::Recording2DContext;

namespace {

// Resolves no sprite at all. That is enough here because the composites in these tests have no
// parts to look up.
class NoSprites : public game::SpriteProvider {
 public:
  game::Sprite* getSprite(const lang::String&) override { return nullptr; }
};

// The values index READER_NAMES, so the two must stay in the same order.
enum Reader { SHEET, FONT, COMPOSITES, TEXTS };
const Reader ALL_READERS[] = {SHEET, FONT, COMPOSITES, TEXTS};
const char* const READER_NAMES[] = {"sheet", "font", "composites", "texts"};

// Runs one reader over the file and answers its failure message ("" for none).
std::string readWith(Reader reader, const std::string& path) {
  Recording2DContext context;
  NoSprites provider;
  return failureOf([&] {
    switch (reader) {
      case SHEET:
        // The temporary Ptr lets go of the sheet at the end of the statement, while the context
        // its image points into still exists.
        lang::Ptr<game::SpriteSheet>(new game::SpriteSheet(&context, path.c_str()));
        break;
      case FONT:
        lang::Ptr<game::BitmapFont>(new game::BitmapFont(&context, path.c_str()));
        break;
      case COMPOSITES:
        lang::Ptr<game::CompoSpriteSet>(new game::CompoSpriteSet(path.c_str(), &provider));
        break;
      case TEXTS:
        // loadLocaleCodes is called too, so a failure while reading the locale list is reported
        // just like one from the constructor.
        lang::Ptr<game::TextGroupSet>(new game::TextGroupSet(path.c_str()))->loadLocaleCodes();
        break;
    }
  });
}

// The path must be spelled exactly as it was given to the reader, because the message repeats it.
std::string malformed(const std::string& path) {
  return "Malformed VE3D file: " + path;
}

// The body has the same layout whatever version is asked for, so when a chunk is ignored, its
// version word is the reason.
Bytes sheetChunk(int version, const std::string& sprite) {
  ve3dpack::SpriteSheetData sheet;
  sheet.image = "s.png";
  sheet.sprites.push_back({sprite, 0, 0, 8, 8, 0, 0});
  return ve3dpack::versionedChunk(tag("SPRT"), version, ve3dpack::spriteSheetBody(sheet));
}

// The filler is 0xAB rather than zero, so a reader that strayed into it would not find harmless
// empty fields. Size 0 gives a bare chunk header.
Bytes foreignChunk(int size) {
  return concat({chunkHeader(tag("ZZZZ"), size), Bytes(size, 0xAB)});
}

// The context is gone when this returns. The sheet may be queried, but not drawn, as its image
// still points at that context's list.
lang::Ptr<game::SpriteSheet> loadSheet(const std::string& path) {
  Recording2DContext context;
  return new game::SpriteSheet(&context, path.c_str());
}

}  // namespace

TEST(ResourceContainerTest, EmptyFileEndsInsideTheMagic) {
  std::string path = writeTestFile("empty.dat", {});
  for (Reader reader : ALL_READERS)
    EXPECT_EQ("Unexpected end of file in ByteArrayInputStream.", readWith(reader, path))
        << READER_NAMES[reader];
}

TEST(ResourceContainerTest, MissingFileFailsToOpen) {
  std::string path = testFolder() + "/absent.dat";
  for (Reader reader : ALL_READERS)
    EXPECT_EQ("Failed to open " + path, readWith(reader, path)) << READER_NAMES[reader];
}

TEST(ResourceContainerTest, HeaderWithoutChunksReadsNothing) {
  std::string path = writeTestFile("bare.dat", header(0));
  for (Reader reader : ALL_READERS) EXPECT_EQ("", readWith(reader, path)) << READER_NAMES[reader];
  lang::Ptr<game::SpriteSheet> sheet = loadSheet(path);
  // The image comes from a sheet chunk, so without one there is none, and that is not an error.
  EXPECT_EQ(nullptr, sheet->getImage());
  EXPECT_EQ(0, sheet->getSprites().size());
  NoSprites provider;
  lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(path.c_str(), &provider);
  EXPECT_EQ(0, set->getCompoSprites().size());
}

TEST(ResourceContainerTest, LengthIsOnlyComparedWithTheRest) {
  Bytes chunks = concat({sheetChunk(1, "a"), foreignChunk(3), sheetChunk(1, "b")});
  // A length of 0 in front of chunks: every chunk is still walked.
  lang::Ptr<game::SpriteSheet> sheet = loadSheet(writeTestFile("zero.dat", concat({header(0), chunks})));
  EXPECT_NE(nullptr, sheet->getSprite("a"));
  EXPECT_NE(nullptr, sheet->getSprite("b"));
  std::string exact = writeTestFile("exact.dat", concat({header(int64_t(chunks.size())), chunks}));
  EXPECT_EQ("", readWith(SHEET, exact));
  // One byte more than follows the header is refused, also by the readers to which these chunks
  // are all foreign: the check does not depend on finding a chunk of their own.
  std::string longer = writeTestFile("longer.dat", concat({header(int64_t(chunks.size()) + 1), chunks}));
  for (Reader reader : ALL_READERS)
    EXPECT_EQ(malformed(longer), readWith(reader, longer)) << READER_NAMES[reader];
}

TEST(ResourceContainerTest, TopBitLengthFailsExceptForTexts) {
  // As a signed 32-bit number this is -2147483648, as an unsigned one 2147483648, far more than
  // the 0 bytes that follow.
  std::string path = writeTestFile("negative.dat", header(0x80000000LL));
  EXPECT_EQ(malformed(path), readWith(SHEET, path));
  EXPECT_EQ(malformed(path), readWith(FONT, path));
  EXPECT_EQ(malformed(path), readWith(COMPOSITES, path));
  // The text reader lets the same length through, so the readers do not share one length rule.
  EXPECT_EQ("", readWith(TEXTS, path));
}

TEST(ResourceContainerTest, ForeignChunksAreSteppedOverAnywhere) {
  // The odd sizes 5 and 17 show that chunks follow each other without padding, and size 0 that an
  // empty one still moves the walk forward. Sprites of both sheet chunks end up in one sheet.
  Bytes file = ve3dpack::container(
      {foreignChunk(5), sheetChunk(1, "a"), foreignChunk(0), sheetChunk(1, "b"), foreignChunk(17)});
  lang::Ptr<game::SpriteSheet> sheet = loadSheet(writeTestFile("foreign.dat", file));
  EXPECT_EQ(2, sheet->getSprites().size());
  EXPECT_NE(nullptr, sheet->getSprite("a"));
  EXPECT_NE(nullptr, sheet->getSprite("b"));
}

TEST(ResourceContainerTest, OtherVersionsAreSteppedOverBySize) {
  // The unknown version comes first, so a wrong skip would lose the valid chunk behind it.
  Bytes file = ve3dpack::container({sheetChunk(2, "v2"), sheetChunk(1, "v1")});
  lang::Ptr<game::SpriteSheet> sheet = loadSheet(writeTestFile("versions.dat", file));
  EXPECT_EQ(nullptr, sheet->getSprite("v2"));
  EXPECT_NE(nullptr, sheet->getSprite("v1"));
}

TEST(ResourceContainerTest, SkipPastTheEndEndsTheWalkQuietly) {
  // The last chunk claims 1000 bytes and has 4. The length of 0 in the header keeps the length
  // check out of the way.
  Bytes file = concat({header(0), sheetChunk(1, "kept"), chunkHeader(tag("ZZZZ"), 1000), Bytes(4, 0)});
  std::string path = writeTestFile("past.dat", file);
  for (Reader reader : ALL_READERS) EXPECT_EQ("", readWith(reader, path)) << READER_NAMES[reader];
  EXPECT_NE(nullptr, loadSheet(path)->getSprite("kept"));
}

// A size of -8 cancels exactly the tag and size words, 4 bytes each, that were just read.
TEST(ResourceContainerTest, NegativeChunkSizeIsMalformed) {
  // Skipping backwards would walk the same chunk for ever.
  Bytes file = concat({header(0), chunkHeader(tag("ZZZZ"), -8), sheetChunk(1, "after")});
  std::string path = writeTestFile("backwards.dat", file);
  for (Reader reader : ALL_READERS)
    EXPECT_EQ(malformed(path), readWith(reader, path)) << READER_NAMES[reader];
}

TEST(ResourceContainerTest, OwnChunkTooSmallForItsVersionWordIsMalformed) {
  BigEndianWriter chunk;
  // Two bytes of version follow, but the size admits one. The message shows that the declared size
  // decides, not the data present.
  chunk.int32(tag("SPRT")).int32(1).int16(7);
  std::string path = writeTestFile("small.dat", concat({header(0), chunk.data()}));
  EXPECT_EQ(malformed(path), readWith(SHEET, path));
}

TEST(ResourceContainerTest, TruncatedFieldsAndBadStringsFailInTheDataStream) {
  std::string shortFile = writeTestFile("short.dat", {'V', 'E', '3'});
  EXPECT_EQ("Unexpected end of file in ByteArrayInputStream.", readWith(SHEET, shortFile));
  Bytes chunk = sheetChunk(1, "cut");
  // The chunk header still declares the full size; the failure comes from running out of bytes in
  // the middle of the sprite.
  chunk.resize(chunk.size() - 3);
  std::string truncated = writeTestFile("truncated.dat", concat({header(0), chunk}));
  EXPECT_EQ("Unexpected end of file in ByteArrayInputStream.", readWith(SHEET, truncated));
  BigEndianWriter badString;
  // The size of 4 covers the version word and the string's length word. A length of -2 is reported
  // as bad text rather than as the end of the file.
  badString.int32(tag("SPRT")).int32(4).int16(1).int16(-2);
  std::string invalid = writeTestFile("invalid.dat", concat({header(0), badString.data()}));
  EXPECT_EQ("Invalid UTF-8 data in ByteArrayInputStream.", readWith(SHEET, invalid));
}

TEST(ResourceContainerTest, CountsBeyondTheDataEndTheRead) {
  // Counts claim far more records than the file holds: reading stops at the end of the data.
  BigEndianWriter sheet;
  sheet.int16(1).utf("s.png").int16(32767).utf("only").int16(0).int16(0).int16(1).int16(1).int16(0).int16(0);
  BigEndianWriter font;
  font.int16(1)
      .utf("f.png")
      .int16(0)
      .int16(0)
      .int16(32767)
      .uint16(65)
      .int16(0)
      .int16(0)
      .int16(1)
      .int16(1)
      .int16(1);
  BigEndianWriter composites;
  // The one composite present has zero parts, so the read fails on the missing second record and
  // not on an unresolved sprite.
  composites.int16(1).int16(32767).utf("c").int16(0);
  struct Case {
    Reader reader;
    uint32_t chunkTag;
    Bytes body;
  } cases[] = {{SHEET, tag("SPRT"), sheet.data()},
               {FONT, tag("FONT"), font.data()},
               {COMPOSITES, tag("COMP"), composites.data()}};
  for (const Case& c : cases) {
    // The same file name is written again on each pass, so it has to be read before the next case.
    std::string path =
        writeTestFile("counts.dat", ve3dpack::container({ve3dpack::chunk(c.chunkTag, c.body)}));
    EXPECT_EQ("Unexpected end of file in ByteArrayInputStream.", readWith(c.reader, path))
        << READER_NAMES[c.reader];
  }
}

TEST(ResourceContainerTest, FilesWithoutMagicAreOlderLayoutsExceptForComposites) {
  ve3dpack::SpriteSheetData sheet;
  sheet.image = "s.png";
  sheet.sprites.push_back({"old", 0, 0, 4, 4, 0, 0});
  // Just the sheet body, with neither container nor chunk header in front. The sheet reader takes
  // it as the older layout.
  std::string path = writeTestFile("old.dat", ve3dpack::spriteSheetBody(sheet));
  EXPECT_NE(nullptr, loadSheet(path)->getSprite("old"));
  EXPECT_EQ(malformed(path), readWith(COMPOSITES, path));
  // A valid composite body without the header is refused all the same.
  std::string body = writeTestFile("body.dat", ve3dpack::compositesBody({{"empty", {}}}));
  EXPECT_EQ(malformed(body), readWith(COMPOSITES, body));
}
