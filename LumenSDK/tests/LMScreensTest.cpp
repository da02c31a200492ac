#include "LMGlobalNavController.h"
#include "LMScreens.h"
#include "LMSessionTwitter.h"
#include "SkinTestSupport.h"

#include <host/Device.h>
#include <host/NotificationCenter.h>
#include <host/ui/BackKey.h>
#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>

#include <gtest/gtest.h>

namespace {

using host::ui::Ref;

// A root controller that logs what the screens ask of it, and knows one tab's page.
class TestRoot : public LMNavControllerBase {
 public:
  // The flag is raised here and dropped in the destructor. Both it and the log are the fixture's,
  // so a test can read them after the controller has gone.
  TestRoot(LMScreenParts& parts, std::vector<std::string>& log, bool& alive)
      : LMNavControllerBase(parts), m_log(log), m_alive(alive) {
    m_alive = true;
  }
  ~TestRoot() override { m_alive = false; }

  // The view is made here, since the screens put the root's view on the window. Its 320 x 480 size
  // is also that of the pictures saved at the end.
  void loadView() override {
    LMNavControllerBase::loadView();
    setView(host::ui::make<host::ui::View>(host::Rect{0, 0, 320, 480}));
  }
  // Orientations are logged as plain numbers, so a turn to 3 reads "will rotate 3"; the duration
  // is left out.
  void willRotateToInterfaceOrientation(host::InterfaceOrientation to, double) override {
    m_log.push_back("will rotate " + std::to_string(to));
  }
  void didRotateFromInterfaceOrientation(host::InterfaceOrientation from) override {
    m_log.push_back("did rotate " + std::to_string(from));
  }
  void pushViewWithNoStackPush(LMUIDescriptionPtr page, const std::optional<std::string>& tabId,
                               int animation, bool) override {
    m_log.push_back("push " + page->_url() + " " + tabId.value_or("nil") + " " + std::to_string(animation) +
                    " pri " + std::to_string(page->_fetchPriority()));
    // Kept so that a test can check that the very same description object arrived, which the
    // logged text can't show.
    pushed = page;
  }
  // Only "profiletab" has a page of its own. For another tab opened without a URL there is nothing
  // to push, which the "giftingtab" case relies on.
  std::optional<std::string> tabUrlStringForTabId(const std::string& tabId) override {
    if (tabId == "profiletab") return std::string("https://lumen.test/lumen/profile.cuid");
    return std::nullopt;
  }
  void displayIncomingPushNotice(const std::string& text, const std::string& url,
                                 const std::string& tab) override {
    m_log.push_back("push notice " + text + " " + url + " " + tab);
  }

  // From here on the overrides mostly do nothing: they are there so the class can be instantiated,
  // and a call to one of them leaves no trace in the log.
  void initWithDefaultTabIdAndUrlStringLoginRequired(const std::string&, const std::optional<std::string>&,
                                                     bool) override {}
  void genericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) override {}
  void genericTableViewControllerLoadedPage(LMGenericTableViewController&) override {}
  void loadUiDescription() override {}
  LMGenericTableViewController* shownPageController() const override { return nullptr; }
  void activateGlobalNavUiAsGuestWithTabIdAndUrlString(bool, const std::string&,
                                                       const std::optional<std::string>&) override {}
  void activateBasicNavUiWithTab(bool) override {}
  void popViewWithAnimation(int) override {}
  void initiateImagePickerWithType(unsigned, const std::string&, const host::Rect&,
                                   host::ui::View*) override {}
  void initiateFacebookLogin() override {}
  void initiateFacebookLogout() override {}
  void initiateFacebookPublish(const host::Dictionary&) override {}
  void initiateTwitterLogin() override {}
  void initiateTwitterLogout(const std::string&) override {}
  void initiateTwitterProcessPin(const std::optional<std::string>&) override {}
  void initiateSendSMSMessage(const std::optional<std::string>&, const std::vector<std::string>&) override {}
  void initiateAffiliateRedirect(const std::string&) override {}
  // Answers the last page pushed, or null before the first push and after a test has reset it.
  LMUIDescriptionPtr currentDisplayedUiDescription() override { return pushed; }
  void clearTopTableSelection() override {}
  void blockUserInput(bool) override {}
  void displayDialogWithUiDescription(LMUIDescriptionPtr, LMModalViewDelegate*) override {}
  // True tells the caller that the key was used, which is why pressing Back with the screens open
  // is expected to return true.
  bool goBack() override {
    m_log.push_back("back");
    return true;
  }

  LMUIDescriptionPtr pushed;

 private:
  // References, not copies: the fixture must outlive the controller, as the destructor still
  // writes to the flag.
  std::vector<std::string>& m_log;
  bool& m_alive;
};

// Counts the cleanings of its caches.
struct CleaningFetchManager : lumentest::CachingFetchManager {
  int cleanings = 0;
  // Counts partial cleanings only; a complete one passes uncounted. The base is not called, so
  // descriptions a test has put in the cache stay there.
  void clearDataWithCompleteClean(bool complete) override {
    if (!complete) ++cleanings;
  }
};

// Sets up a client whose screens use the logging root controller and whose fetch manager counts
// cleanings. A test that needs another root replaces the maker in its own body or set-up.
class LMScreensTest : public skintest::SkinTest {
 protected:
  std::vector<std::string> m_rootLog;
  bool m_rootAlive = false;
  CleaningFetchManager m_cleaningFetchManager;

  // The fetch manager, the screens and the root maker are all in place before start(), so nothing
  // the session does from its start on can meet the defaults instead.
  void SetUp() override {
    SkinTest::SetUp();
    client().sessionLinks().fetchManager = &m_cleaningFetchManager;
    client().screens().installInSession();
    // Called when the screens need a new root controller, so a "made" line stands for one
    // creation. The login flag prints as 1 or 0: "made profiletab nil 0" is the profile tab,
    // without a URL, no login required.
    client().screens().setRootMaker(
        [this](const std::optional<std::string>& tab, const std::optional<std::string>& url, bool login) {
          m_rootLog.push_back("made " + tab.value_or("nil") + " " + url.value_or("nil") + " " +
                              std::to_string(login));
          return host::ui::make<TestRoot>(client(), m_rootLog, m_rootAlive);
        });
    start();
  }
  // Animations are ended while the client and window of the base fixture are still there, since
  // the base tears down afterwards.
  void TearDown() override {
    endAnimations();
    SkinTest::TearDown();
  }

  LMPrivateSession& session() { return LMPrivateSession::sharedInstance(); }
  LMScreens& screens() { return client().screens(); }

  // Advances in steps of 10000, a hundred to the second, so timers and animations fall due in
  // small steps rather than in one jump. Adding 0.5 rounds to the nearest step: 0.25 seconds gives
  // 25 steps, and 0 gives none.
  void runFor(double seconds) {
    for (int step = 0; step < int(seconds * 100 + 0.5); ++step) advance(10000);
  }

  // The session's dialog answered with buttonId, once its closing animation has run.
  void answerDialog(const std::string& buttonId) {
    LMModalViewController* dialog = screens().modalViewController();
    // A failed ASSERT leaves only this helper, not the test that called it; the test's own checks
    // after the call still run.
    ASSERT_TRUE(dialog);
    // Gives the dialog half a second to finish coming up before it is answered.
    runFor(0.5);
    // The press is handed straight to the controller with the button's id, so no touch or button
    // position is involved.
    dialog->skinnedViewButtonPressedWithId(*dialog->skinnedView(), buttonId, "button", std::nullopt);
    runFor(0.3);
  }

  // The titles of the popups on the window, back to front.
  std::vector<std::string> popupTitles() const {
    std::vector<std::string> titles;
    // Looks at the window's direct subviews only. A popup that is not yet on the window itself is
    // therefore not listed, which the test of popups in their own view uses.
    for (const auto& view : m_window->subviews()) {
      if (auto* popup = dynamic_cast<LMModalPopupView*>(view.get()))
        titles.push_back(popup->uiElement().at("title").stringValue());
    }
    return titles;
  }
};

TEST_F(LMScreensTest, OpeningPutsTheRootControllerOnTheTopWindowAndStartsPosting) {
  // The post manager may have been started during set-up, so the test compares with this count
  // instead of expecting a fixed number.
  const int startsBefore = m_postManager->starts;
  session().activateLumenUIOnTabId(std::string("leaderboardtab"),
                                   std::string("https://lumen.test/lumen/lb.cuid"));
  EXPECT_TRUE(session().isLumenUIActive());
  // The final 1 is the login flag: opening through the session asks for a login, while the
  // dialogs' buttons below open with 0.
  EXPECT_EQ(std::vector<std::string>{"made leaderboardtab https://lumen.test/lumen/lb.cuid 1"}, m_rootLog);
  host::ui::ViewController* root = screens().rootViewController();
  ASSERT_TRUE(root);
  EXPECT_EQ(m_window.get(), root->view()->superview());
  // Subviews run back to front, so the last one is the topmost.
  EXPECT_EQ(root->view(), m_window->subviews().back().get());
  EXPECT_TRUE(m_window->isKeyWindow());
  EXPECT_LT(startsBefore, m_postManager->starts);
}

// Opening again shows the page on the open root controller: the given one, else the tab's own; the
// cached description when there is one, else a new one fetched at priority 10.
TEST_F(LMScreensTest, OpeningAgainPushesThePageOntoTheOpenScreens) {
  const std::string cachedUrl = "https://lumen.test/lumen/cached.cuid";
  // The priority of 400 differs from the 10 given to new descriptions. A log line ending in "pri
  // 400" therefore shows that the cached object was used with its priority untouched.
  auto cached = std::make_shared<LMUIDescription>(cachedUrl, 400, 0);
  m_cleaningFetchManager.cache[cachedUrl] = cached;
  const struct {
    std::optional<std::string> tab;
    std::optional<std::string> url;
    // Two cases push nothing: a tab for which the root knows no page, and a URL with a space in
    // it. The second does not fall back to the profile tab's own page.
    const char* pushed;  // null: nothing
  } cases[] = {
      {std::string("challengestab"), std::string("https://lumen.test/lumen/c.cuid"),
       "push https://lumen.test/lumen/c.cuid challengestab 0 pri 10"},
      {std::string("profiletab"), std::nullopt,
       "push https://lumen.test/lumen/profile.cuid profiletab 0 pri 10"},
      {std::nullopt, cachedUrl, "push https://lumen.test/lumen/cached.cuid nil 0 pri 400"},
      {std::string("giftingtab"), std::nullopt, nullptr},
      {std::string("profiletab"), std::string("https://lumen.test/lumen/a page.cuid"), nullptr},
  };
  // The first opening creates the root controller; the cases then run against it. The cast holds
  // because the fixture's maker makes nothing but TestRoot.
  session().activateLumenUIOnTabId(std::string("profiletab"));
  auto* root = static_cast<TestRoot*>(screens().rootViewController());
  for (const auto& opening : cases) {
    SCOPED_TRACE(opening.url.value_or("nil"));
    m_rootLog.clear();
    root->pushed = nullptr;
    session().activateLumenUIOnTabId(opening.tab, opening.url);
    // The whole log is compared, so a "made" line from a second root controller would fail here as
    // well.
    EXPECT_EQ(opening.pushed ? std::vector<std::string>{opening.pushed} : std::vector<std::string>(),
              m_rootLog);
    EXPECT_EQ(root, screens().rootViewController());
  }
  // The last case pushed nothing and left the pushed page null, so the cached page is opened once
  // more to compare the object itself.
  session().activateLumenUIOnTabId(std::nullopt, cachedUrl);
  EXPECT_EQ(cached, root->pushed);
}

TEST_F(LMScreensTest, ClosingTakesTheScreensAndTheDialogAwayAndAlwaysTellsTheHost) {
  session().activateLumenUIOnTabId(std::string("profiletab"));
  // The view is held by a counted reference, as it is asked for its superview after its controller
  // may have gone. The dialog's view is held for the same reason.
  host::ui::Ref<host::ui::View> rootView = screens().rootViewController()->view();
  session().postChallengeResultForLastChallenge(3, true);
  host::ui::Ref<host::ui::View> dialogView = screens().modalViewController()->view();

  session().deactivateLumenUI();
  EXPECT_FALSE(session().isLumenUIActive());
  EXPECT_EQ(nullptr, rootView->superview());
  EXPECT_EQ(nullptr, dialogView->superview());
  EXPECT_EQ(nullptr, screens().modalViewController());
  // The views leave the window at once, but the controller's end is checked only after a turn of
  // the run loop.
  turn();
  EXPECT_FALSE(m_rootAlive);
  EXPECT_EQ(std::vector<std::string>{"deactivated"}, m_delegate.calls);

  // Closing with nothing open is reported again, so a host that waits for the call gets one for
  // each request to close.
  session().deactivateLumenUI();
  EXPECT_EQ((std::vector<std::string>{"deactivated", "deactivated"}), m_delegate.calls);
}

// While the screens are open the Back key goes to their root controller; a dialog over them answers
// it first.
TEST_F(LMScreensTest, TheBackKeyGoesToTheOpenScreens) {
  // With no screens open nobody takes the key, and the press is reported as unused.
  EXPECT_FALSE(host::ui::BackKey::press());
  session().activateLumenUIOnTabId(std::string("profiletab"));
  m_rootLog.clear();
  EXPECT_TRUE(host::ui::BackKey::press());
  EXPECT_EQ(m_rootLog, std::vector<std::string>{"back"});

  session().postChallengeResultForLastChallenge(3, true);
  ASSERT_TRUE(screens().modalViewController());
  runFor(0.5);
  EXPECT_TRUE(host::ui::BackKey::press());
  // The press returned true but the log has no second "back", so the dialog used the key and the
  // root controller never saw it.
  EXPECT_EQ(m_rootLog, std::vector<std::string>{"back"}) << "the dialog took it";

  session().deactivateLumenUI();
  turn();
  EXPECT_FALSE(host::ui::BackKey::press());
}

// Without a root controller nothing opens, and the host is not left waiting.
TEST_F(LMScreensTest, ADeviceWithoutScreensClosesAtOnce) {
  // An empty reference stands for a device that has no root controller to offer.
  client().screens().setRootMaker([](const std::optional<std::string>&, const std::optional<std::string>&,
                                     bool) { return host::ui::Ref<LMNavControllerBase>(); });
  session().activateLumenUIOnTabId(std::nullopt);
  EXPECT_FALSE(session().isLumenUIActive());
  EXPECT_EQ(std::vector<std::string>{"deactivated"}, m_delegate.calls);
  EXPECT_TRUE(logHas("Lumen Error: "));
}

// An opening without a connection neither cleans nor uses up the one cleaning. The first opening
// online cleans; opening again while open, or anew after closing, does not, so the count ends at
// 1.
TEST_F(LMScreensTest, TheFetchCachesAreCleanedAtTheFirstOpeningWithAConnection) {
  host::Reachability::setState(host::Reachability::OFFLINE);
  session().activateLumenUIOnTabId(std::string("profiletab"));
  session().deactivateLumenUI();
  EXPECT_EQ(0, m_cleaningFetchManager.cleanings);
  host::Reachability::setState(host::Reachability::ONLINE);
  session().activateLumenUIOnTabId(std::string("profiletab"));
  session().activateLumenUIOnTabId(std::string("profiletab"));
  session().deactivateLumenUI();
  session().activateLumenUIOnTabId(std::string("profiletab"));
  EXPECT_EQ(1, m_cleaningFetchManager.cleanings);
}

// Each state of the session's dialog and what its buttons do.
TEST_F(LMScreensTest, TheSessionsDialogsAnswerByTheirState) {
  LMDataStore::sharedInstance()->setValue(LMDataStore::CHALLENGE_ID, "c7");
  // The result 3 appears with six decimals, and the signature is made over that same text,
  // "3.000000". Both the page opened by "Yes" and the post scheduled by "No" must carry this URL.
  const std::string resultUrl =
      "https://lumen.test/lumen/challenge_result?challengeID=c7&result=3.000000&sig=" +
      session().requestHeaders().signatureForPrefix("3.000000");
  const struct {
    const char* name;
    bool online;
    // Run inside the loop, after the connection has been set, because the same call raises a
    // different dialog online and offline.
    std::function<void()> show;
    LMScreens::DialogState state;
    const char* skin;
    const char* button;
    std::vector<std::string> made;  // root controllers made
    // Number of posts the answer adds, not the total: the post manager's list keeps growing from
    // case to case.
    size_t posts;
    // Calls the host must have received by the time the dialog has closed. Declining the results
    // gives "deactivated", as no screens open; accepting them gives none.
    std::vector<std::string> delegateCalls;
  } cases[] = {
      {"results, yes",
       true,
       [this] { session().postChallengeResultForLastChallenge(3, true); },
       LMScreens::CHALLENGE_RESULTS_DIALOG,
       "dialog_twobutton",
       "button1",
       {"made challengestab " + resultUrl + " 0"},
       0,
       {}},
      {"results, no",
       true,
       [this] { session().postChallengeResultForLastChallenge(3, true); },
       LMScreens::CHALLENGE_RESULTS_DIALOG,
       "dialog_twobutton",
       "button2",
       {},
       1,
       {"deactivated"}},
      {"results offline, ok",
       false,
       [this] { session().postChallengeResultForLastChallenge(3, true); },
       LMScreens::CHALLENGE_RESULTS_OFFLINE_DIALOG,
       "dialog_onebutton",
       "button1",
       {},
       1,
       {"deactivated"}},
      {"splash, ok",
       true,
       [this] { session().activateSplashDialog(); },
       LMScreens::SPLASH_DIALOG,
       "dialog_splash",
       "okbutton",
       {"made profiletab nil 0"},
       0,
       {}},
      {"splash, other",
       true,
       [this] { session().activateSplashDialog(); },
       LMScreens::SPLASH_DIALOG,
       "dialog_splash",
       "close",
       {},
       0,
       {}},
      {"full-screen splash, ok",
       true,
       [this] { session().activateFullScreenSplashDialog(); },
       LMScreens::FULL_SCREEN_SPLASH_DIALOG,
       "splash_portrait",
       "okbutton",
       {},
       0,
       {"splash finished YES"}},
      {"full-screen splash, close",
       true,
       [this] { session().activateFullScreenSplashDialog(); },
       LMScreens::FULL_SCREEN_SPLASH_DIALOG,
       "splash_portrait",
       "close",
       {},
       0,
       {"splash finished NO"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the dialog is shown, since the connection decides between the two-button results
    // dialog and the one-button offline one.
    host::Reachability::setState(c.online ? host::Reachability::ONLINE : host::Reachability::OFFLINE);
    m_rootLog.clear();
    m_delegate.calls.clear();
    // Remembered because the scheduled list is not emptied between cases, unlike the log and the
    // delegate's calls.
    const size_t postsBefore = m_postManager->scheduled.size();
    c.show();
    ASSERT_TRUE(screens().modalViewController());
    EXPECT_EQ(c.state, screens().dialogState());
    EXPECT_EQ(c.skin, screens().modalViewController()->skinnedView()->uiElement().at("type").stringValue());
    EXPECT_EQ(m_window.get(), screens().modalViewController()->view()->superview());
    answerDialog(c.button);
    EXPECT_EQ(nullptr, screens().modalViewController());
    EXPECT_EQ(c.made, m_rootLog);
    EXPECT_EQ(c.posts, m_postManager->scheduled.size() - postsBefore);
    if (c.posts && !m_postManager->scheduled.empty()) {
      EXPECT_EQ(resultUrl, m_postManager->scheduled.back()->_url());
    }
    // Checked before the screens are closed below, which would add a "deactivated" of its own to
    // the list.
    EXPECT_EQ(c.delegateCalls, m_delegate.calls);
    // Closes whatever the answer opened, so the next case has to make its root controller afresh.
    session().deactivateLumenUI();
  }
}

TEST_F(LMScreensTest, TheChallengeDialogsTextsSayWhetherThereIsAConnection) {
  session().postChallengeResultForLastChallenge(3, true);
  // A reference into the dialog on show, so it is read in full before the next result brings up
  // another dialog.
  const host::Dictionary& online = screens().modalViewController()->skinnedView()->uiElement();
  EXPECT_EQ("Challenge Results", online.at("title").stringValue());
  EXPECT_EQ("You have completed a challenge. Would you like to view the results?",
            online.at("body").stringValue());
  EXPECT_EQ("Yes", online.at("buttontext1").stringValue());
  EXPECT_EQ("No", online.at("buttontext2").stringValue());
  host::Reachability::setState(host::Reachability::OFFLINE);
  // Posted while the first dialog is still up; the controller then has to show the offline texts,
  // not the earlier ones.
  session().postChallengeResultForLastChallenge(3, true);
  const host::Dictionary& offline = screens().modalViewController()->skinnedView()->uiElement();
  EXPECT_EQ(
      "Thank you for completing the challenge. Please start this game again when you have an Internet "
      "connection in order to post your results.",
      offline.at("body").stringValue());
  EXPECT_EQ("OK", offline.at("buttontext1").stringValue());
}

// Popups show one at a time in the order they came; once the queue is empty a new one shows at once.
TEST_F(LMScreensTest, PopupsShowOneAtATimeInArrivalOrder) {
  session().setCurrentDeviceOrientation(1);
  // All three arrive without the clock moving, so the second and third have to wait.
  for (const char* title : {"First", "Second", "Third"}) screens().presentPopupNotification(title, "body");
  EXPECT_TRUE(screens().isPopupActive());
  EXPECT_EQ(std::vector<std::string>{"First"}, popupTitles());
  // The popup on show is not counted: of three presented, two are queued.
  EXPECT_EQ(2u, screens().queuedPopups());
  // A little over three seconds covers one popup's whole stay, and the next is already up at the
  // end of it.
  runFor(3.1);
  EXPECT_EQ(std::vector<std::string>{"Second"}, popupTitles());
  runFor(3.1);
  EXPECT_EQ(std::vector<std::string>{"Third"}, popupTitles());
  runFor(3.1);
  EXPECT_TRUE(popupTitles().empty());
  EXPECT_FALSE(screens().isPopupActive());

  // Checked without running the clock, so an emptied queue must not leave the new popup waiting.
  screens().presentPopupNotification("Fourth", "body");
  EXPECT_EQ(std::vector<std::string>{"Fourth"}, popupTitles());
}

// With popups in a view of their own (on a phone) each one waits a moment in its host first; the
// queue goes on as before.
TEST_F(LMScreensTest, PopupsInTheirOwnViewWaitForTheirHost) {
  session().setCurrentDeviceOrientation(1);
  session().activateLumenSetting(LMWorkaroundSettings::POPUPS_IN_OWN_VIEW, "YES");
  for (const char* title : {"First", "Second"}) screens().presentPopupNotification(title, "body");
  // The first popup is active but not yet on the window; it appears after the quarter second
  // below.
  EXPECT_TRUE(popupTitles().empty());
  runFor(0.25);
  EXPECT_EQ(std::vector<std::string>{"First"}, popupTitles());
  runFor(3.1);
  // The first has gone and the second is in its own wait, so for a moment the window shows no
  // popup at all.
  EXPECT_TRUE(popupTitles().empty());
  runFor(0.25);
  EXPECT_EQ(std::vector<std::string>{"Second"}, popupTitles());
  runFor(3.1);
  EXPECT_FALSE(screens().isPopupActive());
}

// The session's turns reach the open root controller and the popup up.
TEST_F(LMScreensTest, RotationNoticesReachTheRootControllerAndThePopup) {
  session().lockToOrientationList({1, 3});
  session().setCurrentDeviceOrientation(1);
  session().activateLumenUIOnTabId(std::string("profiletab"));
  screens().presentPopupNotification("Achievement", "body");
  m_rootLog.clear();

  // Orientation 4 is outside the list {1, 3}, so this turn and the did-rotate that follows must
  // leave no line in the log. The turn to 3 then gives exactly two.
  session().willRotateToInterfaceOrientation(4, 0.3);  // not in the lock list
  session().didRotateFromInterfaceOrientation(1);
  session().willRotateToInterfaceOrientation(3, 0.3);
  // The popup was presented last, so it is the top subview. It is hidden for the length of the
  // turn and shown again once the turn is done.
  EXPECT_TRUE(m_window->subviews().back()->isHidden());
  session().didRotateFromInterfaceOrientation(1);
  EXPECT_EQ((std::vector<std::string>{"will rotate 3", "did rotate 1"}), m_rootLog);
  EXPECT_FALSE(m_window->subviews().back()->isHidden());
}

// A popup still up when the client ends goes with its screens, as does one still waiting in a view
// of its own: it leaves the window at once and hears no more of the ended session's turns, which
// would reach the parts gone with the client.
TEST_F(LMScreensTest, APopupUpWhenTheClientEndsGoesWithIt) {
  // At 0 seconds the popup is put straight on the window. The second round turns on the setting
  // for popups in their own view, which needs the quarter second before the popup shows.
  for (const double shownAfter : {0.0, 0.25}) {
    const bool inOwnView = shownAfter > 0;
    if (inOwnView) session().activateLumenSetting(LMWorkaroundSettings::POPUPS_IN_OWN_VIEW, "YES");
    screens().presentPopupNotification("Achievement", "body");
    runFor(shownAfter);
    ASSERT_EQ(std::vector<std::string>{"Achievement"}, popupTitles()) << inOwnView;
    // Taken before startClient() replaces the client, so that the notice below can name the ended
    // session as its sender.
    const LMPrivateSession* ended = &session();
    startClient(clientSettings());
    // A popup still listening to the old session would react to this notice.
    host::NotificationCenter::defaultCenter().post(LMPrivateSession::LMOrientationDidChangeNotification,
                                                   ended);
    runFor(3);  // the rest of its time up
    EXPECT_TRUE(popupTitles().empty()) << inOwnView;
    // The next client's screens, as SetUp made the first.
    client().screens().installInSession();
    // No root maker is set for the new client, as this test never opens the screens.
    start();
  }
}

TEST_F(LMScreensTest, APushMessageWhileOpenBecomesANoticeOnTheRootController) {
  session().activateLumenUIOnTabId(std::string("profiletab"));
  m_rootLog.clear();
  // The short "challenges.cuid" must come out as a full URL with the tab it belongs to, and the
  // alert text is taken from inside "aps".
  session().applicationDidReceiveRemoteNotification(
      {{"href", "challenges.cuid"}, {"aps", host::Dictionary{{"alert", "You were challenged"}}}});
  EXPECT_EQ(
      std::vector<std::string>{"push notice You were challenged https://lumen.test/lumen/challenges.cuid "
                               "challengestab"},
      m_rootLog);
}

}  // namespace

namespace {

// Runs with the root controller the screens make by themselves, in place of the logging one.
class LMScreensOnAPhoneTest : public LMScreensTest {
 protected:
  void SetUp() override {
    LMScreensTest::SetUp();
    // Done after the base set-up, which installs the logging maker and would otherwise overwrite
    // this.
    client().screens().setRootMaker(nullptr);
  }
};

TEST_F(LMScreensOnAPhoneTest, TheRootIsThePhonesNavigationControllerAndHearsTwitter) {
  session().activateLumenUIOnTabId(std::string("profiletab"));
  auto* root = dynamic_cast<LMGlobalNavController*>(screens().rootViewController());
  ASSERT_TRUE(root);
  EXPECT_EQ(m_window.get(), root->view()->superview());
  // The delegate is cast back to the controller's class so that both sides are compared as the
  // same type of pointer.
  EXPECT_EQ(root, dynamic_cast<LMGlobalNavController*>(client().sessionTwitter().twitterDelegate()));
  session().deactivateLumenUI();
  EXPECT_EQ(nullptr, screens().rootViewController());
}

// Pictures of the challenge dialog and of a popup over the game, as the UI layer shows them, saved
// under the build folder's "LumenSDK/test-work/modal-views" for people to look at.
TEST_F(LMScreensTest, SavesPicturesOfTheChallengeDialogAndAPopup) {
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/modal-views";
  std::filesystem::create_directories(folder);
  // Renders the window at scale 1, writes it as a PNG and returns the corner's alpha, which serves
  // as a measurable sign of whether the background is dimmed.
  const auto save = [&](const char* name) {
    // Lets pending work on the run loop finish, so the picture shows the settled state.
    turn();
    host::ui::Picture picture(320, 480);
    host::ui::Renderer::render(*m_window, picture, 1);
    const std::string path = folder + "/" + name + ".png";
    EXPECT_EQ(cairo_surface_write_to_png(picture.surface(), path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    return picture.pixel(2, 2) >> 24;  // the alpha of a corner of the window
  };
  session().postChallengeResultForLastChallenge(3, true);
  runFor(0.5);
  // The dialog dims what lies behind it to an alpha of 0.4: 0.4 x 255 is 102, and 100 to 104 is
  // accepted.
  EXPECT_NEAR(0.4 * 255, save("challenge_dialog"), 2);  // dimmed
  // Takes the dialog and its dimming away, so that the next picture shows the popup alone.
  answerDialog("button2");

  screens().presentPopupNotification("Achievement", "Three stars on every level");
  runFor(0.5);
  // A popup does not dim the game: the corner stays fully transparent.
  EXPECT_EQ(0u, save("popup"));
}

}  // namespace
