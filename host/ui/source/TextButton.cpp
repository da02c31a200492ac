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
  context.setFillColor(Color::white());
  const float lineHeight = m_font.lineHeight();
  TextLayout::drawLine(context, m_title, {0, (rect.height - lineHeight) / 2, rect.width, lineHeight}, m_font,
                       TextAlignment::CENTER);
}

}  // namespace host::ui
