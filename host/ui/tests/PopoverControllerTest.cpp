/*
 * Checks where a popover is placed, who gets the touches around it and which calls reach its
 * delegate and its content controller. A tablet window in landscape holds one root view, and the
 * tests present popovers from anchor rectangles given in that root's coordinates. Two logs are
 * kept apart: the delegate's own, with its should and did calls, and the fixture's, into which
 * content controllers and views write. Touches go in as window points, so root points are
 * converted first. Animated steps need the loop turned with settle() or turn() before their end
 * can be checked.
 */
#include "ControllerTestSupport.h"

#include <host/ui/InterfaceTurn.h>
#include <host/ui/PopoverController.h>

namespace {

using host::Rect;
using host::Size;
using host::ui::make;
using host::ui::PopoverController;
using host::ui::PopoverView;
using host::ui::Ref;
using host::ui::View;
using uitest::expectRect;
using uitest::LoggingController;
using uitest::LoggingView;

// Answers the dismissal question as told and logs the delegate calls.
class PopoverLog : public host::ui::PopoverControllerDelegate {
 public:
  // False keeps the popover up when an outside touch asks to dismiss it.
  bool allowsDismissal = true;
  std::string log;
  bool popoverControllerShouldDismissPopover(PopoverController&) override {
    log += "should ";
    return allowsDismissal;
  }
  void popoverControllerDidDismissPopover(PopoverController&) override { log += "did "; }
};

class PopoverControllerTest : public uitest::ControllerTest {
 protected:
  Ref<View> root = make<View>();  // the tablet's root: interface coordinates
  Ref<LoggingController> content = make<LoggingController>("content", log);
  Ref<PopoverController> popover = make<PopoverController>(content);
  PopoverLog delegate;

  void SetUp() override {
    useTablet();
    host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_RIGHT);
    window.addSubview(root);
    // The expected boxes count on the root measuring 1024 by 768 once it is turned.
    host::ui::placeTurned(*root, window.bounds(), host::INTERFACE_LANDSCAPE_RIGHT);
    popover->setDelegate(&delegate);
    popover->setPopoverContentSize({320, 200}, false);
    // Loads the content's view now, so that its loading calls are wiped with the log and do not
    // show up in the tests' expectations.
    content->view();
    log.clear();
  }
  // A window point for a point of the root.
  host::Point at(float x, float y) { return root->convertPoint({x, y}, nullptr); }
  void present(bool animated = false) {
    popover->presentPopoverFromRect({100, 300, 60, 40}, root.get(), host::ui::POPOVER_ARROW_LEFT, animated);
  }
};

TEST_F(PopoverControllerTest, PopoverViewSitsAboveTheContentInInterfaceCoordinates) {
  present();
  View* contentView = content->view();
  // One container lies between the content's view and the popover view, hence two steps up.
  auto* popoverView = dynamic_cast<PopoverView*>(contentView->superview()->superview());
  ASSERT_NE(popoverView, nullptr);
  EXPECT_EQ(popoverView, popover->popoverView());
  EXPECT_EQ(popover->popoverArrowDirection(), host::ui::POPOVER_ARROW_LEFT);
  // The content's 320 x 200 gets 8 points on every side, which makes 336 x 216. x is the anchor's
  // right edge, 100 + 60; y is the anchor's middle less half the box, 320 - 108 = 212.
  expectRect(popoverView->frame(), {160, 212, 336, 216});  // right of the anchor, centred on it
  expectRect(popoverView->superview()->bounds(), {0, 0, 1024, 768});
  expectRect(contentView->frame(), {0, 0, 320, 200});

  // Moved by its frame's x, it shows there.
  Rect frame = popoverView->frame();
  frame.x = 500;
  popoverView->setFrame(frame);
  expectRect(contentView->convertRect(contentView->bounds(), root.get()), {508, 220, 320, 200});

  popover->setPopoverContentSize({320, 400}, false);
  // A new size keeps the box's corner, even one moved by hand: it is not placed at the anchor
  // again.
  expectRect(popoverView->frame(), {500, 212, 336, 416});
  expectRect(contentView->frame(), {0, 0, 320, 400});
}

TEST_F(PopoverControllerTest, PlacedOnTheFirstAllowedSideWhereItFits) {
  using namespace host::ui;
  // The arrow names the box's side that faces the anchor, so UP means the box is below it. The
  // second box ends at 542 + 216 = 758, 10 short of the bottom. The third would end at 856, so it
  // goes above, at 600 - 216 = 384. The last may only go right of its anchor, where it would run
  // from 940 to 1276; it is pushed back to 678, ending at 1014, and covers the anchor.
  struct Case {
    Rect anchor;
    unsigned allowed;
    unsigned chosen;
    Rect box;
  } cases[] = {
      {{400, 100, 40, 40}, POPOVER_ARROW_ANY, POPOVER_ARROW_UP, {252, 140, 336, 216}},
      {{400, 502, 40, 40}, POPOVER_ARROW_ANY, POPOVER_ARROW_UP, {252, 542, 336, 216}},  // just fits below
      {{400, 600, 40, 40}, POPOVER_ARROW_ANY, POPOVER_ARROW_DOWN, {252, 384, 336, 216}},
      {{900, 300, 40, 40},
       POPOVER_ARROW_LEFT | POPOVER_ARROW_RIGHT,
       POPOVER_ARROW_RIGHT,
       {564, 212, 336, 216}},
      {{900, 300, 40, 40}, POPOVER_ARROW_LEFT, POPOVER_ARROW_LEFT, {678, 212, 336, 216}},  // kept on screen
  };
  for (const Case& c : cases) {
    popover->presentPopoverFromRect(c.anchor, root.get(), c.allowed, false);
    EXPECT_EQ(popover->popoverArrowDirection(), c.chosen) << host::toString(c.anchor);
    expectRect(popover->popoverView()->frame(), c.box);
    popover->dismissPopoverAnimated(false);
  }
}

TEST_F(PopoverControllerTest, PassthroughViewsTakeOutsideTouchesWhateverLiesAbove) {
  Ref<LoggingView> passthrough = make<LoggingView>("bar", Rect{0, 700, 1024, 68}, log);
  Ref<LoggingView> above = make<LoggingView>("big", Rect{0, 600, 1024, 168}, log);
  Ref<LoggingView> other = make<LoggingView>("other", Rect{0, 0, 100, 100}, log);
  root->addSubview(passthrough);
  // Added after the bar, so it lies over it: its y 600..768 includes the bar's 700..768.
  root->addSubview(above);
  root->addSubview(other);
  popover->setPassthroughViews({passthrough});
  // A refusal leaves the popover up, so that several outside taps can be counted by their
  // "should".
  delegate.allowsDismissal = false;
  present();
  log.clear();

  tap(at(50, 720));  // on the bar, under the big view
  EXPECT_EQ(log, "bar:began bar:ended ");
  EXPECT_EQ(delegate.log, "");
  tap(at(50, 650));  // only the big view there: an outside touch
  tap(at(50, 50));
  EXPECT_EQ(delegate.log, "should should ");
  EXPECT_EQ(log, "bar:began bar:ended ") << "outside touches reach nothing";
  tap(at(300, 300));  // inside the box: the content's own
  EXPECT_EQ(delegate.log, "should should ");
  EXPECT_TRUE(popover->isPopoverVisible());
}

// A popover on its way out takes no touch: while it fades, a touch reaches the popover shown under
// it, not its passthrough views (which would take it as a touch beside every popover).
TEST_F(PopoverControllerTest, APopoverOnItsWayOutLetsTouchesThroughToThePopoverUnderIt) {
  // Covers the whole root: if the fading popover still took the touch, this passthrough view would
  // get it and log "beside".
  Ref<LoggingView> beside = make<LoggingView>("beside", Rect{0, 0, 1024, 768}, log);
  root->addSubview(beside);
  present();
  Ref<LoggingView> page = make<LoggingView>("page", Rect{0, 0, 320, 200}, log);
  content->view()->addSubview(page);
  Ref<PopoverController> above = make<PopoverController>(make<LoggingController>("above", log));
  above->setPassthroughViews({beside});
  above->presentPopoverFromRect({600, 300, 60, 40}, root.get(), host::ui::POPOVER_ARROW_LEFT, false);
  above->dismissPopoverAnimated(true);
  // Stops in the middle of the fade; with the 110 further down it makes the 210 that other tests
  // allow for a whole one.
  turn(100);
  log.clear();

  const Rect shown = inWindow(*page);
  tap({shown.midX(), shown.midY()});
  EXPECT_EQ(log, "page:began page:ended ");
  settle(110);
  EXPECT_EQ(above->popoverView(), nullptr);
}

TEST_F(PopoverControllerTest, OnlyTheUsersDismissalIsReported) {
  present(true);
  EXPECT_EQ(log, "content:willAppear(a) ");
  settle(210);
  EXPECT_EQ(log, "content:willAppear(a) content:didAppear(a) ");

  log.clear();
  tap(at(900, 50));
  EXPECT_EQ(delegate.log, "should did ");
  // The popover counts as gone once the tap is accepted, while didDisappear waits for the end of
  // the fade.
  EXPECT_FALSE(popover->isPopoverVisible());
  EXPECT_EQ(log, "content:willDisappear(a) ");
  settle(210);
  EXPECT_EQ(log, "content:willDisappear(a) content:didDisappear(a) ");
  EXPECT_EQ(content->view()->window(), nullptr);
  // The popover's covering view sits above the root in the window, so the root being last again
  // shows that it was removed.
  EXPECT_EQ(window.subviews().back(), root.get());

  delegate.log.clear();
  present();
  // Dismissed by code, the popover neither asks nor tells its delegate.
  popover->dismissPopoverAnimated(false);
  EXPECT_EQ(delegate.log, "");
  EXPECT_EQ(window.subviews().back(), root.get());
}

TEST_F(PopoverControllerTest, ReplacedContentTakesTheOldOnesPlace) {
  present();
  log.clear();
  Ref<LoggingController> next = make<LoggingController>("next", log);
  popover->setContentViewController(next);
  popover->setPopoverContentSize({320, 100}, true);
  // The old content leaves completely before the new view is even loaded.
  EXPECT_EQ(log,
            "content:willDisappear content:didDisappear next:loadView next:viewDidLoad next:willAppear "
            "next:didAppear ");
  EXPECT_EQ(content->view()->superview(), nullptr);
  EXPECT_EQ(next->view()->superview()->superview(), popover->popoverView());
  // The frame has its final value at once, though the size change was asked for with animation.
  expectRect(next->view()->frame(), {0, 0, 320, 100});
}

TEST_F(PopoverControllerTest, AnOwnerThatLetsGoTakesThePopoverAway) {
  present();
  // Being on screen does not keep the controller alive: dropping this reference removes the
  // popover without a turn of the loop.
  popover = nullptr;
  EXPECT_EQ(window.subviews().back(), root.get());
}

}  // namespace
