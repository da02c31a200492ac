/*
 * Draws text, images and badges of skin items into off-screen pictures and checks the pixels.
 * Exact drawing is compared with a second picture that the toolkit draws directly, by counting the
 * pixels that differ; position and size are read from the box around the ink. Rules that only
 * compute a value, such as alignment, badge size and font fitting, are called without a picture.
 * Items are dictionaries of the keys a skin uses, and the fixture's theming supplies the named
 * colours and the badge image.
 */
#include "LMSkinnedItemRenderer.h"
#include "SkinTestSupport.h"

#include <host/ui/GraphicsContext.h>

#include <gtest/gtest.h>

#include <cmath>

using host::Dictionary;
using host::Rect;
using host::Size;
using host::ui::Color;
using host::ui::Font;
using host::ui::GraphicsContext;
using host::ui::TextAlignment;
using host::ui::TextLayout;
using R = LMSkinnedItemRenderer;
using namespace skintest;

namespace {

// The frame keeps 10 points of room to every edge of the canvas, so outline copies moved by one
// point are not cut off by the picture's edge.
const Size CANVAS{120, 40};
const Rect FRAME{10, 10, 100, 20};

// Places the item at FRAME, where line() draws as well. Actual and expected text must share that
// rectangle for a count of 0 differing pixels.
Dictionary textItem(Dictionary keys) {
  Dictionary item{{"x", FRAME.x}, {"y", FRAME.y}, {"w", FRAME.width}, {"h", FRAME.height}, {"size", 14}};
  item.insert(keys.begin(), keys.end());
  return item;
}

// The line as the toolkit draws it in colour, moved by (dx, dy).
void line(GraphicsContext& context, const std::string& text, const Color& colour, float dx = 0, float dy = 0,
          float size = 14, TextAlignment alignment = TextAlignment::LEFT) {
  // The colour stays set in the context afterwards. Each call sets its own, so a row of calls
  // doesn't depend on what was drawn before.
  context.setFillColor(colour);
  TextLayout::drawLine(context, text, FRAME.offset(dx, dy), Font::boldSystemFont(size), alignment);
}

const Color RED{1, 0, 0, 1};
const Color BLUE{0, 0, 1, 1};

class LMSkinnedItemRendererTest : public SkinTest {
 protected:
  // Makes a new renderer at each call, with the theming the client has at that moment.
  LMSkinnedItemRenderer renderer() { return LMSkinnedItemRenderer(client().theming()); }
};

TEST_F(LMSkinnedItemRendererTest, AlignmentIsCentreOrRightOnlyForTheExactWords) {
  const std::pair<host::Value, TextAlignment> cases[] = {{"center", TextAlignment::CENTER},
                                                         {"right", TextAlignment::RIGHT},
                                                         {"left", TextAlignment::LEFT},
                                                         {"CENTER", TextAlignment::LEFT},
                                                         {host::Value(), TextAlignment::LEFT}};
  for (const auto& [value, alignment] : cases) {
    Dictionary item;
    // The null case stands for an item without the key at all. "CENTER" shows that case counts: it
    // falls back to left like an absent key.
    if (!value.isNull()) item["halign"] = value;
    EXPECT_EQ(R::textAlignmentFromItem(item), alignment) << value.stringValue();
  }
}

TEST_F(LMSkinnedItemRendererTest, ColoursAreMasterNamesOrColourStrings) {
  EXPECT_EQ(renderer().colourFromValue("accent"), LMTheming::uiColorFromString(ACCENT));
  // A channel is its byte divided by 256, not 255: FF gives 255/256, just under 1, and the alpha
  // 80 is 128/256 = 0.5.
  EXPECT_EQ(renderer().colourFromValue("FF000080"), (Color{255 / 256.0f, 0, 0, 0.5f}));
  EXPECT_EQ(renderer().getColourFromColourItem({{"color", "ink"}}), LMTheming::uiColorFromString(INK));
  EXPECT_EQ(renderer().getColourFromColourItem({}), std::nullopt);

  picture({1, 1}, [&](GraphicsContext& context) {
    context.setFillColor(RED);
    // Neither call may touch the red set before: the first item is empty, and the second has only
    // "color", while the background setter reads "bgcolor". One check after both covers them.
    renderer().setCurrentContextColourFromColourItem(context, {});
    renderer().setCurrentContextColourFromBackgroundColourItem(context, {{"color", "00FF00"}});
    EXPECT_EQ(context.fillColor(), RED);
    renderer().setCurrentContextColourFromBackgroundColourItem(context, {{"bgcolor", "warning"}});
    EXPECT_EQ(context.fillColor(), LMTheming::uiColorFromString(WARNING));
    R::setCurrentContextColourFromString(context, "0000FF");
    EXPECT_EQ(context.fillColor(), (Color{0, 0, 255 / 256.0f, 1}));
  });
}

TEST_F(LMSkinnedItemRendererTest, OneLineTextHasItsOutlineDrawnFirstInTheBackgroundColour) {
  // The expected picture: four copies moved one point along the diagonals, then the text. The text
  // has to come last, as it covers the middle of the copies.
  const auto outlined = [](GraphicsContext& context, const Color& outline, const Color& text) {
    const std::pair<float, float> offsets[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& [dx, dy] : offsets) line(context, "Outlined", outline, dx, dy);
    line(context, "Outlined", text);
  };
  // Taken from the colour strings and not from RED and BLUE, because "FF0000" gives a red of
  // 255/256 where RED has 1.
  const Color red = LMTheming::uiColorFromString("FF0000");
  const Color blue = LMTheming::uiColorFromString("0000FF");
  // The rectangle passed is not where the text goes.
  const Rect elsewhere{50, 0, 10, 10};
  const auto both = picture(CANVAS, [&](GraphicsContext& context) {
    renderer().renderOneLineTextItem(context, textItem({{"bgcolor", "FF0000"}, {"color", "0000FF"}}),
                                     "Outlined", elsewhere);
  });
  EXPECT_EQ(differingPixels(*both, *picture(CANVAS, [&](GraphicsContext& c) { outlined(c, red, blue); })), 0);

  // Without "color" the text itself is in the outline colour; the context's colour comes back after.
  const auto outlineOnly = picture(CANVAS, [&](GraphicsContext& context) {
    // Blue must not appear in this picture: the text takes the outline's red, and the check inside
    // the drawing shows that the renderer puts the context's colour back.
    context.setFillColor(BLUE);
    renderer().renderOneLineTextItem(context, textItem({{"bgcolor", "FF0000"}}), "Outlined", elsewhere);
    EXPECT_EQ(context.fillColor(), BLUE);
  });
  EXPECT_EQ(
      differingPixels(*outlineOnly, *picture(CANVAS, [&](GraphicsContext& c) { outlined(c, red, red); })), 0);

  // Without either the context's colour draws it once.
  const auto plain = picture(CANVAS, [&](GraphicsContext& context) {
    context.setFillColor(BLUE);
    renderer().renderOneLineTextItem(context, textItem({}), "Outlined", elsewhere);
  });
  EXPECT_EQ(differingPixels(*plain, *picture(CANVAS, [&](GraphicsContext& c) { line(c, "Outlined", BLUE); })),
            0);
}

TEST_F(LMSkinnedItemRendererTest, OnlyALeftAlignedLineShrinksTowardsItsMinimumSize) {
  // Capitals only, so that the ink's height is the font's cap height whatever part shows.
  const std::string text = "A LINE FAR TOO WIDE FOR ITS ITEM";
  const auto inkHeight = [&](Dictionary keys) {
    keys["size"] = 16;
    return inkBox(*picture(CANVAS,
                           [&](GraphicsContext& context) {
                             renderer().renderOneLineTextItem(context, textItem(keys), text, FRAME);
                           }))
        .height;
  };
  const float full = inkHeight({});
  EXPECT_LT(inkHeight({{"minsize", 10}}), full - 1);
  // The same font size gives the same cap height, so these compare exactly: with "minsize"
  // present, a centred or right-aligned line is still as high as one without it.
  EXPECT_EQ(inkHeight({{"minsize", 10}, {"halign", "center"}}), full);
  EXPECT_EQ(inkHeight({{"minsize", 10}, {"halign", "right"}}), full);
  // Shrunk to 10 points and cut off: it still stays inside the frame.
  const Rect box = inkBox(*picture(CANVAS, [&](GraphicsContext& context) {
    renderer().renderOneLineTextItem(context, textItem({{"minsize", 10}, {"size", 16}}), text, FRAME);
  }));
  // The frame ends at 10 + 100 = 110, so the ink may reach 111 at the most.
  EXPECT_LE(box.x + box.width, FRAME.x + FRAME.width + 1);
}

TEST_F(LMSkinnedItemRendererTest, WrappedTextStartsAtTheTopOrIsCentredVertically) {
  const Size canvas{120, 120};
  const std::string text = "Several words that wrap onto lines";
  Dictionary item{{"x", 10}, {"y", 10}, {"w", 100}, {"h", 100}, {"size", 12}, {"color", "0000FF"}};
  const Rect top = inkBox(
      *picture(canvas, [&](GraphicsContext& c) { renderer().renderMultiLineTextItem(c, item, text, {}); }));
  item["valign"] = "center";
  const Rect middle = inkBox(
      *picture(canvas, [&](GraphicsContext& c) { renderer().renderMultiLineTextItem(c, item, text, {}); }));

  // Makes sure that the text takes more than two lines at this width. A single line would say
  // nothing about wrapping.
  const float lines = TextLayout::measure(text, Font::boldSystemFont(12), 100).height;
  EXPECT_GT(lines, 2 * Font::boldSystemFont(12).lineHeight());
  // The ink starts a little below the top of the line, hence the tolerance. The item spans 10 to
  // 110, so centred text has its middle at 10 + 100 / 2 = 60.
  EXPECT_NEAR(top.y, 10, 4);
  EXPECT_NEAR(middle.y + middle.height / 2, 60, 3);
  EXPECT_NEAR(middle.height, top.height, 1);
  // Drawn in the item's colour.
  const auto centred =
      picture(canvas, [&](GraphicsContext& c) { renderer().renderMultiLineTextItem(c, item, text, {}); });
  bool blue = false;
  // Walks along one row of pixels through the middle of the ink until it meets blue, since a
  // single chosen pixel could fall between letters. The colour FF is drawn as about 255/256 of 255
  // = 254, which is FE.
  for (int x = int(middle.x); x < middle.x + middle.width && !blue; ++x)
    blue = near(pixel(*centred, x, int(middle.y + middle.height / 2)), opaque("0000FE"), 40);
  EXPECT_TRUE(blue);
}

TEST_F(LMSkinnedItemRendererTest, AStretchyLabelWrapsWithinItsFrameAndGrowsToFit) {
  const std::string text = "A long stretchy text that needs several lines to show";
  const Dictionary item{{"size", 14}, {"halign", "right"}, {"color", "accent"}};
  const auto label = renderer().createLabelForStretchyItem(item, text, {10, 20, 150, 20});
  // The label comes back without a superview, so placing it is left to the caller.
  EXPECT_EQ(label->superview(), nullptr);
  // Zero sets no limit on the lines; with a limit the text could not grow the label's height.
  EXPECT_EQ(label->numberOfLines(), 0);
  EXPECT_EQ(label->textAlignment(), TextAlignment::RIGHT);
  EXPECT_EQ(label->textColor(), LMTheming::uiColorFromString(ACCENT));
  EXPECT_TRUE(label->font().isBold());
  EXPECT_EQ(label->autoresizingMask(), unsigned(host::ui::View::FLEXIBLE_HEIGHT));
  EXPECT_FLOAT_EQ(label->frame().y, 20);
  // Position and width stay as passed, and the height of 20 is replaced by the text's height at a
  // width of 150.
  EXPECT_FLOAT_EQ(label->frame().height, TextLayout::measure(text, Font::boldSystemFont(14), 150).height);
  // No single 14-point line is this high, so the text has really wrapped.
  EXPECT_GT(label->frame().height, 40);
}

TEST_F(LMSkinnedItemRendererTest, ImagesFillTheirItemOrTheGivenRectangle) {
  const auto image =
      LMTheming::sharedInstance().getImageFromPath("theme://images/global_components/badge.png");
  // The image is handed on as a plain pointer below. Without it both pictures would be empty and
  // the widths would fail for the wrong reason.
  ASSERT_TRUE(image);
  const Dictionary item{{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}};
  const auto inItem = picture({40, 40}, [&](GraphicsContext& c) {
    R::renderImageItem(c, item, image.get(), {0, 0, 40, 40});
  });
  const auto filled = picture({40, 40}, [&](GraphicsContext& c) {
    // The last argument chooses the rectangle: with true the image fills the 40 points passed,
    // without it the item's own 10.
    R::renderImageItem(c, item, image.get(), {0, 0, 40, 40}, true);
  });
  const auto none =
      picture({40, 40}, [&](GraphicsContext& c) { R::renderImageItem(c, item, nullptr, {}, true); });
  EXPECT_EQ(inkBox(*inItem).width, 10);
  EXPECT_EQ(inkBox(*filled).width, 40);
  EXPECT_EQ(inkBox(*none).width, 0);
}

TEST_F(LMSkinnedItemRendererTest, ABadgeIsAtMost26By22PointsComparingOneSideOnly) {
  const Size tab{60, 49};
  // The width is compared first: 40 is over 26, so the image is scaled by 26/40 and its height
  // becomes 30 * 26/40 = 19.5.
  const Size wide = R::badgeSize({40, 30}, tab);
  EXPECT_FLOAT_EQ(wide.width, 26);
  EXPECT_FLOAT_EQ(wide.height, 19.5f);
  // A width of 20 fits, so the height decides: 30 goes down to 22, and the width becomes 20 *
  // 22/30 = 14.67.
  const Size tall = R::badgeSize({20, 30}, tab);
  EXPECT_NEAR(tall.width, 14.67f, 0.01f);
  EXPECT_FLOAT_EQ(tall.height, 22);
  // A small tab limits the badge further; a small image stays as it is.
  const Size small = R::badgeSize({40, 30}, {20, 49});
  // The tab's width of 20 takes the place of 26 as the limit, and the height follows as 30 * 20/40
  // = 15.
  EXPECT_FLOAT_EQ(small.width, 20);
  EXPECT_FLOAT_EQ(small.height, 15);
  EXPECT_FLOAT_EQ(R::badgeSize({20, 20}, tab).width, 20);
  // Narrowed but still too high: the height is not compared again.
  EXPECT_FLOAT_EQ(R::badgeSize({52, 100}, tab).height, 50);
}

TEST_F(LMSkinnedItemRendererTest, ABadgeIsDrawnAtTheTabsTopRightCornerWithItsTextInWhite) {
  // The theme's badge is a 20-point disc.
  const Dictionary tab{{"x", 20}, {"y", 5}, {"w", 60}, {"h", 49}};
  const auto drawnBadge = picture({100, 60}, [&](GraphicsContext& c) {
    c.setFillColor(RED);
    renderer().renderBadgeForButton(c, tab, "8", {0, 0, 100, 60});
    EXPECT_EQ(c.fillColor(), RED);
  });
  // The tab's right edge is 20 + 60 = 80, so a badge 20 points wide starts at x = 60, and its top
  // is the tab's y of 5.
  EXPECT_EQ(inkBox(*drawnBadge), (Rect{60, 5, 20, 20}));
  // This point is near the disc's left edge at half its height, away from the digit in the middle,
  // so it shows the badge's own colour.
  EXPECT_TRUE(near(pixel(*drawnBadge, 62, 15), opaque(WARNING), 6));
  int white = 0;
  for (int y = 5; y < 25; ++y) {
    // Counts the nearly white pixels within the badge's box. Blended edges of the digit fall
    // outside the tolerance, so only a few are asked for.
    for (int x = 60; x < 80; ++x) white += near(pixel(*drawnBadge, x, y), 0xffffffff, 30) ? 1 : 0;
  }
  EXPECT_GT(white, 5);
}

TEST_F(LMSkinnedItemRendererTest, ABadgeWithoutItsImageDrawsNothing) {
  // Without the shared theming the image is not found. That must leave a line in the log and no
  // ink, not even the badge's text.
  LMTheming::releaseSharedInstance();
  const Dictionary tab{{"x", 20}, {"y", 5}, {"w", 60}, {"h", 49}};
  const auto nothing =
      picture({100, 60}, [&](GraphicsContext& c) { renderer().renderBadgeForButton(c, tab, "8", {}); });
  EXPECT_EQ(inkBox(*nothing).width, 0);
  EXPECT_TRUE(logHas("no theme image for path images/global_components/badge.png"));
}

TEST_F(LMSkinnedItemRendererTest, ABadgeKeeps14PointsWhenItsTextIsBetween79And100PercentOfTheBadge) {
  const float height = TextLayout::measure("3", Font::boldSystemFont(14)).height;
  // Dividing the text's height by 0.85 gives a badge of which the text takes 85 percent; the next
  // line has it take exactly 100. Both keep 14 points.
  EXPECT_EQ(R::fontForBadgeText("3", height / 0.85f).pointSize(), 14);
  EXPECT_EQ(R::fontForBadgeText("3", height).pointSize(), 14);
  // Too high, or too small: fitted to 0.79 of the badge.
  const Font fitted = R::fontForBadgeText("3", height * 0.9f);
  // Here the text would take 1/0.9, about 111 percent, of the badge, so it shrinks. The division
  // by 0.7 below leaves it at 70 percent, so it grows.
  EXPECT_LT(fitted.pointSize(), 14);
  EXPECT_LE(TextLayout::measure("3", fitted).height, std::round(height * 0.9f * 0.79f));
  EXPECT_GT(R::fontForBadgeText("3", height / 0.7f).pointSize(), 14);
}

TEST_F(LMSkinnedItemRendererTest, FontFittingStepsOnePointAtATimeAndGivesUpAfter15Sizes) {
  // Measures with the bold font that the fitting returns, so each target is a height that a font
  // of the named size really has.
  const auto heightAt = [](float size) {
    return TextLayout::measure("12", Font::boldSystemFont(size)).height;
  };
  const Font current = Font::boldSystemFont(14);
  const Font same = R::getFontForTargetFontHeight(heightAt(14), "12", current);
  EXPECT_EQ(same.pointSize(), 14);

  // The starting size counts as the first one tried: 14 up to 27 are fourteen sizes. When the
  // search gives up, the font comes back at the 14 points it started from.
  const std::pair<float, float> cases[] = {
      {heightAt(20), 20},  // growing
      {heightAt(9), 9},    // shrinking
      {heightAt(27), 27},  // the fourteenth size
      {heightAt(28), 14},  // found only by the fifteenth: given up
      {500, 14},           // never
  };
  for (const auto& [target, size] : cases) {
    const Font font = R::getFontForTargetFontHeight(target, "12", current);
    EXPECT_EQ(font.pointSize(), size) << target;
    EXPECT_TRUE(font.isBold());
  }
  // Starting from another font's size.
  EXPECT_EQ(R::getFontForTargetFontHeight(heightAt(11), "12", Font::systemFont(13)).pointSize(), 11);
}

}  // namespace
