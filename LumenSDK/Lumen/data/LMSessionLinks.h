#ifndef LMSESSIONLINKS_H
#define LMSESSIONLINKS_H

#include "LMAbstractServerData.h"
#include "LMError.h"

#include <host/Value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::ui {
class ViewController;
}
class LMPrivateSession;
class LMThemeImages;

// The parts of the client that the session drives but that stand on their own, each seen through
// the few operations the session needs of it. The client owns the links and hands them to the
// session and to each part that installs itself or drives another part through them; until a part
// is installed, the session goes without it as described on each.

// The theme manager. Without one no theme is ever current, so the session never validates.
class LMThemeManagerLink {
 public:
  virtual ~LMThemeManagerLink() = default;
  // Makes the named theme current; answers the theme now in use, which stays the previous one
  // (none at first) when the named one cannot be unpacked.
  virtual std::optional<std::string> setCurrentTheme(const std::optional<std::string>& name) = 0;
  virtual bool validateTheme(LMError* error) = 0;
  // The optional skins the current theme has, sent to the service; none while no local theme is
  // resolved.
  virtual std::optional<std::string> themeCapsString() = 0;
  // The current theme's skin description, quietly none when it has none; the theme keeps it
  // cached.
  virtual std::optional<host::Dictionary> skinDescription(const std::string& /*skinId*/) {
    return std::nullopt;
  }
  // Replaces the cached description, so that whoever reads the skin later gets the changed one.
  virtual void replaceCachedSkinDescription(const std::string& /*skinId*/, host::Dictionary /*skin*/) {}
};

// The service's post queue. Without it nothing is posted.
class LMPostQueueLink {
 public:
  virtual ~LMPostQueueLink() = default;
  virtual void startPosting() = 0;
  virtual void retryAllPosts() = 0;
  virtual void scheduleDataForPost(LMServerDataPtr data) = 0;
};

// The service's post queue, which also drops waiting posts by their URL.
class LMServicePostQueueLink : public LMPostQueueLink {
 public:
  // Removes every queued post with no transfer running whose URL contains text.
  virtual void clearPostsWithPartialUrlString(const std::string& text) = 0;
};

// The achievement, leaderboard and offers buffers, which mirror what they post into Game Center.
// Without them nothing is posted and every post answers false.
class LMScorePostingLink {
 public:
  virtual ~LMScorePostingLink() = default;
  // An empty gameCenterId posts to the service only.
  virtual bool postAchievement(const std::string& achievementId, bool obtained,
                               const std::optional<std::string>& description, bool alwaysPopup,
                               const std::optional<std::string>& gameCenterId) = 0;
  virtual void postLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                                     const std::optional<std::string>& gameCenterLeaderboardId,
                                     bool isTimeBased) = 0;
  virtual void clearBuffers() = 0;
  // Posts an offer install, once ever per offer id.
  virtual void postOffer(const std::string& offerId) = 0;
};

// Game Center's side of the score posting: results and achievements mirrored to its report queue.
// The session installs its own unless one is installed already; without it nothing reaches Game
// Center and its support counts as off.
class LMGameCenterScoresLink {
 public:
  virtual ~LMGameCenterScoresLink() = default;
  // Game Center is available on the device and workaround setting 5 is "YES".
  virtual bool isGameCenterSupportEnabled() const = 0;
  virtual void doPostGameCenterAchievement(const std::string& gameCenterId, bool obtained) = 0;
  virtual void doPostGameCenterLeaderboardResult(double result,
                                                 const std::string& gameCenterLeaderboardId) = 0;
};

// The fetch manager: who posts its completion notices, what its cache holds, and its queue. Without
// it the session and the login handler hear no fetch completions and the screens fetch nothing.
class LMFetchManagerLink {
 public:
  virtual ~LMFetchManagerLink() = default;
  // The sender of the fetch manager's notices.
  virtual const void* noticeSender() const = 0;
  // The object cached for url; null when there is none.
  virtual LMServerDataPtr serverDataForURL(const std::string& url) const = 0;
  // Queues the object at priority + subPriority (or re-prioritises the queued object of the same
  // URL); answers the URL's status: 2 cached and queued, 1 cached and not queued, 0 not cached.
  virtual int32_t queueServerData(LMServerDataPtr data, int32_t priority, int32_t subPriority) = 0;
  // Drops every cached object whose URL begins with urlPrefix.
  virtual void clearUrlFromCache(const std::string& urlPrefix) = 0;
  // Queues a post of the screens (duplicates and all); answers the URL's status as queueServerData.
  // Without a fetch manager that posts, nothing is sent.
  virtual int32_t queueServerDataForPost(LMServerDataPtr /*data*/) { return 0; }
  // Empties both caches (complete) or keeps only their base data.
  virtual void clearDataWithCompleteClean(bool /*complete*/) {}
  // Fetches the main screens' tab pages ahead.
  virtual void attemptToPrefetchTabs() {}
  // The screens' switch to the basic navigation holds the queue (stop) and lets it go again (start).
  virtual void startFetching() {}
  virtual void stopFetching() {}

  using Picker = std::function<bool(const LMAbstractServerData& data)>;
  // The first object of the cache kept for this run that picks chooses; null when there is none.
  virtual LMServerDataPtr findInTemporaryCache(const Picker& picks) const = 0;
  // Drops from the cache kept for this run every object that picks chooses.
  virtual void removeFromTemporaryCache(const Picker& picks) = 0;
};

// The log-in handler as the session and what it makes see it: the player's standing, and the
// opening of the screens, which it is told. The client hands it as a part (LMPartHandle), made on
// first use, rather than in the links.
class LMLoginLink {
 public:
  virtual ~LMLoginLink() = default;
  virtual bool isUserLoggedIn() = 0;
  virtual bool isUserTOSAccepted() = 0;
  // Every opening of the screens; the first ever logs the player in.
  virtual void uiHasBeenActivated() = 0;
};

// The player's data and Facebook, where a change of player reaches them. Without them nothing more
// happens.
class LMPlayerLink {
 public:
  virtual ~LMPlayerLink() = default;
  virtual void updatePlayerInfo() = 0;
  // Logs Facebook out on the client only, without refreshing the page.
  virtual void facebookLogoutOnClientOnly() = 0;
};

// The pull-in overlay's controller while the session's pull-in part owns it; the part names it in
// the links while it is up, for the session, the log-in handler and Game Center.
class LMPullTabLink {
 public:
  virtual ~LMPullTabLink() = default;
  virtual void setTwoStageMode(bool twoStage) = 0;
  // The overlay shows this leaderboard's global page in place of the plain leaderboard page.
  virtual void setLeaderboardId(const std::string& leaderboardId) = 0;
  // Takes the overlay away; when it has gone it calls the request's deactivated.
  virtual void deactivateWithAnimation(bool animated) = 0;
  // Pulls an open overlay back to its tab strip.
  virtual void resetLumenPullTabState() = 0;
  // Another player signed in: the overlay starts again on its first tab.
  virtual void userSignedInChange() = 0;
  // The overlay's controller, which presents the game service's screens while no screens are open.
  virtual host::ui::ViewController* viewController() const { return nullptr; }
};

// What the session's pull-in part asks an overlay to be; it goes into the application's top
// window.
struct LMPullTabRequest {
  // The theme's skin names for each screen shape ("pulltab/<edge>/<skin>").
  std::string landscapeSkin;
  std::string portraitSkin;
  int screenEdge = 0;  // 0 bottom, 1 right, 2 top, 3 left
  int state = 1;       // the controller's state to start in
  std::optional<std::string> launchUrl;
  // The "overlay_position" description, when the theme has one.
  std::optional<host::Dictionary> frameData;
  // The overlay has gone; the controller stays alive until this has returned.
  std::function<void()> deactivated;
};

// The client's screens: the root navigation controller and the session's dialogs. Without them
// nothing opens, and closing ends at once.
class LMScreensLink {
 public:
  virtual ~LMScreensLink() = default;
  virtual bool isOpen() const = 0;
  // Shows the page on the tab, opening the root controller when the screens are closed (and
  // cleaning the fetch caches at the first opening with a connection). The session has validated
  // itself, logged the player in and let held background work run.
  virtual void open(const std::optional<std::string>& tabId, const std::optional<std::string>& urlString,
                    bool loginRequired) = 0;
  // Takes the screens away and then calls closed (at once, or when the tablet's bar has slid out).
  virtual void close(std::function<void()> closed) = 0;
  // The challenge-results dialog for the session's pending result.
  virtual void showChallengeResultsDialog() = 0;
  // The splash dialog, or the one that fills the screen; the session and its theme are valid.
  virtual void showSplashDialog(bool /*fullScreen*/) {}
  virtual void presentPopupNotification(const std::string& title, const std::string& body) = 0;
  virtual bool isPopupActive() const { return false; }
  // The open root navigation controller, which presents the system's screens; null while closed.
  virtual host::ui::ViewController* rootViewController() const { return nullptr; }
  // While the screens are open: a push message's notice on the tab.
  virtual void displayIncomingPushNotice(const std::string& alert, const std::string& urlString,
                                         const std::string& tabId) = 0;
  virtual void willRotateToInterfaceOrientation(int orientation, double duration) = 0;
  virtual void didRotateFromInterfaceOrientation(int orientation) = 0;
};

// Everything the session reaches through a link. Nothing is owned but what the post manager maker
// makes: the parts are the client's.
struct LMSessionLinks {
  // What the client's server data objects use, handed to them by whoever starts their transfers or
  // decodes them: the transport's hooks, which the session installs, and the image decoding, which
  // the screens install.
  LMServerDataHTTPHooks httpHooks;
  LMImageDecoding imageDecoding;
  LMThemeManagerLink* themeManager = nullptr;
  LMThemeImages* themeImages = nullptr;
  // Makes the service's post queue for the session, the first time it needs it.
  std::function<std::unique_ptr<LMServicePostQueueLink>(LMPrivateSession& session)> makePostManager;
  LMScorePostingLink* scorePosting = nullptr;
  LMGameCenterScoresLink* gameCenterScores = nullptr;
  LMScreensLink* screens = nullptr;
  LMFetchManagerLink* fetchManager = nullptr;
  LMPlayerLink* player = nullptr;
  // Makes the pull-in overlay's controller; without it no overlay opens.
  std::function<std::unique_ptr<LMPullTabLink>(LMPullTabRequest request)> makePullTab;
  // The overlay's controller while the session's pull-in part has one up; null otherwise.
  LMPullTabLink* pullTab = nullptr;
};

#endif
