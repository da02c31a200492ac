/*
 * Shows a table row: it fills itself with the selection's colour while selected and keeps the
 * row's content in a view that resizes with it. A touch is remembered from its beginning until it
 * ends or is cancelled, and its end is reported to the TableView, which must be the cell's direct
 * superview.
 */
#include <host/ui/TableViewCell.h>

#include <host/ui/GraphicsContext.h>
#include <host/ui/TableView.h>

namespace host::ui {

TableViewCell::TableViewCell(std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}),
      m_reuseIdentifier(std::move(reuseIdentifier)),
      m_contentView(make<View>(bounds())) {
  m_contentView->setAutoresizingMask(FLEXIBLE_WIDTH | FLEXIBLE_HEIGHT);
  addSubview(m_contentView);
}

void TableViewCell::setSelectionStyle(SelectionStyle style) {
  m_selectionStyle = style;
  setNeedsDisplay();
}

void TableViewCell::setSelected(bool selected, bool) {
  if (m_selected == selected) return;
  m_selected = selected;
  setNeedsDisplay();
}

void TableViewCell::drawRect(GraphicsContext& context, const Rect& rect) {
  // Drawing nothing lets View::display drop the picture, so an unselected cell keeps none.
  if (!m_selected || m_selectionStyle == SELECTION_NONE) return;
  context.setFillColor(m_selectionStyle == SELECTION_BLUE ? Color{0.02f, 0.45f, 0.9f, 1} : Color::gray(0.7f));
  context.fillRect(rect);
}

void TableViewCell::touchesBegan(const TouchSet& touches, Event*) {
  m_touch = touches.front();
}

void TableViewCell::touchesEnded(const TouchSet& touches, Event*) {
  // The end of a touch other than the remembered one is passed over.
  if (m_touch != touches.front().get()) return;
  m_touch = nullptr;
  if (auto* table = dynamic_cast<TableView*>(superview())) table->cellWasTapped(*this);
}

void TableViewCell::touchesCancelled(const TouchSet&, Event*) {
  m_touch = nullptr;
}

}  // namespace host::ui
