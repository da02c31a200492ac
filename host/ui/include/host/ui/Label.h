#ifndef HOST_UI_LABEL_H
#define HOST_UI_LABEL_H

#include <host/ui/Font.h>
#include <host/ui/TextLayout.h>
#include <host/ui/View.h>

#include <string>

namespace host::ui {

// Read-only text in a font and colour, centred vertically in the bounds. One line (the default)
// is cut off with an ellipsis, or first shrunk as far as the minimum font size when that is set
// and the text is left-aligned; 0 lines wraps at words as many lines as the text needs, n lines
// at most n. What it cannot do: shadows, highlighted colours, line break modes other than word
// wrap and tail truncation.
class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect{});

  const std::string& text() const { return m_text; }
  void setText(const std::string& text);
  const Font& font() const { return m_font; }
  void setFont(const Font& font);
  const Color& textColor() const { return m_textColor; }
  void setTextColor(const Color& color);
  TextAlignment textAlignment() const { return m_alignment; }
  void setTextAlignment(TextAlignment alignment);
  int numberOfLines() const { return m_numberOfLines; }
  void setNumberOfLines(int lines);
  // 0: never shrink.
  float minimumFontSize() const { return m_minimumFontSize; }
  void setMinimumFontSize(float size);

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  // One line: the text's size. Several lines: the wrapped size within size's width, at most
  // numberOfLines lines (so sizeToFit keeps the width and grows or shrinks the height).
  Size sizeThatFits(Size size) const override;

 private:
  std::string m_text;
  Font m_font = Font::systemFont(17);
  Color m_textColor = Color::black();
  TextAlignment m_alignment = TextAlignment::LEFT;
  int m_numberOfLines = 1;
  float m_minimumFontSize = 0;

  // The wrapped text's size within width, cut to numberOfLines lines.
  Size wrappedSize(float width) const;
};

}  // namespace host::ui

#endif
