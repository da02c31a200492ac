/*
 * Shows sections of rows in a scrolling view while keeping cells only for the rows in sight. A
 * reload asks the data source for its counts, titles and heights and stores each row's top and
 * height; layout, hit testing, scrolling to a row and separators all read those stored positions.
 * Each layout then puts cells that left the view into queues by reuse identifier and asks the data
 * source for cells for rows that came in. The selection is kept as a path in the table, apart from
 * the cells.
 */
#include <host/ui/TableView.h>

#include <host/ui/GraphicsContext.h>
#include <host/ui/Label.h>

#include <algorithm>

namespace host::ui {

float TableViewDelegate::heightForRow(TableView& table, IndexPath) {
  return table.rowHeight();
}

TableView::TableView(const Rect& frame) : ScrollView(frame) {
  // The first layout loads the rows.
  setNeedsLayout();
}

TableView::~TableView() {
  // A queued reload captures this and was registered under it, so it must not run after the table
  // is gone.
  RunLoop::main().cancelPerforms(this);
}

void TableView::setDataSource(TableViewDataSource* source) {
  // Before the first load, the layout asked for here does the loading. Later layouts do not
  // measure again, so a source changed after that needs reloadData to show its rows.
  m_dataSource = source;
  setNeedsLayout();
}

// The base class keeps a pointer of its own for scrolling events; the two must be set together.
void TableView::setDelegate(TableViewDelegate* delegate) {
  m_delegate = delegate;
  ScrollView::setDelegate(delegate);
}

void TableView::setSeparatorStyle(SeparatorStyle style) {
  m_separatorStyle = style;
  setNeedsDisplay();
}

void TableView::setSeparatorColor(const Color& color) {
  m_separatorColor = color;
  setNeedsDisplay();
}

// Calls made before the run loop gets to the reload are merged into one. The cells and positions
// stay as they were until then.
void TableView::reloadData() {
  if (m_reloadQueued) return;
  m_reloadQueued = true;
  RunLoop::main().perform([this] { reloadNow(); }, this);
}

void TableView::reloadNow() {
  // Cleared first, so a reloadData call made by the data source during this reload queues another
  // one.
  m_reloadQueued = false;
  // Set before the work begins, so a layout during it does not start loading again.
  m_loaded = true;
  // Every row is asked again: the cells shown go back to the queues first.
  const auto visible = std::move(m_visibleCells);
  // A moved-from map has no guaranteed contents, so it is emptied explicitly.
  m_visibleCells.clear();
  for (const auto& entry : visible) enqueue(entry.second);
  // Headers and rows are both placed from the sections measured here, so this comes before them.
  measure();
  rebuildHeaders();
  showVisibleRows();
  setNeedsDisplay();
}

// Stacks rows and headers from the top down. With rows 44 high, a titled header of 23 and one of
// three rows above it, the rows start at 0, 67 and 111, the header at 44, and the content is 155
// high.
void TableView::measure() {
  m_sections.clear();
  if (!m_dataSource) return;
  float top = 0;
  const int sections = m_dataSource->numberOfSections(*this);
  for (int s = 0; s < sections; ++s) {
    Section section;
    section.title = m_dataSource->titleForHeader(*this, s);
    // Plain tables give the header height only to sections that have a title.
    section.headerHeight = section.title.empty() ? 0 : m_sectionHeaderHeight;
    const int rows = m_dataSource->numberOfRows(*this, s);
    // Limited to the rows there are, so the two stacking calls together cover every row once.
    const int aboveHeader = std::clamp(m_dataSource->rowsAboveHeader(*this, s), 0, rows);
    const auto stackRows = [&](int from, int to) {
      for (int r = from; r < to; ++r) {
        const float height = m_delegate ? m_delegate->heightForRow(*this, {s, r}) : m_rowHeight;
        section.rowTops.push_back(top);
        section.rowHeights.push_back(height);
        top += height;
      }
    };
    stackRows(0, aboveHeader);
    section.headerTop = top;
    top += section.headerHeight;
    stackRows(aboveHeader, rows);
    m_sections.push_back(std::move(section));
  }
  setContentSize({bounds().width, top});
}

// Runs while no cell is shown, so headers go in at index 0 and the cells inserted later, also at
// 0, end up behind them. Header frames are in content coordinates and scroll along with the rows.
void TableView::rebuildHeaders() {
  for (const Ref<View>& header : m_headers) header->removeFromSuperview();
  m_headers.clear();
  for (int s = 0; s < numberOfSections(); ++s) {
    if (m_sections[s].title.empty()) continue;
    const Rect frame = rectForHeader(s);
    Ref<View> header = make<View>(frame);
    header->setBackgroundColor(Color{0.56f, 0.62f, 0.68f, 0.9f});
    header->setAutoresizingMask(FLEXIBLE_WIDTH);
    Ref<Label> title = make<Label>(
        Rect{HEADER_TEXT_INSET, 0, std::max(0.0f, frame.width - 2 * HEADER_TEXT_INSET), frame.height});
    title->setText(m_sections[s].title);
    title->setFont(Font::boldSystemFont(17));
    title->setTextColor(Color::white());
    title->setAutoresizingMask(FLEXIBLE_WIDTH);
    header->addSubview(title);
    // Above the cells, below everything else added to the table.
    insertSubview(header, m_visibleCells.size());
    m_headers.push_back(header);
  }
}

// The cell keeps its contents in the queue; prepareForReuse is called only when it is taken out
// again.
void TableView::enqueue(const Ref<TableViewCell>& cell) {
  cell->removeFromSuperview();
  m_reusableCells[cell->reuseIdentifier()].push_back(cell);
}

// Returns null when nothing is queued under the identifier, and the data source then makes a cell.
// A returned cell has left the queue, so it cannot be handed out twice.
Ref<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
  auto found = m_reusableCells.find(identifier);
  if (found == m_reusableCells.end() || found->second.empty()) return nullptr;
  Ref<TableViewCell> cell = found->second.back();
  found->second.pop_back();
  cell->prepareForReuse();
  return cell;
}

void TableView::layoutSubviews() {
  if (!m_loaded) return reloadNow();
  // Only the width follows the bounds; row heights stay as measured until the next reload.
  if (contentSize().width != bounds().width) setContentSize({bounds().width, contentSize().height});
  showVisibleRows();
}

void TableView::showVisibleRows() {
  const Rect view = bounds();
  // Rows that left are handled before new ones are added, so their cells can be reused in the same
  // pass.
  for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
    if (exists(it->first) && rectForRow(it->first).intersects(view)) {
      ++it;
      continue;
    }
    enqueue(it->second);
    it = m_visibleCells.erase(it);
  }
  if (!m_dataSource) return;
  for (int s = 0; s < numberOfSections(); ++s) {
    for (int r = 0; r < numberOfRows(s); ++r) {
      const IndexPath path{s, r};
      const Rect rect = rectForRow(path);
      if (!rect.intersects(view)) continue;
      auto shown = m_visibleCells.find(path);
      if (shown == m_visibleCells.end()) {
        Ref<TableViewCell> cell = m_dataSource->cellForRow(*this, path);
        // A row without a cell stays empty and is asked for again at the next layout.
        if (!cell) continue;
        // A reused cell may carry another row's state. Setting it from m_selected also brings the
        // selection back when its row scrolls into view again.
        cell->setSelected(m_selected == path, false);
        // Behind every other subview.
        insertSubview(cell, 0);
        shown = m_visibleCells.emplace(path, cell).first;
      }
      // Cells already shown are placed again too, so they follow a changed width.
      shown->second->setFrame(rect);
    }
  }
}

bool TableView::exists(IndexPath path) const {
  return path.section >= 0 && path.section < numberOfSections() && path.row >= 0 &&
         path.row < numberOfRows(path.section);
}

int TableView::numberOfRows(int section) const {
  return section >= 0 && section < numberOfSections() ? int(m_sections[section].rowTops.size()) : 0;
}

// A path that does not exist gives a null rectangle, which scrollToRow uses to ignore it.
Rect TableView::rectForRow(IndexPath path) const {
  if (!exists(path)) return Rect::null();
  const Section& section = m_sections[path.section];
  return {0, section.rowTops[path.row], bounds().width, section.rowHeights[path.row]};
}

Rect TableView::rectForHeader(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect::null();
  return {0, m_sections[section].headerTop, bounds().width, m_sections[section].headerHeight};
}

std::optional<IndexPath> TableView::indexPathForRow(Point point) const {
  for (int s = 0; s < numberOfSections(); ++s) {
    for (int r = 0; r < numberOfRows(s); ++r) {
      if (rectForRow({s, r}).contains(point)) return IndexPath{s, r};
    }
  }
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
  for (const auto& [path, shown] : m_visibleCells) {
    if (shown.get() == &cell) return path;
  }
  return std::nullopt;
}

// Looks only among the cells shown, so a valid row that is out of sight gives null. It never
// creates a cell, unlike the data source's method of the same name.
TableViewCell* TableView::cellForRow(IndexPath path) const {
  const auto found = m_visibleCells.find(path);
  return found == m_visibleCells.end() ? nullptr : found->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
  std::vector<TableViewCell*> cells;
  for (const auto& entry : m_visibleCells) cells.push_back(entry.second.get());
  return cells;
}

void TableView::scrollToRow(IndexPath path, ScrollPosition position, bool animated) {
  const Rect row = rectForRow(path);
  if (row.isNull()) return;
  const Rect view = bounds();
  // SCROLL_NONE moves as little as needed. In a view showing 100 to 500, a row from 480 to 524
  // gives 524 - 400 = 124, while a row wholly in sight leaves y at 100.
  float y = view.y;
  switch (position) {
    case SCROLL_NONE:
      if (row.y < view.y)
        y = row.y;
      else if (row.maxY() > view.maxY())
        y = row.maxY() - view.height;
      break;
    case SCROLL_TOP:
      y = row.y;
      break;
    case SCROLL_MIDDLE:
      y = row.y + row.height / 2 - view.height / 2;
      break;
    case SCROLL_BOTTOM:
      y = row.maxY() - view.height;
      break;
  }
  // The position asked for may lie outside the content: centering a first row 44 high in a view
  // 400 high gives 22 - 200 = -178, which is clamped to 0.
  setContentOffset(clampedOffset({view.x, y}), animated);
}

void TableView::selectRow(IndexPath path, bool animated) {
  // At most one row is selected. The path is stored even when its row has no cell; showVisibleRows
  // applies it later.
  if (m_selected && *m_selected != path) deselectRow(*m_selected, animated);
  m_selected = path;
  if (TableViewCell* cell = cellForRow(path)) cell->setSelected(true, animated);
}

void TableView::deselectRow(IndexPath path, bool animated) {
  // With nothing selected the comparison is also unequal, so this covers that case too.
  if (m_selected != path) return;
  m_selected.reset();
  if (TableViewCell* cell = cellForRow(path)) cell->setSelected(false, animated);
}

void TableView::cellWasTapped(TableViewCell& cell) {
  // The delegate may release the table during its calls, so a reference is held until the end.
  const Ref<TableView> keep(this);
  const std::optional<IndexPath> tapped = indexPathForCell(cell);
  if (!tapped) return;
  // The delegate can answer with another row, or with none to refuse the tap. Calling selectRow
  // directly skips both delegate calls.
  const std::optional<IndexPath> chosen = m_delegate ? m_delegate->willSelectRow(*this, *tapped) : tapped;
  if (!chosen) return;
  selectRow(*chosen, false);
  if (m_delegate) m_delegate->didSelectRow(*this, *chosen);
}

void TableView::drawRect(GraphicsContext& context, const Rect&) {
  if (m_separatorStyle == SEPARATOR_NONE) return;
  context.setFillColor(m_separatorColor);
  for (int s = 0; s < numberOfSections(); ++s) {
    for (int r = 0; r < numberOfRows(s); ++r) {
      const Rect row = rectForRow({s, r});
      // The line takes the last point inside the row, so a row from 0 to 44 has it at 43 and no
      // extra height is needed.
      context.fillRect({row.x, row.maxY() - 1, row.width, 1});
    }
  }
}

}  // namespace host::ui
