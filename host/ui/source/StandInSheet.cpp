/*
 * Builds the sheet out of plain views and a self-contained table. The adding methods only create
 * subviews and ask for layout; layoutSubviews then gives the button, rows and content their places
 * from the current bounds, so a resize needs no other code. The bar and title are not views but
 * are painted by drawRect. For long lists, the table here serves as its own data source and
 * delegate and turns row numbers into calls of two functions.
 */
#include "StandInSheet.h"

#include "TextButton.h"

#include <host/ui/GraphicsContext.h>
#include <host/ui/Label.h>
#include <host/ui/TableView.h>
#include <host/ui/TextLayout.h>

#include <climits>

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

Font rowFont() {
  return Font::systemFont(15);
}

// A row of a TextList, drawn as addRow's are: its text on a band ROW_HEIGHT high below a gap of a
// point.
class TextCell : public TableViewCell {
 public:
  TextCell() : TableViewCell("text") { setSelectionStyle(SELECTION_NONE); }

  void setText(std::string text) {
    m_text = std::move(text);
    setNeedsDisplay();
  }
  void drawRect(GraphicsContext& context, const Rect& rect) override {
    // The band starts at 1 and the table's rows are ROW_HEIGHT + 1 high, so the uncovered first
    // point of each row shows as the gap.
    const Rect band{0, 1, rect.width, ROW_HEIGHT};
    context.setFillColor(ROW_COLOR);
    context.fillRect(band);
    TextButton::drawTitle(context, m_text, band, rowFont());
  }

 private:
  std::string m_text;
};

class TextList : public TableView, TableViewDataSource, TableViewDelegate {
 public:
  // Both functions are called without a check, and an empty std::function throws, so callers must
  // supply them. The count is capped because the table numbers its rows with int.
  TextList(size_t count, std::function<std::string(size_t)> textOf, std::function<void(size_t)> onPress)
      : m_count(int(std::min<size_t>(count, INT_MAX))),
        m_textOf(std::move(textOf)),
        m_onPress(std::move(onPress)) {
    setBackgroundColor(SHEET_COLOR);
    setSeparatorStyle(SEPARATOR_NONE);
    setRowHeight(ROW_HEIGHT + 1);
    setDataSource(this);
    setDelegate(this);
  }

  int numberOfRows(TableView&, int) override { return m_count; }
  Ref<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
    // The cast below holds because this table queues only TextCells under "text". A reused cell
    // still carries another row's text, so the text is set on old and new cells alike.
    Ref<TableViewCell> cell = table.dequeueReusableCell("text");
    if (!cell) cell = make<TextCell>();
    static_cast<TextCell&>(*cell).setText(m_textOf(size_t(path.row)));
    return cell;
  }
  void didSelectRow(TableView& table, IndexPath path) override {
    // The selection is undone before the action runs, so a row acts like a button and does not
    // stay selected.
    table.deselectRow(path, false);
    m_onPress(size_t(path.row));
  }

 private:
  const int m_count;
  std::function<std::string(size_t)> m_textOf;
  std::function<void(size_t)> m_onPress;
};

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

// A row without an action still becomes a button, with an empty function to call, so pressing it
// does nothing. Rows stack in the order they were added.
void StandInSheet::addRow(std::string text, std::function<void()> onPress) {
  Ref<View> row = make<TextButton>(
      std::move(text), rowFont(), onPress ? std::move(onPress) : [] {});
  row->setBackgroundColor(ROW_COLOR);
  m_rows.push_back(row);
  addSubview(row);
  setNeedsLayout();
}

void StandInSheet::setList(size_t count, std::function<std::string(size_t)> textOf,
                           std::function<void(size_t)> onPress) {
  setContent(make<TextList>(count, std::move(textOf), std::move(onPress)));
}

// The text is inset 4 * MARGIN = 24 points on both sides: on a sheet 320 wide the label is 272
// wide. The label resizes with its parent, which layoutSubviews fits to the sheet.
void StandInSheet::setNote(const std::string& text) {
  const Rect below{0, BAR_HEIGHT, bounds().width, bounds().height - BAR_HEIGHT};
  Ref<View> content = make<View>(below);
  Ref<Label> note = make<Label>(Rect{4 * MARGIN, 0, below.width - 8 * MARGIN, below.height});
  note->setAutoresizingMask(FLEXIBLE_WIDTH | FLEXIBLE_HEIGHT);
  note->setText(text);
  note->setFont(rowFont());
  note->setTextColor(Color::white());
  note->setTextAlignment(TextAlignment::CENTER);
  note->setNumberOfLines(0);
  content->addSubview(note);
  setContent(content);
}

// Only one content view is held: a new list, note or view replaces the one before it. Rows from
// addRow stay, and they share the space under the bar with the content.
void StandInSheet::setContent(Ref<View> content) {
  if (m_content) m_content->removeFromSuperview();
  m_content = std::move(content);
  addSubview(m_content);
  setNeedsLayout();
}

void StandInSheet::layoutSubviews() {
  const float width = bounds().width;
  if (m_content) m_content->setFrame({0, BAR_HEIGHT, width, bounds().height - BAR_HEIGHT});
  // On a sheet 320 wide the button is at x = 320 - 80 - 6 = 234, y = 6, and 80 by 32 in size.
  m_button->setFrame({width - BUTTON_WIDTH - MARGIN, MARGIN, BUTTON_WIDTH, BAR_HEIGHT - 2 * MARGIN});
  // Row i begins at 45 + 45 * i, so the first three are at 45, 90 and 135, each one point below
  // what precedes it.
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
