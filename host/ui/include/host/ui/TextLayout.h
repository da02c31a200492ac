#ifndef HOST_UI_TEXTLAYOUT_H
#define HOST_UI_TEXTLAYOUT_H

#include <host/Geometry.h>
#include <host/ui/Font.h>

#include <string>

namespace host::ui {

class GraphicsContext;

enum class TextAlignment { LEFT, CENTER, RIGHT };

// Text measured and drawn with pango: UTF-8 text, in points, in the context's fill colour. The
// same measuring serves every caller, so sizes agree with what is drawn. Layout does not depend
// on the picture's resolution (metrics are not hinted).
class TextLayout {
 public:
  // The size of text on one line.
  static Size measure(const std::string& text, const Font& font);
  // The size of text wrapped at word boundaries within width.
  static Size measure(const std::string& text, const Font& font, float width);

  // text on one line in rect, aligned, its end cut off with an ellipsis when too wide; answers
  // the size drawn.
  static Size drawLine(GraphicsContext& context, const std::string& text, const Rect& rect, const Font& font,
                       TextAlignment alignment);
  // text on one line at rect's left, in a smaller font (down to minimumSize points) when it does
  // not fit, and cut off only at that size; the line's middle stays where font's would be. Answers
  // the size used.
  static float drawShrinkingLine(GraphicsContext& context, const std::string& text, const Rect& rect,
                                 const Font& font, float minimumSize);
  // text wrapped at word boundaries within rect's width, from its top, aligned; lines below the
  // rect are not drawn. Answers the size drawn.
  static Size drawWrapped(GraphicsContext& context, const std::string& text, const Rect& rect,
                          const Font& font, TextAlignment alignment);
};

}  // namespace host::ui

#endif
