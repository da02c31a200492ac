#include "StandInSheet.h"

#include "TextButton.h"

#include <host/ui/GraphicsContext.h>
#include <host/ui/TextLayout.h>

namespace host::ui {

namespace {
const float BAR_HEIGHT = 44;
const float ROW_HEIGHT = 44;
const float BUTTON_WIDTH = 80;
const float MARGIN = 6;
const Color SHEET_COLOR = Color::gray(0.15f);
const Color BAR_COLOR{0.20f, 0.27f, 0.45f, 1};
const Color BUTTON_COLOR{0.32f, 0.40f, 0.62f, 1};
const Color ROW_COLOR = Color::gray(0.25f);
}  // namespace

StandInSheet::StandInSheet(const Rect& frame, std::string title, std::string buttonTitle,
                           std::function<void()> onButton)
    : View(frame),
      m_title(std::move(title)),
      m_button(make<TextButton>(std::move(buttonTitle), Font::boldSystemFont(15), std::move(onButton))) {
  setBackgroundColor(SHEET_COLOR);
  setAutoresizingMask(FLEXIBLE_WIDTH | FLEXIBLE_HEIGHT);
  m_button->setBackgroundColor(BUTTON_COLOR);
  addSubview(m_button);
  setNeedsLayout();
}

void StandInSheet::addRow(std::string text, std::function<void()> onPress) {
  Ref<View> row = make<TextButton>(
      std::move(text), Font::systemFont(15), onPress ? std::move(onPress) : [] {});
  row->setBackgroundColor(ROW_COLOR);
  m_rows.push_back(row);
  addSubview(row);
  setNeedsLayout();
}

void StandInSheet::setContent(Ref<View> content) {
  if (m_content) m_content->removeFromSuperview();
  m_content = std::move(content);
  addSubview(m_content);
  setNeedsLayout();
}

void StandInSheet::layoutSubviews() {
  const float width = bounds().width;
  if (m_content) m_content->setFrame({0, BAR_HEIGHT, width, bounds().height - BAR_HEIGHT});
  m_button->setFrame({width - BUTTON_WIDTH - MARGIN, MARGIN, BUTTON_WIDTH, BAR_HEIGHT - 2 * MARGIN});
  for (size_t i = 0; i < m_rows.size(); ++i)
    m_rows[i]->setFrame({0, BAR_HEIGHT + 1 + i * (ROW_HEIGHT + 1), width, ROW_HEIGHT});
}

void StandInSheet::drawRect(GraphicsContext& context, const Rect& rect) {
  context.setFillColor(BAR_COLOR);
  context.fillRect({0, 0, rect.width, BAR_HEIGHT});
  context.setFillColor(Color::white());
  const Font font = Font::boldSystemFont(17);
  const float lineHeight = font.lineHeight();
  TextLayout::drawLine(
      context, m_title,
      {BUTTON_WIDTH, (BAR_HEIGHT - lineHeight) / 2, rect.width - 2 * BUTTON_WIDTH, lineHeight}, font,
      TextAlignment::CENTER);
}

}  // namespace host::ui
