/*
 * Checks how a table cell hands its work to the one skinned view inside it: the element, the form
 * values, the index path, selection and the row's height. Cells are built for an element and a
 * skin type, changed through the cell's own methods, and then judged by the state of the view. The
 * last two tests cover the loading view with its spinner and a text field that can pass touches on
 * to its parent.
 */
#include "LMSkinnedTableViewCell.h"
#include "LMTabLoadingView.h"
#include "LMTextField.h"
#include "SkinTestSupport.h"

#include <gtest/gtest.h>

using host::Dictionary;
using host::Rect;
using host::ui::Ref;
using namespace skintest;

namespace {

class LMSkinnedTableViewCellTest : public SkinTest {
 protected:
  RecordingSkinDelegate m_delegate;
  std::string m_log;  // written by views the window keeps to its end

  // Builds a cell with caching on and m_delegate as the view's delegate. The form is passed by
  // pointer and written to by form elements, so it has to outlive the cell; rows without form
  // values leave it null.
  Ref<LMSkinnedTableViewCell> cell(Dictionary element, const std::string& type, Dictionary* form = nullptr) {
    return host::ui::make<LMSkinnedTableViewCell>(client(), std::move(element), skin(type), type, form, true,
                                                  &m_delegate);
  }

  // The highlight overlay, when the view shows one.
  static bool highlighted(LMSkinnedTableViewCell& cell) { return !cell.skinnedView()->subviews().empty(); }
};

TEST_F(LMSkinnedTableViewCellTest, TheCellHoldsOneSkinnedViewFillingItsContentView) {
  Dictionary form;
  const auto made = cell({{"type", "form_switch"}, {"formid", "f"}}, "form_switch", &form);
  EXPECT_EQ(made->reuseIdentifier(), "form_switch");
  EXPECT_EQ(made->selectionStyle(), host::ui::TableViewCell::SELECTION_NONE);
  LMSkinnedView* view = made->skinnedView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->superview(), made->contentView());
  EXPECT_EQ(view->tag(), 3001);
  EXPECT_EQ(view->frame(), made->contentView()->bounds());
  EXPECT_EQ(view->delegate(), &m_delegate);
  EXPECT_TRUE(view->shouldCache());
  // Building the switch has put its default of 0 into the caller's form, which was empty until
  // then.
  EXPECT_EQ(form.at("f"), host::Value(0));
  // It follows the content view's size.
  made->setFrame({0, 0, 480, 60});
  EXPECT_EQ(view->frame(), (Rect{0, 0, 480, 60}));

  made->setIndexPath(host::ui::IndexPath{1, 4});
  EXPECT_EQ(view->tableIndexPath(), (host::ui::IndexPath{1, 4}));
  EXPECT_EQ(made->indexPath(), (host::ui::IndexPath{1, 4}));

  // Reused for another row of the same kind.
  form["g"] = 1;
  // The same view is kept and takes over the new element. The form holds 1 for "g", so the switch
  // shows as depressed, and the last argument turns the caching off.
  made->updateWithUIElement({{"type", "form_switch"}, {"formid", "g"}}, &form, false);
  EXPECT_EQ(made->skinnedView(), view);
  EXPECT_EQ(view->depressedButton(), "switch");
  EXPECT_FALSE(view->shouldCache());
}

TEST_F(LMSkinnedTableViewCellTest, ARowWithALinkHighlightsWhileSelectedOnPhonesOnly) {
  const auto linked = cell({{"href", "page.cuid"}, {"text", "Linked"}}, "row");
  const auto plain = cell({{"text", "Plain"}}, "row");
  for (LMSkinnedTableViewCell* row : {linked.get(), plain.get()}) row->setSelected(true, false);
  EXPECT_TRUE(linked->isSelected());
  EXPECT_TRUE(highlighted(*linked));
  EXPECT_FLOAT_EQ(linked->skinnedView()->subviews()[0]->alpha(), 0.4f);
  // Both rows take the highlighted state, but only the one with an "href" gets the overlay on top.
  EXPECT_TRUE(plain->skinnedView()->isHighlighted());
  EXPECT_FALSE(highlighted(*plain));
  linked->setSelected(false, false);
  EXPECT_FALSE(highlighted(*linked));

  // The rows made so far are not used after the session is released. The tablet's cell is made
  // only once the screen has its new size, and its link then brings no overlay.
  LMPrivateSession::releaseSharedInstance();
  host::Screen::main().configure(768, 1024, 1);
  const auto onTablet = cell({{"href", "page.cuid"}}, "row");
  onTablet->setSelected(true, false);
  EXPECT_FALSE(highlighted(*onTablet));
}

TEST_F(LMSkinnedTableViewCellTest, TheRowHeightIsTheViewsOnceStretchyTextHasGrownIt) {
  EXPECT_FLOAT_EQ(cell({{"text", "Row"}}, "row")->determineHeightForRow(), 44);
  const std::string text = "A banner that says rather more than one line of it can hold, so it wraps";
  const auto banner = cell({{"text", text}}, "banner");
  // The banner's background is 36 points high, its stretchy item 20.
  EXPECT_GT(banner->determineHeightForRow(), 36);
  // The row is the background with the stretchy item's height exchanged for the label's: a label
  // 60 points high would give 36 - 20 + 60 = 76.
  EXPECT_FLOAT_EQ(banner->determineHeightForRow(),
                  36 - 20 + banner->skinnedView()->stretchyLabel()->frame().height);
}

TEST_F(LMSkinnedTableViewCellTest, ACellWithoutItsViewDoesNothing) {
  const auto made = cell({}, "row");
  // With the view out of the hierarchy the cell has none to pass calls to, and each of them must
  // cope with that. The index path is lost as well, because the view holds it, and the height is
  // 0.
  made->skinnedView()->removeFromSuperview();
  EXPECT_EQ(made->skinnedView(), nullptr);
  made->updateWithUIElement({}, nullptr, false);
  made->setIndexPath(host::ui::IndexPath{1, 1});
  made->setSelected(true, false);
  EXPECT_EQ(made->indexPath(), std::nullopt);
  EXPECT_FLOAT_EQ(made->determineHeightForRow(), 0);
}

TEST_F(LMSkinnedTableViewCellTest, TheLoadingViewShowsASpinnerAt160By160WhateverItsSize) {
  const auto loading = host::ui::make<LMTabLoadingView>(client().theming(), Rect{0, 0, 768, 1004});
  EXPECT_EQ(loading->backgroundColor(), LMTheming::uiColorFromString(PANEL));
  EXPECT_TRUE(loading->isOpaque());
  EXPECT_EQ(loading->autoresizingMask(),
            unsigned(host::ui::View::FLEXIBLE_WIDTH | host::ui::View::FLEXIBLE_HEIGHT));
  host::ui::ActivityIndicator* spinner = loading->spinner();
  // The next line reads the first subview, so the test stops here unless there is exactly one.
  ASSERT_EQ(loading->subviews().size(), 1u);
  EXPECT_EQ(loading->subviews()[0].get(), spinner);
  EXPECT_EQ(spinner->style(), host::ui::ActivityIndicator::WHITE_LARGE);
  EXPECT_TRUE(spinner->isAnimating());
  // The centre is a fixed point and not the middle of the view, which would be (384, 502) at this
  // size.
  EXPECT_EQ(spinner->center(), (host::Point{160, 160}));
  EXPECT_EQ(spinner->frame().size(), (host::Size{37, 37}));
  // Only the background and the spinner show: the view draws nothing of its own.
  EXPECT_EQ(
      inkBox(*picture({768, 1004}, [&](host::ui::GraphicsContext& c) { loading->drawRect(c, {}); })).width,
      0);
}

TEST_F(LMSkinnedTableViewCellTest, ATextFieldPassesItsTouchesOnFirstWhenAskedTo) {
  const auto parent = host::ui::make<uitest::LoggingView>("parent", Rect{0, 0, 320, 100}, m_log);
  const auto field = host::ui::make<LMTextField>(Rect{10, 10, 200, 30});
  parent->addSubview(field);
  m_window->addSubview(parent);
  EXPECT_FALSE(field->passThroughEvents());
  // The point lies within both the field and its parent. Without passing on, the field keeps the
  // touch and the parent logs nothing.
  tap({20, 20});
  EXPECT_EQ(m_log, "");
  EXPECT_TRUE(field->isEditing());
  // Ends the editing, so that the check after the second tap shows what that tap did and not what
  // was left of the first.
  field->resignFirstResponder();

  field->setPassThroughEvents(true);
  tap({20, 20});
  // The parent sees the whole touch, began and ended, and the field starts editing all the same.
  EXPECT_EQ(m_log, "parent:began parent:ended ");
  EXPECT_TRUE(field->isEditing());
  field->resignFirstResponder();
}

}  // namespace
