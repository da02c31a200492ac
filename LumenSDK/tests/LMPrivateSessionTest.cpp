/*
 * Drives the shared session through its life: creation, the minute clock, start and validation,
 * settings, incoming addresses and push, the screens, challenges and rotation. A test gets the
 * session from sharedInstance(), or from start() where it needs a valid start, then calls it or
 * moves the fixture's clock and compares what reached the data store, the log, the post queue, the
 * screens and the delegate. What an earlier run left must be stored before the first
 * sharedInstance() call, because the session reads it while it is being made. Network, status bar
 * orientation and system version are set outside the session, so the tests that change them put a
 * value back at the end.
 */
#include "SessionTestSupport.h"

#include "LMSessionFacebook.h"
#include "LMSessionForms.h"
#include "LMSessionTwitter.h"
#include "LMUIDescription.h"

#include <host/Application.h>
#include <host/Device.h>
#include <host/LocationManager.h>
#include <host/Reachability.h>

namespace {

using lumentest::MINUTE_MICROS;
using lumentest::START_MICROS;
class LMPrivateSessionTest : public lumentest::SessionTest {};

// The clock counts microseconds, but the store keeps times as seconds in a double.
const double START_SECONDS = double(START_MICROS) / 1e6;

// --- Creation and the minute clock --------------------------------------------------------------

TEST_F(LMPrivateSessionTest, FirstRunHasNoPreviousSessionAndClocksMinuteZero) {
  // This first call makes the session: it reads what the last run left and then writes its own
  // minute zero and start time over it.
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  EXPECT_EQ(0, session.lastSessionMinutes());
  // -1 means that there was no earlier run. Zero would mean one that ended less than a minute ago.
  EXPECT_EQ(-1, session.minsSinceLastSession());
  EXPECT_EQ(host::Value(0), stored("currentsessionmins"));
  EXPECT_EQ(host::Value(START_SECONDS), stored("lastsessioninterval"));
  EXPECT_FALSE(session.analyticsHaveBeenPosted());
  // Making the session does not yet make the post queue; a valid start does.
  EXPECT_EQ(nullptr, m_postManager);
}

TEST_F(LMPrivateSessionTest, APreviousRunGivesItsLengthAndTheWholeMinutesSince) {
  LMDataStore::sharedInstance()->setValue("currentsessionmins", 17);
  // 150 seconds are two and a half minutes, of which the whole two count. Both values must be in
  // the store before the session is made.
  LMDataStore::sharedInstance()->setValue("lastsessioninterval", START_SECONDS - 150);
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  EXPECT_EQ(17, session.lastSessionMinutes());
  EXPECT_EQ(2, session.minsSinceLastSession());
}

TEST_F(LMPrivateSessionTest, TheMinuteClockStoresEachTickAndQueuesAnalyticsOnceAtTheFirst) {
  LMDataStore::sharedInstance()->setValue("currentsessionmins", 17);
  LMDataStore::sharedInstance()->setValue("lastsessioninterval", START_SECONDS - 150);
  LMPrivateSession& session = start();
  // One microsecond short of the first tick, so the count must still be zero.
  advance(MINUTE_MICROS - 1);
  EXPECT_EQ(0, session.currentSessionMinutes());

  advance(1);
  EXPECT_EQ(1, session.currentSessionMinutes());
  EXPECT_TRUE(session.analyticsHaveBeenPosted());
  // One record is asserted, not merely expected, since the next line reads the first element.
  ASSERT_EQ(1u, m_postManager->scheduled.size());
  const LMAbstractServerData& record = *m_postManager->scheduled[0];
  EXPECT_EQ(LMAbstractServerData::ANALYTIC, record._dataType());
  EXPECT_EQ("https://lumen.test/lumen/analytics", record._url());
  // Wrapping the dictionary in a Value allows reading its entries by key.
  const host::Value data(*record._mainDataDictionary());
  EXPECT_EQ(host::Value("app-7"), data["appid"]);
  // Both figures describe the run before and were taken when the session was made. By now this
  // tick has stored over them, and 210 seconds have passed since the last run, so a fresh
  // computation would give 3 minutes instead of 2.
  EXPECT_EQ(host::Value(17), data["lastsessionlength"]);
  EXPECT_EQ(host::Value(2), data["minssincelast"]);
  EXPECT_EQ(host::Value("wifi"), data["connection"]);
  EXPECT_EQ(host::Value(1), stored("currentsessionmins"));
  // The stored time moves with each tick, so the next run measures its gap from the last full
  // minute of this one.
  EXPECT_EQ(host::Value(START_SECONDS + 60), stored("lastsessioninterval"));

  advance(MINUTE_MICROS);
  EXPECT_EQ(2, session.currentSessionMinutes());
  EXPECT_EQ(host::Value(2), stored("currentsessionmins"));
  // The second tick stores its minute but adds no record: analytics go out once in a session.
  EXPECT_EQ(1u, m_postManager->scheduled.size());
}

TEST_F(LMPrivateSessionTest, ReachabilityIsTheServiceHostsByTheNetwork) {
  using Network = host::Reachability::Network;
  const LMPrivateSession& session = LMPrivateSession::sharedInstance();
  EXPECT_EQ(session.serviceHostName(), "lumen.test");
  // The status expected for each network. Having no network set gives the same 2 as the last row.
  const std::pair<std::optional<Network>, int> cases[] = {
      {std::nullopt, 2}, {Network{true, true}, 1}, {Network{false, false}, 0}, {Network{true, false}, 2}};
  for (const auto& [network, status] : cases) {
    host::Reachability::setNetwork(network);
    EXPECT_EQ(session.reachabilityStatus(), status);
  }
  // The network is set for the whole process, so it is put back for the tests that follow.
  host::Reachability::setNetwork(std::nullopt);
}

TEST_F(LMPrivateSessionTest, HeldBackgroundWorkCountsMinutesButStoresAndPostsNothing) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  // The hold is set on a session that was never started; the clock runs from creation, so the
  // minutes count all the same.
  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "YES");
  for (int minute = 0; minute < 3; ++minute) advance(MINUTE_MICROS);
  EXPECT_EQ(3, session.currentSessionMinutes());
  EXPECT_FALSE(session.analyticsHaveBeenPosted());
  // Still the zero written at creation, although the session itself has counted three minutes.
  EXPECT_EQ(host::Value(0), stored("currentsessionmins"));

  // Letting go of the hold is what brings up the post queue here, since start() is never called.
  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "NO");
  advance(MINUTE_MICROS);
  EXPECT_TRUE(session.analyticsHaveBeenPosted());
  EXPECT_EQ(1u, m_postManager->scheduled.size());
  // The held minutes are not lost: the first free tick stores the full count of 4. The analytics
  // record goes out at that tick too, not only at minute one.
  EXPECT_EQ(host::Value(4), stored("currentsessionmins"));
}

TEST_F(LMPrivateSessionTest, ReleasingTheSessionStopsItsClock) {
  LMPrivateSession::sharedInstance();
  LMPrivateSession::releaseSharedInstance();
  // If the released session's timer were still pending, it would fire here and store a 1.
  advance(MINUTE_MICROS);
  // Asks without creating. Calling sharedInstance() for this would make a new session and spoil
  // the check.
  EXPECT_FALSE(LMPrivateSession::checkForSharedInstance());
  EXPECT_EQ(host::Value(0), stored("currentsessionmins"));
}

// The session's Facebook and Twitter state goes with it: a new session starts without the social
// delegates the screens had named.
TEST_F(LMPrivateSessionTest, ReleasingTheSessionLetsItsSocialDelegatesGo) {
  // One object serves as both delegates. It is declared first so that it outlives the session that
  // is pointed at it.
  lumentest::NullSocialDelegate screens;
  LMPrivateSession::sharedInstance();
  client().sessionFacebook().setFacebookDelegate(&screens);
  client().sessionTwitter().setTwitterDelegate(&screens);
  LMPrivateSession::releaseSharedInstance();
  // The delegates are looked up with a new session in place, so what is checked is the state that
  // session begins with.
  LMPrivateSession::sharedInstance();
  EXPECT_EQ(nullptr, client().sessionFacebook().facebookDelegate());
  EXPECT_EQ(nullptr, client().sessionTwitter().twitterDelegate());
}

// --- Start and validation -----------------------------------------------------------------------

TEST_F(LMPrivateSessionTest, AValidStartReadiesTheUsageLogMarksTheFirstRunAndStartsPosting) {
  // Logged before the start, so that there is something for it to move: the record leaves
  // currentusagedata and turns up under readyusagedata.
  LMDataStore::sharedInstance()->logUsageDataForUiActivatedWithType("PROFILE");
  LMPrivateSession& session = start();
  EXPECT_EQ(std::optional<std::string>("plumbrook_003"), session.currentTheme());
  EXPECT_TRUE(logHas("*** appId app-7 version 2.200000 theme plumbrook_003 lumen 2.3 build 0241 ***"));
  // The log line above names the application and its version, but the key must not appear anywhere
  // in the log.
  EXPECT_FALSE(logHas("s3cr3t-key"));
  EXPECT_FALSE(logHas("Lumen Error"));
  EXPECT_TRUE(stored("currentusagedata").isNull());
  EXPECT_FALSE(stored("readyusagedata").isNull());
  // The mark is left by a valid start without a pending address; the tests below show it missing
  // after a failed start and after a start from an address.
  EXPECT_EQ(host::Value("YES"), stored("firstrun"));
  ASSERT_NE(nullptr, m_postManager);
  // The valid start both makes the queue and starts it, once.
  EXPECT_EQ(1, m_postManager->starts);
  EXPECT_EQ(nullptr, session.gameCenter().gameCenterPostManager());  // Game Center support is off
  EXPECT_TRUE(session.shouldClearFetchManagerOnStartup());
}

// An unset application id fails the start, but an empty one passes: the check asks whether an id
// was given, not what it holds.
TEST_F(LMPrivateSessionTest, StartsThatFailValidationAreOnlyLogged) {
  const struct {
    std::optional<std::string> appId;
    bool themeUnpacks;
    const char* logged;  // null: the start succeeds
  } cases[] = {
      {std::nullopt, true, "Session activation failed - The application ID is unset"},
      {std::string(), true, nullptr},
      {std::string("app-7"), false, "Session activation failed - The theme is not setup"},
  };
  for (const auto& attempt : cases) {
    SCOPED_TRACE(attempt.logged ? attempt.logged : "valid");
    // Each row gets a new fixture. Otherwise the first-run mark and the post queue of the row that
    // succeeds would still be there when the last row checks that they are missing.
    TearDown();
    SetUp();
    // Set after SetUp(), which makes the fixture anew, and before start(), which needs the theme.
    m_theme.unpacks = attempt.themeUnpacks;
    start(attempt.appId);
    LMError error;
    // Validation can be asked again after the start. It gives the same verdict and fills the error
    // if it fails.
    EXPECT_EQ(!attempt.logged, LMPrivateSession::sharedInstance().validateSession(&error));
    if (attempt.logged) {
      EXPECT_TRUE(logHas(std::string("Lumen Error: ") + attempt.logged));
      EXPECT_EQ("LumenSession", error.domain);
      // A failed start leaves no trace but the log line: no first-run mark, so a later valid start
      // can still set it, and no post queue.
      EXPECT_TRUE(stored("firstrun").isNull());
      EXPECT_EQ(nullptr, m_postManager);
    }
  }
}

TEST_F(LMPrivateSessionTest, AStartWithAPendingUrlIsNoFirstRun) {
  // The address has to arrive before start(), since the start is where the first run is decided.
  LMPrivateSession::sharedInstance().applicationHandleOpenUrl(std::string("lumen://specific_challenge.cuid"));
  start();
  EXPECT_TRUE(stored("firstrun").isNull());
}

// --- Workaround settings ------------------------------------------------------------------------

TEST_F(LMPrivateSessionTest, SettingsAreStoredAndTheImmediateOnesAct) {
  LMPrivateSession& session = start();
  // The starts are counted relative to this, because the valid start has already started the queue
  // itself.
  const int startsBefore = m_postManager->starts;

  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, 1);  // not a string: no effect
  EXPECT_EQ(startsBefore, m_postManager->starts);
  // "NO" lets go of the hold and starts the queue at once, even though no hold was in force.
  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "NO");
  EXPECT_EQ(startsBefore + 1, m_postManager->starts);

  // "YES" turns the public log off. A null takes the stored setting away but leaves the log as it
  // was, and another text such as "maybe" turns it on.
  session.activateLumenSetting(LMWorkaroundSettings::PUBLIC_API_LOG, "YES");
  EXPECT_FALSE(AllowPublicAPILog());
  session.activateLumenSetting(LMWorkaroundSettings::PUBLIC_API_LOG, host::Value());
  EXPECT_FALSE(AllowPublicAPILog());
  EXPECT_FALSE(session.workaroundSettings().isSet(LMWorkaroundSettings::PUBLIC_API_LOG));
  session.activateLumenSetting(LMWorkaroundSettings::PUBLIC_API_LOG, "maybe");
  EXPECT_TRUE(AllowPublicAPILog());

  // The override is written straight to the store under "udid", and a null removes it again.
  session.activateLumenSetting(LMWorkaroundSettings::UDID_OVERRIDE, "spoofed-id");
  EXPECT_EQ(host::Value("spoofed-id"), stored("udid"));
  session.activateLumenSetting(LMWorkaroundSettings::UDID_OVERRIDE, host::Value());
  EXPECT_TRUE(stored("udid").isNull());

  // Setting 42 is simply kept and given back, while a setting that was never activated reads as
  // null.
  session.activateLumenSetting(42, "kept");
  EXPECT_EQ(host::Value("kept"), session.valueForWorkaroundSetting(42));
  EXPECT_TRUE(session.valueForWorkaroundSetting(LMWorkaroundSettings::GAME_CENTER).isNull());
}

// Whether the fetch manager is installed before the session is made or after it (as the game
// does), a page the fetch manager has cached whose cache text asks for it refreshes the player; a
// notice of the same name from another sender does not.
TEST_F(LMPrivateSessionTest, AFetchedPageThatAsksRefreshesThePlayersData) {
  for (const bool installedFirst : {true, false}) {
    SCOPED_TRACE(installedFirst ? "installed first" : "installed after the session");
    lumentest::CachingFetchManager fetchManager;
    lumentest::RecordingPlayer player;
    // In the second round the link is still null while the session is made, so the session must
    // find the fetch manager that is linked afterwards.
    client().sessionLinks().fetchManager = installedFirst ? &fetchManager : nullptr;
    client().sessionLinks().player = &player;
    const std::string asking = "https://lumen.test/lumen/profile.cuid",
                      quiet = "https://lumen.test/lumen/news.cuid";
    // Both pages are put in the cache by hand. They differ only in their cache text, a
    // comma-separated list in which "update_user_data" asks for the refresh.
    for (const std::string& url : {asking, quiet}) {
      auto page = std::make_shared<LMUIDescription>(url, 10, 0);
      page->set_mainDataDictionary(
          host::Dictionary{{"cache", url == asking ? "mutable,update_user_data" : "mutable"}});
      fetchManager.cache[url] = page;
    }
    LMPrivateSession::sharedInstance();
    client().sessionLinks().fetchManager = &fetchManager;

    // Three notices that must do nothing: the asking page with status 2 instead of 1, a page that
    // does not ask, and a page that is not in the cache and so has no text to read.
    fetchManager.notify(asking, 2);
    fetchManager.notify(quiet, 1);
    fetchManager.notify("https://lumen.test/lumen/uncached.cuid", 1);
    // Only the address of this number matters, as the identity of another sender. Name, url and
    // status are the ones that would cause a refresh from the fetch manager.
    const int otherSender = 0;
    host::NotificationCenter::defaultCenter().post(asking, &otherSender, {{"url", asking}, {"status", 1}});
    EXPECT_TRUE(player.calls.empty());
    fetchManager.notify(asking, 1);
    // Exactly one refresh. Linking the same fetch manager again in the first round must not make
    // the session listen twice.
    EXPECT_EQ(std::vector<std::string>{"player"}, player.calls);
    // The session goes before its links are cleared, because the fetch manager and the player are
    // locals that end with this round of the loop.
    LMPrivateSession::releaseSharedInstance();
    client().sessionLinks().fetchManager = nullptr;
    client().sessionLinks().player = nullptr;
  }
}

// --- Incoming addresses and push ----------------------------------------------------------------

TEST_F(LMPrivateSessionTest, LaunchOptionsPreferTheAddressToThePushMessage) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  host::Dictionary push{{"href", "challenge_results.cuid?id=3"}};
  // Both keys are given and the address wins, although the push message also holds a page.
  session.applicationDidFinishLaunchingWithOptions(
      {{LMPrivateSession::LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY, push},
       {LMPrivateSession::LAUNCH_OPTIONS_URL_KEY, "lumen://leaderboard_global.cuid?gameConfigID=9"}});
  EXPECT_EQ(std::optional<std::string>("lumen://leaderboard_global.cuid?gameConfigID=9"),
            session.pendingIncomingUrlString());
  EXPECT_TRUE(host::Application::shared().isStatusBarHidden());

  // With the push message alone, its href becomes the pending address and replaces the earlier
  // one. It is kept as received, without a scheme in front.
  session.applicationDidFinishLaunchingWithOptions(
      {{LMPrivateSession::LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY, push}});
  EXPECT_EQ(std::optional<std::string>("challenge_results.cuid?id=3"), session.pendingIncomingUrlString());

  // A single character does not count as a pending address; two are enough.
  session.applicationHandleOpenUrl(std::string("x"));
  EXPECT_FALSE(session.appWasStartedFromPendingUrl());
  session.applicationHandleOpenUrl(std::string("xy"));
  EXPECT_TRUE(session.appWasStartedFromPendingUrl());
  // A missing address is ignored and leaves the pending one alone.
  session.applicationHandleOpenUrl(std::nullopt);
  EXPECT_EQ(std::optional<std::string>("xy"), session.pendingIncomingUrlString());
}

TEST_F(LMPrivateSessionTest, PushMessagesBecomePopupsWhileClosedAndNoticesWhileOpen) {
  LMPrivateSession& session = start();
  // While the screens are closed the popup's title follows the page in href: challenge_results
  // gives the result title, and the empty message after it gets the general one.
  session.applicationDidReceiveRemoteNotification({{"href", "challenge_results.cuid"}});
  session.applicationDidReceiveRemoteNotification({});
  // From here on the screens count as open, so messages go to them as notices instead of popups.
  m_screens.opened = true;
  const host::Dictionary aps{{"alert", "You were challenged"}};
  session.applicationDidReceiveRemoteNotification({{"href", "challenge.cuid"}, {"aps", aps}});
  // Without an alert text there is nothing to show in open screens, so this message leaves no call
  // behind.
  session.applicationDidReceiveRemoteNotification({{"href", "challenge.cuid"}});
  // The notice carries the full address made from href and the tab that belongs to it.
  EXPECT_EQ((std::vector<std::string>{
                "popup Incoming Challenge Result: Please open Lumen for more information",
                "popup Incoming Challenge: Please open Lumen for more information",
                "push You were challenged https://lumen.test/lumen/challenge.cuid challengestab",
            }),
            m_screens.calls);
}

TEST_F(LMPrivateSessionTest, TheDeviceTokenNeverReachesTheLog) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  // These bytes are easy to search for as hex, either run together as "dead" or in spaced form as
  // "de ad".
  const host::Data token{0xde, 0xad, 0xbe, 0xef};
  session.applicationDidRegisterForRemoteNotificationsWithDeviceToken(token);
  EXPECT_TRUE(
      logHas("[LMPrivateSession] posting for push with url https://lumen.test/lumen/apns_device_token.apns"));
  for (const std::string& line : m_log) {
    EXPECT_EQ(std::string::npos, line.find("dead")) << line;
    EXPECT_EQ(std::string::npos, line.find("de ad")) << line;
  }
  // A failed registration is reported to the service as well, at its own address for push turned
  // off.
  session.applicationDidFailToRegisterForRemoteNotificationsWithError({"push", 3, "no service"});
  EXPECT_TRUE(
      logHas("[LMPrivateSession] posting for push turned off with https://lumen.test/lumen/apns_off.apns"));
  // The session was never started, so the queue was made for these push posts.
  EXPECT_NE(nullptr, m_postManager);
}

// --- Screens, challenges and orientation ----------------------------------------------------------

TEST_F(LMPrivateSessionTest, ScreensOpenOnlyAfterAValidStartAndClosingAlwaysTellsTheDelegate) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  // Nothing was started, so the request is refused with a log line and never reaches the screens.
  session.activateLumenUIOnTabId(std::string("profiletab"));
  EXPECT_TRUE(logHas("Lumen Error: Unable to show Lumen UI - The application ID is unset"));
  EXPECT_TRUE(m_screens.calls.empty());

  start();
  // The screens are not open, so they get no "close", but the delegate hears of the closing all
  // the same.
  session.deactivateLumenUI();
  EXPECT_EQ(std::vector<std::string>{"deactivated"}, m_delegate.calls);

  session.activateLumenUIAtLeaderboardWithId("lb-1");
  EXPECT_TRUE(session.isLumenUIActive());
  session.deactivateLumenUI();
  // Just one "close" for the two deactivations, while the delegate was told twice.
  EXPECT_EQ((std::vector<std::string>{"open leaderboardtab "
                                      "https://lumen.test/lumen/leaderboard_global.cuid?gameConfigID=lb-1 1",
                                      "close"}),
            m_screens.calls);
  EXPECT_EQ((std::vector<std::string>{"deactivated", "deactivated"}), m_delegate.calls);
}

// Each opening starts location updates and each closing stops them; forms carry the location
// only while the platform offers one and a report came.
TEST_F(LMPrivateSessionTest, LocationUpdatesRunWhileTheScreensAreOpenAndFormsCarryTheLocation) {
  LMPrivateSession& session = start();
  // The form starts with an old latitude, to show that it is overwritten or marked unavailable and
  // never passed on. The name shows that other fields are left alone.
  auto fields = [this] {
    host::Dictionary form{{"lumen-latitude", "stale"}, {"name", "Moss"}};
    client().sessionForms().addCommonFieldsToFormModel(form);
    return form;
  };
  // A location that cannot be given is sent as the word "unavailable" in both fields, not left
  // out.
  const host::Dictionary unavailable{{"lumen-latitude", "unavailable"},
                                     {"lumen-longitude", "unavailable"},
                                     {"_spring_security_remember_me", "true"},
                                     {"name", "Moss"}};
  // Reports wait in the main run loop until it runs, so the test decides when one arrives.
  auto turn = [] { host::RunLoop::main().runPending(); };
  host::LocationManager::setFixedLocation(host::Location{48.25, 16.5});
  EXPECT_FALSE(session.locationServicesAvailable()) << "no manager before the first opening";
  EXPECT_EQ(fields(), unavailable);

  session.activateLumenUIOnTabId(std::string("profiletab"));
  EXPECT_TRUE(session.locationServicesAvailable());
  EXPECT_EQ(fields(), unavailable) << "no report yet";
  turn();
  EXPECT_EQ(session.currentLocation(), (host::Location{48.25, 16.5}));
  EXPECT_EQ(fields(), (host::Dictionary{{"lumen-latitude", 48.25},
                                        {"lumen-longitude", 16.5},
                                        {"_spring_security_remember_me", "true"},
                                        {"name", "Moss"}}));

  // Closed before the report of the next opening: it never comes. The one after reports again.
  session.deactivateLumenUI();
  // A different location tells a new report from the old one: if the cancelled update still came
  // in, currentLocation() would change to it below.
  host::LocationManager::setFixedLocation(host::Location{-1.5, 2.5});
  session.activateLumenUIOnTabId(std::string("profiletab"));
  session.deactivateLumenUI();
  turn();
  EXPECT_EQ(session.currentLocation(), (host::Location{48.25, 16.5}));
  // The earlier stop was not final; opening again starts updates that do deliver.
  session.activateLumenUIOnTabId(std::string("profiletab"));
  turn();
  EXPECT_EQ(session.currentLocation(), (host::Location{-1.5, 2.5}));

  // Location services switched off: the known location is not sent.
  host::LocationManager::setFixedLocation(std::nullopt);
  // The location reported last is still known to the session, but the form depends on what the
  // platform offers now.
  EXPECT_FALSE(session.locationServicesAvailable());
  EXPECT_EQ(fields(), unavailable);
  session.deactivateLumenUI();
}

TEST_F(LMPrivateSessionTest, OpeningLogsThePlayerInAndReleasesHeldBackgroundWork) {
  LMPrivateSession& session = start();
  session.activateLumenSetting(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "YES");
  // Counted after the hold was set, so that the starts below come from the opening alone.
  const int startsBefore = m_postManager->starts;
  EXPECT_FALSE(session.isUserSignedIn());

  session.activateLumenUIOnTabId(std::string("profiletab"));
  EXPECT_TRUE(session.isUserSignedIn());
  // Opening writes the setting itself, so the hold does not come back when the screens close.
  EXPECT_TRUE(session.workaroundSettings().isString(LMWorkaroundSettings::HOLD_BACKGROUND_WORK, "NO"));
  EXPECT_EQ(startsBefore + 2, m_postManager->starts);  // the setting's start and the first login's retry
  EXPECT_EQ(1, m_postManager->retries);
  // The "nil" is the address: a tab opened without one.
  EXPECT_EQ(std::vector<std::string>{"open profiletab nil 1"}, m_screens.calls);
}

TEST_F(LMPrivateSessionTest, APendingUrlDecidesThePageAndIsUsedUp) {
  const struct {
    const char* pending;
    std::optional<std::string> tabId;
    const char* opened;  // null: nothing opens
  } cases[] = {
      {"lumen://specific_challenge.cuid?id=4", std::string("challengestab"),
       "open challengestab https://lumen.test/lumen/specific_challenge.cuid?id=4 0"},
      {"specific_challenge.cuid", std::nullopt,
       "open challengestab https://lumen.test/lumen/specific_challenge.cuid 0"},
      {"a://b//c", std::string("challengestab"), "open challengestab https://lumen.test/lumen/a://b//c 0"},
      {"lumen://leaderboard_global.cuid?gameConfigID=12", std::string("leaderboardtab"),
       "open leaderboardtab https://lumen.test/lumen/leaderboard_global.cuid?gameConfigID=12 1"},
      {"lumen://leaderboard_global.cuid?a=1&b=2", std::string("leaderboardtab"), nullptr},
      {"lumen://profile.cuid", std::string("profiletab"), nullptr},
  };
  LMPrivateSession& session = start();
  for (const auto& opening : cases) {
    SCOPED_TRACE(opening.pending);
    m_screens.calls.clear();
    session.applicationHandleOpenUrl(std::string(opening.pending));
    // The address passed here must lose to the pending one in each row, including those where
    // nothing opens.
    session.activateLumenUIOnTabId(opening.tabId, std::string("https://lumen.test/lumen/ignored.cuid"));
    EXPECT_EQ(opening.opened ? std::vector<std::string>{opening.opened} : std::vector<std::string>(),
              m_screens.calls);
    // The pending address is used up even if it opened nothing, so it cannot block the next
    // opening.
    EXPECT_FALSE(session.pendingIncomingUrlString());
  }
}

TEST_F(LMPrivateSessionTest, OpeningFromThePendingUrlLogsItsUsage) {
  LMPrivateSession& session = start();
  session.applicationHandleOpenUrl(std::string("lumen://leaderboard_global.cuid?gameConfigID=12"));
  // No tab is given; it follows from the page in the pending address.
  session.activateLumenUIFromPendingUrl();
  const host::Value log = stored("currentusagedata");
  // Asserted because the next line reaches into the first entry, whose element 6 holds the type of
  // use.
  ASSERT_TRUE(log.array() && log.array()->size() == 1);
  EXPECT_EQ(host::Value("LEADERBOARDS_PENDINGURL"), (*(*log.array())[0].array())[6]);
  EXPECT_EQ(std::vector<std::string>{"open leaderboardtab https://lumen.test/lumen/leaderboard_global.cuid?"
                                     "gameConfigID=12 1"},
            m_screens.calls);
}

// The screens close and an overlay that is up is pulled back before the game hears the challenge.
TEST_F(LMPrivateSessionTest, AConfirmedChallengeClosesTheScreensThenTellsTheConfiguration) {
  LMPrivateSession& session = start();
  LMDataStore::sharedInstance()->setValue("challengeconfig", "config-5");
  session.notifyStartChallengeConfirmed();
  // The screens were not open, yet the delegate hears "deactivated" before the challenge, in the
  // same order as after a real closing.
  EXPECT_EQ((std::vector<std::string>{"deactivated", "challenge config-5"}), m_delegate.calls);

  // The overlay writes into the delegate's own list, so the order between the two can be checked.
  lumentest::RecordingOverlay overlay(m_delegate.calls);
  client().sessionLinks().pullTab = &overlay;
  m_delegate.calls.clear();
  session.notifyStartChallengeConfirmed();
  // The overlay is a local object, so the link is taken away before it ends, and ahead of the
  // checks.
  client().sessionLinks().pullTab = nullptr;
  EXPECT_EQ((std::vector<std::string>{"deactivated", "overlay reset", "challenge config-5"}),
            m_delegate.calls);
  EXPECT_EQ("https://lumen.test/lumen/challenge_start?challengeID=c9",
            session.startChallengeURLForChallengeId("c9"));
}

// The signed result of the stored challenge: posted, or opened on the challenges tab.
TEST_F(LMPrivateSessionTest, AChallengeResultIsPostedSignedOrOpenedOnTheChallengesTab) {
  LMPrivateSession& session = start();
  // The space in the id shows that it is escaped to c%207 in the address. The signature covers the
  // result text "12.500000" alone.
  LMDataStore::sharedInstance()->setValue(LMDataStore::CHALLENGE_ID, "c 7");
  const std::string url =
      "https://lumen.test/lumen/challenge_result?challengeID=c%207&result=12.500000&sig=" +
      session.requestHeaders().signatureForPrefix("12.500000");

  // With false the result goes straight to the queue and no screen is involved.
  session.postChallengeResultForLastChallenge(12.5, false);
  EXPECT_TRUE(m_screens.calls.empty());
  ASSERT_EQ(1u, m_postManager->scheduled.size());
  EXPECT_EQ(url, m_postManager->scheduled[0]->_url());
  EXPECT_EQ(LMAbstractServerData::NULL_POST, m_postManager->scheduled[0]->_dataType());

  // With true it is only held as the pending result while the dialog asks; nothing is posted yet.
  session.postChallengeResultForLastChallenge(12.5, true);
  EXPECT_EQ(std::vector<std::string>{"challenge dialog"}, m_screens.calls);
  // Passing true here opens the signed address as a page on the challenges tab instead of posting
  // it, so the queue still holds just the one post from before.
  session.postChallengeResult(session.pendingResult(), true);
  EXPECT_EQ((std::vector<std::string>{"challenge dialog", "open challengestab " + url + " 0"}),
            m_screens.calls);
  EXPECT_EQ(1u, m_postManager->scheduled.size());
}

TEST_F(LMPrivateSessionTest, SplashDialogsShowOnlyAfterAValidStart) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  // Before a valid start the dialog is refused like the screens are, with a log line of its own.
  session.activateSplashDialog();
  EXPECT_TRUE(m_screens.calls.empty());
  EXPECT_TRUE(logHas("Lumen Error: "));
  EXPECT_TRUE(logHas("Unable to show Lumen splash dialog - "));
  start();
  session.activateSplashDialog();
  session.activateFullScreenSplashDialog();
  EXPECT_EQ((std::vector<std::string>{"splash", "full-screen splash"}), m_screens.calls);
}

TEST_F(LMPrivateSessionTest, RotationsOutsideTheLockListOrToTheCurrentOrientationAreIgnored) {
  // Set before the session is made, which takes its orientation from the status bar. The lock list
  // then begins with that orientation, 3, followed by 4 and the two upright ones.
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_LANDSCAPE_RIGHT);
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  EXPECT_EQ((std::vector<int>{3, 4, 1, 2}), session.deviceOrientationLockList());
  // Locking to one orientation also makes it the current one, so 3 gives way to 4.
  session.lockToOrientation(4);
  std::vector<std::string> notices;
  host::NotificationCenter::defaultCenter().addObserver(
      this, "", &session, [&notices](const host::Notification& notice) { notices.push_back(notice.name); });

  EXPECT_EQ(4, session.currentDeviceOrientation());
  // Three calls that must leave no notice: a turn to the orientation already in force, the end of
  // a turn that never began, and a turn to 3, which the lock list no longer holds.
  session.willRotateToInterfaceOrientation(4, 0);
  session.didRotateFromInterfaceOrientation(3);
  session.willRotateToInterfaceOrientation(3, 0);
  EXPECT_TRUE(notices.empty());

  // The new list lets 3 in again. The current 4 is in it too, so it stays until the turn below.
  session.lockToOrientationList({4, 3});
  m_screens.opened = true;
  session.willRotateToInterfaceOrientation(3, 0.5);
  session.didRotateFromInterfaceOrientation(4);
  // The turn was finished by the call before, so this second end is ignored and the notice appears
  // once.
  session.didRotateFromInterfaceOrientation(4);
  EXPECT_EQ(3, session.currentDeviceOrientation());
  EXPECT_EQ(
      (std::vector<std::string>{"LMOrientationWillChangeNotification", "LMOrientationDidChangeNotification"}),
      notices);
  EXPECT_EQ((std::vector<std::string>{"will rotate 3", "did rotate 4"}), m_screens.calls);
  // The observer writes into a vector that is local to this test, so it must be removed before the
  // vector is gone.
  host::NotificationCenter::defaultCenter().removeObserver(this);
  host::Application::shared().setStatusBarOrientation(host::INTERFACE_PORTRAIT);
}

TEST_F(LMPrivateSessionTest, TheWindowTransformTurnsByTheCurrentOrientation) {
  LMPrivateSession& session = LMPrivateSession::sharedInstance();
  // Orientation 1 leaves the window as it is, 2 turns it half round, and 3 and 4 are quarter turns
  // in opposite directions. The unknown 7 is treated like 1.
  const struct {
    int orientation;
    host::Point unitX;  // where (1, 0) goes
  } cases[] = {{1, {1, 0}}, {2, {-1, 0}}, {3, {0, 1}}, {4, {0, -1}}, {7, {1, 0}}};
  for (const auto& turn : cases) {
    SCOPED_TRACE(turn.orientation);
    session.setCurrentDeviceOrientation(turn.orientation);
    // Following one unit vector is enough to tell the four turns apart.
    const host::Point p = session.workaroundTransformForCurrentDeviceOrientation().apply(host::Point{1, 0});
    // Compared with a tolerance, since a rotation computed in floating point need not give an
    // exact 0 or 1.
    EXPECT_NEAR(turn.unitX.x, p.x, 1e-6);
    EXPECT_NEAR(turn.unitX.y, p.y, 1e-6);
  }
  // The last row set the unknown 7, yet the interface orientation still reads as 1.
  EXPECT_EQ(1, session.currentInterfaceOrientation());
}

TEST_F(LMPrivateSessionTest, SystemVersionTests) {
  // The major number has to match as a whole: "41.0" begins with a 4 but is not a 4.x version.
  const struct {
    const char* version;
    bool two, three, four;
  } cases[] = {{"2.2.1", true, false, false},
               {"3.2", false, true, false},
               {"4.1", false, false, true},
               {"5.0", false, false, false},
               {"41.0", false, false, false}};
  for (const auto& system : cases) {
    SCOPED_TRACE(system.version);
    host::Device::setSystemVersion(system.version);
    EXPECT_EQ(system.two, LMPrivateSession::is2dotXOSVersion());
    EXPECT_EQ(system.three, LMPrivateSession::is3dotXOSVersion());
    EXPECT_EQ(system.four, LMPrivateSession::is4dotXOSVersion());
    // Being before iOS 5 means being one of the three versions tested above, so "41.0" is not
    // taken for an old system either.
    EXPECT_EQ(system.two || system.three || system.four, LMPrivateSession::isOnPreiOS5());
  }
  // The version is kept outside the session, so it is set to a 4.x value again for later tests.
  host::Device::setSystemVersion("4.1");
}

}  // namespace
