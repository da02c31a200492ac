#ifndef LUMEN_TESTS_SESSIONTESTSUPPORT_H
#define LUMEN_TESTS_SESSIONTESTSUPPORT_H

// A fresh client for each test: its own Documents folder, a manual clock, recording stand-ins for
// the parts the session drives, and the system log captured.

#include "ClientTestSupport.h"
#include "LMClientSettings.h"
#include "LMDataStore.h"
#include "LMFacebookDelegate.h"
#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMTwitterDelegate.h"
#include "LumenSession.h"
#include "LumenSessionDelegate.h"

#include <HostTestSupport.h>
#include <host/Clock.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <optional>
#include <string>
#include <vector>

namespace lumentest {

// 2026-01-01 00:00 UTC.
const int64_t START_MICROS = 1767225600LL * 1000000;
const int64_t MINUTE_MICROS = 60LL * 1000000;

struct RecordingTheme : LMThemeManagerLink {
  // When false, setCurrentTheme ignores the name and answers the theme it had: with "a" current,
  // asking for "b" answers "a", and with none current it answers nullopt. A test can play a theme
  // that does not load this way.
  bool unpacks = true;
  std::optional<std::string> current;
  std::optional<std::string> setCurrentTheme(const std::optional<std::string>& name) override {
    if (unpacks) current = name;
    return current;
  }
  bool validateTheme(LMError*) override { return true; }
  std::optional<std::string> caps;
  std::optional<std::string> themeCapsString() override { return caps; }
};

// The base is a parameter so that the same three overrides serve both LMPostQueueLink and
// LMServicePostQueueLink, which RecordingPostManager extends.
template <typename QueueLink>
struct RecordingQueueOf : QueueLink {
  int starts = 0;
  int retries = 0;
  // Kept in the order they were handed over. Starting or retrying only counts, so nothing leaves
  // this list by itself.
  std::vector<LMServerDataPtr> scheduled;
  void startPosting() override { ++starts; }
  void retryAllPosts() override { ++retries; }
  void scheduleDataForPost(LMServerDataPtr data) override { scheduled.push_back(std::move(data)); }
};
using RecordingQueue = RecordingQueueOf<LMPostQueueLink>;

// Owned by the session once made; counts what happens to it through the fixture's pointer.
struct RecordingPostManager : RecordingQueueOf<LMServicePostQueueLink> {
  std::vector<std::string> cleared;
  // Writes its own address into the fixture's slot. Destruction does not clear the slot, so the
  // pointer may be used only while the session keeps this manager.
  explicit RecordingPostManager(RecordingPostManager** made) { *made = this; }
  void clearPostsWithPartialUrlString(const std::string& text) override { cleared.push_back(text); }
};

struct RecordingScorePosting : LMScorePostingLink {
  // Score posts and buffer clearing share one list, so a test can check their order. Flags read as
  // 1 or 0 and an absent optional as "nil", which looks the same as the text "nil".
  std::vector<std::string> calls;
  bool postAchievement(const std::string& id, bool obtained, const std::optional<std::string>& description,
                       bool popup, const std::optional<std::string>& gameCenterId) override {
    // For example, id "a1", obtained, no description, no popup and no Game Center id gives
    // "achievement a1 1 nil 0 nil".
    calls.push_back("achievement " + id + " " + std::to_string(obtained) + " " + description.value_or("nil") +
                    " " + std::to_string(popup) + " " + gameCenterId.value_or("nil"));
    return true;
  }
  void postLeaderboardResult(double result, const std::string& id, bool lowestFirst,
                             const std::optional<std::string>& gameCenterId, bool timeBased) override {
    // The result is cut to a whole number, so 12.9 for "lb" with lowestFirst false, no Game Center
    // id and timeBased true reads "leaderboard 12 lb 0 nil 1". Tests cannot see the fraction here.
    calls.push_back("leaderboard " + std::to_string(int(result)) + " " + id + " " +
                    std::to_string(lowestFirst) + " " + gameCenterId.value_or("nil") + " " +
                    std::to_string(timeBased));
  }
  void clearBuffers() override { calls.push_back("clear"); }
  void postOffer(const std::string& offerId) override { calls.push_back("offer " + offerId); }
};

struct RecordingScreens : LMScreensLink {
  bool opened = false;
  bool popupActive = false;
  host::ui::ViewController* root = nullptr;
  std::vector<std::string> calls;
  bool isOpen() const override { return opened; }
  void open(const std::optional<std::string>& tab, const std::optional<std::string>& url,
            bool login) override {
    opened = true;
    calls.push_back("open " + tab.value_or("nil") + " " + url.value_or("nil") + " " + std::to_string(login));
  }
  void close(std::function<void()> closed) override {
    // The flag drops before the callback runs, so a callback that asks isOpen() hears false. The
    // callback runs inside close(), not on a later turn of the loop, and must not be empty.
    opened = false;
    calls.push_back("close");
    closed();
  }
  bool isPopupActive() const override { return popupActive; }
  host::ui::ViewController* rootViewController() const override { return root; }
  void showChallengeResultsDialog() override { calls.push_back("challenge dialog"); }
  void showSplashDialog(bool fullScreen) override {
    calls.push_back(fullScreen ? "full-screen splash" : "splash");
  }
  void presentPopupNotification(const std::string& title, const std::string& body) override {
    calls.push_back("popup " + title + ": " + body);
  }
  void displayIncomingPushNotice(const std::string& alert, const std::string& url,
                                 const std::string& tab) override {
    calls.push_back("push " + alert + " " + url + " " + tab);
  }
  void willRotateToInterfaceOrientation(int orientation, double) override {
    calls.push_back("will rotate " + std::to_string(orientation));
  }
  void didRotateFromInterfaceOrientation(int orientation) override {
    calls.push_back("did rotate " + std::to_string(orientation));
  }
};

struct RecordingPlayer : LMPlayerLink {
  std::vector<std::string> calls;
  void updatePlayerInfo() override { calls.push_back("player"); }
  void facebookLogoutOnClientOnly() override { calls.push_back("facebook"); }
};

// An overlay's controller as the pull-in part names it in the links: records into calls what it
// is told, and answers controller as the one that presents over the game.
struct RecordingOverlay : LMPullTabLink {
  // A reference, so the overlay can write into a list that others write to as well and the order
  // between them shows. The list must outlive the overlay.
  std::vector<std::string>& calls;
  host::ui::ViewController* controller = nullptr;
  explicit RecordingOverlay(std::vector<std::string>& record) : calls(record) {}
  void setTwoStageMode(bool) override {}
  void setLeaderboardId(const std::string&) override {}
  void deactivateWithAnimation(bool) override { calls.push_back("overlay deactivate"); }
  void resetLumenPullTabState() override { calls.push_back("overlay reset"); }
  void userSignedInChange() override { calls.push_back("overlay user changed"); }
  host::ui::ViewController* viewController() const override { return controller; }
};

// Serves pages from its cache, records what is queued (the object and its priorities) and posts its notices
// as itself.
struct CachingFetchManager : LMFetchManagerLink {
  struct Queued {
    LMServerDataPtr data;
    int priority;
    int subPriority;
  };
  std::map<std::string, LMServerDataPtr> cache;
  std::vector<Queued> queued;
  // The same address that notify() posts from, so observers that listen for this sender hear its
  // notices.
  const void* noticeSender() const override { return this; }
  LMServerDataPtr serverDataForURL(const std::string& url) const override {
    // The whole URL must match; a miss answers null.
    const auto entry = cache.find(url);
    return entry == cache.end() ? nullptr : entry->second;
  }
  void clearUrlFromCache(const std::string& urlPrefix) override {
    // Matches at the start of the key only: "user_info" drops "user_info?page=2" but keeps
    // "old_user_info", and an empty prefix drops everything. erase() gives the entry after the
    // removed one, which keeps the loop valid.
    for (auto entry = cache.begin(); entry != cache.end();)
      entry = entry->first.rfind(urlPrefix, 0) == 0 ? cache.erase(entry) : std::next(entry);
  }
  // Separate from cache and filled by the test. Entries must not be null, because the pickers get
  // them dereferenced; finding answers the first match, removing takes out all matches.
  std::vector<LMServerDataPtr> temporary;
  LMServerDataPtr findInTemporaryCache(const Picker& picks) const override {
    const auto found = std::find_if(temporary.begin(), temporary.end(),
                                    [&](const LMServerDataPtr& data) { return picks(*data); });
    return found == temporary.end() ? nullptr : *found;
  }
  void removeFromTemporaryCache(const Picker& picks) override {
    temporary.erase(std::remove_if(temporary.begin(), temporary.end(),
                                   [&](const LMServerDataPtr& data) { return picks(*data); }),
                    temporary.end());
  }
  int32_t queueServerData(LMServerDataPtr data, int32_t priority, int32_t subPriority) override {
    // Looked up before the move on the next line, after which data can no longer be asked for its
    // URL. Queuing does not add to the cache, so the same uncached URL answers 0 each time until a
    // test stores a page for it.
    const bool cached = cache.count(data->_url()) > 0;
    queued.push_back({std::move(data), priority, subPriority});
    return cached ? 2 : 0;
  }
  void notify(const std::string& url, int status) {
    // The URL is both the notice's name and part of its contents. The cache stays untouched, so a
    // page that the observer will fetch on hearing this has to be stored first.
    host::NotificationCenter::defaultCenter().post(url, this, {{"url", url}, {"status", status}});
  }
};

struct RecordingDelegate : LumenSessionDelegate {
  // Each recorder has a list of its own, so the order between these calls and those of the screens
  // is not recorded.
  std::vector<std::string> calls;
  void lumenUiDeactivated() override { calls.push_back("deactivated"); }
  void lumeniPadPopoversActivated(bool activated) override {
    calls.push_back(std::string("popovers ") + (activated ? "YES" : "NO"));
  }
  void challengeStartedWithGameConfig(const std::string& config) override {
    calls.push_back("challenge " + config);
  }
  void splashScreenFinishedWithActivateLumen(bool activate) override {
    calls.push_back(std::string("splash finished ") + (activate ? "YES" : "NO"));
  }
};

class SessionTest : public ClientTest {
 protected:
  host::ManualClock m_clock{START_MICROS};
  // Must stay below m_clock: members are destroyed in reverse order, so the installed clock is
  // taken away while the clock it refers to still exists.
  host::ScopedClock m_installedClock{m_clock};
  RecordingTheme m_theme;
  // Null until the session runs the factory, and overwritten if the factory runs again.
  RecordingPostManager* m_postManager = nullptr;  // owned by the session
  RecordingScorePosting m_scorePosting;
  RecordingScreens m_screens;
  RecordingDelegate m_delegate;
  std::vector<std::string> m_log;

  void SetUp() override {
    m_theme = RecordingTheme();
    m_postManager = nullptr;
    m_log.clear();
    host::Paths::setUserDataDirectory(hosttest::testFolder());
    startClient(clientSettings());
    // Set after the client is made, so m_log does not hold lines written while that happened.
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
    host::SystemLog::setPublicApiLogAllowed(true);
  }

  // The settings of the test's client: a service host that is never reached.
  virtual LMClientSettings clientSettings() const {
    // Asked for from SetUp rather than from a constructor, so a derived fixture's override takes
    // effect.
    LMClientSettings settings;
    settings.setServiceHost("lumen.test");
    return settings;
  }

  // Makes the test's client anew with settings, linked to the fixture's stand-ins.
  void startClient(const LMClientSettings& settings) {
    // Comes before the links are filled in, since they belong to the client made here.
    useSettings(settings);
    LMSessionLinks& links = client().sessionLinks();
    // The links hold plain addresses of fixture members, and the factory below captures this, so
    // they must not be used once the fixture is gone.
    links.themeManager = &m_theme;
    links.makePostManager = [this](LMPrivateSession&) {
      return std::make_unique<RecordingPostManager>(&m_postManager);
    };
    links.scorePosting = &m_scorePosting;
    links.screens = &m_screens;
  }

  void TearDown() override {
    // Runs while the sink is still in place, so lines logged during the client's teardown still
    // reach m_log.
    ClientTest::TearDown();
    // The sink captures this and would otherwise stay set in the static log after the fixture is
    // destroyed.
    host::SystemLog::setSink(nullptr);
    host::SystemLog::setPublicApiLogAllowed(true);
    // Drains what the teardown left queued, so that it does not run in the next test.
    while (host::RunLoop::main().runPending()) {
    }
  }

  // Starts the session as the game does.
  LMPrivateSession& start(const std::optional<std::string>& appId = std::string("app-7")) {
    LMPrivateSession& session = client().session();
    session.sessionActivatedWithAppID(appId, &m_delegate, 2.2, std::string("plumbrook_003"), "s3cr3t-key");
    return session;
  }

  // The main loop's turns after the clock moved on by micros.
  void advance(int64_t micros) {
    // The clock jumps the whole span at once and the loop is turned once: advance(3 *
    // MINUTE_MICROS) is one turn three minutes later, not three turns a minute apart. Use smaller
    // steps where the turns between matter.
    m_clock.advance(micros);
    host::RunLoop::main().runPending();
  }

  host::Value stored(const std::string& key) { return client().dataStore().valueForKey(key); }

  // The usage types logged in this run, in order.
  std::vector<std::string> usageTypes() {
    std::vector<std::string> types;
    // The copy keeps the array alive while records points into it. A missing or non-array value
    // gives an empty list.
    const host::Value log = stored("currentusagedata");
    if (const host::Array* records = log.array()) {
      // The type is the value at index 6, so a stored record has to be an array of at least seven
      // values.
      for (const host::Value& record : *records) types.push_back((*record.array())[6].stringValue());
    }
    return types;
  }

  bool logHas(const std::string& text) const { return anyLineHas(m_log, text); }
};

// Social delegates that do nothing, for the session to name (as the screens or the overlay would).
struct NullSocialDelegate : LMFacebookDelegate, LMTwitterDelegate {
  // Both interfaces are implemented here, so one object can be passed as either delegate.
  void facebookSessionRequiredPageRefresh() override {}
  void facebookSessionRequiredPageRefreshWithUrl(const std::string&) override {}
  void facebookUserLogin(const std::string&) override {}
  void facebookDidPublish() override {}
  void twitterSessionRequiredPageRefresh() override {}
  void twitterSessionRequiredPageRefreshWithUrl(const std::string&) override {}
  void twitterUserLogin(const std::string&) override {}
};

}  // namespace lumentest

#endif
