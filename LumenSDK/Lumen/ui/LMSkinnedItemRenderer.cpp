/*
 * Draws the texts, images and badges that a skin describes in dictionaries. The item's own
 * dimensions place it, and keys such as size, halign, color and bgcolor style it. Colours named by
 * an item pass through colourOfKey, which lets the theme's shortcuts go before plain colour text.
 * The render methods that change the fill colour save the context's state and restore it at the
 * end, so one item's colours do not leak into the next. For a badge the size is settled first, and
 * the font is then fitted to its height.
 */
#include "LMSkinnedItemRenderer.h"

#include "LMTheming.h"

#include <host/SystemLog.h>
#include <host/ui/GraphicsContext.h>

#include <algorithm>
#include <cmath>

using host::Dictionary;
using host::Rect;
using host::Size;
using host::Value;
using host::ui::Color;
using host::ui::Font;
using host::ui::GraphicsContext;
using host::ui::Label;
using host::ui::Ref;
using host::ui::TextAlignment;
using host::ui::TextLayout;

namespace {

// A badge is at most this big, in points.
const float BADGE_MAX_WIDTH = 26;
// These limits apply together with the size of the tab, and the smaller one wins; see badgeSize().
const float BADGE_MAX_HEIGHT = 22;
const float BADGE_FONT_SIZE = 14;
// A badge text's height in points must lie between this share of the badge's height and all of it.
const float BADGE_TEXT_SHARE = 0.79f;
// Font fitting gives up after this many sizes, with this size.
const int FONT_FITTING_TRIES = 15;
const float FONT_FITTING_FALLBACK_SIZE = 14;

// One-line texts, wrapped texts and labels all take their font from here, so "size" means the same
// for each and the face is always bold.
Font itemFont(const Dictionary& item) {
  return Font::boldSystemFont(float(Value::lookup(item, "size").doubleValue()));
}

}  // namespace

// Any other text in "halign" falls through to left, which also decides whether "minsize" counts in
// doRenderOneLineTextItem.
TextAlignment LMSkinnedItemRenderer::textAlignmentFromItem(const Dictionary& item) {
  const std::string alignment = Value::lookup(item, "halign").stringValue();
  if (alignment == "center") return TextAlignment::CENTER;
  if (alignment == "right") return TextAlignment::RIGHT;
  return TextAlignment::LEFT;
}

// The theme's shortcut names are tried first, so a shortcut hides a colour text spelled the same
// way.
Color LMSkinnedItemRenderer::colourFromValue(const std::string& value) const {
  const std::optional<Color> named = m_theme.getMasterConfigShortcutColorFromId(value);
  return named ? *named : LMTheming::uiColorFromString(value);
}

void LMSkinnedItemRenderer::setCurrentContextColourFromString(GraphicsContext& context,
                                                              const std::string& colour) {
  // Goes straight to the parser: theme shortcuts are not looked up here, unlike in the methods
  // that take an item.
  context.setFillColor(LMTheming::uiColorFromString(colour));
}

std::optional<Color> LMSkinnedItemRenderer::colourOfKey(const Dictionary& item, const char* key) const {
  const Value& value = Value::lookup(item, key);
  // A missing key gives no colour rather than a default one, so callers can leave the fill or the
  // label's own colour as it was.
  if (value.isNull()) return std::nullopt;
  return colourFromValue(value.stringValue());
}

std::optional<Color> LMSkinnedItemRenderer::getColourFromColourItem(const Dictionary& item) const {
  return colourOfKey(item, "color");
}

void LMSkinnedItemRenderer::setCurrentContextColourFromColourItem(GraphicsContext& context,
                                                                  const Dictionary& item) const {
  if (const std::optional<Color> colour = colourOfKey(item, "color")) context.setFillColor(*colour);
}

void LMSkinnedItemRenderer::setCurrentContextColourFromBackgroundColourItem(GraphicsContext& context,
                                                                            const Dictionary& item) const {
  if (const std::optional<Color> colour = colourOfKey(item, "bgcolor")) context.setFillColor(*colour);
}

// --- text -----------------------------------------------------------------------------------

void LMSkinnedItemRenderer::renderOneLineTextItem(GraphicsContext& context, const Dictionary& item,
                                                  const std::string& text, const Rect& rect) const {
  // Covers both fill colours set below.
  context.saveState();
  // With a "bgcolor" the text is first drawn four times, one point off along each diagonal, which
  // leaves an outline around the final copy. The order matters: the centred copy in "color" must
  // come last to lie on top.
  if (item.count("bgcolor")) {
    setCurrentContextColourFromBackgroundColourItem(context, item);
    for (const host::Point offset :
         {host::Point{-1, -1}, host::Point{1, -1}, host::Point{-1, 1}, host::Point{1, 1}})
      doRenderOneLineTextItem(context, item, text, rect, offset);
  }
  setCurrentContextColourFromColourItem(context, item);
  doRenderOneLineTextItem(context, item, text, rect, {0, 0});
  context.restoreState();
}

void LMSkinnedItemRenderer::doRenderOneLineTextItem(GraphicsContext& context, const Dictionary& item,
                                                    const std::string& text, const Rect& /*rect*/,
                                                    host::Point offset) {
  // The frame comes from the item and not from the caller's rect. For a text at x 10, y 20 the
  // four outline copies start at (9, 19), (11, 19), (9, 21) and (11, 21).
  Rect frame = LMTheming::dimensionsFromItem(item);
  frame.x += offset.x;
  frame.y += offset.y;
  const Font font = itemFont(item);
  const TextAlignment alignment = textAlignmentFromItem(item);
  // Shrinking is done for left-aligned text only; with centred or right-aligned text "minsize" has
  // no effect.
  if (item.count("minsize") && alignment == TextAlignment::LEFT)
    TextLayout::drawShrinkingLine(context, text, frame, font,
                                  float(Value::lookup(item, "minsize").doubleValue()));
  else
    TextLayout::drawLine(context, text, frame, font, alignment);
}

void LMSkinnedItemRenderer::renderMultiLineTextItem(GraphicsContext& context, const Dictionary& item,
                                                    const std::string& text, const Rect& rect) const {
  // Text centred vertically takes the way through a label, because the wrapped drawing below is
  // given no vertical alignment.
  if (Value::lookup(item, "valign").stringValue() == "center") {
    renderMultiLineTextItemFromLabel(context, item, text, rect);
    return;
  }
  context.saveState();
  setCurrentContextColourFromColourItem(context, item);
  TextLayout::drawWrapped(context, text, LMTheming::dimensionsFromItem(item), itemFont(item),
                          textAlignmentFromItem(item));
  context.restoreState();
}

// A label draws its text block in the vertical middle of its bounds.
void LMSkinnedItemRenderer::renderMultiLineTextItemFromLabel(GraphicsContext& context, const Dictionary& item,
                                                             const std::string& text,
                                                             const Rect& /*rect*/) const {
  const Rect frame = LMTheming::dimensionsFromItem(item);
  const Ref<Label> label = host::ui::make<Label>(frame);
  label->setFont(itemFont(item));
  label->setNumberOfLines(0);
  if (item.count("minsize")) label->setMinimumFontSize(float(Value::lookup(item, "minsize").doubleValue()));
  label->setTextAlignment(textAlignmentFromItem(item));
  if (const std::optional<Color> colour = getColourFromColourItem(item)) label->setTextColor(*colour);
  // Clear, so that what is already drawn behind the text stays visible.
  label->setBackgroundColor(Color::clear());
  label->setText(text);
  // The label is never added to a view; it serves only to draw once into this context and is
  // released on return.
  context.saveState();
  label->drawRect(context, frame);
  context.restoreState();
}

// Hands back a live label for the caller to place, instead of drawing into a context. Its font and
// colour follow the same keys as the drawn texts, but "minsize" is not read here.
Ref<Label> LMSkinnedItemRenderer::createLabelForStretchyItem(const Dictionary& item, const std::string& text,
                                                             const Rect& frame) const {
  const Ref<Label> label = host::ui::make<Label>(frame);
  label->setFont(itemFont(item));
  label->setNumberOfLines(0);
  label->setTextAlignment(textAlignmentFromItem(item));
  if (const std::optional<Color> colour = getColourFromColourItem(item)) label->setTextColor(*colour);
  label->setBackgroundColor(Color::clear());
  label->setAutoresizingMask(host::ui::View::FLEXIBLE_HEIGHT);
  label->setText(text);
  // Comes after the font and the text, since the fitted size depends on both; the frame passed in
  // is only the starting point.
  label->sizeToFit();
  return label;
}

Ref<host::ui::WebViewHost> LMSkinnedItemRenderer::createYouTubeWebViewForFrame(const Rect& frame) {
  return host::ui::make<host::ui::WebViewHost>(frame);
}

// --- images and badges ----------------------------------------------------------------------

Ref<host::ui::Image> LMSkinnedItemRenderer::themeImage(const std::string& path) const {
  Ref<host::ui::Image> image = m_theme.getImageFromPath(path);
  // An empty path gives null quietly, while a path that finds no image is logged. Callers must be
  // ready for null in both cases.
  if (!image && !path.empty())
    host::SystemLog::error("[LMSkinnedItemRenderer] no theme image for path " + path);
  return image;
}

void LMSkinnedItemRenderer::renderImageItem(GraphicsContext& context, const Dictionary& item,
                                            const host::ui::Image* image, const Rect& rect, bool fill) {
  // A missing theme image is simply not drawn, so callers can pass on a null result from
  // themeImage().
  if (!image) return;
  image->drawInRect(context, fill ? rect : LMTheming::dimensionsFromItem(item));
}

Size LMSkinnedItemRenderer::badgeSize(Size imageSize, Size tabSize) {
  const float maxWidth = std::min(BADGE_MAX_WIDTH, tabSize.width);
  const float maxHeight = std::min(BADGE_MAX_HEIGHT, tabSize.height);
  // Only one side is compared: a narrowed badge may still be too high.
  float scale = 1;
  // Images are only ever scaled down, with their proportions kept. In a tab of 80 by 49 the limits
  // are 26 by 22: an image of 52 by 30 is halved to 26 by 15, one of 20 by 44 is halved to 10 by
  // 22, and one of 20 by 20 stays as it is.
  if (imageSize.width > maxWidth)
    scale = maxWidth / imageSize.width;
  else if (imageSize.height > maxHeight)
    scale = maxHeight / imageSize.height;
  return {imageSize.width * scale, imageSize.height * scale};
}

Font LMSkinnedItemRenderer::fontForBadgeText(const std::string& text, float badgeHeight) {
  const Font font = Font::boldSystemFont(BADGE_FONT_SIZE);
  const float height = TextLayout::measure(text, font).height;
  // For a badge 22 points high the text may measure from 17.38 to 22 points. Outside that range a
  // font is sought for the rounded lower bound, here 17.
  if (height <= badgeHeight && height >= BADGE_TEXT_SHARE * badgeHeight) return font;
  return getFontForTargetFontHeight(std::round(BADGE_TEXT_SHARE * badgeHeight), text, font);
}

void LMSkinnedItemRenderer::renderBadgeForButton(GraphicsContext& context, const Dictionary& tabItem,
                                                 const std::string& text, const Rect& /*rect*/) const {
  const Ref<host::ui::Image> image = themeImage(BADGE_IMAGE);
  // Without its image the badge's text is left out too. The return comes before saveState(), so
  // saves and restores stay paired.
  if (!image) return;
  context.saveState();
  const Rect tab = LMTheming::dimensionsFromItem(tabItem);
  const Size size = badgeSize(image->size(), tab.size());
  // Sits in the tab's top right corner: with a tab at x 100, 80 wide, and a badge 26 wide, it
  // starts at 154.
  const Rect badge{tab.x + tab.width - size.width, tab.y, size.width, size.height};
  image->drawInRect(context, badge);

  context.setFillColor(Color::white());
  const Font font = fontForBadgeText(text, size.height);
  const float textHeight = TextLayout::measure(text, font).height;
  // The text starts a quarter of the spare height below the badge's top, not half: a badge of 22
  // with text of 18 gives 1 point. It is also moved one point to the left.
  TextLayout::drawWrapped(context, text,
                          {badge.x - 1, tab.y + (size.height - textHeight) / 4, size.width, size.height},
                          font, TextAlignment::CENTER);
  context.restoreState();
}

Font LMSkinnedItemRenderer::getFontForTargetFontHeight(float targetHeight, const std::string& text,
                                                       const Font& currentFont) {
  const float height = TextLayout::measure(text, currentFont).height;
  if (height == targetHeight) return currentFont;
  // The direction is fixed once, from the first measurement, so the search moves one way only and
  // cannot swing between two sizes around the target.
  const bool shrinking = height > targetHeight;
  float size = currentFont.pointSize();
  // The first try repeats the current size and the later ones move by one point. Starting from 14,
  // growing tries 14 to 28; a fit at 27, the fourteenth try, is still returned, while one at 28
  // gives the fallback size.
  for (int tried = 1; tried <= FONT_FITTING_TRIES; ++tried, size += shrinking ? -1 : 1) {
    const Font font = Font::boldSystemFont(size);
    const float fontHeight = TextLayout::measure(text, font).height;
    // An exact match is not required: the first size at or past the target ends the search.
    const bool fits = shrinking ? fontHeight <= targetHeight : fontHeight >= targetHeight;
    // A fit found only by the last try still counts as giving up.
    if (fits) return tried < FONT_FITTING_TRIES ? font : Font::boldSystemFont(FONT_FITTING_FALLBACK_SIZE);
  }
  return Font::boldSystemFont(FONT_FITTING_FALLBACK_SIZE);
}
