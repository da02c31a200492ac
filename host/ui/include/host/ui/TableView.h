#ifndef HOST_UI_TABLEVIEW_H
#define HOST_UI_TABLEVIEW_H

#include <host/ui/ScrollView.h>
#include <host/ui/TableViewCell.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host::ui {

class Label;
class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
};

inline bool operator==(const IndexPath& a, const IndexPath& b) {
  return a.section == b.section && a.row == b.row;
}
inline bool operator!=(const IndexPath& a, const IndexPath& b) {
  return !(a == b);
}
inline bool operator<(const IndexPath& a, const IndexPath& b) {
  return a.section != b.section ? a.section < b.section : a.row < b.row;
}

// What a table shows.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRows(TableView& table, int section) = 0;
  // A cell for the row, new or from table.dequeueReusableCell.
  virtual Ref<TableViewCell> cellForRow(TableView& table, IndexPath path) = 0;
  // Empty: the section has no header.
  virtual std::string titleForHeader(TableView&, int /*section*/) { return {}; }
  // How many of the section's first rows stand above its header (a bar that leads the whole
  // table, say); 0: the header heads the section.
  virtual int rowsAboveHeader(TableView&, int /*section*/) { return 0; }
};

// Told of the table's selections and scrolling; answers row heights.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  virtual float heightForRow(TableView& table, IndexPath path);
  // The row to select instead of path, or none to select nothing.
  virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath path) { return path; }
  virtual void didSelectRow(TableView&, IndexPath) {}
};

// A plain table: sections of rows stacked down a scroll view, each section headed by its title
// (sectionHeaderHeight high) when it has one, below the rows the data source puts above it. Only
// the rows in view have cells; a cell that leaves the view waits in a queue per reuse identifier
// for dequeueReusableCell. reloadData asks everything again on the next run-loop turn; until then
// the table keeps its old rows. Cells stand behind every other subview, so views added to the table
// stay above them. Selection is made by touches (see TableViewCell) and stays until deselected.
// What it cannot do: the grouped style, editing, index titles, footers, floating headers, row
// animations.
class TableView : public ScrollView {
 public:
  static constexpr float DEFAULT_ROW_HEIGHT = 44;
  static constexpr float DEFAULT_SECTION_HEADER_HEIGHT = 22;
  // A header's title starts this far in from each side, where a row's own text usually starts.
  static constexpr float HEADER_TEXT_INSET = 10;
  enum ScrollPosition { SCROLL_NONE = 0, SCROLL_TOP = 1, SCROLL_MIDDLE = 2, SCROLL_BOTTOM = 3 };
  enum SeparatorStyle { SEPARATOR_NONE = 0, SEPARATOR_SINGLE_LINE = 1 };

  explicit TableView(const Rect& frame = Rect{});
  ~TableView() override;

  TableViewDataSource* dataSource() const { return m_dataSource; }
  // Not owned.
  void setDataSource(TableViewDataSource* source);
  TableViewDelegate* delegate() const { return m_delegate; }
  // Not owned; also the scroll view's delegate.
  void setDelegate(TableViewDelegate* delegate);

  float rowHeight() const { return m_rowHeight; }
  void setRowHeight(float height) { m_rowHeight = height; }
  float sectionHeaderHeight() const { return m_sectionHeaderHeight; }
  void setSectionHeaderHeight(float height) { m_sectionHeaderHeight = height; }
  SeparatorStyle separatorStyle() const { return m_separatorStyle; }
  void setSeparatorStyle(SeparatorStyle style);
  const Color& separatorColor() const { return m_separatorColor; }
  void setSeparatorColor(const Color& color);

  // Asks the data source and delegate again on the next turn.
  void reloadData();
  Ref<TableViewCell> dequeueReusableCell(const std::string& identifier);

  int numberOfSections() const { return int(m_sections.size()); }
  int numberOfRows(int section) const;
  // In the table's content coordinates; null for a row that does not exist.
  Rect rectForRow(IndexPath path) const;
  Rect rectForHeader(int section) const;
  std::optional<IndexPath> indexPathForRow(Point point) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
  // The cell shown for the row; null when the row is out of view.
  TableViewCell* cellForRow(IndexPath path) const;
  std::vector<TableViewCell*> visibleCells() const;
  // SCROLL_NONE scrolls as little as shows the whole row.
  void scrollToRow(IndexPath path, ScrollPosition position, bool animated);

  std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
  // Without asking the delegate.
  void selectRow(IndexPath path, bool animated);
  void deselectRow(IndexPath path, bool animated);
  // A touch lifted in cell: selects its row through the delegate.
  void cellWasTapped(TableViewCell& cell);

  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, const Rect& rect) override;

 protected:
  void didScroll() override { setNeedsLayout(); }

 private:
  struct Section {
    float headerTop = 0;
    float headerHeight = 0;
    std::string title;
    std::vector<float> rowTops;
    std::vector<float> rowHeights;
  };

  TableViewDataSource* m_dataSource = nullptr;
  TableViewDelegate* m_delegate = nullptr;
  float m_rowHeight = DEFAULT_ROW_HEIGHT;
  float m_sectionHeaderHeight = DEFAULT_SECTION_HEADER_HEIGHT;
  SeparatorStyle m_separatorStyle = SEPARATOR_SINGLE_LINE;
  Color m_separatorColor = Color::gray(0.88f);
  bool m_loaded = false;
  bool m_reloadQueued = false;
  std::vector<Section> m_sections;
  std::map<IndexPath, Ref<TableViewCell>> m_visibleCells;
  std::map<std::string, std::vector<Ref<TableViewCell>>> m_reusableCells;
  std::vector<Ref<View>> m_headers;
  std::optional<IndexPath> m_selected;

  void reloadNow();
  void measure();
  void rebuildHeaders();
  void enqueue(const Ref<TableViewCell>& cell);
  // Cells for the rows in view; rows out of view give theirs up.
  void showVisibleRows();
  bool exists(IndexPath path) const;
};

}  // namespace host::ui

#endif
