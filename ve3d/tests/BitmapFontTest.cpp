/*
 * Checks how a bitmap font loaded from a packed file measures, filters and draws text. The fixture
 * writes a font of two glyphs to disk, loads it and draws into a recording context, so
 * expectations are corners of recorded draws and not pixels. Tests that need other data load
 * again, which replaces the fixture's font. Measuring and drawing treat a character without a
 * glyph differently, and some expected numbers rest on that.
 */
#include <game/BitmapFont.h>
#include <game/Sprite.h>

#include "Recording2DContext.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

using namespace resourcetest;
using recording2d::Corners;
using recording2d::Recording2DContext;

namespace {

// A (10 wide, 12 high, baseline 10) and g (8 wide, 14 high, baseline 8), tracking 2, leading 3.
ve3dpack::FontData testFont() {
  ve3dpack::FontData font;
  font.image = "glyphs.png";
  font.leading = 3;
  font.tracking = 2;
  // A reaches 10 up and 12 - 10 = 2 down, g 8 up and 14 - 8 = 6 down, so the font's largest ascent
  // and largest descent come from different glyphs.
  font.glyphs = {{'A', 0, 0, 10, 12, 10}, {'g', 10, 0, 8, 14, 8}};
  return font;
}

class BitmapFontTest : public ::testing::Test {
 protected:
  Recording2DContext context;
  lang::Ptr<game::BitmapFont> font;

  void SetUp() override { font = load(ve3dpack::fontFile(testFont())); }

  lang::Ptr<game::BitmapFont> load(const Bytes& file) {
    std::string path = writeTestFile("font.dat", file);
    return new game::BitmapFont(&context, path.c_str());
  }

  // Left edge and top of every glyph drawn for the text.
  Corners drawn(const char* text, game::Anchor anchor, float x = 200, float y = 100) {
    // Draws pile up in the context; without this the corners of an earlier text would be returned
    // too.
    context.draws.clear();
    font->drawString(&context, text, x, y, anchor);
    return context.drawnCorners();
  }
};

}  // namespace

TEST_F(BitmapFontTest, MetricsComeFromTheFileAndTheGlyphs) {
  EXPECT_EQ(10, font->getMaxAscending());
  EXPECT_EQ(6, font->getMaxDescending());
  EXPECT_EQ(3, font->getLeading());
  EXPECT_EQ(2, font->getTracking());
  ASSERT_EQ(1u, context.createdImages.size());
  EXPECT_EQ(testFolder() + "/glyphs.png", context.createdImages[0]);
  // Glyphs are sheet sprites named by their code in decimal, pivot at the baseline's start.
  game::Sprite* g = font->getSheet()->getSprite("103");
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(g, font->getGlyph('g'));
  EXPECT_EQ(0, g->getPivotX());
  EXPECT_EQ(8, g->getPivotY());
}

// Each unit in the range adds its glyph's width plus tracking, and one tracking is taken off at
// the end: AAg gives 12 + 12 + 10 - 2 = 32. A range clipped to nothing therefore measures -2,
// while an empty text gives 0. The x has no glyph and adds only its tracking: 12 + 2 + 12 - 2 =
// 24.
TEST_F(BitmapFontTest, WidthsCountTrackingBetweenUnitsOfTheClippedRange) {
  struct Case {
    const char* text;
    int begin, count, width;
  } cases[] = {
      {"AAg", 0, INT_MAX, 32},
      {"AAg", 1, 5, 20},
      {"AAg", 0, 0, -2},
      {"", 0, 5, 0},
      {"AxA", 0, 3, 24},
      {"AAg", 3, 1, -2},
      {"AAg", 7, 4, -2},
      {"AAg", 1, INT_MAX, 20},
      // Negative values count as 0.
      {"AAg", -5, 2, 22},
      {"AAg", 1, -4, -2},
      {"AAg", INT_MIN, INT_MIN, -2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.width, font->getStringWidth(c.text, c.begin, c.count))
        << c.text << " " << c.begin << " " << c.count;
}

TEST_F(BitmapFontTest, FilterKeepsOnlyDrawableCharacters) {
  EXPECT_EQ(lang::String("AA"), font->filter("AxA"));
  EXPECT_EQ(22, font->getStringWidth(font->filter("AxA"), 0, INT_MAX));
  EXPECT_EQ(lang::String(""), font->filter(""));
  // Characters beyond one UTF-16 unit are looked up unit by unit, and have no glyph here.
  EXPECT_EQ(lang::String("Ag"), font->filter("A\xC3\xA9\xF0\x9F\x98\x80g"));
}

// With y 100, ascent 10 and descent 6, TOP puts the baseline at 100 + 10, BOTTOM at 100 - 6 and
// VCENTER at 100 + 10 - 16 / 2 = 102. The bare value 12 leaves it at y.
TEST_F(BitmapFontTest, VerticalAnchorsPlaceTheBaseline) {
  struct Case {
    int vertical;
    float baseline;
  } cases[] = {{game::Anchor::TOP, 110},      {game::Anchor::VCENTER, 102}, {game::Anchor::BOTTOM, 94},
               {game::Anchor::BASELINE, 100}, {game::Anchor::VPIVOT, 100},  {12, 100}};
  for (const Case& c : cases) {
    Corners corners = drawn("A", game::Anchor(c.vertical, game::Anchor::LEFT));
    ASSERT_EQ(1u, corners.size());
    // The glyph's top lies its baseline (10) above the text's baseline.
    EXPECT_EQ(c.baseline - 10, corners[0].second) << c.vertical;
  }
}

TEST_F(BitmapFontTest, CentredTextRoundsAnOddHeightDown) {
  // Ascent 10 and descent 7 (glyph g 15 high, baseline 8): the baseline lies 10 - 17/2 = 2 below
  // the given y, the half rounded down; sums 16 and 15 for comparison.
  struct Case {
    int gHeight;
    float top;
  } cases[] = {{15, 92}, {14, 92}, {13, 93}};
  for (const Case& c : cases) {
    ve3dpack::FontData data = testFont();
    // Only g changes and only A is drawn, so the shift comes through the font-wide descent. Height
    // 13 gives descent 5 and a baseline 10 - 15 / 2 = 3 below y, hence A's top at 103 - 10 = 93.
    data.glyphs[1].height = c.gHeight;
    font = load(ve3dpack::fontFile(data));
    Corners corners = drawn("A", game::Anchor(game::Anchor::VCENTER, game::Anchor::LEFT));
    ASSERT_EQ(1u, corners.size());
    EXPECT_EQ(c.top, corners[0].second) << "ascent 10, descent " << c.gHeight - 8;
  }
}

// AAg is 32 wide, so RIGHT starts the pen at 200 - 32 = 168 and HCENTER at 200 - 16 = 184; HPIVOT
// and the bare 9 start at x itself. The pen moves 12 for each A, and g's top lies 2 lower because
// its baseline is 8, not 10.
TEST_F(BitmapFontTest, HorizontalAnchorsPlaceThePen) {
  EXPECT_EQ(Corners({{168, 100}, {180, 100}, {192, 102}}),
            drawn("AAg", game::Anchor(game::Anchor::TOP, game::Anchor::RIGHT), 200, 100));
  EXPECT_EQ(Corners({{184, 90}, {196, 90}, {208, 92}}),
            drawn("AAg", game::Anchor(game::Anchor::BASELINE, game::Anchor::HCENTER)));
  EXPECT_EQ(Corners({{200, 90}, {212, 90}, {224, 92}}),
            drawn("AAg", game::Anchor(game::Anchor::BASELINE, game::Anchor::HPIVOT)));
  EXPECT_EQ(Corners({{200, 90}}), drawn("A", game::Anchor(game::Anchor::BASELINE, 9)));
}

// Drawing skips x without moving the pen, not even by the tracking that getStringWidth counts for
// it, so the second A lands at 200 + 12.
TEST_F(BitmapFontTest, UnitsWithoutGlyphDrawNothingAndKeepThePen) {
  EXPECT_EQ(Corners({{200, 90}, {212, 90}}),
            drawn("AxA", game::Anchor(game::Anchor::BASELINE, game::Anchor::LEFT)));
  // Measured 24 wide, so right-aligned text starts 24 to the left yet draws only 22 wide.
  EXPECT_EQ(Corners({{176, 90}, {188, 90}}),
            drawn("AxA", game::Anchor(game::Anchor::BASELINE, game::Anchor::RIGHT)));
}

// A negative begin becomes 0 without shortening the count, so (-3, 1) still draws the first A. The
// INT_MAX pair would overflow if begin and count were simply added.
TEST_F(BitmapFontTest, RangesAreClippedBeforeDrawing) {
  const game::Anchor anchor(game::Anchor::BASELINE, game::Anchor::LEFT);
  struct Case {
    int begin, count;
    size_t glyphs;
  } cases[] = {{1, 5, 2}, {0, 0, 0}, {3, 2, 0}, {100, 100, 0}, {-3, 1, 1}, {1, -1, 0}, {INT_MAX, INT_MAX, 0}};
  for (const Case& c : cases) {
    context.draws.clear();
    font->drawString(&context, "AAg", c.begin, c.count, 0, 0, anchor);
    EXPECT_EQ(c.glyphs, context.draws.size()) << c.begin << " " << c.count;
  }
  context.draws.clear();
  font->drawString(&context, "", 0, 5, 0, 0, anchor);
  EXPECT_TRUE(context.draws.empty());
}

TEST_F(BitmapFontTest, LongTextsOutgrowTheScratchArena) {
  // Four times the 64 KB arena as UTF-16.
  std::string text(128 * 1024, 'A');
  text += "g";
  // Each A adds 10 + 2, and the closing g adds 8 with no tracking after it.
  EXPECT_EQ(128 * 1024 * 12 + 8, font->getStringWidth(text.c_str(), 0, INT_MAX));
  EXPECT_EQ(128 * 1024, font->filter(text.c_str()).length() - 1);
  context.draws.clear();
  font->drawString(&context, text.c_str(), 0, 0, game::Anchor());
  EXPECT_EQ(text.size(), context.draws.size());
}

// The new A reaches 12 - 4 = 8 down, more than g's 6. The ascent of 10 can only be the old A's,
// since the new one has baseline 4 and g has 8.
TEST_F(BitmapFontTest, RepeatedCodeReplacesTheGlyph) {
  ve3dpack::FontData data = testFont();
  data.glyphs.push_back({'A', 50, 0, 30, 12, 4});
  font = load(ve3dpack::fontFile(data));
  EXPECT_EQ(30, font->getGlyph('A')->getWidth());
  EXPECT_EQ(font->getGlyph('A'), font->getSheet()->getSprite("65"));
  EXPECT_EQ(2, font->getSheet()->getSprites().size());
  // Metrics still count the replaced glyph.
  EXPECT_EQ(10, font->getMaxAscending());
  EXPECT_EQ(8, font->getMaxDescending());
}

TEST_F(BitmapFontTest, FontWithoutFontChunkReportsZeroMetrics) {
  font = load(header(0));
  EXPECT_EQ(nullptr, font->getSheet());
  EXPECT_EQ(0, font->getMaxAscending());
  EXPECT_EQ(0, font->getMaxDescending());
  EXPECT_EQ(0, font->getLeading());
  EXPECT_EQ(0, font->getTracking());
  // Zero even for a text that is not empty: there is no glyph width and no tracking to add.
  EXPECT_EQ(0, font->getStringWidth("abc", 0, INT_MAX));
  font->drawString(&context, "abc", 0, 0, game::Anchor());
  EXPECT_TRUE(context.draws.empty());
}

TEST_F(BitmapFontTest, LaterFontChunkReplacesTheGlyphs) {
  ve3dpack::FontData second;
  second.image = "second.png";
  second.tracking = 1;
  second.glyphs = {{'B', 0, 0, 5, 5, 5}};
  font = load(ve3dpack::container({ve3dpack::versionedChunk(tag("FONT"), 1, ve3dpack::fontBody(testFont())),
                                   ve3dpack::versionedChunk(tag("FONT"), 1, ve3dpack::fontBody(second))}));
  EXPECT_EQ(nullptr, font->getGlyph('A'));
  ASSERT_NE(nullptr, font->getGlyph('B'));
  EXPECT_EQ(font->getSheet(), font->getGlyph('B')->getSheet());
  EXPECT_EQ(1, font->getTracking());
  // The first chunk's A is gone and adds tracking only, now 1: 6 + 1 + 6 - 1 = 12.
  EXPECT_EQ(12, font->getStringWidth("BAB", 0, INT_MAX));
}

TEST_F(BitmapFontTest, OlderLayoutHoldsTheBodyFromTheFirstByte) {
  // The bare body, with no container around it, must give the same numbers as the wrapped font.
  font = load(ve3dpack::fontBody(testFont()));
  EXPECT_EQ(32, font->getStringWidth("AAg", 0, INT_MAX));
  EXPECT_EQ(3, font->getLeading());
}
