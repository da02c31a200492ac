/*
 * Puts one skinned view in a table row and hands the row's calls on to it. The constructor builds
 * the view, tags it and adds it to the content view; later calls find it there again by its tag
 * and skip their view work, or answer an empty value, when it is not found. Reuse swaps the
 * element and form model but keeps the skin the cell was built with.
 */
#include "LMSkinnedTableViewCell.h"

#include "LMPrivateSession.h"

LMSkinnedTableViewCell::LMSkinnedTableViewCell(LMScreenParts& parts, host::Dictionary uiElement,
                                               std::optional<host::Dictionary> skinDescription,
                                               std::string reuseIdentifier, host::Dictionary* formModel,
                                               bool shouldCache, LMSkinnedViewDelegate* delegate)
    : TableViewCell(std::move(reuseIdentifier)) {
  // Read first, because uiElement is moved into the view below.
  const bool hasLink = uiElement.count("href") != 0;
  const host::Size size = contentView()->bounds().size();
  const host::ui::Ref<LMSkinnedView> view =
      host::ui::make<LMSkinnedView>(parts, std::move(uiElement), std::move(skinDescription),
                                    host::Rect{0, 0, size.width, size.height}, formModel, shouldCache);
  view->setAutoresizingMask(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT);
  view->setTag(SKINNED_VIEW_TAG);
  view->setDelegate(delegate);
  // Without this flag the view only stores the highlighted state that setSelected passes on, and
  // shows nothing.
  if (hasLink && !parts.session().isRunningOniPad()) view->set_shouldHighlightOnTouch(true);
  setSelectionStyle(SELECTION_NONE);
  contentView()->addSubview(view);
}

LMSkinnedView* LMSkinnedTableViewCell::skinnedView() const {
  // Null both when no view has the tag and when the tagged view is of another class.
  return dynamic_cast<LMSkinnedView*>(contentView()->viewWithTag(SKINNED_VIEW_TAG));
}

void LMSkinnedTableViewCell::updateWithUIElement(host::Dictionary uiElement, host::Dictionary* formModel,
                                                 bool shouldCache) {
  LMSkinnedView* view = skinnedView();
  if (!view) return;
  view->updateWithUIElement(std::move(uiElement), formModel, shouldCache);
  setNeedsDisplay();
}

void LMSkinnedTableViewCell::setSelected(bool selected, bool animated) {
  if (LMSkinnedView* view = skinnedView()) view->setHighlighted(selected);
  TableViewCell::setSelected(selected, animated);
}

void LMSkinnedTableViewCell::setIndexPath(std::optional<host::ui::IndexPath> path) {
  if (LMSkinnedView* view = skinnedView()) view->setTableIndexPath(path);
}

std::optional<host::ui::IndexPath> LMSkinnedTableViewCell::indexPath() const {
  LMSkinnedView* view = skinnedView();
  return view ? view->tableIndexPath() : std::nullopt;
}

float LMSkinnedTableViewCell::determineHeightForRow() {
  LMSkinnedView* view = skinnedView();
  if (!view) return 0;
  // This may replace the view's frame, so the height is read only afterwards.
  view->updateFrameForContent();
  return view->frame().height;
}
