#ifndef HOST_UI_TABLEVIEWCONTROLLER_H
#define HOST_UI_TABLEVIEWCONTROLLER_H

#include <host/ui/TableView.h>
#include <host/ui/ViewController.h>

namespace host::ui {

// A controller whose view is a plain table view that resizes with its superview; the controller
// is the table's data source and delegate (subclasses answer the rows). The first time the view is
// about to appear the table asks for its rows again; every time, the selected row is deselected
// unless clearsSelectionOnViewWillAppear is off; once it has appeared its scroll indicators flash.
// What it cannot do: the grouped style, editing, scrolling a text field out from under the
// keyboard (there is no on-screen keyboard).
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  TableViewController() = default;
  ~TableViewController() override;

  // The view, built on first use; null when a view that is no table was set.
  TableView* tableView();
  // Becomes the view; its data source and delegate are left as they are.
  void setTableView(Ref<TableView> table) { setView(std::move(table)); }

  bool clearsSelectionOnViewWillAppear() const { return m_clearsSelectionOnViewWillAppear; }
  void setClearsSelectionOnViewWillAppear(bool clears) { m_clearsSelectionOnViewWillAppear = clears; }

  // A table of the application frame, this controller its data source and delegate.
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

 private:
  bool m_clearsSelectionOnViewWillAppear = true;
  bool m_appeared = false;
};

}  // namespace host::ui

#endif
