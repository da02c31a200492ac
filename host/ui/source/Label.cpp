/*
 * Draws text in one of two ways: a line count of 1 gives a single line, while other counts wrap to
 * the width, and both are centred vertically. The setters store their value and ask for a redraw
 * without touching the frame, so a caller that sizes the label to its text has to do so again
 * after a change.
 */
#include <host/ui/Label.h>

#include <host/ui/GraphicsContext.h>

#include <algorithm>

namespace host::ui {

Label::Label(const Rect& frame) : View(frame) {}

void Label::setText(const std::string& text) {
  m_text = text;
  setNeedsDisplay();
}

void Label::setFont(const Font& font) {
  m_font = font;
  setNeedsDisplay();
}

void Label::setTextColor(const Color& color) {
  m_textColor = color;
  setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
  m_alignment = alignment;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  m_numberOfLines = lines;
  setNeedsDisplay();
}

void Label::setMinimumFontSize(float size) {
  m_minimumFontSize = size;
  setNeedsDisplay();
}

Size Label::wrappedSize(float width) const {
  Size size = TextLayout::measure(m_text, m_font, width);
  // A count of 0 or less sets no limit; with 3 lines of height 20, text measured at 100 high is
  // reported as 60.
  if (m_numberOfLines > 0) size.height = std::min(size.height, m_numberOfLines * m_font.lineHeight());
  return size;
}

Size Label::sizeThatFits(Size size) const {
  if (m_numberOfLines == 1) return TextLayout::measure(m_text, m_font);
  return wrappedSize(size.width);
}

void Label::drawRect(GraphicsContext& context, const Rect& rect) {
  if (m_text.empty()) return;
  context.setFillColor(m_textColor);
  if (m_numberOfLines != 1) {
    // Capped at the rectangle's height, so text that is too tall starts at the top edge instead of
    // above it.
    const float height = std::min(wrappedSize(rect.width).height, rect.height);
    TextLayout::drawWrapped(context, m_text,
                            {rect.x, rect.y + (rect.height - height) / 2, rect.width, height}, m_font,
                            m_alignment);
    return;
  }
  const float lineHeight = m_font.lineHeight();
  const Rect line{rect.x, rect.y + (rect.height - lineHeight) / 2, rect.width, lineHeight};
  // The minimum font size counts for left-aligned text only; the other alignments ignore it.
  if (m_minimumFontSize > 0 && m_alignment == TextAlignment::LEFT)
    TextLayout::drawShrinkingLine(context, m_text, line, m_font, m_minimumFontSize);
  else
    TextLayout::drawLine(context, m_text, line, m_font, m_alignment);
}

}  // namespace host::ui
