/*
 * Opens at most one edge overlay at a time, turning a tab id, a leaderboard or a list of tabs into
 * the skins and state it starts with. Each opening takes the same path: prepareForPullTab decides
 * whether one may open, readPullTabSkins gets the theme's descriptions for the edge, createPullTab
 * has the links' maker build the controller, and the stage mode and leaderboard are set on it
 * afterwards. The controller is owned here and named in the shared links by a bare pointer, so
 * takePullTabController gives up both together. Closing only asks the controller; it is released
 * when it reports back, or in the destructor.
 */
#include "LMSessionPullTab.h"

#include "LMLoginHandler.h"
#include "LMPrivateSession.h"
#include "LMSessionFacebook.h"
#include "LMSessionLog.h"
#include "LMSessionTwitter.h"

#include <host/RunLoop.h>

#include <algorithm>

namespace {

// The position is the edge number, and the words also go into skin names and image paths, so
// neither order nor spelling can change alone.
const char* const EDGE_NAMES[] = {"bottom", "right", "top", "left"};

// The controller's states an overlay starts in.
const int STATE_CONTRACTED = 1;
// Used only for news at the bottom edge, where the caller's closed flag has no say.
const int STATE_BANNER = 2;
const int STATE_EXPANDED = 3;

// One row gives both the page and the picture of a tab, which need not resemble its id:
// "giftsandmarket" borrows the "gifting" picture.
struct TabEntry {
  const char* tabId;
  const char* page;
  const char* baseImage;
};

const TabEntry TAB_TABLE[] = {
    {"leaderboards", "leaderboard.cuid", "leaderboards"},
    {"news", "inbox.cuid", "news"},
    {"gifting", "promotional_gifts.cuid", "gifting"},
    {"virtualgoods", "virtual_goods_store.cuid", "virtualgoods"},
    {"virtualcurrencies", "virtual_currencies.cuid", "virtualcurrencies"},
    {"findfriends", "find_friends.cuid", "find_friends"},
    {"facebook", "facebook_settings.cuid", "facebook"},
    {"twitter", "twitter_settings.cuid", "twitter"},
    {"giftsandmarket", "gifts_and_market.cuid", "gifting"},
    {"settings", "account_settings.cuid", "settings"},
    {"switchuser", "logout", "switch_user"},
};

// Gives a pointer into the static table, or null for an id without a row; the callers then build a
// name from the id itself.
const TabEntry* tabEntry(const std::string& tabId) {
  for (const TabEntry& entry : TAB_TABLE) {
    if (tabId == entry.tabId) return &entry;
  }
  return nullptr;
}

struct SinglePageSkins {
  const char* tabId;
  const char* landscape;
  const char* portrait;
};

// Any other tab id shows the news skins.
const SinglePageSkins SINGLE_PAGE_SKINS[] = {
    {"news", "news_landscape", "news_portrait"},
    {"achievements", "achievements_landscape", "achievements_portrait"},
    {"leaderboards", "leaderboard_landscape", "leaderboard_portrait"},
    {"gifting", "gifting_landscape", "gifting_portrait"},
    {"challenges", "challenges_landscape", "challenges_portrait"},
    {"profile", "profile_landscape", "profile_portrait"},
    {"lumen", "lumen_landscape", "lumen_portrait"},
    {"findfriends", "findfriends_landscape", "findfriends_portrait"},
};

// The fallback is the first row by position, so news has to stay at the top of the table.
const SinglePageSkins& singlePageSkins(const std::string& tabId) {
  for (const SinglePageSkins& skins : SINGLE_PAGE_SKINS) {
    if (tabId == skins.tabId) return skins;
  }
  return SINGLE_PAGE_SKINS[0];
}

// The custom strip's skins by its number of tabs: 0 or 1, 2, 3, 4 or more.
const char* const CUSTOM_LANDSCAPE_SKINS[] = {"lumen_1tab_landscape", "lumen_2tab_landscape",
                                              "lumen_3tab_landscape", "lumen_4tab_landscape"};
// Indexed with the same number as the landscape names, so both arrays must keep the same length
// and order.
const char* const CUSTOM_PORTRAIT_SKINS[] = {"lumen_1tab_portrait", "lumen_2tab_portrait",
                                             "lumen_3tab_portrait", "lumen_4tab_portrait"};

// Edge "left" and skin "news_landscape" give "pulltab/left/news_landscape".
std::string skinName(const std::string& edgeName, const std::string& skin) {
  return "pulltab/" + edgeName + "/" + skin;
}

// Edge "right", image "find_friends" and suffix "_expand" give
// "images/pulltab_right/tab_find_friends_expand.png".
std::string tabImagePath(const std::string& edgeName, const std::string& baseImage, const char* suffix) {
  return "images/pulltab_" + edgeName + "/tab_" + baseImage + suffix + ".png";
}

}  // namespace

LMSessionPullTab& LMSessionPullTab::sharedInstance() {
  return LMClientPart<LMSessionPullTab>::current().get();
}

LMSessionPullTab::LMSessionPullTab(LMSessionLinks& links, LMPartHandle<LMPrivateSession> session,
                                   LMPartHandle<LMLoginHandler> loginHandler,
                                   LMPartHandle<LMSessionFacebook> facebook,
                                   LMPartHandle<LMSessionTwitter> twitter)
    : m_links(links),
      m_session(session),
      m_loginHandler(loginHandler),
      m_facebook(facebook),
      m_twitter(twitter) {}

// Closes without animation, then drops the controller itself, since nothing here waits for the
// deactivated callback. If that callback has already run, the second step finds nothing to
// release.
LMSessionPullTab::~LMSessionPullTab() {
  deactivateLumenPullTabWithAnimation(false);
  takePullTabController();
}

// The comparison has to come before the move, which empties the member. The link is cleared only
// when it names this controller; one naming another is left alone.
std::unique_ptr<LMPullTabLink> LMSessionPullTab::takePullTabController() {
  if (m_links.pullTab == m_pullTabController.get()) m_links.pullTab = nullptr;
  return std::move(m_pullTabController);
}

// What one opening works with: the names go to the controller, while the two dictionaries are this
// opening's own copies, which fillCustomTabs may edit before handing them back to the theme.
struct LMSessionPullTab::PullTabSkins {
  std::string landscapeName;
  std::string portraitName;
  host::Dictionary landscape;
  host::Dictionary portrait;
  std::optional<host::Dictionary> position;
};

// A number outside 0 to 3, such as -1 or 4, reads as "bottom" instead of indexing past the names.
std::string LMSessionPullTab::edgeStringFromEdge(int edge) {
  return edge >= 1 && edge <= 3 ? EDGE_NAMES[edge] : EDGE_NAMES[0];
}

std::optional<int> LMSessionPullTab::edgeFromEdgeString(const std::string& name) {
  for (int edge = 0; edge < 4; ++edge) {
    if (name == EDGE_NAMES[edge]) return edge;
  }
  return std::nullopt;
}

// An id without a row becomes its own page: "challenges" gives "challenges.cuid". A row's page is
// used as it stands, so "switchuser" gives plain "logout".
std::string LMSessionPullTab::cuidForTabIdString(const std::string& tabId) {
  const TabEntry* entry = tabEntry(tabId);
  return entry ? entry->page : tabId + ".cuid";
}

std::string LMSessionPullTab::baseImageForTabIdString(const std::string& tabId) {
  const TabEntry* entry = tabEntry(tabId);
  return entry ? entry->baseImage : tabId;
}

// The order matters: the log-in handler hears of an opening only after the session has validated
// and no other overlay is held. An overlay already up refuses the new one without a log message.
bool LMSessionPullTab::prepareForPullTab() {
  LMError error;
  if (!m_session->validateSessionAndTheme(&error)) {
    LMSessionLog::error("Unable to show Lumen tab overlay - %s", error.localizedDescription.c_str());
    return false;
  }
  if (m_pullTabController) return false;
  m_loginHandler->uiHasBeenActivated();
  return true;
}

std::optional<LMSessionPullTab::PullTabSkins> LMSessionPullTab::readPullTabSkins(int edge,
                                                                                 const char* landscape,
                                                                                 const char* portrait,
                                                                                 const std::string& what) {
  LMThemeManagerLink& theme = *m_links.themeManager;
  const std::string edgeName = edgeStringFromEdge(edge);
  PullTabSkins skins;
  skins.landscapeName = skinName(edgeName, landscape);
  skins.portraitName = skinName(edgeName, portrait);
  std::optional<host::Dictionary> landscapeSkin = theme.skinDescription(skins.landscapeName);
  std::optional<host::Dictionary> portraitSkin = theme.skinDescription(skins.portraitName);
  skins.position = theme.skinDescription(skinName(edgeName, "overlay_position"));
  // Both shapes are required, however the screen is held; a missing overlay position is no
  // obstacle and is passed on as none.
  if (!landscapeSkin || !portraitSkin) {
    LMSessionLog::error(
        "Lumen tab overlay theme data is not available for %s from the %s edge.  Please ensure the theme "
        "data "
        "is up to date.",
        what.c_str(), edgeName.c_str());
    return std::nullopt;
  }
  skins.landscape = std::move(*landscapeSkin);
  skins.portrait = std::move(*portraitSkin);
  return skins;
}

void LMSessionPullTab::createPullTab(const PullTabSkins& skins, int edge, int state) {
  // With no maker installed no controller results, so the callers test m_pullTabController again
  // before setting anything on it.
  if (!m_links.makePullTab) return;
  LMPullTabRequest request;
  request.landscapeSkin = skins.landscapeName;
  request.portraitSkin = skins.portraitName;
  request.screenEdge = edge;
  request.state = state;
  request.frameData = skins.position;
  request.deactivated = [this] { onPullTabViewControllerDeactivated(); };
  m_pullTabController = m_links.makePullTab(std::move(request));
  m_links.pullTab = m_pullTabController.get();
}

void LMSessionPullTab::activateLumenPullTabOn(const std::string& tabId, int edge, bool closed) {
  if (!prepareForPullTab()) return;
  // The news banner at the bottom edge has one stage only and opens at once.
  const bool twoStage = !(tabId == "news" && edge == 0);
  // News at edge 0 gives the banner state even when closed is true; news at edge 2 with closed
  // true gives the contracted one.
  const int state = twoStage ? (closed ? STATE_CONTRACTED : STATE_EXPANDED) : STATE_BANNER;
  const SinglePageSkins& names = singlePageSkins(tabId);
  const std::optional<PullTabSkins> skins =
      readPullTabSkins(edge, names.landscape, names.portrait, "'" + tabId + "'");
  if (!skins) return;
  createPullTab(*skins, edge, state);
  if (m_pullTabController) m_pullTabController->setTwoStageMode(twoStage);
}

// Draws with the same skins as the "leaderboards" tab; the id reaches the controller only after it
// is made.
void LMSessionPullTab::activateLumenPullTabOnLeaderboardWithId(const std::string& leaderboardId, int edge,
                                                               bool closed) {
  if (!prepareForPullTab()) return;
  const std::optional<PullTabSkins> skins =
      readPullTabSkins(edge, "leaderboard_landscape", "leaderboard_portrait", "'leaderboards'");
  if (!skins) return;
  createPullTab(*skins, edge, closed ? STATE_CONTRACTED : STATE_EXPANDED);
  if (!m_pullTabController) return;
  m_pullTabController->setTwoStageMode(true);
  m_pullTabController->setLeaderboardId(leaderboardId);
}

void LMSessionPullTab::activateLumenPullTabOnTabs(const std::vector<std::string>& tabIds,
                                                  const std::optional<std::string>& leaderboardId, int edge,
                                                  bool closed) {
  if (!prepareForPullTab()) return;
  // Raising the count to 1 first keeps the unsigned subtraction from wrapping on an empty list: 0
  // tabs give index 0, 3 give 2, and 6 are capped to give 3.
  const size_t skinIndex = std::min<size_t>(std::max<size_t>(tabIds.size(), 1), 4) - 1;
  std::optional<PullTabSkins> skins = readPullTabSkins(edge, CUSTOM_LANDSCAPE_SKINS[skinIndex],
                                                       CUSTOM_PORTRAIT_SKINS[skinIndex], "custom tabs");
  if (!skins) return;
  // Has to come before createPullTab, because the request carries the skins' names and not these
  // edited dictionaries.
  fillCustomTabs(*skins, tabIds, edge);
  createPullTab(*skins, edge, closed ? STATE_CONTRACTED : STATE_EXPANDED);
  if (!m_pullTabController) return;
  if (leaderboardId) m_pullTabController->setLeaderboardId(*leaderboardId);
  m_pullTabController->setTwoStageMode(true);
}

// The strip's tab items, in order, take the tabs' pages, images and ids; the theme keeps the
// changed skins, which is where the overlay reads them.
void LMSessionPullTab::fillCustomTabs(PullTabSkins& skins, const std::vector<std::string>& tabIds, int edge) {
  const std::string edgeName = edgeStringFromEdge(edge);
  const auto fill = [&](host::Dictionary& skin) {
    host::Array* items = skin["items"].array();
    if (!items) return;
    // Counted afresh for each skin, so landscape and portrait both start from the first tab id.
    size_t next = 0;
    for (host::Value& item : *items) {
      host::Dictionary* entries = item.dictionary();
      // Only items of type "tab" use up an id; others are passed over. With two ids and three tab
      // items the third keeps what the theme gave it, and ids beyond the last tab item are not
      // shown.
      if (!entries || host::Value::lookup(*entries, "type").stringValue() != "tab" || next >= tabIds.size())
        continue;
      const std::string& tabId = tabIds[next++];
      // At the left edge "giftsandmarket" gets the page "gifts_and_market.cuid", the picture
      // "images/pulltab_left/tab_gifting.png" and the id "giftsandmarkettab".
      const std::string baseImage = baseImageForTabIdString(tabId);
      (*entries)["href"] = cuidForTabIdString(tabId);
      (*entries)["image"] = tabImagePath(edgeName, baseImage, "");
      (*entries)["contractimage"] = tabImagePath(edgeName, baseImage, "_contract");
      (*entries)["expandimage"] = tabImagePath(edgeName, baseImage, "_expand");
      (*entries)["id"] = tabId + "tab";
    }
  };
  fill(skins.landscape);
  fill(skins.portrait);
  // Stored under the very names the skins were read by, which are also the names the request will
  // carry.
  m_links.themeManager->replaceCachedSkinDescription(skins.landscapeName, skins.landscape);
  m_links.themeManager->replaceCachedSkinDescription(skins.portraitName, skins.portrait);
}

// Does not release the controller: until its deactivated callback arrives it is still held, and
// prepareForPullTab turns down any new opening.
void LMSessionPullTab::deactivateLumenPullTabWithAnimation(bool animated) {
  if (m_pullTabController) m_pullTabController->deactivateWithAnimation(animated);
}

void LMSessionPullTab::resetLumenPullTabState() {
  if (m_pullTabController) m_pullTabController->resetLumenPullTabState();
}

// Called from inside the controller: it is let go on a later turn of the main run loop.
void LMSessionPullTab::onPullTabViewControllerDeactivated() {
  // Shared ownership lets the closure below be copied, which a captured unique_ptr would forbid.
  // The closure does nothing when run; the controller dies with its last copy, after the calls now
  // on the stack have returned.
  std::shared_ptr<LMPullTabLink> gone = takePullTabController();
  // Only a part that is made can have the overlay as its delegate.
  if (LMSessionFacebook* facebook = m_facebook.existing()) facebook->setFacebookDelegate(nullptr);
  // Asking for the existing part avoids making one merely to clear its delegate.
  if (LMSessionTwitter* twitter = m_twitter.existing()) twitter->setTwitterDelegate(nullptr);
  if (gone) host::RunLoop::main().perform([gone] {});
}
