/*
 * Drives a navigation controller on a test window and checks what it shows, queues and reports. A
 * test sets the shared session and login state, caches the pages it needs and calls open(), which
 * builds the controller and runs the main loop once. It then calls the controller as the bars,
 * sessions, dialogs or system would, and moves slides and timers on with animate(), advance() and
 * turn(). Results are read from the controller, its views and the recorders m_pages, m_screens and
 * m_delegate. The session and login handler are singletons, so SetUp resets the values that tests
 * change there.
 */
#include "LMBlockUIViewController.h"
#include "LMGlobalNavController.h"
#include "LMImagePickerUnderlay.h"
#include "LMLoginHandler.h"
#include "LMRedirectViewController.h"
#include "LMSMSViewController.h"
#include "LMSessionFacebook.h"
#include "LMSessionTwitter.h"
#include "LumenTestService.h"
#include "NavControllerProbe.h"
#include "PageTestSupport.h"

#include <host/AddressBook.h>
#include <host/Device.h>
#include <host/Json.h>
#include <host/ui/Animation.h>
#include <host/ui/MessageComposeViewController.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using host::Dictionary;
using host::Rect;
using uitest::expectPoint;
using uitest::expectRect;

using pagetest::pageData;
using pagetest::url;

class LMGlobalNavControllerTest : public pagetest::PageTest {
 protected:
  // The fixture's own reference. Setting it to null drops the controller, though a running page
  // animation can keep it alive until its end is reported.
  host::ui::Ref<LMGlobalNavController> m_controller;

  void SetUp() override {
    PageTest::SetUp();
    // Sends page requests to the recorder, where tests read priorities, posts and calls. It is in
    // place before start() and before a controller exists, so no request goes elsewhere.
    client().sessionLinks().fetchManager = &m_pages;
    start();
    // Orientation 1 is upright portrait. The session outlives a test, so a landscape value left by
    // an earlier one would change the frames expected here.
    session().setCurrentDeviceOrientation(1);
    // With the flag off, open() goes straight to the global mode. Tests of the splash page or the
    // basic mode turn it on before they call open().
    LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(false);
    m_screens.opened = true;
  }
  void TearDown() override {
    // Switching animations off cuts those still running. They are switched on again at once
    // because the setting is global and the next test expects slides to run.
    host::ui::Animation::setEnabled(false);
    host::ui::Animation::setEnabled(true);
    turn();  // the cut page animations report their end and let go of the controller
    m_controller = nullptr;
    // Comes last so that the controller ends while the client still exists: on its way out it
    // takes itself off the Twitter and Facebook sessions as their delegate.
    PageTest::TearDown();
  }

  static LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }

  // The controller on the window, as the session puts it there.
  LMGlobalNavController& open(const std::string& tab = "profiletab",
                              std::optional<std::string> launchUrl = std::nullopt,
                              bool loginRequired = true) {
    // Replaces the controller of an earlier call but leaves that one's view alone. A test that
    // opens several in a loop takes the old view off the window itself.
    m_controller = host::ui::make<LMGlobalNavController>(client());
    m_controller->initWithDefaultTabIdAndUrlStringLoginRequired(tab, launchUrl, loginRequired);
    m_window->addSubview(m_controller->view());
    // Lets work queued on the main loop by the opening run before the test looks at the result.
    turn();
    return *m_controller;
  }

  std::string shownUrl() const {
    // "none" means that no page is shown at all. A page without a URL gives an empty string, and
    // the test with an unknown tab depends on that difference.
    const auto page = m_controller->currentDisplayedUiDescription();
    return page ? page->_url() : "none";
  }

  bool queued(int priority, const std::string& queuedUrl) const {
    const std::vector<std::string> urls = queuedUrls(priority);
    return std::find(urls.begin(), urls.end(), queuedUrl) != urls.end();
  }
  // Keeps the order of queueing and any duplicates, so comparing the whole list also proves that
  // nothing else was queued at that priority.
  std::vector<std::string> queuedUrls(int priority) const {
    std::vector<std::string> urls;
    for (const auto& queued : m_pages.queued) {
      if (queued.priority == priority) urls.push_back(queued.data->_url());
    }
    return urls;
  }
};

TEST_F(LMGlobalNavControllerTest, BuildsTheViewForEachOrientation) {
  // The bounds follow the orientation while the frame stays 320 x 480, because the quarter turn
  // lays the 480 x 320 content back onto the portrait window. The page is always a 320 square: in
  // portrait the 160 high bar lies below it, in landscape the 160 wide bar lies left of it, so the
  // page starts at x = 160.
  struct Case {
    int orientation;
    Rect bounds;
    float angle;
    Rect page;
  };
  const float pi = float(M_PI);
  const Case cases[] = {
      {1, {0, 0, 320, 480}, 0, {0, 0, 320, 320}},
      {2, {0, 0, 320, 480}, pi, {0, 0, 320, 320}},
      {3, {0, 0, 480, 320}, pi / 2, {160, 0, 320, 320}},
      {4, {0, 0, 480, 320}, -pi / 2, {160, 0, 320, 320}},
  };
  cachePage("profiletab.cuid");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    session().setCurrentDeviceOrientation(c.orientation);
    LMGlobalNavController& controller = open();
    host::ui::View& root = *controller.view();
    expectRect(root.bounds(), c.bounds);
    expectRect(root.frame(), {0, 0, 320, 480});
    EXPECT_EQ(root.transform(), host::AffineTransform::makeRotation(c.angle));
    const bool landscape = c.orientation >= 3;
    // Both bars exist in every orientation and keep their frames. Turning the device only swaps
    // which of them is hidden.
    EXPECT_EQ(controller._portraitNavBarView()->isHidden(), landscape);
    EXPECT_EQ(controller._landscapeNavBarView()->isHidden(), !landscape);
    expectRect(controller._portraitNavBarView()->frame(), {0, 320, 320, 160});
    expectRect(controller._landscapeNavBarView()->frame(), {0, 0, 160, 320});
    expectRect(controller._primaryViewController()->view()->frame(), c.page);
    // The bars stay in front of the page.
    EXPECT_EQ(root.subviews().back().get(), controller._landscapeNavBarView());
    // The window outlasts the loop round, so this root has to leave before the next controller
    // adds its own.
    root.removeFromSuperview();
  }
}

TEST_F(LMGlobalNavControllerTest, GlobalModeOpensTheDefaultTabAndFetchesTheNavigationDescription) {
  cachePage("leaderboardtab.cuid");
  LMGlobalNavController& controller = open("leaderboardtab");
  EXPECT_TRUE(controller._uiHasBeenActivated());
  EXPECT_TRUE(controller._isFirstPageOfSession());
  EXPECT_EQ(shownUrl(), url("leaderboardtab.cuid"));
  // One history entry leaves nothing to go back to, which is why the global mode turns the back
  // button off here.
  EXPECT_EQ(controller.urlHistoryCount(), 1u);
  EXPECT_TRUE(controller.isBackButtonDisabled());
  EXPECT_EQ(controller._portraitNavBarView()->depressedButton(), "leaderboardtab");
  // The first fetch of the navigation description goes out at priority 1. A repeated load uses
  // 400, as a later test shows.
  EXPECT_EQ(queuedUrls(1), std::vector<std::string>{url("globalnav.cuid")});
  EXPECT_EQ(controller._currentUIDescription()->_url(), url("globalnav.cuid"));
  EXPECT_EQ(*controller._portraitSkin(), skin("globalnav_portrait"));
  EXPECT_EQ(m_pages.calls, std::vector<std::string>{"prefetch tabs"});
}

TEST_F(LMGlobalNavControllerTest, FirstActivationOfTheDayWithTheServiceReachableShowsTheSplashPage) {
  LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(true);
  LMGlobalNavController& controller = open();
  EXPECT_FALSE(controller._uiHasBeenActivated());
  // Showing the splash page uses up the day's first activation, so the next opening on that day
  // does not show it again.
  EXPECT_FALSE(LMLoginHandler::sharedInstance().isFirstUiActivationToday());
  EXPECT_EQ(shownUrl(), url("splash.cuid"));
  EXPECT_EQ(*controller._portraitSkin(), skin("basicnav_portrait"));
  EXPECT_TRUE(queued(10, url("advert_global.img")));
  // The basic mode needs neither the tab description nor the prefetched tabs, so nothing is asked
  // for at priority 1 and no prefetch is recorded.
  EXPECT_TRUE(queuedUrls(1).empty());
  EXPECT_TRUE(m_pages.calls.empty());
  // Back stays on although this is the only page: in the basic mode it closes the screens instead
  // of going back.
  EXPECT_FALSE(controller.isBackButtonDisabled());
}

TEST_F(LMGlobalNavControllerTest, FirstActivationOfTheDayWithoutTheServiceTakesTheGlobalMode) {
  LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(true);
  host::Reachability::setState(host::Reachability::OFFLINE);
  LMGlobalNavController& controller = open();
  EXPECT_TRUE(controller._uiHasBeenActivated());
  // The flag survives an offline opening, so the splash page is still due the next time the
  // service can be reached.
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isFirstUiActivationToday());
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
}

// Each launch URL opens one page: a main one given while the view is built in
// the basic mode waits for the switch to the global mode.
TEST_F(LMGlobalNavControllerTest, LaunchUrlsAreConsumedOnce) {
  LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(true);
  LMGlobalNavController& controller = open("profiletab", url("news.cuid"));
  EXPECT_EQ(shownUrl(), url("splash.cuid"));
  // The splash page does not use up the URL. It is held until the global mode starts.
  EXPECT_EQ(controller._launchUrlStringMainNav(), url("news.cuid"));

  // No URL is passed here, so the held launch URL is taken in preference to the default tab.
  // Afterwards it is cleared, and its page is the only one in the history.
  controller.activateGlobalNavUiAsGuestWithTabIdAndUrlString(false, "profiletab", std::nullopt);
  EXPECT_EQ(shownUrl(), url("news.cuid"));
  EXPECT_FALSE(controller._launchUrlStringMainNav());
  EXPECT_TRUE(controller._uiHasBeenActivated());
  EXPECT_TRUE(controller.isBackButtonDisabled());
  EXPECT_EQ(*controller._portraitSkin(), skin("globalnav_portrait"));

  m_pages.calls.clear();
  controller.activateBasicNavUiWithTab(true);
  // Going back to the basic mode empties the queue and stops fetching at once. Fetching starts
  // again only after a delay, which the next step runs out: advance() counts microseconds, so
  // 100000 is a tenth of a second.
  EXPECT_EQ(m_pages.calls, (std::vector<std::string>{"clear 1", "stop"}));
  advance(100000);
  EXPECT_EQ(m_pages.calls.back(), "start");
  EXPECT_EQ(shownUrl(), url("logout"));
  EXPECT_FALSE(controller._uiHasBeenActivated());
  // Logging out makes the next activation count as the first of the day again.
  EXPECT_TRUE(LMLoginHandler::sharedInstance().isFirstUiActivationToday());

  // The launch URL was used up by the earlier switch, so this second one falls back to the default
  // tab.
  controller.activateGlobalNavUiAsGuestWithTabIdAndUrlString(true, "profiletab", std::nullopt);
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
}

TEST_F(LMGlobalNavControllerTest, BasicLaunchUrlOpensFirstInTheBasicMode) {
  LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(true);
  // With no login required the URL belongs to the basic mode. It opens in place of the splash page
  // and is used up at once, and the splash page's advert is not queued.
  LMGlobalNavController& controller = open("profiletab", url("join.cuid"), false);
  EXPECT_EQ(shownUrl(), url("join.cuid"));
  EXPECT_FALSE(controller._launchUrlStringBasicNav());
  EXPECT_FALSE(queued(10, url("advert_global.img")));
}

TEST_F(LMGlobalNavControllerTest, UnknownDefaultTabIsShownAsTheProfileTab) {
  LMGlobalNavController& controller = open("nosuchtab");
  // The fallback concerns the bar only: the profile tab looks pressed, while the lookup for the
  // unknown id still finds no URL and the page opens without one.
  EXPECT_EQ(controller._portraitNavBarView()->depressedButton(), "profiletab");
  EXPECT_FALSE(controller.tabUrlStringForTabId(std::string("nosuchtab")));
  EXPECT_EQ(controller.tabUrlStringForTabId(std::string("giftingtab")), url("giftingtab.cuid"));
  EXPECT_EQ(shownUrl(), "");  // a tab without a URL opens a page without one

  // Switching with a known id replaces the stored default, and from then on the bar and the page
  // agree.
  controller.activateGlobalNavUiAsGuestWithTabIdAndUrlString(false, "profiletab", std::nullopt);
  EXPECT_EQ(controller._defaultTabId(), "profiletab");
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
}

// Where a page starts and ends for each animation code, and what is on screen
// after it.
TEST_F(LMGlobalNavControllerTest, PushesSlideByTheirAnimationCodes) {
  struct Case {
    int orientation;
    int code;
    host::Point start;
  };
  // A start is the resting place moved by one page size of 320. In portrait the page rests at (0,
  // 0), in landscape at (160, 0), so code 1 starts at 160 + 320 = 480 there and code 3 at 160 -
  // 320 = -160. Code 2 comes from below, and codes 5 and 7 come from the right like code 1.
  const Case cases[] = {
      {1, 1, {320, 0}}, {1, 2, {0, 320}},   {1, 3, {-320, 0}}, {1, 5, {320, 0}},
      {3, 1, {480, 0}}, {3, 2, {160, 320}}, {3, 3, {-160, 0}}, {4, 7, {480, 0}},
  };
  cachePage("profiletab.cuid");
  cachePage("next.cuid");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orientation) + " code " + std::to_string(c.code));
    session().setCurrentDeviceOrientation(c.orientation);
    LMGlobalNavController& controller = open();
    const Rect home = controller.rectForAfterAnimation(0);
    expectRect(controller.rectForBeforeAnimation(c.code), {c.start.x, c.start.y, 320, 320});
    // Held here: the controller lets the page go once it has slid away.
    const host::ui::Ref<LMGenericTableViewController> first(controller._primaryViewController());

    // The last argument decides about the history: false adds an entry, so the count becomes 2,
    // and true replaces the newest one.
    controller.pushViewWithNoStackPush(page("next.cuid"), std::nullopt, c.code, false);
    ASSERT_TRUE(controller._incomingViewController());
    host::ui::View& incoming = *controller._incomingViewController()->view();
    expectRect(incoming.frame(), home);  // the model is final at once
    // The presentation is what is drawn at this moment. Half of 320 turns the start corner into a
    // centre, so code 2 in portrait gives (0 + 160, 320 + 160).
    expectPoint(incoming.presentation().center, {c.start.x + 160, c.start.y + 160});
    // Until the slide ends the old page stays the primary one and the new page is only the
    // incoming one. Code that asks for the primary page during a slide gets the page that is
    // leaving.
    EXPECT_EQ(controller._primaryViewController(), first.get());

    animate();
    EXPECT_FALSE(controller._incomingViewController());
    EXPECT_EQ(shownUrl(), url("next.cuid"));
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(controller.urlHistoryCount(), 2u);
    EXPECT_FALSE(controller.isBackButtonDisabled());
    controller.view()->removeFromSuperview();
  }
}

TEST_F(LMGlobalNavControllerTest, BackSlidesTheCurrentPageOutOverThePreviousOneWithItsOffset) {
  cachePage("profiletab.cuid");
  cache("next.cuid", pageData("next", 30));
  LMGlobalNavController& controller = open();
  // The last remaining entry is never popped, whatever animation is asked for.
  controller.popViewWithAnimation(4);  // one page: nothing
  EXPECT_EQ(controller.urlHistoryCount(), 1u);

  controller.pushViewWithNoStackPush(page("next.cuid"), std::nullopt, 1, false);
  animate();
  LMGenericTableViewController* next = controller._primaryViewController();
  // The push that follows must store this offset with the history entry, since going back opens
  // the page anew and has to scroll it to the same place.
  next->tableView()->setContentOffset({0, 100});
  controller.pushViewWithNoStackPush(page("profiletab.cuid"), std::nullopt, 1, false);
  animate();

  LMGenericTableViewController* leaving = controller._primaryViewController();
  controller.popViewWithAnimation(4);
  host::ui::View& incoming = *controller._incomingViewController()->view();
  // On the way back the incoming page does not move. It lies at its resting place from the start,
  // and the leaving page slides off it.
  expectRect(incoming.frame(), {0, 0, 320, 320});
  // Subviews are ordered from back to front, so the smaller index proves that the incoming page
  // lies under the leaving one.
  const auto& below = controller.view()->subviews();
  EXPECT_LT(std::find(below.begin(), below.end(), &incoming),
            std::find(below.begin(), below.end(), leaving->view()));
  // The leaving page's frame already holds its end position, one page width to the right, before
  // any time has passed.
  expectRect(leaving->view()->frame(), {320, 0, 320, 320});
  expectPoint(controller._incomingViewController()->tableView()->contentOffset(), {0, 100});
  animate();
  EXPECT_EQ(shownUrl(), url("next.cuid"));
  EXPECT_EQ(controller.urlHistoryCount(), 2u);

  // Code 0 goes back without a slide, so the previous page is the shown one without a call to
  // animate().
  controller.popViewWithAnimation(0);
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
  EXPECT_TRUE(controller.isBackButtonDisabled());
}

TEST_F(LMGlobalNavControllerTest, NoStackPushReplacesTheLastHistoryEntry) {
  LMGlobalNavController& controller = open();
  controller.pushViewWithNoStackPush(page("a.cuid"), std::nullopt, 0, false);
  // The history goes from profile, a to profile, b. Going back from b therefore leads to the
  // profile page and never to a.
  controller.pushViewWithNoStackPush(page("b.cuid"), std::nullopt, 0, true);
  EXPECT_EQ(controller.urlHistoryCount(), 2u);
  controller.popViewWithAnimation(0);
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
}

TEST_F(LMGlobalNavControllerTest, APushWhileAnotherPageAnimatesInRemovesThatPageAtOnce) {
  LMGlobalNavController& controller = open();
  controller.pushViewWithNoStackPush(page("a.cuid"), std::nullopt, 1, false);
  // Keeps the first page alive after the controller has let it go, so that its view can still be
  // asked for its superview.
  host::ui::Ref<LMGenericTableViewController> first = controller._incomingViewController();
  controller.pushViewWithNoStackPush(page("b.cuid"), std::nullopt, 1, false);
  // The interrupted page leaves without waiting for its slide. Otherwise two incoming pages would
  // be on screen together.
  EXPECT_FALSE(first->view()->superview());
  animate();
  EXPECT_EQ(shownUrl(), url("b.cuid"));
  EXPECT_FALSE(controller._incomingViewController());
}

TEST_F(LMGlobalNavControllerTest, PressingATabOpensItsFirstPageAnew) {
  cachePage("profiletab.cuid");
  LMGlobalNavController& controller = open();
  LMSkinnedView& bar = *controller._portraitNavBarView();
  controller.skinnedViewButtonPressedWithId(bar, "profiletab", "tab", std::string("profiletab.cuid"));
  // The tab's page is prepared off the main thread and handed back through the main loop, so the
  // loop has to turn until the flag falls.
  ASSERT_TRUE(turnUntil([&] { return !controller._backgroundThreadRunning(); }));  // the hop back
  EXPECT_EQ(controller._selectedTabId(), "profiletab");
  animate();
  // The selected tab again on its first page: nothing.
  LMGenericTableViewController* shown = controller._primaryViewController();
  controller.skinnedViewButtonPressedWithId(bar, "profiletab", "tab", std::string("profiletab.cuid"));
  turn();
  EXPECT_EQ(controller._primaryViewController(), shown);
  EXPECT_FALSE(controller._incomingViewController());

  // Gives the tab a second history entry. The next line stores form input for it, and both must be
  // gone once another tab is pressed.
  controller.pushViewWithNoStackPush(page("deeper.cuid"), std::nullopt, 0, false);
  (*controller.addFormModelForUrlString(url("deeper.cuid")))["name"] = "Ann";
  controller.skinnedViewButtonPressedWithId(bar, "leaderboardtab", "tab", std::string("leaderboardtab.cuid"));
  // While this flag is up, button presses are ignored. The close button pressed next would
  // otherwise report "deactivated" to the delegate.
  EXPECT_TRUE(controller._backgroundThreadRunning());
  controller.skinnedViewButtonPressedWithId(bar, "closebutton", "button",
                                            std::nullopt);  // dropped
  EXPECT_TRUE(m_delegate.calls.empty());
  ASSERT_TRUE(
      lumentest::runUntil(host::RunLoop::main(), [&] { return !controller._backgroundThreadRunning(); }));
  // Both bars are updated although one is hidden, so a rotation later shows the right tab pressed.
  EXPECT_EQ(controller._portraitNavBarView()->depressedButton(), "leaderboardtab");
  EXPECT_EQ(controller._landscapeNavBarView()->depressedButton(), "leaderboardtab");
  // A page opened by a tab rises from below: it starts one page height down, with its centre at y
  // = 480.
  expectPoint(controller._incomingViewController()->view()->presentation().center, {160, 320 + 160});
  animate();
  EXPECT_EQ(shownUrl(), url("leaderboardtab.cuid"));
  // Changing the tab starts a new history instead of adding to the old one, and the form input of
  // pages that left it is dropped as well.
  EXPECT_EQ(controller.urlHistoryCount(), 1u);
  EXPECT_EQ(controller._formModelHeap().count(url("deeper.cuid")), 0u);
}

// The service sends a tab's badge count as a string as well: touching that tab opens its page.
TEST_F(LMGlobalNavControllerTest, ATouchOnATabWithAStringBadgeOpensItsPage) {
  cachePage("profiletab.cuid");
  cachePage("challengestab.cuid");
  LMGlobalNavController& controller = open();
  animate();
  // Mixes both kinds of badge, the number 2 and the string "1". The bar keeps each value as it was
  // sent.
  cache("globalnav.cuid", {{"uidata", Dictionary{{"profiletab", 2}, {"challengestab", "1"}}}});
  m_pages.notify(url("globalnav.cuid"), 1);
  ASSERT_EQ(controller._portraitNavBarView()->uiElement().at("challengestab"), host::Value("1"));

  // The challenges tab, third in the portrait bar below the page.
  tap({110 + 15, 320 + 10 + 15});
  // The touch selects the tab at once. Its page follows when the background work is done, hence
  // the wait before the slide is run.
  EXPECT_EQ(controller._selectedTabId(), "challengestab");
  ASSERT_TRUE(
      lumentest::runUntil(host::RunLoop::main(), [&] { return !controller._backgroundThreadRunning(); }));
  animate();
  EXPECT_EQ(shownUrl(), url("challengestab.cuid"));
  EXPECT_EQ(controller._portraitNavBarView()->depressedButton(), "challengestab");
}

TEST_F(LMGlobalNavControllerTest, BackAndCloseButtons) {
  LMLoginHandler::sharedInstance().setIsFirstUiActivationToday(true);
  LMGlobalNavController& controller = open();
  LMSkinnedView& bar = *controller._portraitNavBarView();
  controller.pushViewWithNoStackPush(page("a.cuid"), std::nullopt, 0, false);
  // With two entries, back only goes back and the delegate hears nothing. The press after it finds
  // a single entry and closes the screens.
  controller.skinnedViewButtonPressedWithId(bar, "backbutton", "button", std::nullopt);
  animate();
  EXPECT_EQ(shownUrl(), url("splash.cuid"));
  EXPECT_TRUE(m_delegate.calls.empty());
  // The basic mode's first page: back closes.
  controller.skinnedViewButtonPressedWithId(bar, "backbutton", "button", std::nullopt);
  EXPECT_EQ(m_delegate.calls, std::vector<std::string>{"deactivated"});
  EXPECT_EQ(m_screens.calls.back(), "close");

  m_delegate.calls.clear();
  // The back button has just closed the screens, so they are marked as open again before the close
  // button is tried.
  m_screens.opened = true;
  controller.skinnedViewButtonPressedWithId(bar, "closebutton", "button", std::nullopt);
  EXPECT_EQ(m_delegate.calls, std::vector<std::string>{"deactivated"});
  // An id the controller does not know is ignored, so the number of delegate calls stays at one.
  controller.skinnedViewButtonPressedWithId(bar, "anything", "button", std::nullopt);
  EXPECT_EQ(m_delegate.calls.size(), 1u);
}

// The Back key goes back one page, and on the first page closes the screens even in the global
// mode, where the bar's back button is off.
TEST_F(LMGlobalNavControllerTest, TheBackKeyGoesBackOnePageAndClosesTheScreensOnTheFirst) {
  LMGlobalNavController& controller = open();
  controller.pushViewWithNoStackPush(page("a.cuid"), std::nullopt, 0, false);
  ASSERT_EQ(controller.urlHistoryCount(), 2u);
  // Returns true both when it goes back and when it closes the screens, so in either case the key
  // counts as used.
  EXPECT_TRUE(controller.goBack());
  animate();
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
  EXPECT_TRUE(m_delegate.calls.empty());
  EXPECT_TRUE(controller.goBack());
  EXPECT_EQ(m_delegate.calls, std::vector<std::string>{"deactivated"});
}

TEST_F(LMGlobalNavControllerTest, ANavigationDescriptionFetchedFreshFeedsTheBars) {
  LMGlobalNavController& controller = open();
  cache("globalnav.cuid", {{"uidata", Dictionary{{"profiletab", 3}}}});
  // A notice with 2 brings no data even though the page is already in the cache. Only the notice
  // with 1 makes the controller take the description and hand it to both bars.
  m_pages.notify(url("globalnav.cuid"), 2);
  EXPECT_FALSE(controller._currentUIDescription()->dataAvailable());
  m_pages.notify(url("globalnav.cuid"), 1);
  EXPECT_TRUE(controller._currentUIDescription()->dataAvailable());
  EXPECT_EQ(controller._portraitNavBarView()->uiElement(), (Dictionary{{"profiletab", 3}}));
  EXPECT_EQ(controller._landscapeNavBarView()->uiElement(), (Dictionary{{"profiletab", 3}}));

  // Once a description has been loaded, asking for it again goes out at 400 and no longer at 1.
  controller.loadUiDescription();  // again: at 400
  EXPECT_EQ(queuedUrls(400), std::vector<std::string>{url("globalnav.cuid")});
}

TEST_F(LMGlobalNavControllerTest, KeyboardShortensThePageAlsoAcrossARotation) {
  LMGlobalNavController& controller = open();
  host::NotificationCenter& center = host::NotificationCenter::defaultCenter();
  center.post(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION, nullptr);
  // The keyboard takes 55 from the page in portrait, 320 - 55 = 265. After the rotation below it
  // takes 161, 320 - 161 = 159, so the height has to be worked out anew for the new orientation.
  expectRect(controller._primaryViewController()->view()->frame(), {0, 0, 320, 265});

  session().setCurrentDeviceOrientation(3);
  // The argument names the orientation that was left. The new one is taken from the session, which
  // therefore has to be set first.
  controller.didRotateFromInterfaceOrientation(host::INTERFACE_PORTRAIT);
  expectRect(controller._primaryViewController()->view()->frame(), {160, 0, 320, 159});
  expectRect(controller.view()->bounds(), {0, 0, 480, 320});
  expectRect(controller.view()->frame(), {0, 0, 320, 480});
  EXPECT_TRUE(controller._portraitNavBarView()->isHidden());
  EXPECT_FALSE(controller._landscapeNavBarView()->isHidden());

  // The page gets its full height back in the orientation that holds now, not in the one in which
  // the keyboard appeared.
  center.post(LMSkinnedView::KEYBOARD_WILL_DISAPPEAR_NOTIFICATION, nullptr);
  expectRect(controller._primaryViewController()->view()->frame(), {160, 0, 320, 320});
}

TEST_F(LMGlobalNavControllerTest, APageThatFailsGoesBackOrClosesTheScreensOnTheFirstPage) {
  LMGlobalNavController& controller = open();
  controller.pushViewWithNoStackPush(page("a.cuid"), std::nullopt, 0, false);
  controller.genericTableViewControllerFailedToLoadPage(*controller._primaryViewController());
  // A failed page is dropped from the history and the one before it returns. Only when there is
  // none before it are the screens closed.
  EXPECT_EQ(controller.urlHistoryCount(), 1u);
  EXPECT_TRUE(m_delegate.calls.empty());

  // Dropped while its back slide runs: the controller stays until the slide has told it.
  m_controller = nullptr;
  LMGlobalNavController& again = open();
  again.genericTableViewControllerFailedToLoadPage(*again._primaryViewController());
  EXPECT_EQ(m_delegate.calls, std::vector<std::string>{"deactivated"});
}

// Both social channels refresh the service's settings page in place and show the identity page.
TEST_F(LMGlobalNavControllerTest, SocialRefreshesShowThePageInPlace) {
  // Wraps each channel's two calls, so the same steps run for Twitter and Facebook and any
  // difference between them shows up.
  struct Channel {
    const char* page;
    std::function<void(LMGlobalNavController&, const std::string&)> refreshWithUrl;
    std::function<void(LMGlobalNavController&, const std::string&)> userLogin;
  };
  const Channel channels[] = {
      {"twitter_settings.cuid",
       [](LMGlobalNavController& c, const std::string& u) { c.twitterSessionRequiredPageRefreshWithUrl(u); },
       [](LMGlobalNavController& c, const std::string& u) { c.twitterUserLogin(u); }},
      {"facebook_settings.cuid",
       [](LMGlobalNavController& c, const std::string& u) { c.facebookSessionRequiredPageRefreshWithUrl(u); },
       [](LMGlobalNavController& c, const std::string& u) { c.facebookUserLogin(u); }},
  };
  for (const Channel& channel : channels) {
    SCOPED_TRACE(channel.page);
    LMGlobalNavController& controller = open();
    EXPECT_EQ(client().sessionTwitter().twitterDelegate(), &controller);
    EXPECT_EQ(client().sessionFacebook().facebookDelegate(), &controller);
    cachePage(channel.page);
    channel.refreshWithUrl(controller, url(channel.page));
    // The cached copy is thrown away first, because the settings have changed on the service and
    // the old page would be shown again.
    EXPECT_EQ(m_pages.cache.count(url(channel.page)), 0u);
    EXPECT_EQ(shownUrl(), url(channel.page));
    // Shown in place means that the new page takes over the current history entry, so back never
    // leads to the outdated settings.
    EXPECT_EQ(controller.urlHistoryCount(), 1u);

    const std::string identity = url(std::string(channel.page) + "?token=t");
    channel.userLogin(controller, identity);
    // The identity page is asked for at priority 10, and it replaces the settings page on screen.
    EXPECT_EQ(queuedUrls(10).back(), identity);
    EXPECT_EQ(shownUrl(), identity);

    m_controller = nullptr;
    // The sessions outlast the controller and hold a plain pointer to it, so it has to take itself
    // off both of them when it ends.
    EXPECT_EQ(client().sessionTwitter().twitterDelegate(), nullptr);
    EXPECT_EQ(client().sessionFacebook().facebookDelegate(), nullptr);
  }
}

}  // namespace

// The composer's result goes to the page's report address (or the page itself) as a JSON form,
// and the answer replaces the page on screen.
TEST_F(LMGlobalNavControllerTest, ATextMessageResultIsPostedAndItsAnswerShownInPlace) {
  struct Case {
    const char* name;
    Dictionary pageData;
    const char* reportPath;
  };
  // A page that names an "sms-redirect-url" has its report sent there. Without one, the report
  // goes to the page's own URL.
  const Case cases[] = {
      {"redirected",
       *host::parseJson(R"({"createsms": {"sms-redirect-url": "https://lumen.test/lumen/sent.cuid"}})")
            ->dictionary(),
       "sent.cuid"},
      {"to the page", pageData("Friends"), "profiletab.cuid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cache("profiletab.cuid", c.pageData);
    LMGlobalNavController& controller = open();
    controller.initiateSendSMSMessage(std::string("Play with me"), {"5550100"});
    LMSMSViewController* composerHost = controller._smsViewController();
    ASSERT_TRUE(composerHost);
    // The second call must change neither the composer nor the recipients: the report further down
    // still lists only 5550100.
    controller.initiateSendSMSMessage(std::string("Again"), {"5550199"});  // ignored while one runs
    EXPECT_EQ(controller._smsViewController(), composerHost);

    controller.SMSCompletedWithResult(LMSMSDelegate::RESULT_SENT);
    EXPECT_FALSE(controller._smsViewController());
    const auto report = controller.currentDisplayedUiDescription();
    EXPECT_EQ(report->_url(), url(c.reportPath));
    // The report page takes the place of the page that asked for the message, so the history does
    // not grow.
    EXPECT_EQ(controller.urlHistoryCount(), 1u);
    ASSERT_TRUE(report->_postData());
    // The body is raw bytes, so it is turned into a string before it is parsed as JSON.
    const host::Value form =
        *host::parseJson(std::string(report->_postData()->begin(), report->_postData()->end()));
    EXPECT_EQ(form["smsSent"]["result"].integerValue(), 1);
    EXPECT_EQ(form["smsSent"]["recipients"], host::Value(host::Array{host::Value("5550100")}));
    EXPECT_EQ(form["_spring_security_remember_me"].stringValue(), "true");
    turn();
    controller.view()->removeFromSuperview();
  }
}

// A controller that ends with the composer up takes it down with its host: nothing of the text
// message stays on the window.
TEST_F(LMGlobalNavControllerTest, AControllerEndingWithTheComposerUpTakesItDown) {
  // The sender is a global setting. A destructor puts it back even when a failed ASSERT leaves the
  // test early.
  struct Restore {
    ~Restore() {
      host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
    }
  } restore;
  host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::STAND_IN);
  cachePage("profiletab.cuid");
  LMGlobalNavController& controller = open();
  // Counted with the controller's own view on the window and before the composer is shown.
  const size_t windowViews = m_window->subviews().size();
  controller.initiateSendSMSMessage(std::string("Play with me"), {"5550100"});
  // The composer is put up from the main loop, so it is there only after a turn.
  turn();
  ASSERT_TRUE(controller._smsViewController()->modalViewController());
  controller.view()->removeFromSuperview();
  m_controller = nullptr;
  turn();
  // One view less than before is the controller's own, removed above. A higher number would mean
  // that the composer or its host was left behind.
  EXPECT_EQ(m_window->subviews().size(), windowViews - 1);
}

// The report carries the player's contacts when the address book has any: without e-mail
// addresses when the page's "formId" asks for numbers only.
TEST_F(LMGlobalNavControllerTest, ATextMessageReportCarriesTheContactsThePageAsksFor) {
  // Both the address book and the sender are global, so both are put back even after a failed
  // ASSERT.
  struct Restore {
    ~Restore() {
      host::AddressBook::setPeople({});
      host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
    }
  } restore;
  const host::AddressBookPerson ann{7, "Ann", "Lee", {{"home", "ann@example.test"}}, {{"mobile", "5550100"}},
                                    {}};
  struct Case {
    const char* name;
    const char* pageJson;
    std::vector<host::AddressBookPerson> people;
    std::vector<std::string> contactKeys;  // of Ann's entry; none: no "contacts"
  };
  // A "formId" that asks for numbers takes "emaildict" out of each contact. Other forms, and pages
  // without "createsms", keep it. An empty address book leaves out "contacts" altogether instead
  // of sending an empty one.
  const Case cases[] = {
      {"numbers only",
       R"({"createsms": {"formId": "x-submitcontactsnumbers"}})",
       {ann},
       {"image", "name", "phonedict"}},
      {"other form",
       R"({"createsms": {"formId": "submitcontacts"}})",
       {ann},
       {"emaildict", "image", "name", "phonedict"}},
      {"no createsms", R"({"title": "Friends"})", {ann}, {"emaildict", "image", "name", "phonedict"}},
      {"empty address book", R"({"createsms": {"formId": "submitcontacts"}})", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::AddressBook::setPeople(c.people);
    cache("profiletab.cuid", *host::parseJson(c.pageJson)->dictionary());
    LMGlobalNavController& controller = open();
    controller.initiateSendSMSMessage(std::string("Play with me"), {"5550100"});
    // Phone numbers are readable only where text messages can be sent; no composer is shown then.
    host::ui::MessageComposeViewController::setSender(
        host::ui::MessageComposeViewController::Sender::STAND_IN);
    // The contacts are read when the result arrives and not when the message is started, so the
    // sender has to be set by now.
    controller.SMSCompletedWithResult(LMSMSDelegate::RESULT_SENT);
    // Switched off again before the next round, whose message would otherwise put a composer on
    // the window.
    host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
    const auto report = controller.currentDisplayedUiDescription();
    ASSERT_TRUE(report->_postData());
    const host::Value form =
        *host::parseJson(std::string(report->_postData()->begin(), report->_postData()->end()));
    if (c.contactKeys.empty()) {
      EXPECT_TRUE(form["contacts"].isNull());
    } else {
      // Contacts are keyed by their position written as a string, so the first person is under
      // "0".
      const host::Dictionary* annEntry = form["contacts"]["0"].dictionary();
      ASSERT_TRUE(annEntry);
      std::vector<std::string> keys;
      for (const auto& entry : *annEntry) keys.push_back(entry.first);
      // Compares the complete list of keys in the dictionary's order, so an extra field fails the
      // test just as a missing one does.
      EXPECT_EQ(keys, c.contactKeys);
    }
    turn();
    controller.view()->removeFromSuperview();
  }
}

// A picked picture goes to the URL the picker was started for as a 114 x 114 JPEG, and its answer
// replaces the page on screen; picked or cancelled, the underlay goes 2 seconds after the picker.
TEST_F(LMGlobalNavControllerTest, ImagePickerPostsThePictureAndTheUnderlayGoesLater) {
  for (const bool picks : {true, false}) {
    SCOPED_TRACE(picks ? "picked" : "cancelled");
    // The recorder keeps posts from round to round. Without this the cancelled round would still
    // see the picture of the first.
    m_pages.posts.clear();
    LMGlobalNavController& controller = open();
    controller.pushViewWithNoStackPush(page("profile_edit.cuid"), std::nullopt, 0, false);
    controller.initiateImagePickerWithType(0, url("upload_picture.cuid"), Rect{}, nullptr);
    LMImagePickerUnderlay* underlay = controller._imagePickerUnderlay();
    ASSERT_TRUE(underlay);
    // Holds the view beyond the life of its controller, so the end of the test can check that it
    // really left the window.
    const host::ui::Ref<host::ui::View> underlayView = underlay->view();
    EXPECT_EQ(underlay->view()->superview(), m_window.get());
    expectRect(underlay->view()->frame(), {0, 0, 320, 480});
    // The picker is not up yet when the call returns, so the main loop runs until the underlay
    // presents it.
    ASSERT_TRUE(lumentest::runUntil(host::RunLoop::main(), [&] { return underlay->modalViewController(); }));
    auto* picker = dynamic_cast<host::ui::ImagePickerController*>(underlay->modalViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->delegate(), &controller);
    // The source picture is 200 x 100, so the 114 x 114 result checked below shows that the upload
    // is square whatever shape was picked.
    if (picks)
      picker->pick(skintest::picture({200, 100}, [](host::ui::GraphicsContext&) {}));
    else
      picker->cancel();

    if (picks) {
      ASSERT_EQ(m_pages.posts.size(), 1u);
      EXPECT_EQ(m_pages.posts[0]->_url(), url("upload_picture.cuid"));
      const auto uploaded = host::ui::Image::fromData(*m_pages.posts[0]->_postData());
      ASSERT_TRUE(uploaded);
      EXPECT_EQ(uploaded->pixelWidth(), 114);
      EXPECT_EQ(uploaded->pixelHeight(), 114);
      EXPECT_EQ(shownUrl(), url("upload_picture.cuid"));
      // The answer replaces the edit page, which leaves the first page and the answer in the
      // history.
      EXPECT_EQ(controller.urlHistoryCount(), 2u);
    } else {
      EXPECT_TRUE(m_pages.posts.empty());
      EXPECT_EQ(shownUrl(), url("profile_edit.cuid"));
    }
    // 1.9 seconds after the picker the underlay is still there. Another 0.2 seconds bring it to
    // 2.1 and past the limit of 2.
    advance(1900000);
    EXPECT_TRUE(controller._imagePickerUnderlay());
    advance(200000);
    EXPECT_FALSE(controller._imagePickerUnderlay());
    // The controller has already let go of the underlay, but its view leaves the window only on
    // the next turn of the main loop.
    turn();
    EXPECT_FALSE(underlayView->superview());
    controller.view()->removeFromSuperview();
  }
}

TEST_F(LMGlobalNavControllerTest, PushNoticeOpensItsPageFromBelowOnlyWhenConfirmed) {
  LMGlobalNavController& controller = open();
  controller.displayIncomingPushNotice("Ann beat your score", url("news.cuid"), "challengestab");
  LMModalViewController* dialog = controller._modalViewController();
  ASSERT_TRUE(dialog);
  // The dialog reports its buttons through this delegate. The test plays its part by calling the
  // controller directly.
  EXPECT_EQ(dialog->delegate(), &controller);
  EXPECT_EQ(dialog->currentUIDescription()->flatUIElement()["title"].stringValue(), "Incoming Notification");
  // The second button declines. The stored URL has to be cleared, or a later confirmation could
  // open the page of an old notice.
  controller.modalViewControllerButtonPressedWithId(*dialog, "button2");
  EXPECT_FALSE(controller._modalViewController());
  EXPECT_FALSE(NavControllerProbe::pendingNoticeUrlString(controller));
  EXPECT_FALSE(controller._incomingViewController());
  EXPECT_EQ(shownUrl(), url("profiletab.cuid"));
  // Lets the dismissed dialog finish leaving before the next one is shown.
  turn();

  controller.displayIncomingPushNotice("Ann beat your score", url("news.cuid"), "challengestab");
  controller.modalViewControllerButtonPressedWithId(*controller._modalViewController(), "button1");
  ASSERT_TRUE(controller._incomingViewController());
  expectPoint(controller._incomingViewController()->view()->presentation().center, {160, 320 + 160});
  // Confirming also marks the tab that came with the notice as pressed, and then clears it so that
  // it cannot affect a later page.
  EXPECT_EQ(controller._portraitNavBarView()->depressedButton(), "challengestab");
  EXPECT_FALSE(controller._pendingTabId());
  animate();
  EXPECT_EQ(shownUrl(), url("news.cuid"));
}

TEST_F(LMGlobalNavControllerTest, OneRedirectAtATimeAndTheInputCover) {
  // The redirect target is a closed port on this machine: the connection is refused, so the test
  // depends on no outside server and ends the redirect itself.
  LMGlobalNavController& controller = open();
  const std::string target =
      "https://127.0.0.1:" + std::to_string(lumentest::LumenTestService::closedPort()) + "/go";
  controller.initiateAffiliateRedirect(target);
  LMRedirectViewController* redirect = controller._redirectViewController();
  ASSERT_TRUE(redirect);
  // Added to the window and not to the controller's view, so that it also covers the bars.
  EXPECT_EQ(m_window->subviews().back().get(), redirect->view());
  controller.initiateAffiliateRedirect(target + "/other");
  // The running redirect is kept and the second URL is dropped, not queued.
  EXPECT_EQ(controller._redirectViewController(), redirect);
  controller.affiliateRedirectComplete();
  EXPECT_FALSE(controller._redirectViewController());
  turn();

  controller.blockUserInput(true);
  ASSERT_TRUE(controller._blockUiViewController());
  host::ui::View* cover = controller._blockUiViewController()->view();
  EXPECT_EQ(m_window->subviews().back().get(), cover);
  controller.blockUserInput(false);
  EXPECT_FALSE(controller._blockUiViewController());
  // The cover may already be gone here, so only its address is compared and it must not be used.
  EXPECT_NE(m_window->subviews().back().get(), cover);
}

// Two phone screens drawn from the client's own theme, saved under the build
// folder's "LumenSDK/test-work/phone-screens" for people to look at.
TEST_F(LMGlobalNavControllerTest, SavesPicturesOfPhoneScreens) {
  struct Shot {
    const char* name;
    int orientation;
    const char* path;
  };
  // Each orientation has its own page, one with 4 and one with 9 passed to pageData, and both
  // share the navigation description with its two badges.
  const Shot shots[] = {{"home_portrait", 1, "profiletab.cuid"},
                        {"friends_landscape", 3, "phone_second.cuid"}};
  cache("globalnav.cuid", {{"uidata", Dictionary{{"profiletab", 2}, {"challengestab", "1"}}}});
  cache("profiletab.cuid", pageData("Home", 4));
  cache("phone_second.cuid", pageData("Friend", 9));
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/phone-screens";
  std::filesystem::create_directories(folder);
  for (const Shot& shot : shots) {
    SCOPED_TRACE(shot.name);
    session().setCurrentDeviceOrientation(shot.orientation);
    LMGlobalNavController& controller = open();
    // Delivers the cached description, so that the bars are drawn with their badges.
    m_pages.notify(url("globalnav.cuid"), 1);
    controller.pushViewWithNoStackPush(page(shot.path), std::nullopt, 0, false);
    turn();
    // The picture has the window's portrait size for both shots, so the landscape screen is saved
    // lying on its side.
    host::ui::Picture picture(320, 480);
    host::ui::Renderer::render(*m_window, picture, 1);
    const std::string path = folder + "/" + shot.name + ".png";
    ASSERT_EQ(cairo_surface_write_to_png(picture.surface(), path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    // The middle of the second tab's icon (below the room for its badge), wherever the turned bar
    // puts it.
    LMSkinnedView& bar =
        shot.orientation == 1 ? *controller._portraitNavBarView() : *controller._landscapeNavBarView();
    // A null target converts to window coordinates, which equal pixels at scale 1. In portrait the
    // bar starts at y = 320, so (75, 35) becomes (75, 355). In landscape the quarter turn of the
    // root carries (25, 85) to (235, 25).
    const host::Point icon =
        bar.convertPoint(shot.orientation == 1 ? host::Point{75, 35} : host::Point{25, 85}, nullptr);
    // Checks one pixel for the icon's ink, so a bar that was not drawn, or was turned the wrong
    // way, fails here and not only to the eye.
    EXPECT_TRUE(skintest::near(picture.pixel(int(icon.x), int(icon.y)), skintest::opaque(skintest::INK)));
    controller.view()->removeFromSuperview();
  }
}
