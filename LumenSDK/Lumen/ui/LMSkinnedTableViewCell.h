#ifndef LMSKINNEDTABLEVIEWCELL_H
#define LMSKINNEDTABLEVIEWCELL_H

#include "LMSkinnedView.h"

#include <host/ui/TableViewCell.h>

#include <optional>
#include <string>

// A row of a page table: one skinned view for the row's element, filling the cell's content view
// (tagged SKINNED_VIEW_TAG, resizing with it). Selection shows only through the view's highlight,
// which a row with a link gets on phones.
class LMSkinnedTableViewCell : public host::ui::TableViewCell {
 public:
  static constexpr int SKINNED_VIEW_TAG = 3001;

  // formModel is not owned and may be null; the delegate is not owned.
  LMSkinnedTableViewCell(LMScreenParts& parts, host::Dictionary uiElement,
                         std::optional<host::Dictionary> skinDescription, std::string reuseIdentifier,
                         host::Dictionary* formModel, bool shouldCache, LMSkinnedViewDelegate* delegate);

  // A reused cell takes the element of its new row.
  void updateWithUIElement(host::Dictionary uiElement, host::Dictionary* formModel, bool shouldCache);
  void setSelected(bool selected, bool animated) override;
  // Null when the content view holds no skinned view.
  LMSkinnedView* skinnedView() const;
  void setIndexPath(std::optional<host::ui::IndexPath> path);
  std::optional<host::ui::IndexPath> indexPath() const;
  // The row's height: the view's, once its stretchy text has grown it.
  float determineHeightForRow();
};

#endif
