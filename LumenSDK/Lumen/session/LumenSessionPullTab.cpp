// The public operations of the pull-in overlay: edge names are checked here, every opening logs
// its line and usage record, and the session does the rest.

#include "LMDataStore.h"
#include "LMPrivateSession.h"
#include "LMSessionLog.h"
#include "LMSessionPullTab.h"
#include "LumenSession.h"

#include <cctype>

namespace {

// The running client's pull-in part; as every public operation does, the session is made first.
LMSessionPullTab& pullTab() {
  LMPrivateSession::sharedInstance();
  return LMSessionPullTab::sharedInstance();
}

// Closing and resetting are recorded through this too, under the types DEACTIVATED_PULLTAB and
// RESET_PULLTAB, although the data store's method speaks of activation.
void logUsage(const std::string& type) {
  LMDataStore::sharedInstance()->logUsageDataForUiActivatedWithType(type);
}

// The edge number of a name; an unknown name is logged whatever the log switch.
std::optional<int> checkedEdge(const std::string& name) {
  // Callers test the result before using it. On none they stop, so a refused name leaves the error
  // line but no usage record and no opening.
  const std::optional<int> edge = LMSessionPullTab::edgeFromEdgeString(name);
  if (!edge) LMSessionLog::error("Invalid screen edge requested for Lumen tab overlay");
  return edge;
}

// A strip's usage type: the first tab's, or the number of tabs from two on.
std::string customStripUsageType(const std::vector<std::string>& tabIds) {
  // The list must not be empty, since front() below is undefined on an empty vector; both callers
  // refuse an empty list first. The count is capped at four: two tabs give CUSTOM_2TABS_PULLTAB,
  // six give CUSTOM_4TABS_PULLTAB.
  if (tabIds.size() >= 2)
    return "CUSTOM_" + std::to_string(std::min<size_t>(tabIds.size(), 4)) + "TABS_PULLTAB";
  // Two ids have a usage name that differs from the id; another id is simply put in capitals. So
  // "news" ends as INBOX_PULLTAB and "settings" as SETTINGS_PULLTAB.
  std::string type = tabIds.front() == "news"             ? "INBOX"
                     : tabIds.front() == "giftsandmarket" ? "GIFTING_AND_MARKET"
                                                          : tabIds.front();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // non-ASCII byte in a host's tab id would be where char is signed.
  for (char& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
  return type + "_PULLTAB";
}

// The single-page openings by number: each logs its line and usage type, then opens its tab.
void openSinglePage(const char* operation, const char* usageType, const char* tabId, int edge, bool closed) {
  // The edge is taken as it comes: names were checked by checkedEdge, while a number given
  // straight by the host is not tested here.
  LMSessionLog::api("%s [screenEdge %d][closed %d]", operation, edge, int(closed));
  logUsage(usageType);
  pullTab().activateLumenPullTabOn(tabId, edge, closed);
}

// Pages opened this way go through the public list operation, which checks the edge, logs a
// "<custom list>" line and derives the usage type from the single id. {"gifting"} thus yields
// GIFTING_PULLTAB, the same type the opening by number passes as a literal.
void openList(const std::vector<std::string>& tabIds, const std::string& edge, bool closed) {
  LumenSession::activateLumenPullTabOn(tabIds, edge, closed);
}

// The tab ids of the numeric list's codes.
const char* const TAB_CODES[] = {nullptr,        "news",       "profile", "leaderboards",
                                 "achievements", "challenges", "gifting", "virtualcurrencies"};

}  // namespace

// --- By edge name ----------------------------------------------------------------------------------

void LumenSession::activateLumenPullTabFromScreenEdge(const std::string& edge, bool closed) {
  // Only the name is resolved here. The operation by number writes the log line and the usage
  // record, so logging here as well would count one opening twice. The other openings by name that
  // call a counterpart by number work the same way.
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIFromScreenEdge(*number, closed);
}

void LumenSession::activateLumenPullTabOnProfileFromScreenEdge(const std::string& edge, bool closed) {
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIOnProfileFromScreenEdge(*number, closed);
}

void LumenSession::activateLumenPullTabOnAchievementsFromScreenEdge(const std::string& edge, bool closed) {
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIOnAchievementsFromScreenEdge(*number, closed);
}

void LumenSession::activateLumenPullTabOnNewsFromScreenEdge(const std::string& edge, bool closed) {
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIOnNewsFromScreenEdge(*number, closed);
}

void LumenSession::activateLumenPullTabOnLeaderboardsFromScreenEdge(const std::string& edge, bool closed) {
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIOnLeaderboardsFromScreenEdge(*number, closed);
}

void LumenSession::activateLumenPullTabOnLeaderboardWithId(const std::string& leaderboardId,
                                                           const std::string& edge, bool closed) {
  // The leaderboard id is handed on unchecked; only the edge name can stop the request here.
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIOnLeaderboardWithId(leaderboardId, *number, closed);
}

void LumenSession::activateLumenPullTabOnChallengesFromScreenEdge(const std::string& edge, bool closed) {
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIOnChallengesFromScreenEdge(*number, closed);
}

void LumenSession::activateLumenPullTabOnFindFriendsFromScreenEdge(const std::string& edge, bool closed) {
  if (const std::optional<int> number = checkedEdge(edge))
    activateLumenPullTabUIOnFindFriendsFromScreenEdge(*number, closed);
}

void LumenSession::activateLumenPullTabOnSettingsFromScreenEdge(const std::string& edge, bool closed) {
  // This page has no counterpart by edge number in this class's pull-tab operations here, so it
  // opens as a strip of one tab.
  openList({"settings"}, edge, closed);
}

void LumenSession::activateLumenPullTabOnGiftsFromScreenEdge(const std::string& edge, bool closed) {
  openList({"gifting"}, edge, closed);
}

void LumenSession::activateLumenPullTabOnVirtualGoodsFromScreenEdge(const std::string& edge, bool closed) {
  openList({"virtualgoods"}, edge, closed);
}

void LumenSession::activateLumenPullTabOnVirtualCurrenciesFromScreenEdge(const std::string& edge,
                                                                         bool closed) {
  openList({"virtualcurrencies"}, edge, closed);
}

void LumenSession::activateLumenPullTabOnGiftsAndMarketFromScreenEdge(const std::string& edge, bool closed) {
  // "giftsandmarket" is one tab id, not two, so the usage type is GIFTING_AND_MARKET_PULLTAB and
  // not a CUSTOM_2TABS one.
  openList({"giftsandmarket"}, edge, closed);
}

void LumenSession::activateLumenPullTabOnFriendsFromScreenEdge(const std::string& edge, bool closed) {
  openList({"friends"}, edge, closed);
}

void LumenSession::activateLumenPullTabOn(const std::vector<std::string>& tabIds, const std::string& edge,
                                          bool closed) {
  activateLumenPullTabOnWithLeaderboardId(tabIds, std::nullopt, edge, closed);
}

void LumenSession::activateLumenPullTabOnWithLeaderboardId(const std::vector<std::string>& tabIds,
                                                           const std::optional<std::string>& leaderboardId,
                                                           const std::string& edge, bool closed) {
  // The list is tested before the edge, so an empty list with an unknown edge name logs only this
  // line. The test also keeps the precondition of customStripUsageType, which reads the first
  // element.
  if (tabIds.empty()) {
    LMSessionLog::api("activateLumenPullTabOn:<custom list> with invalid tabs array");
    return;
  }
  const std::optional<int> number = checkedEdge(edge);
  if (!number) return;
  // The id is optional, so LMSessionLog::text turns it into a string first. That temporary lives
  // until the call ends, which keeps its c_str() valid for the formatting.
  LMSessionLog::api("activateLumenPullTabUIOn:<custom list>  [leaderboardId %s][screenEdge %d][closed %d]",
                    LMSessionLog::text(leaderboardId).c_str(), *number, int(closed));
  logUsage(customStripUsageType(tabIds));
  // The leaderboard id goes along whatever tabs are listed; nothing here requires a leaderboards
  // tab among them.
  pullTab().activateLumenPullTabOnTabs(tabIds, leaderboardId, *number, closed);
}

// --- By edge number --------------------------------------------------------------------------------

void LumenSession::activateLumenPullTabUIFromScreenEdge(int edge, bool closed) {
  // The general opening shows the "lumen" tab but is counted as PROFILE_PULLTAB, like the profile
  // page below, so usage records do not tell the two apart.
  openSinglePage("activateLumenPullTabUI", "PROFILE_PULLTAB", "lumen", edge, closed);
}

void LumenSession::activateLumenPullTabUIOnNewsFromScreenEdge(int edge, bool closed) {
  openSinglePage("activateLumenPullTabUIOnNews", "INBOX_PULLTAB", "news", edge, closed);
}

void LumenSession::activateLumenPullTabUIOnProfileFromScreenEdge(int edge, bool closed) {
  openSinglePage("activateLumenPullTabUIOnProfile", "PROFILE_PULLTAB", "profile", edge, closed);
}

void LumenSession::activateLumenPullTabUIOnLeaderboardsFromScreenEdge(int edge, bool closed) {
  openSinglePage("activateLumenPullTabUIOnLeaderboards", "LEADERBOARDS_PULLTAB", "leaderboards", edge,
                 closed);
}

void LumenSession::activateLumenPullTabUIOnLeaderboardWithId(const std::string& leaderboardId, int edge,
                                                             bool closed) {
  // This does not use openSinglePage because the leaderboard id must reach both the log line and
  // the pull-tab part. Its usage type is the same as for the leaderboards page.
  LMSessionLog::api("activateLumenPullTabUIOnLeaderboardWithId %s [screenEdge %d][closed %d]",
                    leaderboardId.c_str(), edge, int(closed));
  logUsage("LEADERBOARDS_PULLTAB");
  pullTab().activateLumenPullTabOnLeaderboardWithId(leaderboardId, edge, closed);
}

void LumenSession::activateLumenPullTabUIOnAchievementsFromScreenEdge(int edge, bool closed) {
  openSinglePage("activateLumenPullTabUIOnAchievements", "ACHIEVEMENTS_PULLTAB", "achievements", edge,
                 closed);
}

void LumenSession::activateLumenPullTabUIOnChallengesFromScreenEdge(int edge, bool closed) {
  openSinglePage("activateLumenPullTabUIOnChallenges", "CHALLENGES_PULLTAB", "challenges", edge, closed);
}

void LumenSession::activateLumenPullTabUIOnGiftsFromScreenEdge(int edge, bool closed) {
  openSinglePage("activateLumenPullTabUIOnGifts", "GIFTING_PULLTAB", "gifting", edge, closed);
}

void LumenSession::activateLumenPullTabUIOnFindFriendsFromScreenEdge(int edge, bool closed) {
  openSinglePage("activateLumenPullTabUIOnFindFriends", "FINDFRIENDS_PULLTAB", "findfriends", edge, closed);
}

// A list without a single known code has no first tab to name its usage: it is refused like an
// empty one.
void LumenSession::activateLumenPullTabUIOn(const std::vector<int>& tabCodes, int edge, bool closed) {
  std::vector<std::string> tabIds;
  for (const int code : tabCodes) {
    // Codes outside 1 to 7 are skipped without a word and the others keep their order: {0, 1, 9,
    // 5} becomes "news", "challenges" and counts as CUSTOM_2TABS_PULLTAB. Code 0 must stay
    // excluded, because its table entry is null and a string cannot be built from that. A new code
    // needs both a table entry and a higher upper bound.
    if (code >= 1 && code <= 7) tabIds.push_back(TAB_CODES[code]);
  }
  // The converted list is tested, not tabCodes: {9} is not empty but yields no id, and
  // customStripUsageType could not name its usage.
  if (tabIds.empty()) {
    LMSessionLog::api("activateLumenPullTabOn:<custom list> with invalid tabs array");
    return;
  }
  LMSessionLog::api("activateLumenPullTabUIOn:<custom list>  [screenEdge %d][closed %d]", edge, int(closed));
  logUsage(customStripUsageType(tabIds));
  pullTab().activateLumenPullTabOnTabs(tabIds, std::nullopt, edge, closed);
}

void LumenSession::activateLumenPullTabOnSwitchUserFromScreenEdge(int edge, bool closed) {
  // The number makes a round trip: it is turned into a name here, and the list operation turns
  // that name back through checkedEdge. Unlike the other openings by number, this one can
  // therefore be refused for its edge.
  openList({"switchuser"}, LMSessionPullTab::edgeStringFromEdge(edge), closed);
}

void LumenSession::deactivateLumenPullTab() {
  LMSessionLog::api("deactivateLumenPullTab");
  // The record is written unconditionally, before the pull-tab part is asked to close, so it
  // counts requests and not tabs that were really open.
  logUsage("DEACTIVATED_PULLTAB");
  pullTab().deactivateLumenPullTab();
}

void LumenSession::resetLumenPullTabState() {
  LMSessionLog::api("resetLumenPullTabState");
  logUsage("RESET_PULLTAB");
  pullTab().resetLumenPullTabState();
}
