/*
 * Posts link notifications to a test navigation controller and compares the operations it carries
 * out, recorded as short strings in m_calls. A link's address picks the operation, and further
 * entries in the notification, such as form or picture keys, change how it is done. Requests to
 * the network end in m_fetch, which holds the cache, the posted forms and the queued downloads, so
 * tests can look at them directly. Work that finishes later, such as a Game Center log-in, is seen
 * only after the main run loop has been drained.
 */
#include "LMClientSettings.h"
#include "LMImageData.h"
#include "NavTestSupport.h"

#include <host/Json.h>
#include <host/ui/BitmapContext.h>

using host::Dictionary;
using host::Value;
using navtest::NavTest;

namespace {

class LMNavControllerBaseTest : public NavTest {
 protected:
  // Links to these hosts are affiliate clicks.
  LMClientSettings clientSettings() const override {
    // Starts from the base settings and changes only the affiliate hosts. The link table relies on
    // these names: click.example is an affiliate click, while click.example.evil.test, which
    // merely begins with it, is not.
    LMClientSettings settings = NavTest::clientSettings();
    settings.setAffiliateClickHosts({"click.example", "go.example"});
    return settings;
  }

  // Posts a link as a view outside any page would, and answers what the controller did.
  std::vector<std::string> follow(const std::string& href, Dictionary more = {},
                                  const void* sender = nullptr) {
    // Emptied first, so the answer holds only what this link caused. The calls are read right
    // after the post, so work that is put off to the run loop is missing from the answer.
    m_calls.clear();
    more[LMTableLink::URL] = href;
    host::NotificationCenter::defaultCenter().post(LMTableLink::NOTIFICATION, sender, more);
    return m_calls;
  }
  // Builds the record of a page being shown. The defaults are those of an ordinary link, with
  // animation 1 and a push on the stack; a bool is written as 0 or 1.
  std::string shown(const std::string& url, int animation = 1, bool noStackPush = false) {
    return "show " + url + " nil " + std::to_string(animation) + " " + std::to_string(noStackPush);
  }
  // The page on top, with a form model.
  std::shared_ptr<LMUIDescription> topPageWithForm(Dictionary values) {
    // The form model is stored under the page's URL, so the page must be on top before its model
    // is added.
    m_nav->top = page(base() + "form.cuid", {});
    *m_nav->addFormModelForUrlString(m_nav->top->_url()) = std::move(values);
    return m_nav->top;
  }
};

TEST_F(LMNavControllerBaseTest, EachLinkRuleCallsItsOperation) {
  // Serves both as an ordinary link and as the target behind the activation prefixes, which hand
  // over everything after "://" as the page to open.
  const std::string page = "https://lumen.test/lumen/p.cuid";
  const struct {
    std::string href;
    std::vector<std::string> calls;
  } cases[] = {
      {"lumen://activateui", {"activate 0 profiletab nil"}},
      {"lumen://activateuiasguest", {"activate 1 profiletab nil"}},
      {"lumen://activateui/more", {"show lumen://activateui/more nil 1 0"}},
      {"lumen-activateui://" + page, {"activate 0 profiletab " + page}},
      {"lumen-activateuiasguest://" + page, {"activate 1 profiletab " + page}},
      {"lumen://deactivateui", {"basic 1"}},
      {"lumen://facebooklogin", {"clear lumen://facebooklogin", "facebook login"}},
      {"lumen://facebooklogout", {"clear lumen://facebooklogout", "facebook logout"}},
      {"lumen://facebookpublish?story=1", {"facebook publish {}"}},
      {"lumen://twitterlogin", {"clear lumen://twitterlogin", "twitter login"}},
      {"lumen://twitterlogout", {"twitter logout ''"}},
      {"lumen://twitterlogout/refresh", {"twitter logout '/refresh'"}},
      {"lumen://twitterpin", {"twitter pin nil"}},
      {"lumen://create-sms/5551234", {"clear lumen://create-sms/5551234", "sms nil [5551234]"}},
      {"lumen://create-sms", {"clear lumen://create-sms", "sms nil [lumen://create-sms]"}},
      {"lumen-affiliate://shop.example/Lumen-Affiliate", {"affiliate http://shop.example/http"}},
      {"LUMEN-AFFILIATE://shop.example/", {"show LUMEN-AFFILIATE://shop.example/ nil 1 0"}},
      {"lumen-http://click.example/offer?id=3", {"affiliate http://click.example/offer?id=3"}},
      // Opened outside (or not at all), a link leaves its row to the page on top.
      {"lumen-http://click.example.evil.test/offer", {"clear selection"}},
      {"lumen-http://shop.example/", {"clear selection"}},
      {"itms://store.example/app", {"clear selection"}},
      {"lumen://gamecenterachievements", {"clear selection"}},
      {"lumen://gamecenterleaderboards/board", {"clear selection"}},
      {"lumen://gamecentersync", {"clear selection"}},
      {"x", {}},
      {"", {}},
      {page, {shown(page)}},
  };
  // A failed rule does not stop the loop, and the message names its link, so one run shows every
  // rule that broke.
  for (const auto& rule : cases) EXPECT_EQ(follow(rule.href), rule.calls) << rule.href;
}

// The sign-out link signs the player out before the basic screens show: the player's Facebook
// leaves the device and the player's record is read anew.
TEST_F(LMNavControllerBaseTest, SignOutLeavesThePlayersFacebookBeforeTheBasicScreens) {
  // Writes into the same list as the navigation controller, so the order between the player's
  // calls and the basic screens can be checked. The list is held by reference and stays valid when
  // follow empties it.
  struct Player : LMPlayerLink {
    std::vector<std::string>& log;
    explicit Player(std::vector<std::string>& calls) : log(calls) {}
    void updatePlayerInfo() override { log.push_back("player"); }
    void facebookLogoutOnClientOnly() override { log.push_back("facebook"); }
  } player(m_calls);
  client().sessionLinks().player = &player;
  EXPECT_EQ(follow("lumen://deactivateui"), (std::vector<std::string>{"facebook", "player", "basic 1"}));
  // The player is a local of this test, so the pointer to it is taken out before it is destroyed.
  client().sessionLinks().player = nullptr;
}

// Of the three links only the last is a plain web address. The one with a space and the itms one
// are each refused with a line in the log, hence the count of 2.
TEST_F(LMNavControllerBaseTest, LinksLeavingTheClientAreOpenedOnlyAsWebLinks) {
  follow("lumen-http://shop.example/a b");
  follow("itms://store.example/app");
  follow("lumen-http://shop.example/sale");
  EXPECT_TRUE(logHas("Not opening a link outside the client"));
  EXPECT_EQ(
      std::count_if(m_log.begin(), m_log.end(),
                    [](const std::string& line) { return line.find("Not opening") != std::string::npos; }),
      2);
}

TEST_F(LMNavControllerBaseTest, ExtrasOfTheLinkReachTheOperations) {
  // The extra entry is handed on whole under its own key; without extras the same link publishes
  // an empty dictionary.
  EXPECT_EQ(follow("lumen://facebookpublish", {{"publishinfo", Dictionary{{"name", "Ann"}}}}),
            std::vector<std::string>{"facebook publish {\"publishinfo\":{\"name\":\"Ann\"}}"});
  EXPECT_EQ(follow("lumen://create-sms/555", {{"sms-text", "Join me"}}),
            (std::vector<std::string>{"clear lumen://create-sms/555", "sms Join me [555]"}));
  // The pin comes from the form model of the page on top and not from the link. Without such a
  // model the operation gets nil, as the link table shows.
  topPageWithForm({{"pinCode", "4711"}});
  EXPECT_EQ(follow("lumen://twitterpin"), std::vector<std::string>{"twitter pin 4711"});
}

TEST_F(LMNavControllerBaseTest, OnlyTheControllerOfThePageTakesItsLinks) {
  std::vector<std::string> otherCalls;
  // Has its own list of calls, so whatever the other controller does with a link never appears in
  // m_calls.
  auto other = host::ui::make<navtest::RecordingNav>(client(), otherCalls);
  auto mine = host::ui::make<LMGenericTableViewController>(client(), page(base() + "a.cuid", {}), nullptr,
                                                           m_nav.get(), std::nullopt, std::nullopt, false);
  auto theirs = host::ui::make<LMGenericTableViewController>(client(), page(base() + "b.cuid", {}), nullptr,
                                                             other.get(), std::nullopt, std::nullopt, false);
  EXPECT_TRUE(follow("lumen://deactivateui", {}, theirs.get()).empty());
  EXPECT_EQ(follow("lumen://deactivateui", {}, mine.get()), std::vector<std::string>{"basic 1"});

  // A skinned view is judged by the page it belongs to.
  auto view =
      host::ui::make<LMSkinnedView>(client(), Dictionary{}, std::nullopt, host::Rect{}, nullptr, false);
  // The view goes in both as the sender and as the VIEW entry; its delegate then leads to the
  // page, and the page to its controller.
  const Dictionary fromView{{LMTableLink::VIEW, Value::object(view.get())}};
  view->setDelegate(theirs.get());
  EXPECT_TRUE(follow("lumen://deactivateui", fromView, view.get()).empty());
  view->setDelegate(mine.get());
  EXPECT_EQ(follow("lumen://deactivateui", fromView, view.get()), std::vector<std::string>{"basic 1"});
  view->setDelegate(nullptr);
  // Without a delegate the view belongs to no page, so the link is taken, just like one posted
  // with no sender.
  EXPECT_EQ(follow("lumen://deactivateui", fromView, view.get()), std::vector<std::string>{"basic 1"});
}

TEST_F(LMNavControllerBaseTest, PagesComeFromTheCacheUnlessItForbidsCaching) {
  const std::string cachedUrl = base() + "cached.cuid";
  const std::string noCacheUrl = base() + "nocache.cuid";
  m_fetch.cache[cachedUrl] = page(cachedUrl, {});
  m_fetch.cache[noCacheUrl] = page(noCacheUrl, {}, {{"cache", "no_cache"}});

  EXPECT_EQ(follow(cachedUrl), std::vector<std::string>{shown(cachedUrl)});
  // Compares pointers: the page pushed is the cached object itself and not a new request for the
  // same URL.
  EXPECT_EQ(m_nav->pushed.back(), m_fetch.cache[cachedUrl]);

  // A page marked no_cache is dropped from the cache and asked for anew, so what is pushed has no
  // data yet and a fetch priority of 10. The nostackpush entry changes the record to animation 0
  // without a push.
  EXPECT_EQ(follow(noCacheUrl, {{"nostackpush", ""}}),
            (std::vector<std::string>{"clear " + noCacheUrl, shown(noCacheUrl, 0, true)}));
  EXPECT_FALSE(m_nav->pushed.back()->dataAvailable());
  EXPECT_EQ(m_nav->pushed.back()->_fetchPriority(), 10);
  EXPECT_EQ(m_fetch.cache.count(noCacheUrl), 0u);
}

// The form's values come from the model of the page on top, and sourceurl ties the post to that
// page. The old copies of target and source are cleared before the post, so neither is served from
// the cache afterwards.
TEST_F(LMNavControllerBaseTest, AFormIsPostedAsJsonWithTheCommonFields) {
  const auto top = topPageWithForm({{"name", "Ann"}, {"optin", 1}});
  const std::string target = base() + "suggest_friend_contacts.cuid?suggest=1";
  EXPECT_EQ(follow(target, {{"formsubmit", ""}, {"nostackpush", ""}, {"sourceurl", top->_url()}}),
            (std::vector<std::string>{"clear " + target, "clear " + top->_url(), "clear " + target,
                                      "post " + target, shown(target, 0, true)}));
  // Stops the test here if nothing was posted, since the next lines read the first post.
  ASSERT_EQ(m_fetch.posts.size(), 1u);
  const LMServerDataPtr& post = m_fetch.posts[0];
  EXPECT_EQ(m_nav->pushed.back(), post);
  EXPECT_EQ(post->_sourceUrl(), top->_url());
  const std::string body(post->_postData()->begin(), post->_postData()->end());
  // The body is parsed before the comparison, so the order of its keys does not matter. The two
  // form values come back with their types kept, and the location and remember-me fields have been
  // added to them.
  EXPECT_EQ(host::parseJson(body), Value(Dictionary{{"name", "Ann"},
                                                    {"optin", 1},
                                                    {"lumen-latitude", "unavailable"},
                                                    {"lumen-longitude", "unavailable"},
                                                    {"_spring_security_remember_me", "true"}}));
  // The target is remembered as the SMS address here, whereas the URL-encoded post to
  // suggest_via_sms.cuid leaves this empty.
  EXPECT_EQ(m_nav->_createSmsUrl(), target);
}

TEST_F(LMNavControllerBaseTest, AFormIsPostedUrlEncodedWhenTheLinkAsks) {
  topPageWithForm({{"name", "Ann Lee"}});
  const std::string target = base() + "suggest_via_sms.cuid?suggest=1";
  follow(target, {{"formsubmiturlencoded", ""}});
  ASSERT_EQ(m_fetch.posts.size(), 1u);
  const std::string body(m_fetch.posts[0]->_postData()->begin(), m_fetch.posts[0]->_postData()->end());
  // The space must be sent as %20 and not as a plus sign. The fields are searched for one by one,
  // so their order is left open.
  EXPECT_NE(body.find("name=Ann%20Lee"), std::string::npos) << body;
  EXPECT_NE(body.find("_spring_security_remember_me=true"), std::string::npos) << body;
  EXPECT_FALSE(m_nav->_createSmsUrl());
}

// The page on top has no form model, so there is nothing to post: the submit entry is passed over
// and the target opens with the ordinary animation and push.
TEST_F(LMNavControllerBaseTest, WithoutAFormModelASubmitLinkOpensAnOrdinaryPage) {
  m_nav->top = page(base() + "plain.cuid", {});
  const std::string target = base() + "target.cuid";
  EXPECT_EQ(follow(target, {{"formsubmit", ""}}), std::vector<std::string>{shown(target)});
  EXPECT_TRUE(m_fetch.posts.empty());
}

// The prefix lumen-earnvc turns into https, unlike lumen-http, which turns into http. The request
// is posted without a body, and no "show" is recorded, so the player stays on the current page.
TEST_F(LMNavControllerBaseTest, EarnVcLinksPostWithoutOpeningAPage) {
  EXPECT_EQ(follow("lumen-earnvc://lumen.test/lumen/earn?offer=5"),
            (std::vector<std::string>{"clear https://lumen.test/lumen/earn?offer=5",
                                      "post https://lumen.test/lumen/earn?offer=5"}));
  EXPECT_FALSE(m_fetch.posts[0]->_postData());
  EXPECT_EQ(m_nav->_earnVCRedirectUrl(), "https://lumen.test/lumen/earn?offer=5");
}

TEST_F(LMNavControllerBaseTest, PictureLinksStartThePickerAndPushNothing) {
  const std::string target = base() + "upload_picture";
  const std::string rect = host::toString(host::Rect{0, 44, 320, 44});
  const auto view = host::ui::make<host::ui::View>();
  // The entry is made from a plain pointer, so the local reference to the view has to last through
  // all the posts below.
  const Dictionary extras{{"rect", rect}, {"view", Value::object<host::ui::View>(view.get())}};
  const struct {
    const char* key;
    int type;
  } sources[] = {{"imagesubmitlibrary", 0}, {"imagesubmitcamera", 1}, {"imagesubmitalbum", 2}};
  for (const auto& source : sources) {
    // Each link starts from a fresh copy of the extras, so it carries only one of the three
    // picture keys.
    Dictionary info = extras;
    info[source.key] = "";
    EXPECT_EQ(follow(target, info),
              (std::vector<std::string>{"clear " + target, "picker " + std::to_string(source.type) + " " +
                                                               target + " " + rect + " view"}));
  }
}

// The challenge id goes into the page's address, while both the id and the game configuration are
// kept in the data store. With "challengeID=c9&gameConfigID=g2" the page is asked for with c9
// alone, and g2 is found only in the store.
TEST_F(LMNavControllerBaseTest, AChallengeLinkOpensTheChallengeStartPage) {
  EXPECT_EQ(follow("lumen://startchallenge?challengeID=c9&gameConfigID=g2"),
            std::vector<std::string>{shown(base() + "challenge_start?challengeID=c9")});
  EXPECT_EQ(m_nav->_startChallengeUrl(), base() + "challenge_start?challengeID=c9");
  EXPECT_EQ(stored(LMDataStore::CHALLENGE_ID), Value("c9"));
  EXPECT_EQ(stored(LMDataStore::CHALLENGE_CONFIG), Value("g2"));

  // A link without a configuration opens nothing, and it also empties the start address left by
  // the link before it.
  EXPECT_TRUE(follow("lumen://startchallenge?challengeID=c9").empty());
  EXPECT_FALSE(m_nav->_startChallengeUrl());
}

TEST_F(LMNavControllerBaseTest, GameCenterLogInCleansTheCacheOnceSignedIn) {
  LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
  // Posting the link only clears the selection. The cache is cleaned and the tabs are fetched when
  // the log-in completes on the run loop, so the list is emptied in between to keep the two stages
  // apart.
  EXPECT_EQ(follow("lumen://gamecenterlogin"), std::vector<std::string>{"clear selection"});
  m_calls.clear();
  while (host::RunLoop::main().runPending()) {
  }
  EXPECT_EQ(m_calls, (std::vector<std::string>{"clean 0", "prefetch tabs"}));
}

// The player is told why, in a popup, and the cache stays.
TEST_F(LMNavControllerBaseTest, AGameCenterLogInThatFailsSaysWhy) {
  LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
  // The error must be in place before the link is followed, because the log-in starts with it.
  host::GameKit::shared().setAuthenticationError(host::GameKit::COMMUNICATIONS_FAILURE);
  m_screens.calls.clear();
  EXPECT_EQ(follow("lumen://gamecenterlogin"), std::vector<std::string>{"clear selection"});
  m_calls.clear();
  while (host::RunLoop::main().runPending()) {
  }
  EXPECT_EQ(m_calls, std::vector<std::string>{});
  EXPECT_EQ(m_screens.calls, std::vector<std::string>{"popup Game Center: The server could not be reached."});
}

TEST_F(LMNavControllerBaseTest, ImagesAreResizedAndCroppedToTheirSquare) {
  const auto image = [](float width, float height) {
    host::ui::BitmapContext bitmap({width, height});
    return bitmap.makeImage();
  };
  // Sizes are rounded up: 114.4 gives 115, where rounding to nearest would give 114, and 113.6
  // gives 114. The result takes the size asked for and does not keep the 3 to 2 shape of the
  // source.
  EXPECT_EQ(LMActionFlows::makeResizedImage({114.4f, 113.6f}, *image(300, 200), 0)->size(),
            (host::Size{115, 114}));
  const auto square = image(50, 50);
  // An image that is square already comes back as the same object, with no copy made. Otherwise
  // the shorter side sets the square: 300 by 200 gives 200, and 20 by 60 gives 20.
  EXPECT_EQ(LMActionFlows::makeSquareImageFromImage(*square).get(), square.get());
  EXPECT_EQ(LMActionFlows::makeSquareImageFromImage(*image(300, 200))->size(), (host::Size{200, 200}));
  EXPECT_EQ(LMActionFlows::makeSquareImageFromImage(*image(20, 60))->size(), (host::Size{20, 20}));
}

TEST_F(LMNavControllerBaseTest, TheSplashBannerIsFetchedForThePermanentCache) {
  m_nav->requestSplashScreenBanner();
  ASSERT_EQ(m_fetch.queued.size(), 1u);
  EXPECT_EQ(m_fetch.queued[0].data->_url(), base() + "advert_global.img");
  EXPECT_TRUE(m_fetch.queued[0].data->_placeInPermanentCache());
  EXPECT_EQ(m_fetch.queued[0].priority, 10);
  // The request must be of the image type and not plain server data, which the URL alone would not
  // show.
  EXPECT_NE(std::dynamic_pointer_cast<LMImageData>(m_fetch.queued[0].data), nullptr);
}

TEST_F(LMNavControllerBaseTest, HistoryKeepsUrlsAndOffsets) {
  EXPECT_EQ(m_nav->lastUrlHistoryItem(), nullptr);
  // With an empty history this does nothing: no item is created, as the count of 2 after the two
  // additions confirms.
  m_nav->updatePreviousUrlHistoryItemWithOffset({0, 10});
  m_nav->addUrlHistoryItemWithUrl("a");
  m_nav->addUrlHistoryItemWithUrl("b");
  m_nav->updatePreviousUrlHistoryItemWithOffset({0, 88});
  EXPECT_EQ(m_nav->urlHistoryCount(), 2u);
  EXPECT_EQ(m_nav->lastUrlHistoryItem()->_url(), "b");
  // The offset went to the item added last, "b". Once that is removed, "a" is last again and still
  // has its own offset of zero.
  EXPECT_EQ(m_nav->lastUrlHistoryItem()->_rowOffset(), (host::Point{0, 88}));
  m_nav->removeLastUrlHistoryItem();
  EXPECT_EQ(m_nav->lastUrlHistoryItem()->_rowOffset(), (host::Point{0, 0}));
  m_nav->emptyUrlHistory();
  EXPECT_EQ(m_nav->urlHistoryCount(), 0u);
}

}  // namespace

namespace {

// A single part after "gamecenterleaderboards/" is taken as the category. With no part, or with
// two as in "a/b", the screen opens with an empty category.
TEST_F(LMNavControllerBaseTest, LeaderboardLinksNameOneCategoryAtMost) {
  LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::GAME_CENTER, "YES");
  // The leaderboard needs a controller to appear over, so the navigation controller is made the
  // root and its view is put in the window before any link is followed.
  m_screens.root = m_nav.get();
  m_window->addSubview(m_nav->view());
  LMGameCenter& gameCenter = LMPrivateSession::sharedInstance().gameCenter();
  const struct {
    const char* href;
    const char* category;
  } cases[] = {{"lumen://gamecenterleaderboards/weekly", "weekly"},
               {"lumen://gamecenterleaderboards", ""},
               {"lumen://gamecenterleaderboards/a/b", ""}};
  for (const auto& link : cases) {
    follow(link.href);
    // Stops the test when no screen has opened, since the screen is dereferenced next.
    ASSERT_NE(gameCenter.leaderboardScreen(), nullptr) << link.href;
    EXPECT_EQ(gameCenter.leaderboardScreen()->category(), link.category) << link.href;
    // Closes the screen as the player would and drains the run loop, so the next link starts with
    // no leaderboard still closing.
    gameCenter.leaderboardViewControllerDidFinish(*gameCenter.leaderboardScreen());
    while (host::RunLoop::main().runPending()) {
    }
  }
  m_screens.root = nullptr;
}

}  // namespace
