/*
 * Checks how anchors are parsed, how sprites turn an anchor into a position and texture
 * coordinates, and how sheets are read from files. Nothing is rendered: a recording context keeps
 * each draw call and each created image's path, and the tests compare those with values worked out
 * by hand. The drawing tests build a sheet around an image and add sprites in code, while the
 * loading tests write a small file first and pass its path to the sheet.
 */
#include <game/Anchor.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>

#include "Recording2DContext.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

using namespace resourcetest;
using recording2d::DrawCall;
using recording2d::Recording2DContext;

namespace {

// Applies both tokens in turn to a copy, so a half that neither token names keeps its value from
// start.
game::Anchor anchorOf(game::Anchor start, const char* first, const char* second) {
  start.fromString(first);
  start.fromString(second);
  return start;
}

// The image name is fixed, and the loading tests expect it again as "sheet.png" in the test
// folder.
ve3dpack::SpriteSheetData sheetWith(std::vector<ve3dpack::SpriteRecord> sprites) {
  ve3dpack::SpriteSheetData sheet;
  sheet.image = "sheet.png";
  sheet.sprites = std::move(sprites);
  return sheet;
}

class SpriteDrawTest : public ::testing::Test {
 protected:
  // Declared before the sheet, so it is destroyed after it.
  Recording2DContext context;
  lang::Ptr<game::SpriteSheet> sheet;

  void SetUp() override { sheet = new game::SpriteSheet(context.createImage("sheet.png")); }

  // Draws at 100, 100 with the sprite's own size. Earlier calls are cleared first, so the count
  // covers this draw alone.
  DrawCall drawn(const game::Sprite* sprite, game::Anchor anchor) {
    context.draws.clear();
    sprite->draw(&context, 100, 100, anchor);
    EXPECT_EQ(1u, context.draws.size());
    return context.draws.back();
  }
};

}  // namespace

// Each case starts from VPIVOT (4) and HPIVOT (3), so a 4 or 3 in the result can mean an untouched
// half: an empty or null token changes nothing. "TOP" followed by "BOTTOM" gives 2, as the later
// token for the same half wins.
TEST(AnchorTest, TokensSetTheirHalfInEitherOrder) {
  struct Case {
    const char* first;
    const char* second;
    int vertical, horizontal;
  } cases[] = {
      {"VPIVOT", "RIGHT", 4, 2},    {"RIGHT", "VPIVOT", 4, 2},  {"TOP", "LEFT", 0, 0},
      {"VCENTER", "HCENTER", 1, 1}, {"BOTTOM", "HPIVOT", 2, 3}, {"BASELINE", nullptr, 3, 3},
      {"", "LEFT", 4, 0},           {nullptr, nullptr, 4, 3},   {"TOP", "BOTTOM", 2, 3},
  };
  for (const Case& c : cases) {
    game::Anchor anchor =
        anchorOf(game::Anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT), c.first, c.second);
    EXPECT_EQ(c.vertical, anchor.vertical) << (c.first ? c.first : "null");
    EXPECT_EQ(c.horizontal, anchor.horizontal) << (c.second ? c.second : "null");
  }
}

TEST(AnchorTest, UnknownTokensFailAndChangeNothing) {
  // Other cases, parts of a token, prefixes and tokens run on are no tokens.
  for (const char* token :
       {"top", "CENTER", "T", "TO", "VCENT", "HPIVO", "BASE", "TOPX", "LEFT ", "RIGHTS"}) {
    // Neither half starts at TOP or RIGHT, so "TOPX" or "RIGHTS" accepted by its beginning would
    // show as a changed value.
    game::Anchor anchor(game::Anchor::BASELINE, game::Anchor::HPIVOT);
    EXPECT_EQ(std::string("Invalid anchor: ") + token, failureOf([&] { anchor.fromString(token); }));
    EXPECT_EQ(game::Anchor::BASELINE, anchor.vertical) << token;
    EXPECT_EQ(game::Anchor::HPIVOT, anchor.horizontal) << token;
  }
}

// Division would round towards zero, giving -10 for -21 and 0 for -1; the shift gives -11 and -1.
TEST(AnchorTest, HalvesRoundDownByArithmeticShift) {
  EXPECT_EQ(10, game::Anchor::half(21));
  EXPECT_EQ(-11, game::Anchor::half(-21));
  EXPECT_EQ(0, game::Anchor::half(1));
  EXPECT_EQ(-1, game::Anchor::half(-1));
}

// For the 20 x 10 sprite with pivot 5, 5 the centre takes off 10 and 5, giving 90, 95, and the
// bottom right takes off the full size, giving 80, 90. The 21 x 11 sprite lands on the same centre
// position because its halves round down to 10 and 5. BASELINE takes off the pivot's 5 here, just
// as VPIVOT does.
TEST_F(SpriteDrawTest, AnchorsPlaceTheTopLeftCorner) {
  game::Sprite* sprite = sheet->createSprite("s", 0, 0, 20, 10, 5, 5);
  game::Sprite* odd = sheet->createSprite("odd", 0, 0, 21, 11, 5, 5);
  struct Case {
    const game::Sprite* sprite;
    int vertical, horizontal;
    float x, y;
  } cases[] = {
      {sprite, game::Anchor::TOP, game::Anchor::LEFT, 100, 100},
      {sprite, game::Anchor::VCENTER, game::Anchor::HCENTER, 90, 95},
      {sprite, game::Anchor::BOTTOM, game::Anchor::RIGHT, 80, 90},
      {sprite, game::Anchor::VPIVOT, game::Anchor::HPIVOT, 95, 95},
      {sprite, game::Anchor::BASELINE, game::Anchor::HPIVOT, 95, 95},
      {odd, game::Anchor::VCENTER, game::Anchor::HCENTER, 90, 95},
      // Values outside the table leave the coordinate where it is.
      {sprite, 9, -1, 100, 100},
  };
  for (const Case& c : cases) {
    DrawCall call = drawn(c.sprite, game::Anchor(c.vertical, c.horizontal));
    EXPECT_EQ(c.x, call.x) << c.vertical << "/" << c.horizontal;
    EXPECT_EQ(c.y, call.y) << c.vertical << "/" << c.horizontal;
    // The anchor moves the sprite but leaves its size alone.
    EXPECT_EQ(c.sprite->getWidth(), call.width);
    EXPECT_EQ(c.sprite->getHeight(), call.height);
  }
}

// The horizontal centre comes from the sprite's width of 20, so x is 100 - 10 = 90; half of the
// stretched width of 40 would give 80.
TEST_F(SpriteDrawTest, StretchedSpritesAnchorByTheirOwnSize) {
  game::Sprite* sprite = sheet->createSprite("s", 0, 0, 20, 10, 5, 5);
  sprite->draw(&context, 100, 100, 40, 20, game::Anchor(game::Anchor::TOP, game::Anchor::HCENTER));
  ASSERT_EQ(1u, context.draws.size());
  EXPECT_EQ(90, context.draws[0].x);
  EXPECT_EQ(100, context.draws[0].y);
  EXPECT_EQ(40, context.draws[0].width);
  EXPECT_EQ(20, context.draws[0].height);
}

TEST_F(SpriteDrawTest, TextureCoordinatesAreFractionsOfTheTexture) {
  // A 100 x 50 image lives in a 128 x 64 texture.
  game::Sprite* sprite = sheet->createSprite("s", 0, 0, 32, 16, 0, 0);
  // From 64 to 96 of 128 across is 0.5 to 0.75, and from 16 to 64 of 64 down is 0.25 to 1. The
  // divisor is the size of the texture, not the image's 100 x 50.
  game::Sprite* inner = sheet->createSprite("inner", 64, 16, 32, 48, 0, 0);
  DrawCall call = drawn(sprite, game::Anchor());
  ASSERT_TRUE(call.byTextureCoordinates);
  // The corners run top left, top right, bottom left, bottom right, so index 3 is the corner
  // opposite index 0.
  const float expected[4][2] = {{0, 0}, {0.25f, 0}, {0, 0.25f}, {0.25f, 0.25f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i][0], call.uv[i].x) << i;
    EXPECT_EQ(expected[i][1], call.uv[i].y) << i;
  }
  const math::float2* uv = inner->getTextureCoordinates();
  EXPECT_EQ(0.5f, uv[0].x);
  EXPECT_EQ(0.25f, uv[0].y);
  EXPECT_EQ(0.75f, uv[3].x);
  EXPECT_EQ(1.0f, uv[3].y);
}

TEST(SpriteSheetTest, ImagesWithoutTextureDrawBySourceRectangle) {
  Recording2DContext context;
  // Set before the image is created, so that the image comes without a texture and the sprite has
  // to use the source rectangle.
  context.textureWidth = 0;
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(context.createImage("plain.png"));
  // The anchor 4, 3 is VPIVOT with HPIVOT. The pivot of 5, 5 is not scaled with the stretched
  // size, so the corner is at 45, 55, while the source rectangle keeps its 20 x 10.
  sheet->createSprite("s", 3, 4, 20, 10, 5, 5)->draw(&context, 50, 60, 40, 30, game::Anchor(4, 3));
  ASSERT_EQ(1u, context.draws.size());
  const DrawCall& call = context.draws[0];
  EXPECT_FALSE(call.byTextureCoordinates);
  EXPECT_EQ(45, call.x);
  EXPECT_EQ(55, call.y);
  EXPECT_EQ(3, call.srcX);
  EXPECT_EQ(4, call.srcY);
  EXPECT_EQ(20, call.srcWidth);
  EXPECT_EQ(10, call.srcHeight);
  EXPECT_EQ(40, call.width);
  EXPECT_EQ(30, call.height);
}

// A context that makes no image (a null device) leaves the sheet without one: its sprites draw
// nothing.
TEST(SpriteSheetTest, ASheetWithoutAnImageDrawsNothing) {
  grtest::NullContext context(320, 480, gr::Context::ORIENTATION_270);
  const std::string path =
      writeTestFile("noimage.dat", ve3dpack::spriteSheetFile(sheetWith({{"s", 3, 4, 20, 10, 5, 5}})));
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, path.c_str());
  ASSERT_EQ(nullptr, sheet->getImage());
  // Both forms of draw have to cope with the absent image; the test passes by getting through
  // them.
  sheet->getSprite("s")->draw(&context, 50, 60, game::Anchor(4, 3));
  sheet->getSprite("s")->draw(&context, 50, 60, 40, 30, game::Anchor(4, 3));
}

TEST(SpriteSheetTest, LoadsImageBesideTheFileAndItsSprites) {
  Recording2DContext context;
  // Three records make two sprites, because "dup" occurs twice.
  std::string path = writeTestFile(
      "menu.dat",
      ve3dpack::spriteSheetFile(sheetWith(
          {{"button", 1, 2, 30, 40, 5, 6}, {"dup", 0, 0, 1, 1, 0, 0}, {"dup", 7, 8, 9, 10, 11, 12}})));
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, path.c_str());
  ASSERT_EQ(1u, context.createdImages.size());
  EXPECT_EQ(testFolder() + "/sheet.png", context.createdImages[0]);
  EXPECT_EQ(2, sheet->getSprites().size());
  game::Sprite* button = sheet->getSprite("button");
  ASSERT_NE(nullptr, button);
  // A sprite refers back to the very sheet that holds it.
  EXPECT_EQ(sheet.get(), button->getSheet());
  EXPECT_EQ(1, button->getPositionInSheetX());
  EXPECT_EQ(2, button->getPositionInSheetY());
  EXPECT_EQ(30, button->getWidth());
  EXPECT_EQ(40, button->getHeight());
  EXPECT_EQ(5, button->getPivotX());
  EXPECT_EQ(6, button->getPivotY());
  // The later record of a name wins.
  EXPECT_EQ(7, sheet->getSprite("dup")->getPositionInSheetX());
  EXPECT_EQ(12, sheet->getSprite("dup")->getPivotY());
  // A missing name is not added.
  EXPECT_EQ(nullptr, sheet->getSprite("missing"));
  EXPECT_EQ(2, sheet->getSprites().size());
}

TEST(SpriteSheetTest, CountsOfZeroOrLessGiveAnImageWithoutSprites) {
  for (int count : {0, -3}) {
    Recording2DContext context;
    BigEndianWriter body;
    // No records follow the count. Read as unsigned, -3 would be 65533 and the loader would run
    // past the end of the data.
    body.int16(1).utf("a.png").int16(count);
    std::string path =
        writeTestFile("count.dat", ve3dpack::container({ve3dpack::chunk(tag("SPRT"), body.data())}));
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, path.c_str());
    EXPECT_NE(nullptr, sheet->getImage()) << count;
    EXPECT_EQ(0, sheet->getSprites().size()) << count;
  }
}

// Both images are created in file order, and the sheet ends up with the second one and the sprites
// of both chunks.
TEST(SpriteSheetTest, SecondChunkReplacesTheImageAndAddsItsSprites) {
  Recording2DContext context;
  ve3dpack::SpriteSheetData second = sheetWith({{"b", 0, 0, 64, 64, 0, 0}});
  second.image = "second.png";
  std::string path = writeTestFile(
      "two.dat", ve3dpack::container(
                     {ve3dpack::versionedChunk(
                          tag("SPRT"), 1, ve3dpack::spriteSheetBody(sheetWith({{"a", 0, 0, 64, 64, 0, 0}}))),
                      ve3dpack::versionedChunk(tag("SPRT"), 1, ve3dpack::spriteSheetBody(second))}));
  context.textureWidth = 128;
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, path.c_str());
  ASSERT_EQ(2u, context.createdImages.size());
  EXPECT_EQ(testFolder() + "/second.png", context.createdImages[1]);
  ASSERT_NE(nullptr, sheet->getSprite("a"));
  ASSERT_NE(nullptr, sheet->getSprite("b"));
  // Sprite "a" came with the first chunk, yet it draws from the second image: a sprite follows its
  // sheet's current image, not the one it was loaded with.
  sheet->getSprite("a")->draw(&context, 0, 0, game::Anchor());
  EXPECT_EQ(testFolder() + "/second.png", context.draws.back().image);
}

// The file is the bare body with no container or chunk around it, and the loader must still
// recognise it. The six numbers of the record all differ, so a height of 4 also shows that the
// fields are read at the right offset.
TEST(SpriteSheetTest, OlderLayoutHoldsTheBodyFromTheFirstByte) {
  Recording2DContext context;
  std::string path =
      writeTestFile("old.dat", ve3dpack::spriteSheetBody(sheetWith({{"x", 1, 2, 3, 4, 5, 6}})));
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(&context, path.c_str());
  ASSERT_NE(nullptr, sheet->getSprite("x"));
  EXPECT_EQ(4, sheet->getSprite("x")->getHeight());
  EXPECT_EQ(testFolder() + "/sheet.png", context.createdImages.at(0));
}
