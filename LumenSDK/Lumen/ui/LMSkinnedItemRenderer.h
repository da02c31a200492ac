#ifndef LMSKINNEDITEMRENDERER_H
#define LMSKINNEDITEMRENDERER_H

#include <host/Geometry.h>
#include <host/Value.h>
#include <host/ui/Color.h>
#include <host/ui/Font.h>
#include <host/ui/Image.h>
#include <host/ui/Label.h>
#include <host/ui/TextLayout.h>
#include <host/ui/WebViewHost.h>

#include <optional>
#include <string>

namespace host::ui {
class GraphicsContext;
}
class LMTheming;

// Draws the items of a skin (dictionaries with "x", "y", "w", "h", "size", "minsize", "halign",
// "valign", "color", "bgcolor") into the graphics context of a skinned view while it draws: text on
// one line with an outline, wrapped text, vertically centred text, images and tab badges; and makes
// the subviews a skin can ask for. Text is placed by the item's frame, never by the rectangle the
// view passes; it is drawn in the bold system font of the item's "size". A colour value names a
// colour of the theme's master skin or is a colour string. It keeps only the theme it draws from,
// which must outlive it; what needs no theme is a class operation.
class LMSkinnedItemRenderer {
 public:
  explicit LMSkinnedItemRenderer(LMTheming& theme) : m_theme(theme) {}

  // The theme image every badge is drawn on.
  static constexpr const char* BADGE_IMAGE = "images/global_components/badge.png";

  // "center" and "right"; anything else (case matters) is left.
  static host::ui::TextAlignment textAlignmentFromItem(const host::Dictionary& item);
  // A master skin colour of that name, else the colour string parsed.
  host::ui::Color colourFromValue(const std::string& value) const;
  static void setCurrentContextColourFromString(host::ui::GraphicsContext& context,
                                                const std::string& colour);
  // The item's "color"; none when it has none.
  std::optional<host::ui::Color> getColourFromColourItem(const host::Dictionary& item) const;
  // Nothing changes when the item has no such key.
  void setCurrentContextColourFromColourItem(host::ui::GraphicsContext& context,
                                             const host::Dictionary& item) const;
  void setCurrentContextColourFromBackgroundColourItem(host::ui::GraphicsContext& context,
                                                       const host::Dictionary& item) const;

  // One line in the item frame; with "bgcolor", first a one-point outline in that colour.
  void renderOneLineTextItem(host::ui::GraphicsContext& context, const host::Dictionary& item,
                             const std::string& text, const host::Rect& rect) const;
  // One drawing of that line, the frame moved by offset. A left-aligned item with "minsize" shrinks
  // its font as far as that before cutting the end off.
  static void doRenderOneLineTextItem(host::ui::GraphicsContext& context, const host::Dictionary& item,
                                      const std::string& text, const host::Rect& rect, host::Point offset);
  // Wrapped at words from the frame's top, or centred vertically when "valign" is "center".
  void renderMultiLineTextItem(host::ui::GraphicsContext& context, const host::Dictionary& item,
                               const std::string& text, const host::Rect& rect) const;
  void renderMultiLineTextItemFromLabel(host::ui::GraphicsContext& context, const host::Dictionary& item,
                                        const std::string& text, const host::Rect& rect) const;

  // A label of the item's font, colour and alignment that wraps as many lines as text needs, sized
  // to fit within frame's width; not in any view.
  host::ui::Ref<host::ui::Label> createLabelForStretchyItem(const host::Dictionary& item,
                                                            const std::string& text,
                                                            const host::Rect& frame) const;
  static host::ui::Ref<host::ui::WebViewHost> createYouTubeWebViewForFrame(const host::Rect& frame);

  // The theme image a skin names; null, and a log line, when it does not load (an empty path is
  // no image and logs nothing).
  host::ui::Ref<host::ui::Image> themeImage(const std::string& path) const;
  // Stretched into rect when fill is set, else into the item frame; a null image draws nothing.
  static void renderImageItem(host::ui::GraphicsContext& context, const host::Dictionary& item,
                              const host::ui::Image* image, const host::Rect& rect, bool fill = false);

  // The badge image at the top right corner of the tab's frame, at most 26 by 22 points, with text
  // over it in white.
  void renderBadgeForButton(host::ui::GraphicsContext& context, const host::Dictionary& tabItem,
                            const std::string& text, const host::Rect& rect) const;
  // The badge's size for an image of imageSize on a tab frame of tabSize.
  static host::Size badgeSize(host::Size imageSize, host::Size tabSize);
  // Bold 14 points, unless the text's height in it is above badgeHeight or below 0.79 of it: then
  // a font fitted to 0.79 of the height.
  static host::ui::Font fontForBadgeText(const std::string& text, float badgeHeight);
  // A bold system font, one point at a time from currentFont's size, whose height for text reaches
  // targetHeight; bold 14 points when that takes 15 tries.
  static host::ui::Font getFontForTargetFontHeight(float targetHeight, const std::string& text,
                                                   const host::ui::Font& currentFont);

 private:
  LMTheming& m_theme;

  // The item's colour under key; none when it has none.
  std::optional<host::ui::Color> colourOfKey(const host::Dictionary& item, const char* key) const;
};

#endif
