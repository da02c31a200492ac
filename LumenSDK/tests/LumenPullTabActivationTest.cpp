// Opening, resetting and closing the pull-in overlay through the public operations, with a theme
// that holds the overlay skins it is given and a recording overlay controller.

#include "LMSessionFacebook.h"
#include "LMSessionPullTab.h"
#include "LMSessionTwitter.h"
#include "LumenSession.h"
#include "SessionTestSupport.h"

#include <functional>
#include <map>

namespace {

// A theme with the skins a test gives it; it records every skin the session writes back.
struct SkinTheme : lumentest::RecordingTheme {
  // Keyed by the full skin id, such as "pulltab/top/news_portrait". An id that is not here counts
  // as a skin the theme lacks.
  std::map<std::string, host::Dictionary> skins;
  bool valid = true;
  // The error is filled in only when the theme is refused; its text is what the session puts at
  // the end of its log line.
  bool validateTheme(LMError* error) override {
    if (!valid) *error = {"LumenTheme", 1, "The theme is not valid"};
    return valid;
  }
  // Hands out a copy, so changes the session makes to a skin reach the theme only through
  // replaceCachedSkinDescription.
  std::optional<host::Dictionary> skinDescription(const std::string& skinId) override {
    const auto found = skins.find(skinId);
    return found == skins.end() ? std::nullopt : std::optional<host::Dictionary>(found->second);
  }
  void replaceCachedSkinDescription(const std::string& skinId, host::Dictionary skin) override {
    skins[skinId] = std::move(skin);
  }
};

// What was made and what the made overlay was told, in order.
struct Overlays {
  // The requests are kept whole, with their callbacks, so a test can later play the overlay and
  // report that it has gone.
  std::vector<LMPullTabRequest> made;
  std::vector<std::string> calls;
  // Raised and lowered by the overlay's constructor and destructor. It shows when an overlay is
  // really destroyed, which can be later than the moment the session stops naming it.
  int alive = 0;
};

// Writes into the fixture's record through a reference, so an overlay must not outlive that
// record.
struct RecordingPullTab : LMPullTabLink {
  Overlays& overlays;
  explicit RecordingPullTab(Overlays& record) : overlays(record) { ++overlays.alive; }
  ~RecordingPullTab() override { --overlays.alive; }
  void setTwoStageMode(bool twoStage) override {
    // A bool becomes "1" or "0" here, which is why the tests expect lines such as "two-stage 1".
    overlays.calls.push_back("two-stage " + std::to_string(twoStage));
  }
  void setLeaderboardId(const std::string& id) override { overlays.calls.push_back("leaderboard " + id); }
  void deactivateWithAnimation(bool animated) override {
    overlays.calls.push_back("deactivate " + std::to_string(animated));
  }
  void resetLumenPullTabState() override { overlays.calls.push_back("reset"); }
  void userSignedInChange() override { overlays.calls.push_back("user changed"); }
};

class LumenPullTabActivationTest : public lumentest::SessionTest {
 protected:
  SkinTheme m_skins;
  Overlays m_overlays;

  void SetUp() override {
    SessionTest::SetUp();
    // The links are in place before any test opens an overlay: the theme is asked for skins, and
    // the factory makes the overlay.
    client().sessionLinks().themeManager = &m_skins;
    client().sessionLinks().makePullTab = [this](LMPullTabRequest request) {
      // The request is recorded before the overlay exists, so made and calls stay in step even
      // when the session speaks to the overlay at once.
      m_overlays.made.push_back(std::move(request));
      return std::make_unique<RecordingPullTab>(m_overlays);
    };
    LumenSession::initWithAppID(std::string("app-7"), &m_delegate, 2.2, std::string("plumbrook_003"),
                                "s3cr3t-key");
    // Drops what starting the session logged, so tests can compare the log as a whole.
    m_log.clear();
  }

  // Both shapes of a skin on every edge; the items of a custom strip when given.
  void giveSkins(const std::string& landscape, const std::string& portrait, host::Array items = {}) {
    // Enters both shapes under all four edges, so "news_landscape" gives
    // "pulltab/bottom/news_landscape" and three more. Without an items argument the skins exist
    // but hold no tabs, which is enough for tests that look only at which skin is chosen.
    for (const char* edge : {"bottom", "right", "top", "left"}) {
      for (const std::string& skin : {landscape, portrait})
        m_skins.skins["pulltab/" + std::string(edge) + "/" + skin] = host::Dictionary{{"items", items}};
    }
  }

  void giveEverySkin() {
    // Twelve names in two shapes on four edges make 96 skins. Custom strips need no skins of their
    // own pages, since they use the ones named by the number of tabs.
    for (const char* page : {"news", "achievements", "leaderboard", "gifting", "challenges", "profile",
                             "lumen", "findfriends", "lumen_1tab", "lumen_2tab", "lumen_3tab", "lumen_4tab"})
      giveSkins(std::string(page) + "_landscape", std::string(page) + "_portrait");
  }

  // The last overlay made: its skins, edge and state as one line.
  std::string lastMade() const {
    // Keeps back() away from an empty list and makes a failed comparison say that nothing was
    // opened.
    if (m_overlays.made.empty()) return "none";
    const LMPullTabRequest& request = m_overlays.made.back();
    return request.landscapeSkin + " " + request.portraitSkin + " edge " +
           std::to_string(request.screenEdge) + " state " + std::to_string(request.state);
  }

  void closeOverlay() {
    // Reports the overlay as gone. The session destroys it on a later turn of the main loop, so
    // the loop is run until nothing is pending.
    client().sessionPullTab().onPullTabViewControllerDeactivated();
    while (host::RunLoop::main().runPending()) {
    }
    // Assigning keeps the object in place, so references to it stay valid. It also sets alive to
    // 0, so the overlay must be destroyed first or its destructor would count down to -1.
    m_overlays = Overlays();
  }
};

// A start that is closed gives state 1 and an open one state 3. News from the bottom edge is the
// exception, with state 2 and a single stage. The log line still shows the flag as it was passed,
// and an omitted flag counts as closed.
TEST_F(LumenPullTabActivationTest, SinglePageOpeningsLogChooseSkinsAndStartStates) {
  giveEverySkin();
  const struct {
    std::function<void()> operation;
    const char* logLine;
    const char* usageType;
    const char* made;
    const char* twoStage;
  } cases[] = {
      {[] { LumenSession::activateLumenPullTabFromScreenEdge("left"); },
       "--> activateLumenPullTabUI [screenEdge 3][closed 1]", "PROFILE_PULLTAB",
       "pulltab/left/lumen_landscape pulltab/left/lumen_portrait edge 3 state 1", "two-stage 1"},
      {[] { LumenSession::activateLumenPullTabOnProfileFromScreenEdge("right", false); },
       "--> activateLumenPullTabUIOnProfile [screenEdge 1][closed 0]", "PROFILE_PULLTAB",
       "pulltab/right/profile_landscape pulltab/right/profile_portrait edge 1 state 3", "two-stage 1"},
      // The news banner from the bottom is single-stage and opens whatever the flag says.
      {[] { LumenSession::activateLumenPullTabOnNewsFromScreenEdge("bottom", true); },
       "--> activateLumenPullTabUIOnNews [screenEdge 0][closed 1]", "INBOX_PULLTAB",
       "pulltab/bottom/news_landscape pulltab/bottom/news_portrait edge 0 state 2", "two-stage 0"},
      {[] { LumenSession::activateLumenPullTabOnNewsFromScreenEdge("top", true); },
       "--> activateLumenPullTabUIOnNews [screenEdge 2][closed 1]", "INBOX_PULLTAB",
       "pulltab/top/news_landscape pulltab/top/news_portrait edge 2 state 1", "two-stage 1"},
      {[] { LumenSession::activateLumenPullTabOnAchievementsFromScreenEdge("top", false); },
       "--> activateLumenPullTabUIOnAchievements [screenEdge 2][closed 0]", "ACHIEVEMENTS_PULLTAB",
       "pulltab/top/achievements_landscape pulltab/top/achievements_portrait edge 2 state 3", "two-stage 1"},
      {[] { LumenSession::activateLumenPullTabOnLeaderboardsFromScreenEdge("bottom"); },
       "--> activateLumenPullTabUIOnLeaderboards [screenEdge 0][closed 1]", "LEADERBOARDS_PULLTAB",
       "pulltab/bottom/leaderboard_landscape pulltab/bottom/leaderboard_portrait edge 0 state 1",
       "two-stage 1"},
      {[] { LumenSession::activateLumenPullTabOnChallengesFromScreenEdge("right"); },
       "--> activateLumenPullTabUIOnChallenges [screenEdge 1][closed 1]", "CHALLENGES_PULLTAB",
       "pulltab/right/challenges_landscape pulltab/right/challenges_portrait edge 1 state 1", "two-stage 1"},
      {[] { LumenSession::activateLumenPullTabOnFindFriendsFromScreenEdge("left"); },
       "--> activateLumenPullTabUIOnFindFriends [screenEdge 3][closed 1]", "FINDFRIENDS_PULLTAB",
       "pulltab/left/findfriends_landscape pulltab/left/findfriends_portrait edge 3 state 1", "two-stage 1"},
      {[] { LumenSession::activateLumenPullTabUIOnGiftsFromScreenEdge(2, false); },
       "--> activateLumenPullTabUIOnGifts [screenEdge 2][closed 0]", "GIFTING_PULLTAB",
       "pulltab/top/gifting_landscape pulltab/top/gifting_portrait edge 2 state 3", "two-stage 1"},
      // An unknown id given to the session shows the news skins, in two stages.
      {[this] { client().sessionPullTab().activateLumenPullTabOn("friends", 1, false); }, nullptr, nullptr,
       "pulltab/right/news_landscape pulltab/right/news_portrait edge 1 state 3", "two-stage 1"},
  };
  for (const auto& opening : cases) {
    SCOPED_TRACE(opening.made);
    m_log.clear();
    const size_t usageBefore = usageTypes().size();
    opening.operation();
    // The last case calls the session directly and so passes by the public operation; its log line
    // and usage are left unchecked.
    if (opening.logLine) {
      // Compares the whole log, so an extra line fails the case as well as a missing one.
      EXPECT_EQ(std::vector<std::string>{opening.logLine}, m_log);
      ASSERT_EQ(usageBefore + 1, usageTypes().size());
      EXPECT_EQ(opening.usageType, usageTypes().back());
    }
    EXPECT_EQ(opening.made, lastMade());
    EXPECT_EQ(std::vector<std::string>{opening.twoStage}, m_overlays.calls);
    EXPECT_FALSE(m_overlays.made.back().launchUrl);
    // With an overlay still up the next case would open nothing and compare against the wrong
    // request.
    closeOverlay();
  }
  // Opening an overlay counts as opening the client's screens.
  EXPECT_TRUE(LumenSession::userIsSignedIntoLumen());
}

TEST_F(LumenPullTabActivationTest, EdgeNamesAreExactAndNumbersNameTheirEdges) {
  giveEverySkin();
  // Case and blanks count: "Top" and "left " are refused just like an empty name.
  const struct {
    const char* name;
    int edge;  // -1: refused
  } names[] = {{"bottom", 0}, {"right", 1}, {"top", 2}, {"left", 3}, {"Top", -1}, {"", -1}, {"left ", -1}};
  for (const auto& name : names) {
    SCOPED_TRACE(name.name);
    m_log.clear();
    const size_t usageBefore = usageTypes().size();
    LumenSession::activateLumenPullTabOnProfileFromScreenEdge(name.name);
    // A refused name stops the operation before its usual "-->" line and before any usage is
    // counted, so the error is all that is logged.
    if (name.edge < 0) {
      EXPECT_EQ(std::vector<std::string>{"Lumen Error: Invalid screen edge requested for Lumen tab overlay"},
                m_log);
      EXPECT_EQ(usageBefore, usageTypes().size());
      EXPECT_TRUE(m_overlays.made.empty());
    } else {
      ASSERT_EQ(1u, m_overlays.made.size());
      EXPECT_EQ(name.edge, m_overlays.made[0].screenEdge);
      // Turns the number back into its name, so both directions of the mapping are held together.
      EXPECT_EQ(name.name, LMSessionPullTab::edgeStringFromEdge(name.edge));
    }
    closeOverlay();
  }
  // The edge error is written whatever the public log switch says.
  host::SystemLog::setPublicApiLogAllowed(false);
  m_log.clear();
  LumenSession::activateLumenPullTabOn({"news"}, "Bottom");
  EXPECT_EQ(std::vector<std::string>{"Lumen Error: Invalid screen edge requested for Lumen tab overlay"},
            m_log);
  // Numbers outside 0 to 3 are not refused here but read as the bottom edge.
  for (int other : {-1, 4, 99}) EXPECT_EQ("bottom", LMSessionPullTab::edgeStringFromEdge(other));
}

TEST_F(LumenPullTabActivationTest, TabIdsNameTheirPagesAndImages) {
  // No single rule leads from an id to its page and image: "news" opens the inbox page,
  // "giftsandmarket" borrows the gifting image, and "switchuser" leads to "logout", which has no
  // page suffix. A new tab therefore needs its own row.
  const struct {
    const char* tabId;
    const char* page;
    const char* image;
  } tabs[] = {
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
      {"profile", "profile.cuid", "profile"},
      {"challenges", "challenges.cuid", "challenges"},
  };
  for (const auto& tab : tabs) {
    EXPECT_EQ(tab.page, LMSessionPullTab::cuidForTabIdString(tab.tabId)) << tab.tabId;
    EXPECT_EQ(tab.image, LMSessionPullTab::baseImageForTabIdString(tab.tabId)) << tab.tabId;
  }
}

TEST_F(LumenPullTabActivationTest, CustomStripsTakeSkinsByTheirSizeAndLogTheirUsage) {
  giveEverySkin();
  // A strip of one tab is counted under that tab's own usage type, longer ones by their size.
  // Sizes stop at four: the strip of five tabs takes the four-tab skins and is counted as
  // CUSTOM_4TABS_PULLTAB.
  const struct {
    std::vector<std::string> tabIds;
    const char* usageType;
    const char* skins;
  } strips[] = {
      {{"news"}, "INBOX_PULLTAB", "pulltab/top/lumen_1tab_landscape pulltab/top/lumen_1tab_portrait"},
      {{"giftsandmarket"},
       "GIFTING_AND_MARKET_PULLTAB",
       "pulltab/top/lumen_1tab_landscape pulltab/top/lumen_1tab_portrait"},
      {{"settings"}, "SETTINGS_PULLTAB", "pulltab/top/lumen_1tab_landscape pulltab/top/lumen_1tab_portrait"},
      {{"news", "profile"},
       "CUSTOM_2TABS_PULLTAB",
       "pulltab/top/lumen_2tab_landscape pulltab/top/lumen_2tab_portrait"},
      {{"news", "profile", "gifting"},
       "CUSTOM_3TABS_PULLTAB",
       "pulltab/top/lumen_3tab_landscape pulltab/top/lumen_3tab_portrait"},
      {{"news", "profile", "gifting", "settings"},
       "CUSTOM_4TABS_PULLTAB",
       "pulltab/top/lumen_4tab_landscape pulltab/top/lumen_4tab_portrait"},
      {{"news", "profile", "gifting", "settings", "twitter"},
       "CUSTOM_4TABS_PULLTAB",
       "pulltab/top/lumen_4tab_landscape pulltab/top/lumen_4tab_portrait"},
  };
  for (const auto& strip : strips) {
    SCOPED_TRACE(strip.usageType);
    m_log.clear();
    LumenSession::activateLumenPullTabOn(strip.tabIds, "top", false);
    // The tab ids are not written out, only a fixed text for them, and a missing leaderboard is
    // logged as (null).
    EXPECT_EQ(std::vector<std::string>{"--> activateLumenPullTabUIOn:<custom list>  "
                                       "[leaderboardId (null)][screenEdge 2][closed 0]"},
              m_log);
    EXPECT_EQ(strip.usageType, usageTypes().back());
    EXPECT_EQ(std::string(strip.skins) + " edge 2 state 3", lastMade());
    EXPECT_EQ(std::vector<std::string>{"two-stage 1"}, m_overlays.calls);
    closeOverlay();
  }

  // The named list operations, and a strip with a leaderboard, which it is told before two stages.
  const struct {
    // These operations open custom strips of one tab, so they share the one-tab skins and differ
    // only in their usage type. The last one takes the edge as a number, where 3 is the left edge.
    std::function<void()> operation;
    const char* usageType;
  } named[] = {
      {[] { LumenSession::activateLumenPullTabOnSettingsFromScreenEdge("left"); }, "SETTINGS_PULLTAB"},
      {[] { LumenSession::activateLumenPullTabOnGiftsFromScreenEdge("left"); }, "GIFTING_PULLTAB"},
      {[] { LumenSession::activateLumenPullTabOnVirtualGoodsFromScreenEdge("left"); },
       "VIRTUALGOODS_PULLTAB"},
      {[] { LumenSession::activateLumenPullTabOnVirtualCurrenciesFromScreenEdge("left"); },
       "VIRTUALCURRENCIES_PULLTAB"},
      {[] { LumenSession::activateLumenPullTabOnGiftsAndMarketFromScreenEdge("left"); },
       "GIFTING_AND_MARKET_PULLTAB"},
      {[] { LumenSession::activateLumenPullTabOnFriendsFromScreenEdge("left"); }, "FRIENDS_PULLTAB"},
      {[] { LumenSession::activateLumenPullTabOnSwitchUserFromScreenEdge(3); }, "SWITCHUSER_PULLTAB"},
  };
  for (const auto& opening : named) {
    SCOPED_TRACE(opening.usageType);
    opening.operation();
    EXPECT_EQ(opening.usageType, usageTypes().back());
    EXPECT_EQ("pulltab/left/lumen_1tab_landscape pulltab/left/lumen_1tab_portrait edge 3 state 1",
              lastMade());
    closeOverlay();
  }
  // Clears the lines the openings above wrote, so that the one below stands alone in the log.
  m_log.clear();
  LumenSession::activateLumenPullTabOnWithLeaderboardId({"leaderboards", "news"}, std::string("lb-9"),
                                                        "right");
  EXPECT_EQ(std::vector<std::string>{"--> activateLumenPullTabUIOn:<custom list>  "
                                     "[leaderboardId lb-9][screenEdge 1][closed 1]"},
            m_log);
  // A custom strip hears its leaderboard before the two-stage mode; the single leaderboard page
  // gets the two calls the other way round.
  EXPECT_EQ((std::vector<std::string>{"leaderboard lb-9", "two-stage 1"}), m_overlays.calls);
}

TEST_F(LumenPullTabActivationTest, CustomStripItemsTakeTheirTabsInOrderInBothShapes) {
  // Stands for a tab as the theme ships it. Where it is still found afterwards, the session has
  // left the item alone.
  const host::Dictionary themed{{"type", "tab"}, {"href", "themed.cuid"}, {"id", "themedtab"}};
  // Three tab items with a button between the first and the second, so the filling has to skip
  // items that are not tabs and may run out of ids.
  giveSkins("lumen_2tab_landscape", "lumen_2tab_portrait",
            host::Array{themed, host::Dictionary{{"type", "button"}, {"id", "backbutton"}}, themed, themed});
  LumenSession::activateLumenPullTabOn({"switchuser", "news"}, "left");
  ASSERT_EQ(1u, m_overlays.made.size());

  // Builds the item the session should write. For the edge "left" and the image "switch_user" the
  // path is "images/pulltab_left/tab_switch_user", followed by ".png", "_contract.png" and
  // "_expand.png".
  const auto tab = [](const char* edge, const char* page, const char* image, const char* id) {
    const std::string path = std::string("images/pulltab_") + edge + "/tab_" + image;
    return host::Value(host::Dictionary{{"type", "tab"},
                                        {"href", page},
                                        {"id", id},
                                        {"image", path + ".png"},
                                        {"contractimage", path + "_contract.png"},
                                        {"expandimage", path + "_expand.png"}});
  };
  // The first id fills item 0, the button at 1 stays, the second id fills item 2, and item 3 keeps
  // the theme's tab because no id is left for it.
  const host::Array expected{tab("left", "logout", "switch_user", "switchusertab"),
                             host::Dictionary{{"type", "button"}, {"id", "backbutton"}},
                             tab("left", "inbox.cuid", "news", "newstab"), themed};
  // The theme keeps the filled skins, which is where the overlay reads them by name.
  for (const char* shape : {"pulltab/left/lumen_2tab_landscape", "pulltab/left/lumen_2tab_portrait"})
    EXPECT_EQ(host::Value(expected), m_skins.skins[shape]["items"]) << shape;

  // More tab ids than tab items: the extra ids are not used.
  closeOverlay();
  giveSkins("lumen_3tab_landscape", "lumen_3tab_portrait", host::Array{themed});
  // Three ids choose the three-tab skin even though it holds one tab item. That item takes the
  // first id, and its images now come from the bottom edge's folder.
  LumenSession::activateLumenPullTabOn({"news", "profile", "gifting"}, "bottom");
  EXPECT_EQ(host::Value(host::Array{tab("bottom", "inbox.cuid", "news", "newstab")}),
            m_skins.skins["pulltab/bottom/lumen_3tab_portrait"]["items"]);
}

TEST_F(LumenPullTabActivationTest, NumericStripsSkipUnknownCodesAndRefuseEmptyLists) {
  giveEverySkin();
  // 9 stands for no tab and is left out before the strip is measured, so the two remaining codes
  // get the two-tab skins and usage type.
  LumenSession::activateLumenPullTabUIOn({1, 9, 4}, 1, false);
  EXPECT_EQ(std::vector<std::string>{"--> activateLumenPullTabUIOn:<custom list>  [screenEdge 1][closed 0]"},
            m_log);
  EXPECT_EQ("CUSTOM_2TABS_PULLTAB", usageTypes().back());
  EXPECT_EQ("pulltab/right/lumen_2tab_landscape pulltab/right/lumen_2tab_portrait edge 1 state 3",
            lastMade());
  closeOverlay();

  const size_t usageBefore = usageTypes().size();
  // A list made up of unknown codes ends up empty and is refused just as one that was empty from
  // the start.
  for (const std::vector<int>& refused : {std::vector<int>{}, std::vector<int>{0, 8, -3}}) {
    m_log.clear();
    LumenSession::activateLumenPullTabUIOn(refused, 0);
    EXPECT_EQ(std::vector<std::string>{"--> activateLumenPullTabOn:<custom list> with invalid tabs array"},
              m_log);
  }
  m_log.clear();
  // The list of names goes through the same refusal and logs the same line as the list of numbers.
  LumenSession::activateLumenPullTabOn({}, "top");
  EXPECT_EQ(std::vector<std::string>{"--> activateLumenPullTabOn:<custom list> with invalid tabs array"},
            m_log);
  // Taken over all three refusals: a refused list counts no usage and opens nothing.
  EXPECT_EQ(usageBefore, usageTypes().size());
  EXPECT_TRUE(m_overlays.made.empty());
}

TEST_F(LumenPullTabActivationTest, MissingSkinsOrAnInvalidSessionOpenNothing) {
  giveSkins("news_landscape", "news_portrait");
  // Both shapes are needed before an overlay opens. News lacks its portrait skin on the right
  // edge, and the two-tab strip below lacks its landscape one on the top edge.
  m_skins.skins.erase("pulltab/right/news_portrait");
  giveSkins("lumen_2tab_landscape", "lumen_2tab_portrait");
  m_skins.skins.erase("pulltab/top/lumen_2tab_landscape");
  // Profile and leaderboard were given no skins at all. The message names the tab id,
  // "leaderboards", and not the skin's "leaderboard"; an edge passed as a number is written by its
  // name, and custom strips are not listed.
  const struct {
    std::function<void()> operation;
    const char* message;
  } cases[] = {
      {[] { LumenSession::activateLumenPullTabUIOnNewsFromScreenEdge(1); },
       "Lumen Error: Lumen tab overlay theme data is not available for 'news' from the right edge.  Please "
       "ensure the theme data is up to date."},
      {[] { LumenSession::activateLumenPullTabUIOnProfileFromScreenEdge(0); },
       "Lumen Error: Lumen tab overlay theme data is not available for 'profile' from the bottom edge.  "
       "Please "
       "ensure the theme data is up to date."},
      {[] { LumenSession::activateLumenPullTabOnLeaderboardWithId("lb-1", "left"); },
       "Lumen Error: Lumen tab overlay theme data is not available for 'leaderboards' from the left edge.  "
       "Please ensure the theme data is up to date."},
      {[] {
         LumenSession::activateLumenPullTabOn({"news", "profile"}, "top");
       },
       "Lumen Error: Lumen tab overlay theme data is not available for custom tabs from the top edge.  "
       "Please "
       "ensure the theme data is up to date."},
  };
  for (const auto& opening : cases) {
    SCOPED_TRACE(opening.message);
    m_log.clear();
    opening.operation();
    ASSERT_FALSE(m_log.empty());
    // The operation writes its own line first, so the error is looked for at the end of the log.
    EXPECT_EQ(opening.message, m_log.back());
    EXPECT_TRUE(m_overlays.made.empty());
  }

  giveEverySkin();
  // With every skin given again, the theme's refusal is the one reason left for opening nothing.
  m_skins.valid = false;
  m_log.clear();
  LumenSession::activateLumenPullTabOnNewsFromScreenEdge("top");
  EXPECT_EQ("Lumen Error: Unable to show Lumen tab overlay - The theme is not valid", m_log.back());
  // The session is released so that the next start makes a new one without an application ID. The
  // theme is still marked as invalid, yet the log ends with the missing ID.
  LMPrivateSession::releaseSharedInstance();
  LumenSession::initWithAppID(std::nullopt, &m_delegate, 2.2, std::string("plumbrook_003"), "s3cr3t-key");
  m_log.clear();
  LumenSession::activateLumenPullTabOn({"news"}, "top");
  EXPECT_EQ("Lumen Error: Unable to show Lumen tab overlay - The application ID is unset", m_log.back());
  EXPECT_TRUE(m_overlays.made.empty());
}

TEST_F(LumenPullTabActivationTest, OneOverlayAtATimeUntilItHasGone) {
  giveEverySkin();
  LumenSession::activateLumenPullTabOnLeaderboardWithId("lb-3", "top", false);
  EXPECT_EQ("pulltab/top/leaderboard_landscape pulltab/top/leaderboard_portrait edge 2 state 3", lastMade());
  EXPECT_EQ((std::vector<std::string>{"two-stage 1", "leaderboard lb-3"}), m_overlays.calls);
  EXPECT_EQ("LEADERBOARDS_PULLTAB", usageTypes().back());
  // The session's own pointer and the one in the shared links must name the same overlay; other
  // parts reach it through the links.
  EXPECT_EQ(client().sessionPullTab().pullTabController(), client().sessionLinks().pullTab);
  EXPECT_NE(nullptr, client().sessionLinks().pullTab);

  // Further openings log and count their usage, and the session says nothing.
  m_log.clear();
  // The overlay on the top edge is still up. The opening is logged and counted as usual, but no
  // second overlay is made and no error is written.
  LumenSession::activateLumenPullTabOnNewsFromScreenEdge("bottom");
  EXPECT_EQ(std::vector<std::string>{"--> activateLumenPullTabUIOnNews [screenEdge 0][closed 1]"}, m_log);
  EXPECT_EQ("INBOX_PULLTAB", usageTypes().back());
  EXPECT_EQ(1u, m_overlays.made.size());

  // A change of player, a reset and a close reach the overlay.
  lumentest::NullSocialDelegate overlayAsDelegate;  // as the overlay could have made itself
  client().sessionFacebook().setFacebookDelegate(&overlayAsDelegate);
  client().sessionTwitter().setTwitterDelegate(&overlayAsDelegate);
  m_overlays.calls.clear();
  // The switch of player reaches the overlay by way of the session, without a call to the overlay
  // from here.
  LMLoginHandler::sharedInstance().userWasSwitched();
  LumenSession::resetLumenPullTabState();
  LumenSession::deactivateLumenPullTab();
  EXPECT_EQ((std::vector<std::string>{"user changed", "reset", "deactivate 1"}), m_overlays.calls);
  // Held in a variable so that both iterators below belong to the same list.
  const std::vector<std::string> types = usageTypes();
  EXPECT_EQ((std::vector<std::string>{"RESET_PULLTAB", "DEACTIVATED_PULLTAB"}),
            std::vector<std::string>(types.end() - 2, types.end()));

  // The overlay has gone: the session lets it go on a later turn, with the social delegates.
  m_overlays.made.front().deactivated();
  EXPECT_EQ(nullptr, client().sessionPullTab().pullTabController());
  EXPECT_EQ(nullptr, client().sessionLinks().pullTab);
  EXPECT_EQ(nullptr, client().sessionFacebook().facebookDelegate());
  EXPECT_EQ(nullptr, client().sessionTwitter().twitterDelegate());
  // The pointers are cleared at once but the object lives on: the overlay may itself be the caller
  // of the callback, and destroying it there would pull it away from under its own code.
  EXPECT_EQ(1, m_overlays.alive);
  host::RunLoop::main().runPending();
  EXPECT_EQ(0, m_overlays.alive);

  // Without an overlay, resetting and closing only log.
  m_overlays.calls.clear();
  LumenSession::resetLumenPullTabState();
  LumenSession::deactivateLumenPullTab();
  EXPECT_TRUE(m_overlays.calls.empty());
  // The usage is counted even when there is no overlay to close.
  EXPECT_EQ("DEACTIVATED_PULLTAB", usageTypes().back());
  LumenSession::activateLumenPullTabOnNewsFromScreenEdge("bottom");
  // With the first overlay gone, an opening makes a new one again.
  EXPECT_EQ(2u, m_overlays.made.size());
}

TEST_F(LumenPullTabActivationTest, TheSessionsEndTakesTheOverlayAwayAtOnce) {
  giveEverySkin();
  LumenSession::activateLumenPullTabOnNewsFromScreenEdge("right");
  m_overlays.calls.clear();
  // Ending the session closes without animation, where the public operation asks for one.
  LMPrivateSession::releaseSharedInstance();
  EXPECT_EQ(std::vector<std::string>{"deactivate 0"}, m_overlays.calls);
  // No turn of the main loop comes in between: the overlay is destroyed within the release, unlike
  // one that reports its own end.
  EXPECT_EQ(0, m_overlays.alive);
  EXPECT_EQ(nullptr, client().sessionLinks().pullTab);
}

// What goes with the client finds no part made anew for it: here an overlay, up as its client
// ends, asks for the session the client is letting go, which stops the program naming it.
TEST_F(LumenPullTabActivationTest, AnOverlayGoingWithItsClientFindsNoSessionMadeAnew) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // death check, instead of going on from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Closing is the call the session makes on its overlay while it ends, as the test above shows,
  // so reaching back from there falls in the middle of the client's end.
  struct ReachingTheSession : RecordingPullTab {
    using RecordingPullTab::RecordingPullTab;
    void deactivateWithAnimation(bool) override { LMPrivateSession::sharedInstance(); }
  };
  // This factory does not record the request, so the test checks the number of living overlays
  // instead of the list of those made.
  client().sessionLinks().makePullTab = [this](LMPullTabRequest) {
    return std::make_unique<ReachingTheSession>(m_overlays);
  };
  giveEverySkin();
  LumenSession::activateLumenPullTabOnNewsFromScreenEdge("right");
  // Without a living overlay nothing would reach back for the session, and the check below would
  // fail for an unrelated reason.
  ASSERT_EQ(1, m_overlays.alive);
  // TearDown runs in the child process here; the client and the overlay of this process are
  // untouched by it.
  EXPECT_DEATH(TearDown(), "LMPrivateSession.*reached while its client ends");
  // The overlay must be gone before the fixture's real TearDown, or it would stop this process in
  // the same way.
  closeOverlay();
}

}  // namespace
