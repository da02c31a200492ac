/*
 * Draws a one-line white title and runs an action when a touch ends inside the view. The action
 * must be callable, as calling an empty std::function throws.
 */
#include "TextButton.h"

#include <host/ui/GraphicsContext.h>
#include <host/ui/TextLayout.h>
#include <host/ui/Touch.h>

namespace host::ui {

TextButton::TextButton(std::string title, Font font, std::function<void()> action)
    : m_title(std::move(title)), m_font(font), m_action(std::move(action)) {}

void TextButton::touchesEnded(const TouchSet& touches, Event* event) {
  if (pointInside(touches.front()->locationInView(this), event)) m_action();
}

void TextButton::drawRect(GraphicsContext& context, const Rect& rect) {
  drawTitle(context, m_title, rect, m_font);
}

void TextButton::drawTitle(GraphicsContext& context, const std::string& title, const Rect& rect,
                           const Font& font) {
  context.setFillColor(Color::white());
  // The line is centred by its height: in a rect 44 high, a line of 20 starts 12 below the top.
  const float lineHeight = font.lineHeight();
  TextLayout::drawLine(context, title,
                       {rect.x, rect.y + (rect.height - lineHeight) / 2, rect.width, lineHeight}, font,
                       TextAlignment::CENTER);
}

}  // namespace host::ui
