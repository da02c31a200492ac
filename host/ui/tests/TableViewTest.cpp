#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Label.h>
#include <host/ui/TableView.h>
#include <host/ui/Window.h>

#include <optional>

namespace {

using host::Point;
using host::Rect;
using host::ui::IndexPath;
using host::ui::make;
using host::ui::Ref;
using host::ui::TableView;
using host::ui::TableViewCell;
using host::ui::Touch;
using host::ui::View;
using uitest::LoggingView;

// Sections of rows with optional titles and heights; logs what the table asks and does.
class Rows : public host::ui::TableViewDataSource, public host::ui::TableViewDelegate {
 public:
  std::vector<int> rows{3, 20};
  std::vector<std::string> titles{"", "Second"};
  float tallRowHeight = 0;  // row 0 of section 1, when set
  int leadingRows = 0;      // rows of section 1 above its header
  std::optional<IndexPath> redirect;
  std::string log;
  int cellsMade = 0;

  int numberOfSections(TableView&) override { return int(rows.size()); }
  int numberOfRows(TableView&, int section) override { return rows[section]; }
  std::string titleForHeader(TableView&, int section) override { return titles[section]; }
  int rowsAboveHeader(TableView&, int section) override { return section == 1 ? leadingRows : 0; }
  Ref<TableViewCell> cellForRow(TableView& table, IndexPath path) override {
    Ref<TableViewCell> cell = table.dequeueReusableCell("row");
    if (!cell) {
      cell = make<TableViewCell>("row");
      ++cellsMade;
    }
    cell->setTag(path.section * 100 + path.row);
    return cell;
  }
  float heightForRow(TableView& table, IndexPath path) override {
    return path == IndexPath{1, 0} && tallRowHeight ? tallRowHeight
                                                    : TableViewDelegate::heightForRow(table, path);
  }
  std::optional<IndexPath> willSelectRow(TableView&, IndexPath path) override {
    log += "will:" + name(path) + " ";
    return redirect ? redirect : path;
  }
  void didSelectRow(TableView&, IndexPath path) override { log += "did:" + name(path) + " "; }

 private:
  static std::string name(IndexPath p) { return std::to_string(p.section) + "." + std::to_string(p.row); }
};

class TableViewTest : public uitest::PhoneWindowTest {
 protected:
  Rows rows;
  std::string viewLog;  // what the views in cells saw: they live as long as the table
  Ref<TableView> table = make<TableView>(Rect{0, 0, 320, 200});

  void SetUp() override {
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window.addSubview(table);
    turn();
  }
};

// The label showing a section's title, in the table's coordinates; null when none shows it.
const host::ui::Label* headerTitle(const View& view, const std::string& title) {
  for (const Ref<View>& child : view.subviews()) {
    const auto* label = dynamic_cast<const host::ui::Label*>(child.get());
    if (label && label->text() == title) return label;
    if (const host::ui::Label* found = headerTitle(*child, title)) return found;
  }
  return nullptr;
}

TEST_F(TableViewTest, RowsStackUnderHeadersOnlyForTitledSections) {
  // Section 0 has no title: no header height; section 1's header is 22 high.
  uitest::expectRect(table->rectForRow({0, 0}), {0, 0, 320, 44});
  uitest::expectRect(table->rectForRow({0, 2}), {0, 88, 320, 44});
  uitest::expectRect(table->rectForHeader(1), {0, 132, 320, 22});
  uitest::expectRect(table->rectForRow({1, 0}), {0, 154, 320, 44});
  EXPECT_FLOAT_EQ(table->contentSize().height, 132 + 22 + 20 * 44);
  EXPECT_TRUE(table->rectForRow({1, 20}).isNull());
  EXPECT_EQ(table->indexPathForRow({5, 160}), (IndexPath{1, 0}));
  EXPECT_FALSE(table->indexPathForRow({5, 140}));

  // Heights from the delegate move every row below.
  rows.tallRowHeight = 100;
  table->setSectionHeaderHeight(30);
  table->reloadData();
  uitest::expectRect(table->rectForRow({1, 1}), {0, 198, 320, 44});  // not before the next turn
  turn();
  uitest::expectRect(table->rectForRow({1, 0}), {0, 162, 320, 100});
  uitest::expectRect(table->rectForRow({1, 1}), {0, 262, 320, 44});

  // A row the data source puts above the header stands between the sections, the header under it.
  rows.leadingRows = 1;
  table->reloadData();
  turn();
  uitest::expectRect(table->rectForRow({1, 0}), {0, 132, 320, 100});
  uitest::expectRect(table->rectForHeader(1), {0, 232, 320, 30});
  uitest::expectRect(table->rectForRow({1, 1}), {0, 262, 320, 44});
  EXPECT_EQ(table->indexPathForRow({5, 240}), std::nullopt);
  EXPECT_EQ(table->indexPathForRow({5, 140}), (IndexPath{1, 0}));
  tap({10, 140});  // where the header stood: nothing covers the row now
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));
  const host::ui::Label* title = headerTitle(*table, "Second");
  ASSERT_TRUE(title);
  EXPECT_FLOAT_EQ(title->convertRect(title->bounds(), table.get()).y, 232);
}

TEST_F(TableViewTest, HeaderTitlesStartWhereRowTextDoesAndFollowTheWidth) {
  const host::ui::Label* title = headerTitle(*table, "Second");
  ASSERT_TRUE(title);
  const float inset = TableView::HEADER_TEXT_INSET;
  uitest::expectRect(title->convertRect(title->bounds(), table.get()), {inset, 132, 320 - 2 * inset, 22});

  table->setFrame({0, 0, 480, 200});
  turn();
  uitest::expectRect(title->convertRect(title->bounds(), table.get()), {inset, 132, 480 - 2 * inset, 22});
}

TEST_F(TableViewTest, OnlyRowsInViewHaveCellsWhichAreReusedByIdentifier) {
  // 200 points show rows 0.0-0.2, 1.0 (154-198) and the top of 1.1.
  EXPECT_EQ(table->visibleCells().size(), 5u);
  EXPECT_EQ(table->cellForRow({1, 1})->tag(), 101);
  EXPECT_EQ(table->cellForRow({1, 2}), nullptr);
  uitest::expectRect(table->cellForRow({0, 1})->frame(), {0, 44, 320, 44});
  const int made = rows.cellsMade;

  table->setContentOffset({0, 500});
  turn();
  EXPECT_EQ(rows.cellsMade, made + 1);  // six rows now in view, five from the queue
  for (TableViewCell* cell : table->visibleCells()) {
    const auto path = table->indexPathForCell(*cell);
    ASSERT_TRUE(path);
    EXPECT_EQ(cell->tag(), path->section * 100 + path->row);
    EXPECT_TRUE(cell->frame().intersects(table->bounds()));
  }

  // reloadData asks for every row in view again, on the next turn.
  const int before = rows.cellsMade;
  rows.rows[1] = 5;
  table->reloadData();
  turn();
  EXPECT_EQ(rows.cellsMade, before);
  EXPECT_EQ(table->numberOfRows(1), 5);
  EXPECT_TRUE(table->visibleCells().size() <= 5);
}

TEST_F(TableViewTest, CellsStayBehindForeignSubviews) {
  Ref<View> dimming = make<View>(Rect{0, 0, 3000, 3000});
  table->addSubview(dimming);
  table->setContentOffset({0, 300});
  turn();
  EXPECT_EQ(table->subviews().back().get(), dimming.get());
  for (TableViewCell* cell : table->visibleCells()) EXPECT_EQ(cell->superview(), table.get());
}

TEST_F(TableViewTest, OffsetsSetBeforeAReloadAreKept) {
  rows.rows[1] = 40;
  table->reloadData();
  table->setContentOffset({0, 1000});
  turn();
  uitest::expectPoint(table->contentOffset(), {0, 1000});
  EXPECT_NE(table->cellForRow(table->indexPathForRow({5, 1010}).value()), nullptr);
}

TEST_F(TableViewTest, ScrollingToARowMovesAsLittleAsShowsItOrPutsItOnTop) {
  struct Case {
    float startY;
    IndexPath row;
    TableView::ScrollPosition position;
    float expectedY;
  } cases[] = {
      {0, {0, 1}, TableView::SCROLL_NONE, 0},          // already shown
      {0, {1, 3}, TableView::SCROLL_NONE, 330 - 200},  // row 1.3 is 286-330: its bottom at the bottom
      {300, {0, 1}, TableView::SCROLL_NONE, 44},       // above: its top at the top
      {0, {1, 3}, TableView::SCROLL_TOP, 286},
      {0, {1, 19}, TableView::SCROLL_TOP, 1034 - 200},  // never past the content's end
  };
  for (const Case& c : cases) {
    table->setContentOffset({0, c.startY});
    table->scrollToRow(c.row, c.position, false);
    EXPECT_FLOAT_EQ(table->contentOffset().y, c.expectedY) << c.row.section << "." << c.row.row;
  }
  // Animated: the model is final at once.
  table->setContentOffset({0, 0});
  table->scrollToRow({1, 3}, TableView::SCROLL_TOP, true);
  EXPECT_FLOAT_EQ(table->contentOffset().y, 286);
}

TEST_F(TableViewTest, ATapSelectsItsRowOnlyWhenItsBeginningReachedTheCell) {
  tap({10, 60});
  EXPECT_EQ(rows.log, "will:0.1 did:0.1 ");
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());

  // A view in the cell that keeps its began (a skinned button press) but forwards its end.
  TableViewCell* cell = table->cellForRow({0, 2});
  Ref<LoggingView> keepsBegan = make<LoggingView>("button", Rect{0, 0, 50, 44}, viewLog);
  cell->contentView()->addSubview(keepsBegan);
  rows.log.clear();
  window.sendTouch(Touch::BEGAN, 1, {10, 100});
  window.sendTouch(Touch::ENDED, 1, {10, 100});
  cell->touchesEnded(keepsBegan->lastEvent->allTouches(), keepsBegan->lastEvent.get());
  EXPECT_EQ(viewLog, "button:began button:ended ");
  EXPECT_EQ(rows.log, "");
  // When it forwards both, the row is selected, the old selection cleared.
  Ref<LoggingView> forwards = make<LoggingView>("label", Rect{100, 0, 50, 44}, viewLog, true);
  cell->contentView()->addSubview(forwards);
  tap({110, 100});
  EXPECT_EQ(rows.log, "will:0.2 did:0.2 ");
  EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());

  // The delegate may redirect or refuse; selection stays until cleared.
  rows.log.clear();
  rows.redirect = IndexPath{0, 0};
  tap({200, 60});
  EXPECT_EQ(rows.log, "will:0.1 did:0.0 ");
  table->deselectRow({0, 0}, false);
  EXPECT_FALSE(table->indexPathForSelectedRow());
  EXPECT_FALSE(table->cellForRow({0, 0})->isSelected());
}

TEST_F(TableViewTest, ADragOverTheRowsSelectsNothing) {
  window.sendTouch(Touch::BEGAN, 1, {10, 150});
  window.sendTouch(Touch::MOVED, 1, {10, 100});
  window.sendTouch(Touch::ENDED, 1, {10, 100});
  EXPECT_EQ(rows.log, "");
  EXPECT_FLOAT_EQ(table->contentOffset().y, 50);
}

}  // namespace
