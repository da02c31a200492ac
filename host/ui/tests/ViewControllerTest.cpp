/*
 * Checks how view controllers build their views, present one another modally and dismiss again,
 * mostly by comparing a shared text log with the exact sequence of callbacks expected. Each
 * controller appends its own name and the callback to the log, with "(a)" marking an animated
 * change, so both order and animation are tested in one string. Animated cases advance time in
 * steps to look at the state before and after the slide ends. Others check the presented view's
 * place in the window under turned interfaces and on tablets, where touches land, and how long a
 * presenter lives.
 */
#include "ControllerTestSupport.h"

#include <host/ui/InterfaceTurn.h>

namespace {

using host::Rect;
using host::ui::make;
using host::ui::Ref;
using host::ui::View;
using host::ui::ViewController;
using uitest::expectRect;
using uitest::LoggingController;
using uitest::LoggingView;

class ViewControllerTest : public uitest::ControllerTest {
 protected:
  Ref<LoggingController> root = make<LoggingController>("root", log);
  Ref<LoggingController> sheet = make<LoggingController>("sheet", log);

  void SetUp() override {
    window.addSubview(root->view());
    // Builds the sheet's view early, so that its load entries are cleared with root's and the
    // tests' logs start with the first appearance callback.
    sheet->view();
    log.clear();
  }
};

TEST_F(ViewControllerTest, ViewIsBuiltOnceOnFirstUseAndSitsOnTheResponderChain) {
  // A log of its own, because the load entries that SetUp clears from the shared one are the
  // subject here.
  std::string loadLog;
  Ref<LoggingController> controller = make<LoggingController>("c", loadLog);
  EXPECT_FALSE(controller->isViewLoaded());
  View* view = controller->view();
  EXPECT_EQ(loadLog, "c:loadView c:viewDidLoad ");
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(loadLog, "c:loadView c:viewDidLoad ");
  expectRect(view->frame(), {0, 20, 320, 460});  // the application frame

  window.addSubview(view);
  EXPECT_EQ(view->nextResponder(), controller.get());
  EXPECT_EQ(controller->nextResponder(), &window);
  EXPECT_EQ(loadLog, "c:loadView c:viewDidLoad ") << "adding the view sends no appearance callbacks";
}

TEST_F(ViewControllerTest, AnimatedPresentationAndDismissalCallBackWhenTheSlideEnds) {
  root->presentModalViewController(sheet, true);
  EXPECT_EQ(root->modalViewController(), sheet.get());
  EXPECT_EQ(sheet->parentViewController(), root.get());
  EXPECT_EQ(log, "sheet:willAppear(a) root:willDisappear(a) ");
  EXPECT_EQ(sheet->view()->window(), &window);
  // The slide is still running at 290 and over by 310, so the two "did" callbacks must fall in the
  // last 20.
  turn(290);
  EXPECT_EQ(log, "sheet:willAppear(a) root:willDisappear(a) ");
  settle(20);
  EXPECT_EQ(log, "sheet:willAppear(a) root:willDisappear(a) sheet:didAppear(a) root:didDisappear(a) ");
  expectRect(inWindow(*sheet->view()), {0, 20, 320, 460});

  log.clear();
  sheet->dismissModalViewControllerAnimated(true);  // goes to the presenter
  // The presenter forgets the sheet at once, but the sheet's view stays in the window until the
  // slide out has ended.
  EXPECT_EQ(root->modalViewController(), nullptr);
  EXPECT_EQ(log, "sheet:willDisappear(a) root:willAppear(a) ");
  EXPECT_EQ(sheet->view()->window(), &window) << "still sliding out";
  settle(310);
  EXPECT_EQ(log, "sheet:willDisappear(a) root:willAppear(a) sheet:didDisappear(a) root:didAppear(a) ");
  EXPECT_EQ(sheet->view()->window(), nullptr);
  EXPECT_EQ(sheet->parentViewController(), nullptr);
  EXPECT_EQ(window.subviews().back(), root->view());
}

TEST_F(ViewControllerTest, DismissalDuringTheSlideInEndsOnlyTheDismissal) {
  root->presentModalViewController(sheet, true);
  turn(100);
  root->dismissModalViewControllerAnimated(false);
  EXPECT_EQ(sheet->view()->window(), nullptr);
  // 100 + 300 passes the time at which the slide in would have ended. The log must still hold no
  // sheet:didAppear or root:didDisappear from the presentation cut short.
  turn(300);
  turn();
  EXPECT_EQ(
      log,
      "sheet:willAppear(a) root:willDisappear(a) sheet:willDisappear root:willAppear sheet:didDisappear "
      "root:didAppear ");
}

TEST_F(ViewControllerTest, PresentedViewIsTurnedWithTheStatusBar) {
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_RIGHT);
  root->presentModalViewController(sheet, false);
  EXPECT_EQ(log, "sheet:willAppear root:willDisappear sheet:didAppear root:didDisappear ");
  View& view = *sheet->view();
  // 480 x 320 turned, less 20 for the status bar, leaves 480 x 300; in window coordinates the free
  // strip is x 300 to 320.
  expectRect(view.bounds(), {0, 0, 480, 300});
  expectRect(view.superview()->bounds(), {0, 0, 480, 320});
  // The status bar's edge (the portrait right, orientation 3) stays free.
  expectRect(inWindow(view), {0, 0, 300, 480});
  uitest::expectPoint(view.convertPoint({0, 0}, nullptr), {300, 0});  // the interface's top left

  // Turning while the sheet is presented lays it out again: the free strip moves to x 0 to 20,
  // then upside down to y 460 to 480.
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_LEFT);
  expectRect(inWindow(view), {20, 0, 300, 480});
  uitest::expectPoint(view.convertPoint({0, 0}, nullptr), {20, 480});
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_PORTRAIT_UPSIDE_DOWN);
  expectRect(inWindow(view), {0, 0, 320, 460});
  uitest::expectPoint(view.convertPoint({0, 0}, nullptr), {320, 460});
}

TEST_F(ViewControllerTest, FormSheetOnlyOnTablets) {
  sheet->setModalPresentationStyle(ViewController::MODAL_FORM_SHEET);
  root->presentModalViewController(sheet, false);
  expectRect(inWindow(*sheet->view()), {0, 20, 320, 460});  // phones show it full screen
  root->dismissModalViewControllerAnimated(false);

  useTablet();
  log.clear();
  root->presentModalViewController(sheet, false);
  // 540 x 620 centred: 114 + 540 + 114 = 768 and 202 + 620 + 202 = 1024. In landscape the box in
  // the window swaps its sides, giving 74 and 242.
  expectRect(inWindow(*sheet->view()), {114, 202, 540, 620});
  EXPECT_EQ(log, "sheet:willAppear sheet:didAppear ") << "the presenter stays in sight";
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_LEFT);
  expectRect(inWindow(*sheet->view()), {74, 242, 620, 540});
}

TEST_F(ViewControllerTest, TouchesOutsideThePresentedViewReachNothingBelow) {
  useTablet();
  Ref<LoggingView> below = make<LoggingView>("below", Rect{0, 0, 100, 100}, log);
  root->view()->addSubview(below);
  sheet->setModalPresentationStyle(ViewController::MODAL_FORM_SHEET);
  root->presentModalViewController(sheet, false);
  log.clear();
  // The point is inside below and outside the sheet, which starts at (114, 202). Since a form
  // sheet leaves the presenter's view in the window, only the presentation keeps the tap from it.
  tap({50, 50});
  EXPECT_EQ(log, "");
  root->dismissModalViewControllerAnimated(false);
  log.clear();
  tap({50, 50});
  EXPECT_EQ(log, "below:began below:ended ");
}

TEST_F(ViewControllerTest, ChainsOfPresentationsDismissFromTheBottom) {
  Ref<LoggingController> top = make<LoggingController>("top", log);
  root->presentModalViewController(sheet, false);
  root->presentModalViewController(top, false);  // handed on to the sheet
  EXPECT_EQ(sheet->modalViewController(), top.get());
  EXPECT_EQ(top->parentViewController(), sheet.get());
  // One call on the first presenter takes down the whole chain, the sheet's own presentation
  // included.
  root->dismissModalViewControllerAnimated(false);
  EXPECT_EQ(top->view()->window(), nullptr);
  EXPECT_EQ(sheet->view()->window(), nullptr);
  EXPECT_EQ(sheet->modalViewController(), nullptr);
}

TEST_F(ViewControllerTest, APresenterLetGoStaysUntilItsPresentationIsDismissed) {
  std::string presenterLog;
  Ref<LoggingController> presenter = make<LoggingController>("p", presenterLog);
  window.addSubview(presenter->view());
  presenter->presentModalViewController(sheet, true);
  // The presenter loses its place in the window and the test's reference while the slide is
  // running, yet its later callbacks must still arrive.
  presenter->view()->removeFromSuperview();
  presenter = nullptr;
  settle(310);
  // An assertion that ends the test, since the dismissal below goes through this parent.
  ASSERT_NE(sheet->parentViewController(), nullptr);
  sheet->dismissModalViewControllerAnimated(true);
  settle(310);
  EXPECT_EQ(sheet->view()->window(), nullptr);
  EXPECT_EQ(sheet->parentViewController(), nullptr);
  EXPECT_EQ(presenterLog,
            "p:loadView p:viewDidLoad p:willDisappear(a) p:didDisappear(a) p:willAppear(a) p:didAppear(a) ");
}

}  // namespace
