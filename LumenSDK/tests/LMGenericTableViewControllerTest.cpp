/*
 * Tests LMGenericTableViewController by showing pages in a test window and driving them from
 * outside with fetch status notifications, row selections, touches and dialog answers. Results are
 * read from the call log m_calls, the recorded fetch queue in m_fetch, the link notifications
 * gathered in m_links, and the page's own views and form. Nothing runs in the background: a test
 * has to turn the run loop or move the clock before it can see delayed work such as a link going
 * out. Tests clear m_calls just before the step they check, because showing a page can already add
 * to it.
 */
#include "LMClientSettings.h"
#include "LMFetchManager.h"
#include "LMSkinnedTableViewCell.h"
#include "LMTabLoadingView.h"
#include "NavTestSupport.h"

#include <host/AddressBook.h>
#include <host/Device.h>
#include <host/Json.h>
#include <host/ui/Event.h>
#include <host/ui/MessageComposeViewController.h>
#include <host/ui/Touch.h>

using host::Array;
using host::Dictionary;
using host::Value;
using host::ui::IndexPath;
using host::ui::Ref;
using navtest::NavTest;

namespace {

class LMGenericTableViewControllerTest : public NavTest {
 protected:
  // The userInfo of every link notification, in posting order. It keeps growing through a test, so
  // expected sizes are running totals unless the test clears it.
  std::vector<Dictionary> m_links;

  void SetUp() override {
    NavTest::SetUp();
    // The callback captures this fixture and writes to m_links, so the registration must not
    // outlive the test.
    host::NotificationCenter::defaultCenter().addObserver(
        this, LMTableLink::NOTIFICATION, nullptr,
        [this](const host::Notification& notification) { m_links.push_back(notification.userInfo); });
  }
  void TearDown() override {
    // The notification centre is shared by all tests. An observer left here would write into a
    // destroyed fixture when a later test posts a link.
    host::NotificationCenter::defaultCenter().removeObserver(this);
    NavTest::TearDown();
  }

  // The default form model is created anew on each call, so pages do not share form values by
  // accident. A test that wants to look at the form passes its own and keeps the pointer.
  Ref<LMGenericTableViewController> show(LMUIDescriptionPtr description, bool backBar = false,
                                         std::optional<std::string> progressSkin = std::nullopt,
                                         LMFormModel formModel = std::make_shared<Dictionary>()) {
    return showWith(client(), std::move(description), backBar, std::move(progressSkin), std::move(formModel));
  }
  // Same as show, but with the caller's parts in place of the client's. They are passed by
  // reference, so the caller declares them before the page and keeps them alive as long as it.
  Ref<LMGenericTableViewController> showWith(LMScreenParts& parts, LMUIDescriptionPtr description,
                                             bool backBar = false,
                                             std::optional<std::string> progressSkin = std::nullopt,
                                             LMFormModel formModel = std::make_shared<Dictionary>()) {
    // Without a progress skin, a page that waits for its data shows a tab loading view; with one,
    // it shows a skinned progress indicator instead.
    auto controller = host::ui::make<LMGenericTableViewController>(
        parts, std::move(description), std::move(formModel), m_nav.get(), std::move(progressSkin),
        std::string("progress_indicator_big_noback"), backBar);
    // The view sits at the window's origin, so a point sent to the window has the same coordinates
    // in the page. Pages shown later cover earlier ones completely.
    controller->view()->setFrame({0, 0, 320, 320});
    m_window->addSubview(controller->view());
    return controller;
  }
  // Repeats until nothing is pending, so work queued by other work also runs before this returns.
  // It does not call advance; timed work needs later().
  void turns() {
    while (host::RunLoop::main().runPending()) {
    }
  }
  // Converts seconds to the whole microseconds that advance takes, so 0.9 becomes 900000.
  void later(double seconds) { advance(int64_t(seconds * 1e6)); }
  // Plays the fetch manager's announcement for a URL, which serves both as the notification's name
  // and as its "url" entry. In these tests status 1 means the page is ready, 0 that there is no
  // data, 2 that it is still queued and 3 that the transfer failed. For status 1, put the page in
  // m_fetch.cache first, since the notification carries no page.
  void notify(const std::string& url, int status, bool wasPost = false,
              std::optional<int32_t> transferStatus = std::nullopt) {
    Dictionary info{{"url", url}, {"status", status}};
    if (wasPost) info["waspost"] = "YES";
    // The key is left out when no status is given, so that "unknown" can be tested apart from any
    // real value.
    if (transferStatus) info[LMFetchManager::TRANSFER_STATUS_KEY] = *transferStatus;
    host::NotificationCenter::defaultCenter().post(url, &m_fetch, info);
  }
  // Takes the extra entries by value and completes that copy; "type" and "text" replace entries of
  // the same name.
  static Dictionary row(const std::string& text, Dictionary more = {}) {
    more["type"] = "row";
    more["text"] = text;
    return more;
  }
  // Selects the row as a tap does and lets the link go out.
  void select(LMGenericTableViewController& page, IndexPath path) {
    page.didSelectRow(*page.tableView(), path);
    // The link is sent only after this delay, so checking m_links straight after the selection
    // would be too early.
    later(LMGenericTableViewController::LINK_DELAY_SECONDS);
  }
  // Names come in the dictionary's iteration order, which the tests expect to be alphabetical.
  std::vector<std::string> keys(const Dictionary& info) {
    std::vector<std::string> names;
    for (const auto& [key, value] : info) names.push_back(key);
    return names;
  }
};

// Covers layout, fallback for an unknown skin, and prefetching on one page that has its data from
// the start.
TEST_F(LMGenericTableViewControllerTest, APageWithDataIsLaidOutFromItsSkins) {
  auto description = navtest::NavTest::page(
      base() + "home.cuid",
      {group({row("one"), row("two", {{"prefetch", 3}, {"href", base() + "next.cuid"}})}, "Friends"),
       group({Dictionary{{"type", "no_such_skin"}}, Dictionary{{"type", "banner"}, {"text", "wide"}}})},
      {{"title", "Home"}});
  auto page = show(description, true);
  host::ui::TableView& table = *page->tableView();
  EXPECT_EQ(page->title(), "Home");
  EXPECT_EQ(page->numberOfSections(table), 2);
  EXPECT_EQ(page->numberOfRows(table, 0), 3);  // with the back bar
  // The back bar is inserted into the description itself as the first item of the first group. The
  // two rows move down, so "one" is at index 1 and the group counts 3.
  EXPECT_EQ(description->elementTypeForItem(0, 0), Value("back_bar"));
  EXPECT_EQ(page->titleForHeader(table, 0), "Friends");
  EXPECT_EQ(page->heightForRow(table, {0, 1}), 44);
  // An item whose skin does not exist gets the table's default row height and, below, no skinned
  // cell; it neither vanishes nor breaks the page.
  EXPECT_EQ(page->heightForRow(table, {1, 0}), table.rowHeight());
  EXPECT_GT(page->heightForRow(table, {1, 1}), 0);
  EXPECT_NE(dynamic_cast<LMSkinnedTableViewCell*>(page->cellForRow(table, {0, 1}).get()), nullptr);
  EXPECT_EQ(dynamic_cast<LMSkinnedTableViewCell*>(page->cellForRow(table, {1, 0}).get()), nullptr);

  ASSERT_EQ(m_fetch.queued.size(), 1u);
  EXPECT_EQ(m_fetch.queued[0].data->_url(), base() + "next.cuid");
  // A row's link is prefetched at priority 100, where a page's own fetch uses 10, and the row's
  // "prefetch" value of 3 becomes the sub-priority. Row "one" has no such value and queues
  // nothing.
  EXPECT_EQ(m_fetch.queued[0].priority, 100);
  EXPECT_EQ(m_fetch.queued[0].subPriority, 3);
  EXPECT_FALSE(page->hasRefreshTimer());
}

// A page without groups still reports one section, and its height stops at the minimum instead of
// falling to zero.
TEST_F(LMGenericTableViewControllerTest, AnEmptyPageHasOneSectionAndItsSmallestHeight) {
  auto page = show(navtest::NavTest::page(base() + "empty.cuid", {}));
  EXPECT_EQ(page->numberOfSections(*page->tableView()), 1);
  EXPECT_EQ(page->totalHeight(), LMGenericTableViewController::MIN_TOTAL_HEIGHT);
  EXPECT_EQ(page->contentSizeForViewInPopoverView(), (host::Size{320, 45}));
}

TEST_F(LMGenericTableViewControllerTest, AMissingPageIsFetchedBehindAProgressIndicator) {
  const std::string url = base() + "later.cuid";
  // This description has a URL but no content, which makes the page queue a fetch and wait.
  auto page = show(std::make_shared<LMUIDescription>(url, 10, 0));
  ASSERT_NE(page->_tabLoadingView(), nullptr);
  ASSERT_EQ(m_fetch.queued.size(), 1u);
  EXPECT_EQ(m_fetch.queued[0].priority, 10);

  // With a back bar, the indicator's skin has a back button.
  auto skinned = show(std::make_shared<LMUIDescription>(base() + "other.cuid", 10, 0), true,
                      std::string("progress_indicator_big"));
  ASSERT_NE(skinned->_progressIndicator(), nullptr);
  EXPECT_EQ(skinned->_tabLoadingView(), nullptr);
  EXPECT_EQ(skinned->totalHeight(), 480);  // the indicator's own height
  m_calls.clear();
  // The second page was added last and covers the first, so the tap reaches the skinned indicator
  // and not the first page's loading view.
  tap({10, 10});  // its back button
  EXPECT_EQ(m_calls, std::vector<std::string>{"back"});

  m_calls.clear();
  // The cache is filled before the announcement because the page takes its description from there;
  // the identity check below shows that it adopts that very object. The page still reacts although
  // another one covers it.
  m_fetch.cache[url] = navtest::NavTest::page(url, {group({row("arrived")})}, {{"title", "Arrived"}});
  notify(url, 1);
  EXPECT_EQ(page->_tabLoadingView(), nullptr);
  EXPECT_EQ(page->_currentUIDescription(), m_fetch.cache[url]);
  EXPECT_EQ(page->title(), "Arrived");
  EXPECT_EQ(m_calls, std::vector<std::string>{"loaded"});
}

TEST_F(LMGenericTableViewControllerTest, FetchStatusesOfOtherPagesOrStillQueuedChangeNothing) {
  const std::string url = base() + "later.cuid";
  auto page = show(std::make_shared<LMUIDescription>(url, 10, 0));
  m_calls.clear();
  // The page is ready in the cache in both cases below. Were either notification acted upon, the
  // page would load and the loading view would disappear.
  m_fetch.cache[url] = navtest::NavTest::page(url, {});
  // Posted directly because notify() would put the same URL in both places. Here the name matches
  // the page but the "url" entry does not.
  host::NotificationCenter::defaultCenter().post(url, &m_fetch,
                                                 {{"url", base() + "moved.cuid"}, {"status", 1}});
  notify(url, 2);
  EXPECT_TRUE(m_calls.empty());
  EXPECT_NE(page->_tabLoadingView(), nullptr);
}

TEST_F(LMGenericTableViewControllerTest, AFailedTransferReloadsTheNavigationAndGoesBack) {
  const std::string url = base() + "broken.cuid";
  auto page = show(std::make_shared<LMUIDescription>(url, 10, 0));
  m_calls.clear();
  notify(url, 3);
  // The order counts: the navigation is reloaded before the failure is reported. Unlike status 0,
  // this does not wait for a dialog's answer.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"load nav", "failed"}));
}

TEST_F(LMGenericTableViewControllerTest, NoDataOffersTheNoConnectionDialogWhoseAnswerGoesBack) {
  const std::string url = base() + "offline.cuid";
  auto page =
      show(std::make_shared<LMUIDescription>(url, 10, 0), false, std::string("progress_indicator_big"));
  m_calls.clear();
  notify(url, 0);
  EXPECT_EQ(page->_progressIndicator(), nullptr);
  // The dialog uses the same pending link as a yes/no confirmation, with going back as the link
  // that waits for the answer.
  EXPECT_EQ(page->_pendingConfirmedURLString(), "lumen://goback");
  // The page reports "loaded" as soon as the dialog is up, though no data came; "failed" follows
  // only once the player has answered.
  EXPECT_EQ(m_calls, std::vector<std::string>{"loaded"});
  LMModalViewController* dialog = page->_modalViewController();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->view()->superview(), page->view());
  EXPECT_GE(page->totalHeight(), LMGenericTableViewController::MIN_TOTAL_HEIGHT_WITH_DIALOG);

  m_calls.clear();
  dialog->delegate()->modalViewControllerButtonPressedWithId(*dialog, "button2");
  EXPECT_EQ(m_calls, std::vector<std::string>{"failed"});
  EXPECT_EQ(page->_modalViewController(), nullptr);
  // The larger minimum height applies only while the dialog is shown, so the page shrinks again
  // after the answer.
  EXPECT_EQ(page->totalHeight(), LMGenericTableViewController::MIN_TOTAL_HEIGHT);
}

// A failed fetch says what failed: a game whose settings name no service cannot reach one, and a
// service that answered without the page (a 404) is no missing Internet. Saying otherwise would
// send the player looking for a fault that is not there.
TEST_F(LMGenericTableViewControllerTest, AFailedFetchSaysWhatFailed) {
  // The client's parts with the settings of each case.
  struct CaseParts : LMScreenParts {
    // Everything except settings() is forwarded here, so the cases differ in their settings alone.
    LMScreenParts& client;
    LMClientSettings caseSettings;
    explicit CaseParts(LMScreenParts& parts) : client(parts) {}
    LMPrivateSession& session() override { return client.session(); }
    LMSessionFacebook& sessionFacebook() override { return client.sessionFacebook(); }
    LMSessionTwitter& sessionTwitter() override { return client.sessionTwitter(); }
    LMSessionForms& sessionForms() override { return client.sessionForms(); }
    LMTheming& theming() override { return client.theming(); }
    LMDataStore& dataStore() override { return client.dataStore(); }
    LMLoginHandler& loginHandler() override { return client.loginHandler(); }
    // Returns the member by reference, so assigning caseSettings in the loop is enough to change
    // what the next page reads.
    const LMClientSettings& settings() const override { return caseSettings; }
    LMSessionLinks& sessionLinks() override { return client.sessionLinks(); }
    MadeSocialParts madeSocialParts() override { return client.madeSocialParts(); }
  } parts(client());
  // The host is looked at first: without one the title is "No Service" even when the transfer was
  // refused. With a host, an unknown status or no answer blames the Internet, while a refusal or a
  // missing page blames the page.
  struct Case {
    std::string serviceHost;
    std::optional<int32_t> transferStatus;
    std::string title;
  } cases[] = {
      {"", std::nullopt, "No Service"},
      {"", LMAbstractServerData::NETWORK_OP_REFUSED, "No Service"},
      {"127.0.0.1:4433", std::nullopt, "Internet Unavailable"},
      {"127.0.0.1:4433", LMAbstractServerData::NETWORK_OP_NO_ANSWER, "Internet Unavailable"},
      {"127.0.0.1:4433", LMAbstractServerData::NETWORK_OP_REFUSED, "Page Unavailable"},
      {"127.0.0.1:4433", LMAbstractServerData::NETWORK_OP_NOT_FOUND, "Page Unavailable"},
  };
  for (const Case& c : cases) {
    // Starts from fresh settings so that a host set by an earlier case does not carry over; an
    // empty host means the setter is not called at all.
    parts.caseSettings = LMClientSettings();
    if (!c.serviceHost.empty()) parts.caseSettings.setServiceHost(c.serviceHost);
    const std::string url = base() + "offline.cuid";
    auto page = showWith(parts, std::make_shared<LMUIDescription>(url, 10, 0));
    notify(url, 0, false, c.transferStatus);
    ASSERT_NE(page->_modalViewController(), nullptr);
    EXPECT_EQ(page->_modalViewController()->currentUIDescription()->flatUIElement()["title"].stringValue(),
              c.title)
        << c.serviceHost << " " << c.transferStatus.value_or(-1);
    // All cases use the same URL, so the finished page's view leaves the window before the next
    // one is shown.
    page->view()->removeFromSuperview();
  }
}

// A transfer that cannot even start (a link that is no URL) is announced inside the call that
// queues it: here while the page controller is still being made, before anyone holds it.
TEST_F(LMGenericTableViewControllerTest, AFetchFailingWhileThePageIsMadeOffersTheNoConnectionDialog) {
  struct FailingAtOnce : navtest::RecordingFetchManager {
    int32_t queueServerData(LMServerDataPtr data, int32_t, int32_t) override {
      // This is the fetch manager's own notify, not the fixture's helper, which a local struct
      // could not call without a fixture object. It posts before queueServerData returns, so the
      // page hears of the failure while it is still inside its own request.
      notify(data->_url(), 0);
      return 0;
    }
  } failing;
  failing.log = &m_calls;
  // Swapped in before the page is made, because the fetch is queued during construction.
  client().sessionLinks().fetchManager = &failing;
  auto page = show(std::make_shared<LMUIDescription>("leaderboard.cuid", 10, 0));
  // Put back at once, since the client holds a plain pointer and the local manager is destroyed at
  // the end of this test, before TearDown runs.
  client().sessionLinks().fetchManager = &m_fetch;
  EXPECT_EQ(m_calls, std::vector<std::string>{"loaded"});
  EXPECT_EQ(page->_pendingConfirmedURLString(), "lumen://goback");
  ASSERT_NE(page->_modalViewController(), nullptr);
  EXPECT_EQ(page->_modalViewController()->view()->superview(), page->view());
}

TEST_F(LMGenericTableViewControllerTest, AnsweredPostsDropTheFormOfTheirSourcePage) {
  const std::string source = base() + "form.cuid";
  const std::string url = base() + "answer.cuid";
  m_nav->addFormModelForUrlString(source);
  auto page = show(std::make_shared<LMUIDescription>(url, 10, 0));
  auto answer = navtest::NavTest::page(url, {});
  // The source URL ties the answer to the page whose form was posted; the navigation controller
  // keeps form models under that URL.
  answer->set_sourceUrl(source);
  m_fetch.cache[url] = answer;
  notify(url, 1);
  EXPECT_NE(m_nav->formModelForUrlString(source), nullptr) << "only the answer to a post drops it";
  notify(url, 1, true);
  EXPECT_EQ(m_nav->formModelForUrlString(source), nullptr);
}

// The first 0.9 seconds must queue nothing, and the next 0.1 completes the second. The same
// description is then queued again at the normal priority, and the timer is gone because it fires
// once.
TEST_F(LMGenericTableViewControllerTest, AMutablePageIsRefreshedOnceASecondLater) {
  auto description = navtest::NavTest::page(base() + "live.cuid", {}, {{"cache", "mutable"}});
  auto page = show(description);
  EXPECT_TRUE(page->hasRefreshTimer());
  later(0.9);
  EXPECT_TRUE(m_fetch.queued.empty());
  later(0.1);
  ASSERT_EQ(m_fetch.queued.size(), 1u);
  EXPECT_EQ(m_fetch.queued[0].data, description);
  EXPECT_EQ(m_fetch.queued[0].priority, 10);
  EXPECT_FALSE(page->hasRefreshTimer());
}

TEST_F(LMGenericTableViewControllerTest, ARedirectItemSendsItsLink) {
  const std::string target = base() + "elsewhere.cuid";
  auto page = show(navtest::NavTest::page(
      base() + "hop.cuid", {group({row("first"), row("hop", {{"redirect", 1}, {"href", target}})})}));
  // The redirect is not sent from within show(); it waits for the run loop. Only "hop" carries the
  // mark, so exactly one link follows.
  EXPECT_TRUE(m_links.empty());
  turns();
  later(0.01);
  ASSERT_EQ(m_links.size(), 1u);
  EXPECT_EQ(m_links[0]["url"], Value(target));
}

TEST_F(LMGenericTableViewControllerTest, ActivatingPagesPrefetchTheTabsWhileOnline) {
  const std::string url = base() + "welcome.cuid";
  auto page = show(std::make_shared<LMUIDescription>(url, 10, 0));
  m_fetch.cache[url] = navtest::NavTest::page(url, {group({row("join", {{"href", "lumen://activateui"}})})});
  m_calls.clear();
  notify(url, 1);
  EXPECT_EQ(m_calls, (std::vector<std::string>{"loaded", "prefetch tabs", "load nav"}));
}

TEST_F(LMGenericTableViewControllerTest, BannerImagesAreReportedWhenAsked) {
  auto description =
      navtest::NavTest::page(base() + "banners.cuid",
                             {group({Dictionary{{"type", "banner"}, {"image", "https://img.test/a.png"}},
                                     Dictionary{{"type", "banner"}, {"image", "blank"}},
                                     Dictionary{{"type", "banner"}, {"image", "https://img.test/b.png"}}}),
                              group({Dictionary{{"type", "banner"}, {"image", "https://img.test/c.png"}}})});
  auto page = show(description);
  page->setPrefetchImageUrls(true);
  turns();
  std::vector<std::pair<std::string, int>> queued;
  for (const auto& entry : m_fetch.queued) queued.push_back({entry.data->_url(), entry.subPriority});
  // The sub-priority counts the images queued within a group. The "blank" banner is skipped
  // without using a number, so b.png gets 1 although it is the third item, and c.png starts again
  // at 0 in the next group.
  EXPECT_EQ(queued, (std::vector<std::pair<std::string, int>>{{"https://img.test/a.png", 0},
                                                              {"https://img.test/b.png", 1},
                                                              {"https://img.test/c.png", 0}}));
  m_calls.clear();
  notify("https://img.test/b.png", 1);
  // News of one image is enough for the report; a.png and c.png have not been announced.
  EXPECT_EQ(m_calls, std::vector<std::string>{"prefetch loaded"});

  auto plain = show(navtest::NavTest::page(base() + "plain.cuid", {}));
  plain->setPrefetchImageUrls(true);
  // Cleared after the setter, so the "no prefetch" below must come from the run loop turn. A page
  // without images still reports, so whoever waits for it is not left hanging.
  m_calls.clear();
  turns();
  EXPECT_EQ(m_calls, std::vector<std::string>{"no prefetch"});
}

TEST_F(LMGenericTableViewControllerTest, TheDimmingLayerReportsOneFingerTouches) {
  auto page = show(navtest::NavTest::page(base() + "dim.cuid", {}));
  // A dim amount above zero creates the button with that alpha; zero removes it, and a later
  // amount creates it again, as the end of the test checks.
  page->setDimAmount(0.5f);
  LMEventButton* button = page->_dimmingButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->alpha(), 0.5f);
  m_calls.clear();
  m_window->sendTouch(host::ui::Touch::BEGAN, 1, {30, 40});
  m_window->sendTouch(host::ui::Touch::ENDED, 1, {30, 40});
  EXPECT_EQ(m_calls, std::vector<std::string>{"touch " + host::toString(host::Point{30, 40})});

  // Two fingers landing together: the selection is cleared, but no point is reported.
  m_calls.clear();
  host::ui::TouchSet fingers;
  // Both touches have to arrive in one set, which two sendTouch calls would not give, so they are
  // built by hand at x 20 and 40 and handed straight to the button.
  for (int finger : {1, 2}) {
    fingers.push_back(
        host::ui::make<host::ui::Touch>(finger, m_window.get(), host::Point{float(20 * finger), 40}, 0));
    fingers.back()->setView(button);
  }
  // The temporary event lives until the end of this statement, long enough for the call that
  // receives its raw pointer.
  button->touchesBegan(fingers, host::ui::make<host::ui::Event>(fingers, 0).get());
  EXPECT_TRUE(m_calls.empty());
  button->touchesEnded(fingers, host::ui::make<host::ui::Event>(fingers, 0).get());

  page->setDimAmount(0);
  EXPECT_EQ(page->_dimmingButton(), nullptr);
  page->setDimAmount(0.2f);
  EXPECT_NE(page->_dimmingButton(), nullptr);
}

TEST_F(LMGenericTableViewControllerTest, SwipesOnTabletsGoBack) {
  auto page = show(navtest::NavTest::page(base() + "swipe.cuid", {}));
  // The recognizers do not exist until initGestureHandling is called, so a page without that call
  // has no swipes. The handler is then called directly, and each direction pops with its own
  // number.
  EXPECT_EQ(page->_leftSwipeRecognizer(), nullptr);
  page->initGestureHandling();
  m_calls.clear();
  page->handleSwipeGesture(*page->_leftSwipeRecognizer());
  page->handleSwipeGesture(*page->_rightSwipeRecognizer());
  EXPECT_EQ(m_calls, (std::vector<std::string>{"pop 5", "pop 4"}));
}

// --- Links and forms -------------------------------------------------------------------------

TEST_F(LMGenericTableViewControllerTest, ASelectedRowSendsItsLinkWithThePage) {
  // Row "a" lists two flags separated by a comma, of which only no_stack_push shows up in the
  // link. The page's "defaults" are added to the link as well.
  auto description = navtest::NavTest::page(
      base() + "list.cuid",
      {group({row("a", {{"href", base() + "a.cuid"}, {"flags", "x,no_stack_push"}}),
              row("b", {{"href", base() + "b.cuid"}, {"usage", Array{"tapped", "b"}}})})},
      {{"defaults", Dictionary{{"sms-text", "Come play"}}}});
  auto page = show(description);
  turns();  // laid out
  select(*page, {0, 0});
  ASSERT_EQ(m_links.size(), 1u);
  // A reference into the vector, which may move when another link is added; it is last used before
  // the second selection.
  Dictionary& link = m_links[0];
  EXPECT_EQ(keys(link),
            (std::vector<std::string>{"nostackpush", "rect", "sms-text", "sourceurl", "url", "view"}));
  EXPECT_EQ(link["url"], Value(base() + "a.cuid"));
  EXPECT_EQ(link["sourceurl"], Value(description->_url()));
  EXPECT_EQ(link["rect"], Value(host::toString(page->tableView()->rectForRow({0, 0}))));
  EXPECT_EQ(link["sms-text"], Value("Come play"));
  EXPECT_EQ(Value::lookup(link, "view").object<host::ui::View>(), page->tableView());
  // The navigation controller follows it.
  EXPECT_EQ(m_calls.back(), "show " + base() + "a.cuid nil 0 1");

  select(*page, {0, 1});
  ASSERT_EQ(m_links.size(), 2u);
  // Without the flag the key is absent, not present with a false value, so the test counts keys.
  EXPECT_EQ(m_links[1].count("nostackpush"), 0u);
}

TEST_F(LMGenericTableViewControllerTest, FormIdsAddTheirActionsToTheLink) {
  // Ann has an e-mail address but no phone number. This separates the contact forms that accept
  // addresses from submitcontactsnumbers, which finds nothing to add.
  host::AddressBook::setPeople({{7, "Ann", "Lee", {{"home", "ann@example.test"}}, {}, {}}});
  const struct {
    const char* formId;
    std::vector<std::string> extra;  // keys beyond url, sourceurl, rect, view
    bool contacts;
  } cases[] = {
      {"submit", {"formsubmit", "nostackpush"}, false},
      {"submiturlencoded", {"formsubmiturlencoded", "nostackpush"}, false},
      {"submitcontacts", {"formsubmit"}, true},
      {"submitcontactsext", {"formsubmit"}, true},
      {"submitcontactsextv2", {"formsubmit"}, true},
      {"submitcontactsnumbers", {"formsubmit"}, false},  // no phones: nothing to send
      {"imagesubmitcamera", {"imagesubmitcamera", "nostackpush"}, false},
      {"name", {"publishinfo"}, false},
  };
  for (const auto& formCase : cases) {
    SCOPED_TRACE(formCase.formId);
    m_links.clear();
    // Items the filter takes off the page still go out here.
    auto form = std::make_shared<Dictionary>();
    auto page = show(navtest::NavTest::page(base() + "form.cuid", {}), false, std::nullopt, form);
    // Every item carries publishinfo, yet only the "name" case expects it in the link; the
    // submitting form ids leave it out.
    const Dictionary item =
        row("go", {{"formid", formCase.formId}, {"publishinfo", Dictionary{{"story", 1}}}});
    page->openUrlString("lumen://none", item, std::nullopt, host::Rect::null(), nullptr);
    later(0.01);
    ASSERT_EQ(m_links.size(), 1u);
    std::vector<std::string> expected = formCase.extra;
    // The rect entry is expected even though a null rect is passed, while "view" is not, because
    // the view argument is null.
    expected.insert(expected.end(), {"rect", "sourceurl", "url"});
    // The names must be in the order keys() returns them, and the table above lists only the
    // extras.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys(m_links[0]), expected);
    EXPECT_EQ(form->count("contacts"), formCase.contacts ? 1u : 0u);
  }
  // The address book is shared by the whole process, so it is emptied again for other tests.
  host::AddressBook::setPeople({});
}

TEST_F(LMGenericTableViewControllerTest, SwitchesToggleAndAllTurnOn) {
  // "b" starts on, "a" has no value yet, and "name" belongs to no row of the page. Toggling
  // therefore turns the missing "a" into 1 and "b" into 0, and select-all sets "b" to 1 but leaves
  // "Ann" alone.
  auto form = std::make_shared<Dictionary>(Dictionary{{"b", 1}, {"name", "Ann"}});
  auto page =
      show(navtest::NavTest::page(base() + "switches.cuid",
                                  {group({row("a", {{"formid", "a"}}), row("b", {{"formid", "b"}})})}),
           false, std::nullopt, form);
  const auto toggle = [&](int row) {
    // elementForItem takes the item before the group, the reverse of an index path.
    page->openUrlString("lumen://selectitem", page->_currentUIDescription()->elementForItem(row, 0),
                        std::nullopt, host::Rect::null(), nullptr);
  };
  toggle(0);
  toggle(1);
  EXPECT_EQ((*form)["a"], Value(1));
  EXPECT_EQ((*form)["b"], Value(0));
  page->openUrlString("lumen://selectall", Value(), std::nullopt, host::Rect::null(), nullptr);
  EXPECT_EQ((*form)["b"], Value(1));
  EXPECT_EQ((*form)["name"], Value("Ann"));
  later(0.01);
  // Time is allowed to pass first, so this shows that both commands are handled inside the page
  // and never go out as links.
  EXPECT_TRUE(m_links.empty());
}

TEST_F(LMGenericTableViewControllerTest, AConfirmationHoldsTheLinkUntilYes) {
  auto page = show(navtest::NavTest::page(
      base() + "ask.cuid",
      {group({row("quit", {{"href", base() + "quit.cuid"}, {"yesnoconfirm", "Sure?"}})})}));
  turns();
  // "button2" declines and "button1" accepts. Declining comes first because each round expects no
  // links at its start, and only the last answer may add one.
  for (const char* answer : {"button2", "button1"}) {
    SCOPED_TRACE(answer);
    m_calls.clear();
    // Selected explicitly so that the check after the answer can show that the dialog's answer
    // clears the selection.
    page->tableView()->selectRow({0, 0}, false);
    select(*page, {0, 0});
    EXPECT_TRUE(m_links.empty());
    EXPECT_EQ(page->_pendingConfirmedURLString(), base() + "quit.cuid");
    EXPECT_EQ(m_calls, std::vector<std::string>{"loaded"});
    LMModalViewController* dialog = page->_modalViewController();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->currentUIDescription()->flatUIElement()["body"], Value("Sure?"));
    dialog->delegate()->modalViewControllerButtonPressedWithId(*dialog, answer);
    EXPECT_FALSE(page->tableView()->indexPathForSelectedRow());
    later(0.01);
  }
  ASSERT_EQ(m_links.size(), 1u);
  EXPECT_EQ(m_links[0]["url"], Value(base() + "quit.cuid"));
  // The held link keeps the rect of the row that was tapped, although it is sent only after the
  // dialog has closed.
  EXPECT_EQ(m_links[0]["rect"], Value(host::toString(page->tableView()->rectForRow({0, 0}))));
}

TEST_F(LMGenericTableViewControllerTest, GameCenterFriendsGoWithTheFormOnlyWhenSupported) {
  auto form = std::make_shared<Dictionary>();
  auto page = show(navtest::NavTest::page(
                       base() + "gc.cuid",
                       {group({row("f", {{"href", "lumen://x"}, {"formid", "getGameCenterFriends"}})})}),
                   false, std::nullopt, form);
  select(*page, {0, 0});
  // With support off, the selection sends nothing at all, not even the row's plain link.
  EXPECT_TRUE(m_links.empty());

  // The same page is used again after support is turned on, so support is judged when the row is
  // selected and not when the page is shown.
  LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
  host::GameKit::shared().setFriends({{"G:1", "Bo"}});
  LMPrivateSession::sharedInstance().gameCenter().authenticateLocalPlayer([](const auto&) {});
  turns();
  select(*page, {0, 0});
  // The friends are fetched asynchronously and stored in the form before the link goes out, so the
  // run loop turns first and the clock moves after.
  turns();
  later(0.01);
  ASSERT_EQ(m_links.size(), 1u);
  EXPECT_EQ(m_links[0].count("formsubmit"), 1u);
  EXPECT_EQ((*form)["gcfriends"], Value(Dictionary{{"G:1", "Bo"}}));
}

// --- Element filter ----------------------------------------------------------------------------

TEST_F(LMGenericTableViewControllerTest, TheFilterRemovesWhatTheDeviceAndSessionCannotServe) {
  // Builds a fresh description on every call, because the filter removes items in place and would
  // otherwise leave nothing to restore.
  const auto items = [] {
    return navtest::NavTest::page(
        "https://lumen.test/lumen/f.cuid",
        {group({row("login", {{"href", "lumen://gamecenterlogin"}}),
                row("achievements", {{"href", "lumen://gamecenterachievements"}}),
                row("board", {{"href", "lumen://gamecenterleaderboards/top"}}), row("plain")}),
         group({row("camera", {{"formid", "imagesubmitcamera"}}),
                row("sms", {{"formid", "submitcontactsnumbers"}}),
                row("library", {{"formid", "imagesubmitlibrary"}})})});
  };
  const auto remaining = [&] {
    auto description = items();
    auto page = show(navtest::NavTest::page(base() + "x.cuid", {}));
    page->removeUnsupportedElementsFromUiDescription(*description);
    std::vector<std::string> texts;
    for (int g = 0; g < description->numberOfGroups(); ++g)
      for (int i = 0; i < description->itemsInGroup(g); ++i)
        texts.push_back(description->elementForItem(i, g)["text"].stringValue());
    return texts;
  };
  using Texts = std::vector<std::string>;
  // The desktop always has a picture library, and this machine no camera.
  EXPECT_EQ(remaining(), (Texts{"plain", "library"}));  // support off, no SMS

  host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::STAND_IN);
  LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
  EXPECT_EQ(remaining(), (Texts{"login", "plain", "sms", "library"}));
  LMPrivateSession::sharedInstance().gameCenter().authenticateLocalPlayer([](const auto&) {});
  turns();
  // Signing in reverses this, removing the login row and keeping the other two. The signed-out
  // state has to be checked before this point.
  EXPECT_EQ(remaining(), (Texts{"achievements", "board", "plain", "sms", "library"}));
  // The sender is a static setting, so it is reset for the tests that follow.
  host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
}

}  // namespace
