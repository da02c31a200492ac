#ifndef LMSESSIONPULLTAB_H
#define LMSESSIONPULLTAB_H

#include "LMClientPart.h"
#include "LMSessionLinks.h"

#include <host/Value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class LMLoginHandler;
class LMPrivateSession;
class LMSessionFacebook;
class LMSessionTwitter;

// The session's side of the pull-in overlay: the edges, the tab table, the skins an overlay is
// drawn with, the tabs of a custom strip, and the one overlay controller it owns, which it names
// in the links while it is up. The client makes it with the links (the theme, the overlay's
// maker), the session that validates, the log-in handler an opening tells, and the social parts
// whose delegate the overlay may have been; the public operations (LumenSession) reach it through
// sharedInstance. It goes with the session, taking its overlay away at once. Main thread only.
class LMSessionPullTab {
 public:
  // The running client's part, made on first use.
  static LMSessionPullTab& sharedInstance();

  ~LMSessionPullTab();
  LMSessionPullTab(const LMSessionPullTab&) = delete;
  LMSessionPullTab& operator=(const LMSessionPullTab&) = delete;

  // Screen edges by number: 0 bottom, 1 right, 2 top, 3 left.
  static std::string edgeStringFromEdge(int edge);
  // The edge number of a name ("bottom", "right", "top", "left", case sensitive); none for any
  // other name.
  static std::optional<int> edgeFromEdgeString(const std::string& name);
  // The page description path and the base image name of a tab id.
  static std::string cuidForTabIdString(const std::string& tabId);
  static std::string baseImageForTabIdString(const std::string& tabId);
  // Opens an overlay on one page; nothing while one is up.
  void activateLumenPullTabOn(const std::string& tabId, int edge, bool closed);
  // Opens an overlay on one leaderboard's global page.
  void activateLumenPullTabOnLeaderboardWithId(const std::string& leaderboardId, int edge, bool closed);
  // Opens an overlay whose tab strip shows these tabs, in order.
  void activateLumenPullTabOnTabs(const std::vector<std::string>& tabIds,
                                  const std::optional<std::string>& leaderboardId, int edge, bool closed);
  void deactivateLumenPullTab() { deactivateLumenPullTabWithAnimation(true); }
  void deactivateLumenPullTabWithAnimation(bool animated);
  void resetLumenPullTabState();
  // The overlay has gone: it is dropped, and with it the social delegates it may have been.
  void onPullTabViewControllerDeactivated();
  LMPullTabLink* pullTabController() const { return m_pullTabController.get(); }

 private:
  // Only the client makes one; links are the client's, which outlive it.
  friend class LumenClient;
  LMSessionPullTab(LMSessionLinks& links, LMPartHandle<LMPrivateSession> session,
                   LMPartHandle<LMLoginHandler> loginHandler, LMPartHandle<LMSessionFacebook> facebook,
                   LMPartHandle<LMSessionTwitter> twitter);

  // Validation, the existing overlay and the log-in common to every overlay; false: no overlay.
  bool prepareForPullTab();
  struct PullTabSkins;
  // The three skin descriptions of the edge; none, after the message naming what, when a shape is
  // missing.
  std::optional<PullTabSkins> readPullTabSkins(int edge, const char* landscape, const char* portrait,
                                               const std::string& what);
  void fillCustomTabs(PullTabSkins& skins, const std::vector<std::string>& tabIds, int edge);
  void createPullTab(const PullTabSkins& skins, int edge, int state);
  // The overlay's controller is let go: none is named in the links any more.
  std::unique_ptr<LMPullTabLink> takePullTabController();

  LMSessionLinks& m_links;
  const LMPartHandle<LMPrivateSession> m_session;
  const LMPartHandle<LMLoginHandler> m_loginHandler;
  const LMPartHandle<LMSessionFacebook> m_facebook;
  const LMPartHandle<LMSessionTwitter> m_twitter;
  std::unique_ptr<LMPullTabLink> m_pullTabController;
};

#endif
