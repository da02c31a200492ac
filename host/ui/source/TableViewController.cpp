/*
 * Runs a screen made of one table and serves as its data source and delegate. loadView builds and
 * wires the table, the first appearance fills it, and the destructor takes back the wiring.
 */
#include <host/Screen.h>
#include <host/ui/TableViewController.h>

namespace host::ui {

TableViewController::~TableViewController() {
  // The table may outlive its controller in a superview: it must not call back into it.
  if (TableView* table = isViewLoaded() ? tableView() : nullptr) {
    // Another object may have been set since loadView, so only links to this controller are cut.
    if (table->dataSource() == this) table->setDataSource(nullptr);
    if (table->delegate() == this) table->setDelegate(nullptr);
  }
}

TableView* TableViewController::tableView() {
  return dynamic_cast<TableView*>(view());
}

void TableViewController::loadView() {
  Ref<TableView> table = make<TableView>(Screen::main().applicationFrame());
  table->setAutoresizingMask(View::FLEXIBLE_WIDTH | View::FLEXIBLE_HEIGHT);
  table->setDataSource(this);
  table->setDelegate(this);
  setTableView(std::move(table));
}

void TableViewController::viewWillAppear(bool animated) {
  TableView* table = tableView();
  if (!table) return;
  // Only the first appearance with a table reloads; the selection is read afterwards, from the
  // reloaded table.
  if (!m_appeared) table->reloadData();
  m_appeared = true;
  const std::optional<IndexPath> selected = table->indexPathForSelectedRow();
  if (m_clearsSelectionOnViewWillAppear && selected) table->deselectRow(*selected, animated);
}

void TableViewController::viewDidAppear(bool) {
  if (TableView* table = tableView()) table->flashScrollIndicators();
}

}  // namespace host::ui
