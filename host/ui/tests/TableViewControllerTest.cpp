/*
 * Checks how a table controller wires up the table it owns, when appearing reloads rows or clears
 * the selection, and what remains of the link once the controller is gone. The list controller
 * answers from a row count that tests change and counts the questions, which tells a fresh load
 * from kept rows. Presentation goes through a root controller whose view sits in the window, and a
 * run loop turn follows, because table loading waits for one.
 */
#include "ControllerTestSupport.h"

#include <host/ui/TableViewController.h>

#include <vector>

namespace {

using host::Rect;
using host::ui::IndexPath;
using host::ui::make;
using host::ui::Ref;
using host::ui::TableView;
using host::ui::TableViewCell;
using host::ui::View;
using host::ui::ViewController;
using uitest::expectRect;

// A list of rows; counts the questions its table asks.
class ListController : public host::ui::TableViewController {
 public:
  int rows = 2;
  int rowCountQuestions = 0;

  int numberOfRows(TableView&, int) override {
    ++rowCountQuestions;
    return rows;
  }
  Ref<TableViewCell> cellForRow(TableView& table, IndexPath) override {
    // The queue gives null until a cell with this identifier is free for reuse, so the first rows
    // get new cells.
    Ref<TableViewCell> cell = table.dequeueReusableCell("row");
    return cell ? cell : make<TableViewCell>("row");
  }
};

class TableViewControllerTest : public uitest::ControllerTest {
 protected:
  Ref<ViewController> root = make<ViewController>();
  Ref<ListController> list = make<ListController>();

  void SetUp() override { window.addSubview(root->view()); }
  void present() {
    root->presentModalViewController(list, false);
    turn();
  }
  void dismiss() {
    root->dismissModalViewControllerAnimated(false);
    turn();
  }
};

TEST_F(TableViewControllerTest, ViewIsATableOfTheApplicationFrameAskingTheController) {
  TableView* table = list->tableView();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(list->view(), table);
  EXPECT_EQ(table->dataSource(), list.get());
  EXPECT_EQ(table->delegate(), list.get());
  expectRect(table->frame(), {0, 20, 320, 460});

  Ref<View> parent = make<View>(Rect{0, 0, 320, 460});
  table->setFrame(parent->bounds());
  parent->addSubview(table);
  parent->setFrame({0, 0, 200, 300});
  expectRect(table->frame(), {0, 0, 200, 300});  // resizes with its superview

  window.addSubview(parent);
  turn();
  EXPECT_EQ(table->numberOfRows(0), 2);
  // Row 1 starts under one row of 44 points, with no header above it.
  EXPECT_FLOAT_EQ(table->rectForRow({0, 1}).y, 44);
  EXPECT_EQ(table->nextResponder(), list.get());

  list->setView(make<View>());
  EXPECT_EQ(list->tableView(), nullptr);
}

TEST_F(TableViewControllerTest, FirstAppearanceReloadsTheRowsAndEveryAppearanceClearsTheSelection) {
  TableView& table = *list->tableView();
  // Loads two rows before the controller has appeared, so the three rows counted after present()
  // can only come from a reload on appearance.
  window.addSubview(&table);
  turn();
  table.removeFromSuperview();
  list->rows = 3;
  table.selectRow({0, 1}, false);
  present();
  EXPECT_EQ(table.numberOfRows(0), 3);
  EXPECT_EQ(table.indexPathForSelectedRow(), std::nullopt);

  // Later appearances keep the rows until the controller reloads them.
  dismiss();
  list->rows = 4;
  // An unchanged count after present() proves that no reload was made, even though rows is now 4.
  const int questions = list->rowCountQuestions;
  table.selectRow({0, 2}, false);
  present();
  EXPECT_EQ(list->rowCountQuestions, questions);
  EXPECT_EQ(table.numberOfRows(0), 3);
  EXPECT_EQ(table.indexPathForSelectedRow(), std::nullopt);

  dismiss();
  list->setClearsSelectionOnViewWillAppear(false);
  table.selectRow({0, 2}, false);
  present();
  ASSERT_TRUE(table.indexPathForSelectedRow());
  EXPECT_EQ(*table.indexPathForSelectedRow(), (IndexPath{0, 2}));
  EXPECT_TRUE(table.cellForRow({0, 2})->isSelected());
}

TEST_F(TableViewControllerTest, ATableThatOutlivesItsControllerAsksNothingOfIt) {
  Ref<TableView> table = list->tableView();
  window.addSubview(table);
  turn();
  // Drops the fixture's reference, while the local one keeps the table alive past its controller.
  list = nullptr;
  EXPECT_EQ(table->dataSource(), nullptr);
  EXPECT_EQ(table->delegate(), nullptr);
  table->reloadData();
  turn();
  EXPECT_EQ(table->numberOfSections(), 0);
}

}  // namespace
