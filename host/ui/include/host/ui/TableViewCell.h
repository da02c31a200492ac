#ifndef HOST_UI_TABLEVIEWCELL_H
#define HOST_UI_TABLEVIEWCELL_H

#include <host/ui/View.h>

#include <string>

namespace host::ui {

// One row of a table view: 320 by 44 points at first, with a content view that follows its size.
// A touch that began in the cell (on it or forwarded to it from its content) and ends there
// selects the cell's row; a touch whose beginning went elsewhere does not. A selected cell with a
// selection style is drawn tinted. What it cannot do: accessories, editing, the built-in labels.
class TableViewCell : public View {
 public:
  enum SelectionStyle { SELECTION_NONE = 0, SELECTION_BLUE = 1, SELECTION_GRAY = 2 };

  explicit TableViewCell(std::string reuseIdentifier);

  const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
  View* contentView() const { return m_contentView.get(); }
  SelectionStyle selectionStyle() const { return m_selectionStyle; }
  void setSelectionStyle(SelectionStyle style);
  bool isSelected() const { return m_selected; }
  virtual void setSelected(bool selected, bool animated);
  // Told when the table hands the cell out again from its reuse queue.
  virtual void prepareForReuse() {}

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

 private:
  std::string m_reuseIdentifier;
  Ref<View> m_contentView;
  SelectionStyle m_selectionStyle = SELECTION_BLUE;
  bool m_selected = false;
  Ref<Touch> m_touch;  // began in this cell and not yet ended
};

}  // namespace host::ui

#endif
