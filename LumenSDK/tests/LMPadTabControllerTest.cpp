#include "LMBlockUIViewController.h"
#include "LMLoginHandler.h"
#include "LMModalViewController.h"
#include "LMPadTabController.h"
#include "LMRedirectViewController.h"
#include "LMSMSViewController.h"
#include "LMScreens.h"
#include "LMSkinnedTableViewCell.h"
#include "LumenTestService.h"
#include "NavControllerProbe.h"
#include "PageTestSupport.h"

#include <host/Device.h>
#include <host/Json.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>
#include <host/ui/ScreenCover.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using host::Dictionary;
using host::Rect;
using uitest::expectRect;

using pagetest::url;
// The side bars of the client's theme: the full one as high as the landscape screen.
const float BAR_WIDTH = 92;
// The height fixes where the bar lands in the window: standing on its head, the full bar starts at
// 1024 - 768 = 256 and the basic one at 1024 - 353 = 671.
const float BAR_HEIGHT = 768;
const float BASIC_BAR_HEIGHT = 353;

// A tab of the side bar by its row, and the anchor of its popovers (5 points narrower).
host::Rect tabRect(int row) {
  // Rows repeat every 54 points, 44 of tab and 10 of gap. Row 2 gives {20, 118, 72, 44}.
  return {20, 10 + 54 * float(row), 72, 44};
}
host::Rect tabAnchor(int row) {
  // Only the width changes, so the left edge stays on the tab. The tab's 20 + 72 = 92 becomes 20 +
  // 67 = 87, the value of FIRST_ANCHOR_END.
  host::Rect anchor = tabRect(row);
  anchor.width -= 5;
  return anchor;
}
host::Point tabCentre(int row) {
  // Row 2 gives (56, 140). The point is in the bar's own coordinates, which equal the window's
  // only while the bar stands unturned in the top left corner.
  const host::Rect tab = tabRect(row);
  return {tab.x + tab.width / 2, tab.y + tab.height / 2};
}
// Where the first anchor ends.
const float FIRST_ANCHOR_END = 87;

// The tablet: a 768 x 1024 screen and window.
class LMPadTabControllerTest : public pagetest::PageTest {
 protected:
  // Replaced by each open(). The view of the controller before it stays on the window unless the
  // test takes it off, which is why the loops below end with removeFromSuperview().
  host::ui::Ref<LMPadTabController> m_controller;
  // Counts the notices posted once a rotation has finished putting popovers back.
  int m_recreatedNotices = 0;

  // The tablet's screen and window have to stand before start(), and the assertion after it
  // confirms that the session took the device for a tablet. Everything later relies on that
  // branch.
  void SetUp() override {
    PageTest::SetUp();
    host::Screen::main().configure(768, 1024, 1);
    m_window = std::make_unique<host::ui::Window>(Rect{0, 0, 768, 1024});
    m_window->setGameView(&m_glView);
    client().sessionLinks().fetchManager = &m_pages;
    start();
    ASSERT_TRUE(session().isRunningOniPad());
    session().setCurrentDeviceOrientation(1);
    // Selects the global mode, the default for these tests. A test that wants the basic bar sets
    // this to true before open().
    LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(false);
    m_screens.opened = true;
    // With their descriptions cached, the three tab pages can be shown without a completion from
    // the page source.
    cachePage("profiletab.cuid");
    cachePage("leaderboardtab.cuid");
    cachePage("challengestab.cuid");
    // The fixture is the observer's key, and the callback writes to the fixture, so TearDown has
    // to remove it before the fixture goes.
    host::NotificationCenter::defaultCenter().addObserver(
        this, LMPadTabController::POPOVER_RECREATED_NOTIFICATION, nullptr,
        [this](const host::Notification&) { ++m_recreatedNotices; });
  }
  // Takes things apart from the outside in: the observer first, then running animations, then the
  // view, then the controller. The turn lets work that was already queued run before the base
  // class clears up. System version and status bar orientation outlive a test, so they are put
  // back for the next one.
  void TearDown() override {
    host::NotificationCenter::defaultCenter().removeObserver(this);
    endAnimations();
    // m_controller is null in a test that never called open(), such as those that let the session
    // build the controller.
    if (m_controller && m_controller->isViewLoaded()) m_controller->view()->removeFromSuperview();
    m_controller = nullptr;
    turn();
    host::Device::setSystemVersion("4.1");
    host::Application::shared().setStatusBarOrientation(host::INTERFACE_PORTRAIT);
    PageTest::TearDown();
  }

  static LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }

  // The controller on the window, as the session puts it there, with its first page pushed.
  LMPadTabController& open(std::optional<std::string> tab = std::string("profiletab"),
                           std::optional<std::string> launchUrl = std::nullopt, bool loginRequired = true) {
    // The controller reads mode and orientation from the shared session and login handler, so
    // callers set those before this. Without a tab no popover opens and only the bar shows.
    m_controller = host::ui::make<LMPadTabController>(client());
    m_controller->initWithDefaultTabIdUrlStringTabPosition(tab, launchUrl, LMPadTabController::POSITION_SHOWN,
                                                           loginRequired);
    m_window->addSubview(m_controller->view());
    turn();
    return *m_controller;
  }

  // Until the tab press's hop back to the main thread has run.
  void waitForTabHop() {
    // A fatal assertion in a helper ends the helper, not the test. Callers therefore check the
    // stack or the shown address afterwards.
    ASSERT_TRUE(turnUntil([this] { return !m_controller->_backgroundThreadRunning(); }));
  }

  // "none" keeps a comparison readable when no page is shown, instead of reading through a null
  // description.
  std::string shownUrl() const {
    const auto shown = m_controller->currentDisplayedUiDescription();
    return shown ? shown->_url() : "none";
  }
  size_t stackSize() const { return m_controller->_popoverInfoStack().size(); }
  // Index 0 is the oldest popover, the page's; a picker opened over it is at 1.
  host::ui::PopoverController& popover(size_t index) const {
    return *m_controller->_popoverInfoStack().at(index).popover;
  }
  host::ui::View& root() const { return *m_controller->view(); }
  // Black at 0.3 is the layer's intercepting state. It is independent of the stack: the layer can
  // stay tinted while no popover is open, as the tab switch and rotation tests show.
  bool layerIsTinted() const {
    return m_controller->_bigButton()->backgroundColor() == host::ui::Color{0, 0, 0, 0.3f};
  }
  // The page controller's dimming, 0 without its dimming layer.
  static float dimmingOf(host::ui::PopoverController& popover) {
    // The cast is null for a popover that holds a picker, so such a popover counts as undimmed
    // rather than failing.
    auto* page = dynamic_cast<LMGenericTableViewController*>(popover.contentViewController());
    return page && page->_dimmingButton() ? page->_dimmingButton()->alpha() : 0;
  }
  // Filters the game's log down to the popover notices and keeps their order, so a test can prove
  // that YES and NO came once each and in that sequence.
  std::vector<std::string> popoverNotices() const {
    std::vector<std::string> notices;
    for (const std::string& call : m_delegate.calls) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (call.rfind("popovers", 0) == 0) notices.push_back(call);
    }
    return notices;
  }
};

TEST_F(LMPadTabControllerTest, TheScreenLayerShrinksToTheBarInTheCornerOfEachOrientationAndMode) {
  struct Case {
    int orientation;
    bool basic;
    host::Point origin;
  };
  // Origins are in the window's portrait coordinates. A bar 92 wide at the right edge starts at
  // 768 - 92 = 676, and a turned one at the bottom at 1024 - 92 = 932. In orientation 3 the basic
  // bar starts at 768 - 353 = 415, while the full bar fills all 768 points and starts at 0.
  const Case cases[] = {
      {1, false, {0, 0}}, {2, false, {676, 256}}, {3, false, {0, 0}},  {4, false, {0, 932}},
      {1, true, {0, 0}},  {2, true, {676, 671}},  {3, true, {415, 0}}, {4, true, {0, 932}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orientation) + (c.basic ? " basic" : " global"));
    session().setCurrentDeviceOrientation(c.orientation);
    // The flag is the reverse of the controller's own: first activation today means the basic bar
    // and _uiHasBeenActivated() false.
    LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(c.basic);
    // The session opens a tablet's screens on no tab: only the bar shows.
    LMPadTabController& controller = open(std::nullopt);
    EXPECT_EQ(controller._uiHasBeenActivated(), !c.basic);
    EXPECT_EQ(stackSize(), 0u);
    const float barHeight = c.basic ? BASIC_BAR_HEIGHT : BAR_HEIGHT;
    // In orientations 3 and 4 the layer is turned a quarter. Its bounds stay 92 wide and barHeight
    // high, while its frame in the window has the two sides swapped.
    const bool landscape = c.orientation >= 3;
    expectRect(root().bounds(), {0, 0, BAR_WIDTH, barHeight});
    expectRect(root().frame(), {c.origin.x, c.origin.y, landscape ? barHeight : BAR_WIDTH,
                                landscape ? BAR_WIDTH : barHeight});
    expectRect(controller._leftBarView()->frame(), {0, 0, BAR_WIDTH, barHeight});
    expectRect(controller._bigButton()->frame(), {0, 0, BAR_WIDTH, barHeight});
    EXPECT_FALSE(layerIsTinted());
    // The front of the list is the bottom of the pile. The big button has to lie under the bar, or
    // it would take the touches meant for the tabs.
    EXPECT_EQ(root().subviews().front().get(), controller._bigButton());
    EXPECT_EQ(root().subviews().back().get(), controller._leftBarView());
    EXPECT_EQ(*controller._leftBarSkin(), skin(c.basic ? "padnav_basic_left" : "padnav_left"));
    // The next round builds another controller, so this one's animations are finished and its view
    // is off the window first.
    endAnimations();
    root().removeFromSuperview();
  }
}

TEST_F(LMPadTabControllerTest, TheDefaultTabOpensInAPagePopoverPointingAtItsItem) {
  LMPadTabController& controller = open(std::string("leaderboardtab"));
  ASSERT_EQ(stackSize(), 1u);
  EXPECT_EQ(shownUrl(), url("leaderboardtab.cuid"));
  // The leaderboard is row 1, so its anchor is {20, 64, 67, 44} and the arrow points left at the
  // bar.
  host::ui::PopoverController& pagePopover = popover(0);
  EXPECT_TRUE(pagePopover.isPopoverVisible());
  EXPECT_EQ(pagePopover.popoverArrowDirection(), host::ui::POPOVER_ARROW_LEFT);
  EXPECT_EQ(controller._lastPopoverAdded(), &pagePopover);
  // The item's rectangle, 5 points narrower.
  expectRect(controller._popoverInfoStack()[0].startRect, tabAnchor(1));
  // The right end of the first anchor, 20 + 67. Later popovers are spread from this value, so it
  // has to be set by the first one.
  EXPECT_EQ(controller._firstPopoverNormalisedX(), FIRST_ANCHOR_END);
  EXPECT_EQ(pagePopover.popoverContentSize().width, 320);
  EXPECT_EQ(controller._leftBarView()->depressedButton(), "leaderboardtab");
  EXPECT_FALSE(controller._isFirstPageOfSession());
  // The screen layer covers the screen behind the bar, tinted.
  expectRect(root().frame(), {0, 0, 768, 1024});
  // With a popover open the layer grows from the bar's size to the whole screen, so that touches
  // outside the popover reach the controller; the bar keeps its size on top of it.
  expectRect(controller._bigButton()->frame(), {0, 0, 768, 1024});
  expectRect(controller._leftBarView()->frame(), {0, 0, BAR_WIDTH, BAR_HEIGHT});
  EXPECT_TRUE(layerIsTinted());
  EXPECT_TRUE(controller.isBackButtonDisabled());
  EXPECT_EQ(popoverNotices(), std::vector<std::string>{"popovers YES"});
  EXPECT_EQ(m_pages.calls, std::vector<std::string>{"prefetch tabs"});
  // The controller's own description belongs to the bar. The page's is a different one, found
  // through currentDisplayedUiDescription().
  EXPECT_EQ(controller._currentUIDescription()->_url(), url("globalnav.cuid"));
}

TEST_F(LMPadTabControllerTest, PushesReplaceThePageInItsPopoverAndPopsGoBackWithTheOffset) {
  LMPadTabController& controller = open();
  host::ui::PopoverController& pagePopover = popover(0);
  cachePage("friends.cuid", 30);
  auto* first = controller.currentDisplayedGenericTableViewController();
  // Scrolled before the push so that there is a position to save and to find again.
  first->tableView()->setContentOffset({0, 40});
  // "No stack push" refers to the popovers: their number stays 1 and the same popover gets the new
  // page, while the address history grows to 2.
  controller.pushViewWithNoStackPush(page("friends.cuid"), std::nullopt, 1, false);
  ASSERT_EQ(stackSize(), 1u);
  EXPECT_EQ(&popover(0), &pagePopover);
  EXPECT_EQ(shownUrl(), url("friends.cuid"));
  EXPECT_TRUE(controller.currentDisplayedGenericTableViewController()->_shouldHaveBackBar());
  EXPECT_EQ(controller.urlHistoryCount(), 2u);
  // The position of the page being left is stored in its own history entry at the moment of the
  // push.
  EXPECT_EQ(controller._viewUrlStack()[0]._rowOffset().y, 40);
  // The global mode keeps the bar's back button off while one popover is open: the page's back
  // bar goes back.
  EXPECT_TRUE(controller.isBackButtonDisabled());

  // Code 0 goes one page back inside the same popover, unlike the swipe codes 4 and 5.
  controller.popViewWithAnimation(0);
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
  EXPECT_EQ(controller.urlHistoryCount(), 1u);
  EXPECT_EQ(controller.currentDisplayedGenericTableViewController()->tableView()->contentOffset().y, 40);
  // The pointer is null after a pop although a page is still shown, so it can't be used to tell
  // whether a popover is open.
  EXPECT_EQ(controller._lastPopoverAdded(), nullptr);
  // Swapping pages inside an open popover is not reported to the game again.
  EXPECT_EQ(popoverNotices(), std::vector<std::string>{"popovers YES"});

  // Back from the only page closes the popover, and the game hears it once.
  controller.popViewWithAnimation(0);
  EXPECT_EQ(stackSize(), 0u);
  EXPECT_FALSE(pagePopover.isPopoverVisible());
  EXPECT_FALSE(layerIsTinted());
  expectRect(root().frame(), {0, 0, BAR_WIDTH, BAR_HEIGHT});
  EXPECT_EQ(popoverNotices(), (std::vector<std::string>{"popovers YES", "popovers NO"}));
}

// A pushed page's Back bar stands at the top of its popover, whole, and the page's first group
// header under it, as the window shows them; the other groups' headers head their rows.
TEST_F(LMPadTabControllerTest, ThePagesBackBarStandsWholeAboveItsFirstGroupHeader) {
  LMPadTabController& controller = open();
  const char* const contacts = R"({"uitype": "plaintable", "title": "Contacts", "groups": [
      {"title": "Your contacts", "items": [{"type": "row", "text": "Ann"}]},
      {"title": "Invite", "items": [{"type": "row", "text": "Bob"}]}]})";
  cache("contacts.cuid", *host::parseJson(contacts)->dictionary());
  controller.pushViewWithNoStackPush(page("contacts.cuid"), std::nullopt, 1, false);
  // Code 1 tells the controller that the description has just been cached.
  m_pages.notify(url("contacts.cuid"), 1);
  endAnimations();
  turn();
  LMGenericTableViewController* shown = controller.currentDisplayedGenericTableViewController();
  ASSERT_TRUE(shown);
  host::ui::TableView& table = *shown->tableView();
  // The back bar is row 0 of group 0, which moves the page's own rows of that group down by one:
  // "Ann" is at {0, 1}.
  auto* bar = dynamic_cast<LMSkinnedTableViewCell*>(table.cellForRow({0, 0}));
  ASSERT_TRUE(bar);
  ASSERT_EQ(host::Value::lookup(bar->skinnedView()->uiElement(), "type").stringValue(), "back_bar");
  host::ui::Picture picture(768, 1024);
  // At scale 1 one point is one pixel, so window coordinates index the picture directly.
  host::ui::Renderer::render(*m_window, picture, 1);
  // The popover's page starts with the bar, its own colour from its top edge to its bottom one.
  const host::Rect button = bar->skinnedView()->popoverRectForSkinItem("backbutton", 0, 0);
  // Samples just under the top edge, in the middle and just above the bottom edge. A header drawn
  // over any part of the bar would change the colour at one of the three.
  for (const float y : {3.0f, button.height / 2, button.height - 3}) {
    // Adding the table's bounds origin allows for a scrolled table, and the null target converts
    // to window coordinates.
    const host::Point place = table.convertPoint({button.maxX() - 20, table.bounds().y + y}, nullptr);
    EXPECT_TRUE(skintest::near(picture.pixel(int(place.x), int(place.y)), skintest::opaque(skintest::ACCENT)))
        << "at " << y;
  }
  // Down the page come the back bar, header 0, row {0, 1}, header 1, row {1, 0}. Only in the first
  // group does a row stand above the header.
  EXPECT_GE(table.rectForHeader(0).y, table.rectForRow({0, 0}).maxY());
  EXPECT_EQ(table.rectForRow({0, 1}).y, table.rectForHeader(0).maxY());
  EXPECT_EQ(table.rectForHeader(1).y, table.rectForRow({0, 1}).maxY());
  EXPECT_EQ(table.rectForRow({1, 0}).y, table.rectForHeader(1).maxY());
}

// A page that arrives after its push (the popover showed the progress indicator) is shown whole:
// the popover takes the height of all its rows at once.
TEST_F(LMPadTabControllerTest, APageThatArrivesLaterFitsItsPopoverToAllItsRows) {
  LMPadTabController& controller = open();
  // This page isn't cached yet, so the push opens it without its rows.
  controller.pushViewWithNoStackPush(page("form.cuid"), std::nullopt, 1, false);
  ASSERT_EQ(stackSize(), 1u);
  cachePage("form.cuid", 6);
  m_pages.notify(url("form.cuid"), 1);
  // Read before the turn on purpose: the height has to be right as soon as the completion is
  // handled, not one turn later.
  const float fitted = popover(0).popoverContentSize().height;
  turn();
  LMGenericTableViewController* shown = controller.currentDisplayedGenericTableViewController();
  ASSERT_EQ(shown->tableView()->numberOfRows(0), 7);  // the back bar and six rows
  EXPECT_FLOAT_EQ(fitted, shown->tableView()->contentSize().height);
  // The equality above would also hold if both heights were equally short. The floor of 6 x 44 =
  // 264 rules that out.
  EXPECT_GT(fitted, 6 * 44);
}

// A dialog over a page makes its popover at least 320 points high; once it is answered the popover
// fits the page again, whether the page asked (a confirmation) or the dialog came through the
// interface with an answer taker of its own.
TEST_F(LMPadTabControllerTest, APopoverFitsItsPageAgainOnceTheDialogOverItIsAnswered) {
  // Records the ids of the buttons pressed. The controller is handed its address, so it is
  // declared outside the loop and lives through the whole test.
  struct Answers : LMModalViewDelegate {
    std::vector<std::string> ids;
    void modalViewControllerButtonPressedWithId(LMModalViewController&, const std::string& id) override {
      ids.push_back(id);
    }
  } answers;
  const char* const startOver = R"({"uitype": "plaintable", "groups": [{"items": [
      {"type": "row", "text": "Forget my progress", "href": "forgotten.cuid",
       "yesnoconfirm": "Forget all your progress?"}]}]})";
  const auto confirmPage = cache("start_over.cuid", *host::parseJson(startOver)->dictionary());
  LMPadTabController& controller = open();
  controller.pushView(confirmPage, std::nullopt, 0);
  endAnimations();
  LMGenericTableViewController& shown = *controller.currentDisplayedGenericTableViewController();
  const float pageHeight = popover(0).popoverContentSize().height;
  // The test means something only if the page is shorter than the dialog's minimum; otherwise the
  // popover's height would not change.
  ASSERT_LT(pageHeight, LMGenericTableViewController::MIN_TOTAL_HEIGHT_WITH_DIALOG);

  for (const bool throughInterface : {false, true}) {
    SCOPED_TRACE(throughInterface ? "through the interface" : "a confirmation");
    if (throughInterface) {
      controller.displayDialogWithUiDescription(
          LMTheming::uiDescriptionForTwoButtonDialog("Start over", "Sure?", "Yes", "No"), &answers);
    } else {
      // The row under the page's back bar.
      const host::Rect row = shown.tableView()->rectForRow({0, 1});
      tap(shown.tableView()->convertPoint({row.x + row.width / 2, row.y + row.height / 2}, nullptr));
    }
    // Both ways end in the same place, a dialog held by the page's own controller.
    ASSERT_TRUE(shown._modalViewController());
    EXPECT_EQ(popover(0).popoverContentSize().height,
              LMGenericTableViewController::MIN_TOTAL_HEIGHT_WITH_DIALOG);
    // The dialog has to be in its final place before a tap aimed at fixed coordinates inside it,
    // here (205, 154).
    endAnimations();
    // "No", the dialog's second button.
    tap(shown._modalViewController()->skinnedView()->convertPoint({145 + 60, 136 + 18}, nullptr));
    endAnimations();
    EXPECT_FALSE(shown._modalViewController());
    EXPECT_EQ(popover(0).popoverContentSize().height, pageHeight);
    // "No" must not follow the row's link, so the confirming page is still the one shown.
    EXPECT_EQ(shownUrl(), url("start_over.cuid"));
  }
  // One id from two rounds: the confirmation's answer goes to the page, and only the dialog opened
  // through the interface reports to this object.
  EXPECT_EQ(answers.ids, std::vector<std::string>{"button2"});
}

TEST_F(LMPadTabControllerTest, SwipePopsSlideThePopoverOutEvenWithOlderPages) {
  // Code 4 slides the popover a screen's width to the right, code 5 the same distance to the left.
  for (const int code : {4, 5}) {
    SCOPED_TRACE(code);
    LMPadTabController& controller = open();
    controller.pushViewWithNoStackPush(page("friends.cuid"), std::nullopt, 0, false);
    // The stack is empty right after the pop, so the view is held here to be readable after that.
    host::ui::Ref<host::ui::View> popoverView = popover(0).popoverView();
    const host::AffineTransform before = popoverView->transform();
    controller.popViewWithAnimation(code);
    // The history still had an older page, yet the whole popover goes. Code 0 would have shown
    // that page instead.
    EXPECT_EQ(stackSize(), 0u);
    EXPECT_EQ(popoverView->transform(),
              before.concat(host::AffineTransform::makeTranslation(code == 4 ? 768 : -768, 0)));
    // The transform above is checked while the slide is still under way; this lets it end before
    // the next round.
    animate();
    root().removeFromSuperview();
  }
}

TEST_F(LMPadTabControllerTest, BackAndCloseButtonsByMode) {
  // The basic mode's only page: back closes the screens at once.
  LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(true);
  // The tab asked for is the profile tab, but in the basic mode the splash page opens instead.
  LMPadTabController& basic = open();
  ASSERT_EQ(shownUrl(), url("splash.cuid"));
  // No turn follows before the check, so this close has to happen within the call.
  basic.skinnedViewButtonPressedWithId(*basic._leftBarView(), "backbutton", "button", std::nullopt);
  EXPECT_EQ(m_screens.calls.back(), "close");
  root().removeFromSuperview();

  // The global mode: back goes a page back, and from the only page closes the popover.
  m_screens.calls.clear();
  m_screens.opened = true;
  LMPadTabController& global = open();
  // The page isn't cached; its address counts as shown and enters the history all the same.
  global.pushViewWithNoStackPush(page("friends.cuid"), std::nullopt, 0, false);
  global.skinnedViewButtonPressedWithId(*global._leftBarView(), "backbutton", "button", std::nullopt);
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
  global.skinnedViewButtonPressedWithId(*global._leftBarView(), "backbutton", "button", std::nullopt);
  EXPECT_EQ(stackSize(), 0u);
  // Closing the last popover from the bar leaves the screens open.
  EXPECT_TRUE(m_screens.calls.empty());

  // Close waits for the next turn; any other button makes the layer passive.
  global.pushView(page("friends.cuid"), std::nullopt, 0);
  global.skinnedViewButtonPressedWithId(*global._leftBarView(), "somebutton", "button", std::nullopt);
  EXPECT_FALSE(layerIsTinted());
  // The call is still absent right after the press and appears after one turn, which sets this
  // button apart from the basic mode's back button.
  global.skinnedViewButtonPressedWithId(*global._leftBarView(), "closebutton", "button", std::nullopt);
  EXPECT_TRUE(m_screens.calls.empty());
  turn();
  EXPECT_EQ(m_screens.calls, std::vector<std::string>{"close"});
}

// The Back key goes back a page in the popover, and from the first page closes the screens (the
// bar's back button would only close the popover).
TEST_F(LMPadTabControllerTest, TheBackKeyGoesBackOnePageAndClosesTheScreensOnTheFirst) {
  LMPadTabController& controller = open();
  controller.pushViewWithNoStackPush(page("friends.cuid"), std::nullopt, 0, false);
  // The result is true both for going a page back and for closing the screens.
  EXPECT_TRUE(controller.goBack());
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
  EXPECT_TRUE(m_screens.calls.empty());
  EXPECT_TRUE(controller.goBack());
  EXPECT_EQ(m_screens.calls, std::vector<std::string>{"close"});
}

TEST_F(LMPadTabControllerTest, ATabPressOpensItsPageAfterTheHopAndTheSameTabAgainDoesNothing) {
  LMPadTabController& controller = open(std::nullopt);
  // The bar acts on a complete press. The tab id changes at once, but the page opens only after a
  // hop through another thread, and _backgroundThreadRunning() stays true in between.
  m_window->sendTouch(host::ui::Touch::BEGAN, 1, tabCentre(2));
  m_window->sendTouch(host::ui::Touch::ENDED, 1, tabCentre(2));
  EXPECT_EQ(controller._selectedTabId(), "challengestab");
  EXPECT_TRUE(controller._backgroundThreadRunning());
  // Presses meanwhile are dropped.
  controller.skinnedViewButtonPressedWithId(*controller._leftBarView(), "leaderboardtab", "tab",
                                            std::string("leaderboardtab.cuid"));
  // The second press came while the hop was pending, so it changed neither the selection nor the
  // page that will open.
  EXPECT_EQ(controller._selectedTabId(), "challengestab");
  waitForTabHop();
  ASSERT_EQ(stackSize(), 1u);
  EXPECT_EQ(shownUrl(), url("challengestab.cuid"));
  // Anchored at the pressed tab.
  expectRect(controller._popoverInfoStack()[0].startRect, tabAnchor(2));
  host::ui::PopoverController* shown = &popover(0);

  // Calls the handler directly. A touch on the tab would meet the screen layer first while a
  // popover is open, and that closes the popover.
  controller.skinnedViewButtonPressedWithId(*controller._leftBarView(), "challengestab", "tab",
                                            std::string("challengestab.cuid"));
  // The flag stays down, so no hop was started and there is nothing to wait for.
  EXPECT_FALSE(controller._backgroundThreadRunning());
  EXPECT_EQ(&popover(0), shown);
}

// The service sends a tab's badge count as a string as well: touching that tab opens its page.
TEST_F(LMPadTabControllerTest, ATouchOnATabWithAStringBadgeOpensItsPage) {
  LMPadTabController& controller = open(std::nullopt);
  // One badge is a number and the other a string, so both kinds are in the bar's data together.
  cache("globalnav.cuid", {{"uidata", Dictionary{{"profiletab", 2}, {"challengestab", "1"}}}});
  m_pages.notify(url("globalnav.cuid"), 1);
  // Confirms that the string arrives in the bar unconverted. Otherwise the touch would not
  // exercise the string case.
  ASSERT_EQ(controller._leftBarView()->uiElement().at("challengestab"), host::Value("1"));
  tap(tabCentre(2));
  EXPECT_EQ(controller._selectedTabId(), "challengestab");
  waitForTabHop();
  ASSERT_EQ(stackSize(), 1u);
  EXPECT_EQ(shownUrl(), url("challengestab.cuid"));
  expectRect(controller._popoverInfoStack()[0].startRect, tabAnchor(2));
}

TEST_F(LMPadTabControllerTest, ATapOnTheLayerOverATabOpensItAndAnywhereElseClosesEverything) {
  LMPadTabController& controller = open();
  ASSERT_EQ(stackSize(), 1u);
  // Over the challenges tab: the popovers go, the tab opens, the layer keeps intercepting.
  m_window->sendTouch(host::ui::Touch::BEGAN, 1, tabCentre(2));
  m_window->sendTouch(host::ui::Touch::ENDED, 1, tabCentre(2));
  EXPECT_EQ(stackSize(), 0u);
  // The layer received the tap and passed it on to the tab beneath. That is why it stays full size
  // and tinted with an empty stack: another page is on its way.
  EXPECT_TRUE(controller._tabViewGotButton());
  EXPECT_TRUE(layerIsTinted());
  expectRect(root().frame(), {0, 0, 768, 1024});
  waitForTabHop();
  EXPECT_EQ(shownUrl(), url("challengestab.cuid"));
  // Moving from one tab to another counts as one stretch of open popovers, so the game hears no NO
  // between the two pages.
  EXPECT_EQ(popoverNotices(), std::vector<std::string>{"popovers YES"});

  // Anywhere else: everything closes, the game hears it, the layer is passive.
  m_window->sendTouch(host::ui::Touch::BEGAN, 1, {600, 900});
  m_window->sendTouch(host::ui::Touch::ENDED, 1, {600, 900});
  EXPECT_EQ(stackSize(), 0u);
  EXPECT_EQ(controller.urlHistoryCount(), 0u);
  EXPECT_FALSE(layerIsTinted());
  expectRect(root().frame(), {0, 0, BAR_WIDTH, BAR_HEIGHT});
  // Closing everything also releases the pressed tab in the bar.
  EXPECT_EQ(controller._leftBarView()->depressedButton(), std::nullopt);
  EXPECT_EQ(popoverNotices(), (std::vector<std::string>{"popovers YES", "popovers NO"}));
}

TEST_F(LMPadTabControllerTest, ThePickerOpensAboveThePageWhichDimsAndArrangesAndItsPictureIsPosted) {
  for (const bool picks : {true, false}) {
    SCOPED_TRACE(picks ? "picked" : "cancelled");
    // The log of posts belongs to the fixture, and the cancelled round expects it empty.
    m_pages.posts.clear();
    LMPadTabController& controller = open();
    host::ui::PopoverController& pagePopover = popover(0);
    // The row that asks for the picker, pressed.
    auto* page = dynamic_cast<LMGenericTableViewController*>(pagePopover.contentViewController());
    ASSERT_TRUE(page);
    // Selected by hand, as a real press would leave it, so that the cancelled round can see the
    // selection being cleared.
    page->tableView()->selectRow({0, 0}, false);
    controller.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{400, 100, 300, 40},
                                           controller._leftBarView());
    // The picker gets a popover of its own above the page's instead of replacing the page.
    ASSERT_EQ(stackSize(), 2u);
    auto* picker = dynamic_cast<host::ui::ImagePickerController*>(popover(1).contentViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{"public.image"});
    EXPECT_TRUE(picker->allowsEditing());
    EXPECT_EQ(controller._pendingUrlString(), url("upload_picture.cuid"));
    // The top anchor ends right of 768 - 390: the two spread from the first anchor's end, and the
    // top anchor follows its popover.
    const float spacing = (768 - 370 - FIRST_ANCHOR_END) / 2.0f;
    // 270 points narrower above a page; it never becomes the last page popover.
    expectRect(controller._popoverInfoStack()[1].startRect, {400 + FIRST_ANCHOR_END + spacing, 100, 30, 40});
    // Later page pushes look for the page's popover, so the picker must not take its place in this
    // pointer.
    EXPECT_EQ(controller._lastPopoverAdded(), &pagePopover);
    // With numbers: (768 - 370 - 87) / 2 = 155.5. The page's popover moves to 87 and the picker's
    // to 87 + 155.5 = 242.5. The picker's anchor, cut from 300 to 30 wide, moves by the same
    // 242.5, from 400 to 642.5.
    EXPECT_EQ(controller._firstPopoverGap(), spacing);
    EXPECT_EQ(pagePopover.popoverView()->frame().x, FIRST_ANCHOR_END);
    EXPECT_EQ(popover(1).popoverView()->frame().x, FIRST_ANCHOR_END + spacing);
    EXPECT_FLOAT_EQ(dimmingOf(pagePopover), 0.2f);

    if (picks)
      picker->pick(skintest::picture({300, 200}, [](host::ui::GraphicsContext&) {}));
    else
      picker->cancel();
    // The popover leaves the stack at once, although its view is still fading out on the window.
    ASSERT_EQ(stackSize(), 1u);
    EXPECT_EQ(dimmingOf(pagePopover), 0);
    // While the picker fades out, a touch on the page's popover (its edge) stays with it.
    const Rect pageBox = pagePopover.popoverView()->convertRect(pagePopover.popoverView()->bounds(), nullptr);
    // The point lies 2 points inside the left edge, half way down. Were it taken for a touch on
    // the layer, it would close the page as well.
    m_window->sendTouch(host::ui::Touch::BEGAN, 1, {pageBox.x + 2, pageBox.midY()});
    m_window->sendTouch(host::ui::Touch::ENDED, 1, {pageBox.x + 2, pageBox.midY()});
    ASSERT_EQ(stackSize(), 1u);
    if (picks) {
      ASSERT_EQ(m_pages.posts.size(), 1u);
      EXPECT_EQ(m_pages.posts[0]->_url(), url("upload_picture.cuid"));
      // The body of the post is the image itself, so it can be decoded straight away.
      const auto uploaded = host::ui::Image::fromData(*m_pages.posts[0]->_postData());
      ASSERT_TRUE(uploaded);
      // A 300 x 200 picture comes out square. Scaling it to 114 wide in proportion would give a
      // height of 76.
      EXPECT_EQ(uploaded->pixelWidth(), 114);
      EXPECT_EQ(uploaded->pixelHeight(), 114);
      // The answer takes the place of the page that asked for the picture.
      EXPECT_EQ(shownUrl(), url("upload_picture.cuid"));
      // Still one entry: going back from the answer must not lead to the page that asked.
      EXPECT_EQ(controller.urlHistoryCount(), 1u);
    } else {
      // The page pointer is read only in this round, where the same page is still the one shown.
      EXPECT_TRUE(m_pages.posts.empty());
      EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
      EXPECT_EQ(page->tableView()->indexPathForSelectedRow(), std::nullopt) << "the row stays pressed";
    }
    endAnimations();
    root().removeFromSuperview();
  }
}

// The arrangement starts only once a top anchor ends right of 768 - 390.
TEST_F(LMPadTabControllerTest, APickerAnchoredAtTheLimitMovesNothing) {
  LMPadTabController& controller = open();
  const float pageX = popover(0).popoverView()->frame().x;
  // The anchor is cut to 30 wide, so it ends at 348 + 30 = 378, exactly 768 - 390. The arrangement
  // needs more than that; the 400 used in the other tests ends at 430.
  controller.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{348, 100, 300, 40},
                                         controller._leftBarView());
  ASSERT_EQ(stackSize(), 2u);
  EXPECT_EQ(controller._firstPopoverGap(), 0);
  EXPECT_EQ(popover(0).popoverView()->frame().x, pageX);
  // The page dims under a picker whether or not the popovers are moved apart.
  EXPECT_FLOAT_EQ(dimmingOf(popover(0)), 0.2f);
}

TEST_F(LMPadTabControllerTest, ATouchOnADimmedPageClosesThePopoversAboveIt) {
  LMPadTabController& controller = open();
  controller.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{400, 100, 300, 40},
                                         controller._leftBarView());
  auto* page = dynamic_cast<LMGenericTableViewController*>(popover(0).contentViewController());
  ASSERT_TRUE(page);
  // Outside every popover's content: nothing happens.
  controller.genericTableViewControllerGotTouchPoint({-500, -500}, *page, *page->view());
  EXPECT_EQ(stackSize(), 2u);
  // (10, 10) lies inside the page's content, so everything above that page goes and the page
  // itself stays.
  controller.genericTableViewControllerGotTouchPoint({10, 10}, *page, *page->view());
  ASSERT_EQ(stackSize(), 1u);
  EXPECT_EQ(dimmingOf(popover(0)), 0);
}

TEST_F(LMPadTabControllerTest, AFailedPageClosesTheScreensFirstAndGoesBackLater) {
  LMPadTabController& controller = open(std::nullopt);
  // This controller is never shown. It only plays the sender of the failure.
  auto failed = host::ui::make<LMGenericTableViewController>(client());
  ASSERT_TRUE(controller._isFirstPageOfSession());
  // With no page opened yet in this session there is nothing to go back to, so the failure closes
  // the screens.
  controller.genericTableViewControllerFailedToLoadPage(*failed);
  EXPECT_EQ(m_screens.calls, std::vector<std::string>{"close"});

  m_screens.calls.clear();
  controller.pushView(page("a.cuid"), std::nullopt, 0);
  controller.pushView(page("b.cuid"), std::nullopt, 0);
  // Two pages are in the history now, so the failure drops b and shows a, and the screens stay
  // open.
  controller.genericTableViewControllerFailedToLoadPage(*failed);
  EXPECT_TRUE(m_screens.calls.empty());
  EXPECT_EQ(shownUrl(), url("a.cuid"));
}

TEST_F(LMPadTabControllerTest, OnlyAFreshlyCachedNavigationDescriptionFeedsTheBar) {
  LMPadTabController& controller = open();
  cache("globalnav.cuid", {{"uidata", Dictionary{{"profiletab", 2}}}});
  // The description is already in the cache, yet code 2 must leave the bar as it was. Only code 1
  // makes the controller take it over.
  m_pages.notify(url("globalnav.cuid"), 2);
  EXPECT_TRUE(controller._leftBarView()->uiElement().empty());
  m_pages.notify(url("globalnav.cuid"), 1);
  EXPECT_FALSE(controller._leftBarView()->uiElement().empty());
  EXPECT_EQ(controller._currentUIDescription(), m_pages.cache[url("globalnav.cuid")]);
}

TEST_F(LMPadTabControllerTest, ModeSwitchesRebuildTheBarAndOpenTheirPages) {
  LMPadTabController& controller = open(std::string("splashtab"));
  // Held, so that the bar can be asked after the controller let go of it.
  const host::ui::Ref<LMSkinnedView> firstBar(controller._leftBarView());
  controller.activateBasicNavUiWithTab(true);
  // The old bar is kept apart while it animates out, so during a switch two bars exist;
  // _leftBarView() is already the new one.
  EXPECT_EQ(controller._outgoingBarView(), firstBar.get());
  EXPECT_EQ(*controller._leftBarSkin(), skin("padnav_basic_left"));
  EXPECT_EQ(shownUrl(), url("logout"));
  EXPECT_EQ(controller._leftBarView()->depressedButton(), "splashtab");
  EXPECT_FALSE(controller._uiHasBeenActivated());
  // The switch also writes the mode back to the login handler, so a controller opened later starts
  // in the same mode.
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isFirstUiActivationToday());
  // The order matters: the cache is cleared and fetching stops as the switch begins, and fetching
  // starts again only when the animation has ended.
  EXPECT_EQ(m_pages.calls, (std::vector<std::string>{"prefetch tabs", "clear 1", "stop"}));
  animate();
  EXPECT_EQ(controller._outgoingBarView(), nullptr);
  // The end of the animation has to take the old bar off the window as well, not only forget it.
  EXPECT_EQ(firstBar->superview(), nullptr);
  EXPECT_EQ(m_pages.calls.back(), "start");

  // A default tab the global bar lacks, or the splash tab, opens as the profile tab.
  controller.activateGlobalNavUiAsGuestWithTabId(false, "");
  EXPECT_EQ(controller._defaultTabId(), "profiletab");
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
  EXPECT_TRUE(controller._uiHasBeenActivated());
  EXPECT_TRUE(controller.isBackButtonDisabled());
  EXPECT_EQ(controller.tabUrlStringForTabId("leaderboardtab"), url("leaderboardtab.cuid"));
  // Positions 0 and 2 both hide the bar, and 1 shows it. While it is hidden the lookup of a tab's
  // address gives nothing, though the same tab had one just before.
  for (const int hidden : {0, 2}) {
    controller.setPadTabPosition(hidden);
    EXPECT_TRUE(controller._leftBarView()->isHidden());
    EXPECT_EQ(controller.tabUrlStringForTabId("leaderboardtab"), std::nullopt);
  }
  controller.setPadTabPosition(1);
  EXPECT_FALSE(controller._leftBarView()->isHidden());
}

TEST_F(LMPadTabControllerTest, ThePushNoticeOpensItsPageOnTheChallengesTabOnlyWhenConfirmed) {
  for (const char* answer : {"Cancel", "OK"}) {
    SCOPED_TRACE(answer);
    LMPadTabController& controller = open(std::nullopt);
    // The third argument reaches neither the title nor the message of the alert.
    controller.displayIncomingPushNotice("You were challenged", url("challenge_7.cuid"), "ignored");
    host::ui::AlertView* alert = NavControllerProbe::noticeAlert(controller);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Incoming Notification");
    EXPECT_EQ(alert->message(), "You were challenged");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "OK");
    // Button 0 is Cancel and button 1 is OK, as checked just above.
    alert->tapButton(std::string(answer) == "OK" ? 1 : 0);
    // The remembered address is dropped on either answer, so a refused notice can't open its page
    // later.
    EXPECT_EQ(controller._pendingUrlString(), std::nullopt);
    if (std::string(answer) == "OK") {
      EXPECT_EQ(shownUrl(), url("challenge_7.cuid"));
      // The bar marks the challenges tab although nobody pressed it and the page is not that tab's
      // own.
      EXPECT_EQ(controller._leftBarView()->depressedButton(), "challengestab");
    } else {
      EXPECT_EQ(stackSize(), 0u);
    }
    endAnimations();
    root().removeFromSuperview();
  }
}

TEST_F(LMPadTabControllerTest, RotationOnNewerSystemsRebuildsThePagePopoverButNotThePicker) {
  // The controller takes another path through a rotation on this version. TearDown puts the old
  // version back.
  host::Device::setSystemVersion("5.0");
  LMPadTabController& controller = open();
  cachePage("friends.cuid");
  controller.pushView(page("friends.cuid"), std::nullopt, 1);
  controller.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{400, 100, 300, 40},
                                         controller._leftBarView());
  ASSERT_EQ(stackSize(), 2u);
  // Before the turn all popovers are closed, the bar is hidden and the address of the top page is
  // remembered. The picker leaves nothing behind to be rebuilt from.
  controller.willRotateToInterfaceOrientation(host::INTERFACE_LANDSCAPE_RIGHT, 0.3);
  EXPECT_EQ(stackSize(), 0u);
  EXPECT_TRUE(controller._leftBarView()->isHidden());
  EXPECT_EQ(controller._urlPostOrientation(), url("friends.cuid"));
  // Two entries became one: the top page is taken out of the history because the rebuild pushes it
  // again.
  EXPECT_EQ(controller.urlHistoryCount(), 1u);
  // The session's orientation has to change between the two calls, since the second lays the views
  // out by it.
  session().setCurrentDeviceOrientation(3);
  controller.didRotateFromInterfaceOrientation(host::INTERFACE_PORTRAIT);
  EXPECT_EQ(root().transform(), host::AffineTransform::makeRotation(float(M_PI) / 2));
  EXPECT_FALSE(controller._leftBarView()->isHidden());
  expectRect(root().frame(), {0, 0, 768, 1024});
  // The big button is measured inside the turned layer, hence 1024 x 768, while the layer's frame
  // in the window stays 768 x 1024.
  expectRect(controller._bigButton()->frame(), {0, 0, 1024, 768});
  // The same flag that guards a tab press is up until the popover is rebuilt, so tab presses in
  // that time are dropped.
  EXPECT_TRUE(controller._backgroundThreadRunning());
  EXPECT_EQ(m_recreatedNotices, 0);
  // Moves time past the delay before the rebuild; only then do the popover and its notice appear.
  advance(100000);
  ASSERT_EQ(stackSize(), 1u);
  EXPECT_EQ(shownUrl(), url("friends.cuid"));
  EXPECT_FALSE(controller._backgroundThreadRunning());
  EXPECT_EQ(m_recreatedNotices, 1);
}

TEST_F(LMPadTabControllerTest, RotationWithNoPageToRebuildLeavesTheLayerUntilTheNextTouch) {
  host::Device::setSystemVersion("5.0");
  LMPadTabController& controller = open(std::nullopt);
  controller.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{40, 100, 30, 40},
                                         controller._leftBarView());
  // Tells the game by hand that popovers are open, since no page was pushed here. The NO expected
  // at the end answers this YES.
  controller.tellClientiPadPopoversActivated();
  controller.willRotateToInterfaceOrientation(host::INTERFACE_PORTRAIT_UPSIDE_DOWN, 0.3);
  session().setCurrentDeviceOrientation(2);
  controller.didRotateFromInterfaceOrientation(host::INTERFACE_PORTRAIT);
  advance(100000);
  // The notice is posted even when there was no page to put back, so whoever waits for it is not
  // left waiting.
  EXPECT_EQ(m_recreatedNotices, 1);
  EXPECT_EQ(stackSize(), 0u);
  EXPECT_TRUE(layerIsTinted());
  m_window->sendTouch(host::ui::Touch::BEGAN, 1, {300, 300});
  m_window->sendTouch(host::ui::Touch::ENDED, 1, {300, 300});
  // The first touch finds no popover to close but still makes the layer passive and shrinks it to
  // the bar's corner for orientation 2, {676, 256}.
  EXPECT_FALSE(layerIsTinted());
  expectRect(root().frame(), {676, 256, BAR_WIDTH, BAR_HEIGHT});
  EXPECT_EQ(popoverNotices(), (std::vector<std::string>{"popovers YES", "popovers NO"}));
}

TEST_F(LMPadTabControllerTest, OlderSystemsKeepThePopoversThroughARotation) {
  LMPadTabController& controller = open();
  controller.willRotateToInterfaceOrientation(host::INTERFACE_LANDSCAPE_LEFT, 0.3);
  // On the older system nothing is closed before the turn, so there is nothing to rebuild after it
  // and no notice either.
  EXPECT_EQ(stackSize(), 1u);
  session().setCurrentDeviceOrientation(4);
  controller.didRotateFromInterfaceOrientation(host::INTERFACE_PORTRAIT);
  advance(100000);
  EXPECT_EQ(stackSize(), 1u);
  EXPECT_FALSE(controller._leftBarView()->isHidden());
  EXPECT_EQ(m_recreatedNotices, 0);
}

TEST_F(LMPadTabControllerTest, ATextMessageReportGoesToThePageInThePopoverAndItsAnswerTakesItsPlace) {
  LMPadTabController& controller = open();
  controller.initiateSendSMSMessage(std::string("Play with me"), {"5550100"});
  // The message host exists from the request until its result is reported, and the result has to
  // release it.
  ASSERT_TRUE(controller._smsViewController());
  controller.SMSCompletedWithResult(LMSMSDelegate::RESULT_FAILED);
  EXPECT_FALSE(controller._smsViewController());
  ASSERT_EQ(stackSize(), 1u);
  const auto report = controller.currentDisplayedUiDescription();
  // The report goes to the address of the page already shown; what differs is that the description
  // now carries a body.
  EXPECT_EQ(report->_url(), url("profiletab.cuid"));
  ASSERT_TRUE(report->_postData());
  // The body is raw bytes holding JSON, so it is turned into a string before parsing.
  const host::Value form =
      *host::parseJson(std::string(report->_postData()->begin(), report->_postData()->end()));
  EXPECT_EQ(form["smsSent"]["result"].integerValue(), 2);
  // The report replaces the page's entry, so going back doesn't return to the page as it was
  // before the message.
  EXPECT_EQ(controller.urlHistoryCount(), 1u);

  // With the picker on top no page is shown: only the host goes.
  controller.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{40, 100, 30, 40},
                                         controller._leftBarView());
  controller.initiateSendSMSMessage(std::string("Again"), {"5550199"});
  controller.SMSCompletedWithResult(LMSMSDelegate::RESULT_SENT);
  EXPECT_FALSE(controller._smsViewController());
  EXPECT_EQ(stackSize(), 2u);
  EXPECT_EQ(controller.urlHistoryCount(), 1u);
}

TEST_F(LMPadTabControllerTest, FetchCompletionsStartTheRememberedFlows) {
  LMPadTabController& controller = open();
  // The link leads to a closed port on the local machine, so the redirect is started without
  // reaching any outside server.
  cache("earn.cuid",
        {{"lumen-affiliate",
          "https://127.0.0.1:" + std::to_string(lumentest::LumenTestService::closedPort()) + "/go"}});
  // The address is remembered first, and the completion for that same address starts the flow. It
  // is cleared on use, so a second completion can't start it again.
  controller.set_earnVCRedirectUrl(url("earn.cuid"));
  m_pages.notify(url("earn.cuid"), 1);
  EXPECT_EQ(controller._earnVCRedirectUrl(), std::nullopt);
  ASSERT_TRUE(controller._redirectViewController());
  // The last subview is the topmost one: the redirect has to cover the screen layer and its
  // popovers.
  EXPECT_EQ(m_window->subviews().back().get(), controller._redirectViewController()->view());
  controller.affiliateRedirectComplete();
  EXPECT_FALSE(controller._redirectViewController());

  cache("suggest.cuid",
        *host::parseJson(R"({"createsms": {"sms-text": "Hi", "recipients": ["5550100"]}})")->dictionary());
  // Works like the redirect, but the cached description names the text and the recipients of a
  // message.
  controller.set_createSmsUrl(url("suggest.cuid"));
  m_pages.notify(url("suggest.cuid"), 1);
  ASSERT_TRUE(controller._smsViewController());
  EXPECT_EQ(controller._smsViewController()->recipients(), std::vector<std::string>{"5550100"});
  turn();

  // The blocking view goes on the window above everything else and exists only between the true
  // and the false call.
  controller.blockUserInput(true);
  ASSERT_TRUE(controller._blockUiViewController());
  EXPECT_EQ(m_window->subviews().back().get(), controller._blockUiViewController()->view());
  controller.blockUserInput(false);
  EXPECT_FALSE(controller._blockUiViewController());
}

TEST_F(LMPadTabControllerTest, SocialRefreshesShowTheirPageInThePopover) {
  LMPadTabController& controller = open(std::nullopt);
  // No page shown: the plain Facebook refresh does nothing, the Twitter one shows its settings.
  controller.facebookSessionRequiredPageRefresh();
  EXPECT_EQ(stackSize(), 0u);
  controller.twitterSessionRequiredPageRefresh();
  EXPECT_EQ(shownUrl(), url("twitter_settings.cuid"));
  // A page is shown this time, and the refresh keeps its address instead of opening another page.
  controller.facebookSessionRequiredPageRefresh();
  EXPECT_EQ(shownUrl(), url("twitter_settings.cuid"));
  controller.facebookUserLogin(url("fblogin.cuid?id=7"));
  EXPECT_EQ(shownUrl(), url("fblogin.cuid?id=7"));
  // The login page took the place of the settings page, both in the history and in the one
  // popover.
  EXPECT_EQ(controller.urlHistoryCount(), 1u);
  EXPECT_EQ(stackSize(), 1u);
}

// Pictures of the tablet's screens in both orientations, upright, saved under the build
// folder's "LumenSDK/test-work/tablet-screens" for people to look at.
TEST_F(LMPadTabControllerTest, SavesPicturesOfTabletScreens) {
  struct Shot {
    const char* name;
    int orientation;
  };
  // The second shot pushes the friends page, so the pictures cover a tab's first page as well as a
  // page with a back bar.
  const Shot shots[] = {{"profile_portrait", 1}, {"friends_landscape", 3}};
  cache("globalnav.cuid", {{"uidata", Dictionary{{"profiletab", 2}, {"challengestab", "1"}}}});
  cachePage("profiletab.cuid", 6);
  const auto friends = cachePage("friends.cuid", 9);
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/tablet-screens";
  // Does nothing if the folder is already there, so repeated runs overwrite the pictures.
  std::filesystem::create_directories(folder);
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    // The session and the status bar each hold an orientation. Both are set before open(), which
    // lays the screens out.
    session().setCurrentDeviceOrientation(shot.orientation);
    host::Application::shared().setStatusBarOrientation(host::InterfaceOrientation(shot.orientation));
    LMPadTabController& controller = open();
    m_pages.notify(url("globalnav.cuid"), 1);
    if (shot.orientation != 1) controller.pushView(friends, std::nullopt, 0);
    endAnimations();
    // The size is the window's and is the same for both orientations; in landscape the screens lie
    // on their side in it.
    host::ui::Picture picture(768, 1024);
    host::ui::Renderer::render(*m_window, picture, 1);
    // The window never turns: a landscape screen is turned upright for the picture.
    const bool landscape = shot.orientation >= 3;
    cairo_surface_t* upright =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, landscape ? 1024 : 768, landscape ? 768 : 1024);
    cairo_t* cr = cairo_create(upright);
    if (landscape) {
      // Together the two calls send a window point (x, y) to (y, 768 - x). The window's top right
      // corner (768, 0), where the bar begins in orientation 3, lands at (0, 0). They have to come
      // before the source is set, because the source is placed by the transform in force at that
      // moment.
      cairo_translate(cr, 0, 768);
      cairo_rotate(cr, -M_PI / 2);
    }
    cairo_set_source_surface(cr, picture.surface(), 0, 0);
    cairo_paint(cr);
    // Cairo objects made with a create call are released by hand, the context before the surface
    // it draws on.
    cairo_destroy(cr);
    const std::string path = folder + "/" + shot.name + ".png";
    // A check that doesn't end the test, so the surface is still released when writing fails.
    EXPECT_EQ(cairo_surface_write_to_png(upright, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(upright);
    // The middle of the leaderboard tab's icon, wherever the turned bar puts it.
    const host::Point icon = controller._leftBarView()->convertPoint(tabCentre(1), nullptr);
    // Reads the window's picture, not the upright copy, because the converted point is in window
    // coordinates.
    EXPECT_TRUE(skintest::near(picture.pixel(int(icon.x), int(icon.y)), skintest::opaque(skintest::INK)));
    // The page popover right of the bar.
    const host::Rect box = popover(0).popoverView()->convertRect(popover(0).popoverView()->bounds(), nullptr);
    EXPECT_GT(box.width * box.height, 0);
    root().removeFromSuperview();
  }
}

// The session's screens on a tablet: its own controller, and a close in two stages.
class LMPadScreensTest : public LMPadTabControllerTest {
 protected:
  void SetUp() override {
    // The base class starts the client, so the session's screens can be installed only after it.
    LMPadTabControllerTest::SetUp();
    client().screens().installInSession();
  }
};

TEST_F(LMPadScreensTest, ATabletOpensTheSideBarAndClosesOnceTheBarHasSlidOut) {
  session().activateLumenUIOnTabId(std::nullopt);
  auto* pad = dynamic_cast<LMPadTabController*>(client().screens().rootViewController());
  ASSERT_TRUE(pad);
  EXPECT_FALSE(logHas("Lumen Error: "));
  // The controller is gone from the session once the close is done, so the view is held to ask it
  // about its parent then.
  host::ui::Ref<host::ui::View> rootView = pad->view();
  EXPECT_EQ(rootView->superview(), m_window.get());
  animate();

  // The first stage only starts the bar sliding: the view stays on the window and the game is told
  // nothing yet. The bar's transform already has its final value, 92 points to the left.
  session().deactivateLumenUI();
  EXPECT_TRUE(m_delegate.calls.empty());
  EXPECT_EQ(rootView->superview(), m_window.get());
  EXPECT_EQ(pad->_leftBarView()->transform(), host::AffineTransform::makeTranslation(-BAR_WIDTH, 0));
  // A second close meanwhile changes nothing.
  session().deactivateLumenUI();
  // The second stage needs both steps, the end of the animation and then a turn.
  animate();
  turn();
  // One notice for two calls to close.
  EXPECT_EQ(m_delegate.calls, std::vector<std::string>{"deactivated"});
  EXPECT_EQ(rootView->superview(), nullptr);
  EXPECT_EQ(client().screens().rootViewController(), nullptr);
}

// Without a bar no animation runs, so nothing would ever end it: the close happens at once.
TEST_F(LMPadTabControllerTest, SlidingOutWithoutABarFinishesAtOnce) {
  auto controller = host::ui::make<LMPadTabController>(client());
  // A counter rather than a flag, so that a callback run twice would fail as well.
  int done = 0;
  // The view was never loaded, so there is no bar to move. Neither an animation nor a turn is run
  // before the check.
  controller->animatePadBarOutOfViewAndTell([&done] { ++done; });
  EXPECT_EQ(done, 1);
}

}  // namespace
