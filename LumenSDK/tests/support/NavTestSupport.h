/*
 * Turns what a link or page asks for into short text lines in one log, so a test can compare both
 * the orders and their sequence across navigation and fetching. NavTest owns that log and lends it
 * to the fetch manager by pointer and to the navigation controller by reference. The fetch manager
 * is hooked into the client's session links before the session starts, and the controller is made
 * after that. Most overrides write their line and do nothing more, so no login, picker or dialog
 * follows from them. Flags go through std::to_string and read 1 or 0.
 */
#ifndef LUMEN_TESTS_NAVTESTSUPPORT_H
#define LUMEN_TESTS_NAVTESTSUPPORT_H

// The link and page tests: a navigation controller that records what it is asked to do, a fetch
// manager that also records its clears and posts (in the same log), and the skin tests' theme,
// session and window.

#include "LMGenericTableViewController.h"
#include "LMNavControllerBase.h"
#include "LMUIDescription.h"
#include "SkinTestSupport.h"

#include <host/GameKit.h>
#include <host/Json.h>

#include <string>
#include <vector>

namespace navtest {

// An empty string stays empty in the log, so it can be told from an absent one, which reads "nil".
inline std::string orNil(const std::optional<std::string>& text) {
  return text.value_or("nil");
}

// log is borrowed and has to be set before the first call, since the overrides use it unchecked.
struct RecordingFetchManager : lumentest::CachingFetchManager {
  std::vector<std::string>* log = nullptr;
  std::vector<LMServerDataPtr> posts;
  void clearUrlFromCache(const std::string& urlPrefix) override {
    log->push_back("clear " + urlPrefix);
    // The one order here that is also carried out: the base class still clears its cache, so later
    // lookups see the effect.
    CachingFetchManager::clearUrlFromCache(urlPrefix);
  }
  int32_t queueServerDataForPost(LMServerDataPtr data) override {
    // The URL is logged before data is moved into posts, as the pointer is empty afterwards. The 0
    // is a fixed answer; the post goes no further than the list.
    log->push_back("post " + data->_url());
    posts.push_back(std::move(data));
    return 0;
  }
  void clearDataWithCompleteClean(bool complete) override {
    log->push_back("clean " + std::to_string(complete));
  }
  void attemptToPrefetchTabs() override { log->push_back("prefetch tabs"); }
};

// Holds the log by reference, so the vector must outlive the controller. Answers that the code
// under test reads back are fixed, or set by the test through top.
class RecordingNav : public LMNavControllerBase {
 public:
  std::vector<std::string>& log;
  // Null until a test sets it; pushes and pops leave it as it is.
  LMUIDescriptionPtr top;

  RecordingNav(LMScreenParts& parts, std::vector<std::string>& calls)
      : LMNavControllerBase(parts), log(calls) {}

  // The base class loads first, then its view is set to a plain one of 320 by 480 points.
  void loadView() override {
    LMNavControllerBase::loadView();
    setView(host::ui::make<host::ui::View>(host::Rect{0, 0, 320, 480}));
  }

  void initWithDefaultTabIdAndUrlStringLoginRequired(const std::string& tab,
                                                     const std::optional<std::string>& url,
                                                     bool login) override {
    // For tab "home", no URL and login true, the line is "init home nil 1".
    log.push_back("init " + tab + " " + orNil(url) + " " + std::to_string(login));
  }
  void genericTableViewControllerFailedToLoadPage(LMGenericTableViewController&) override {
    log.push_back("failed");
  }
  void genericTableViewControllerLoadedPage(LMGenericTableViewController&) override {
    log.push_back("loaded");
  }
  void displayIncomingPushNotice(const std::string& text, const std::string& url,
                                 const std::string& tab) override {
    log.push_back("push notice " + text + " " + url + " " + tab);
  }
  void loadUiDescription() override { log.push_back("load nav"); }
  void activateGlobalNavUiAsGuestWithTabIdAndUrlString(bool guest, const std::string& tab,
                                                       const std::optional<std::string>& url) override {
    log.push_back("activate " + std::to_string(guest) + " " + tab + " " + orNil(url));
  }
  void activateBasicNavUiWithTab(bool withTab) override { log.push_back("basic " + std::to_string(withTab)); }
  void pushViewWithNoStackPush(LMUIDescriptionPtr page, const std::optional<std::string>& tab, int animation,
                               bool noStackPush) override {
    // The page itself is kept as well, since the log line holds only its URL. With no tab,
    // animation 2 and noStackPush false, the line ends in "nil 2 0".
    pushed.push_back(page);
    log.push_back("show " + page->_url() + " " + orNil(tab) + " " + std::to_string(animation) + " " +
                  std::to_string(noStackPush));
  }
  void popViewWithAnimation(int animation) override { log.push_back("pop " + std::to_string(animation)); }
  void initiateImagePickerWithType(unsigned type, const std::string& url, const host::Rect& rect,
                                   host::ui::View* view) override {
    // Only the presence of a view is logged, because its address would differ from run to run.
    log.push_back("picker " + std::to_string(type) + " " + url + " " + host::toString(rect) + " " +
                  (view ? "view" : "nil"));
  }
  void initiateFacebookLogin() override { log.push_back("facebook login"); }
  void initiateFacebookLogout() override { log.push_back("facebook logout"); }
  void initiateFacebookPublish(const host::Dictionary& info) override {
    // A dictionary that can't be written as JSON is logged as "?".
    log.push_back("facebook publish " + host::writeJson(info).value_or("?"));
  }
  void initiateTwitterLogin() override { log.push_back("twitter login"); }
  void initiateTwitterLogout(const std::string& rest) override {
    // The quotes keep an empty rest visible in the line.
    log.push_back("twitter logout '" + rest + "'");
  }
  void initiateTwitterProcessPin(const std::optional<std::string>& pin) override {
    log.push_back("twitter pin " + orNil(pin));
  }
  void initiateSendSMSMessage(const std::optional<std::string>& body,
                              const std::vector<std::string>& to) override {
    // Body "hi" to "1" and "2" gives "sms hi [1] [2]"; with no recipients the line ends after the
    // body.
    std::string line = "sms " + orNil(body);
    for (const std::string& recipient : to) line += " [" + recipient + "]";
    log.push_back(line);
  }
  void initiateAffiliateRedirect(const std::string& url) override { log.push_back("affiliate " + url); }
  LMUIDescriptionPtr currentDisplayedUiDescription() override { return top; }
  LMGenericTableViewController* shownPageController() const override { return nullptr; }
  void clearTopTableSelection() override { log.push_back("clear selection"); }
  void blockUserInput(bool block) override { log.push_back("block " + std::to_string(block)); }
  // The delegate is ignored, so it hears nothing back from a dialog shown here.
  void displayDialogWithUiDescription(LMUIDescriptionPtr, LMModalViewDelegate*) override {
    log.push_back("dialog");
  }
  // Answers without logging, and for every tab: "home" gives "home.cuid".
  std::optional<std::string> tabUrlStringForTabId(const std::string& tab) override { return tab + ".cuid"; }
  void genericTableViewControllerGotTouchPoint(host::Point point, LMGenericTableViewController&,
                                               host::ui::View&) override {
    log.push_back("touch " + host::toString(point));
  }
  void genericTableViewControllerGotBackNav() override { log.push_back("back"); }
  void prefetchUrlLoaded() override { log.push_back("prefetch loaded"); }
  void noPrefetchUrlsToLoad() override { log.push_back("no prefetch"); }

  std::vector<LMUIDescriptionPtr> pushed;
};

// m_nav is declared after m_calls and m_fetch, so it is destroyed before them even if TearDown
// didn't release it.
class NavTest : public skintest::SkinTest {
 protected:
  std::vector<std::string> m_calls;
  RecordingFetchManager m_fetch;
  host::ui::Ref<RecordingNav> m_nav;

  // The log is set before the fetch manager is linked, and the link is made before start(), so
  // orders given during the start are recorded too. They stay in m_calls, so a test that wants
  // only its own lines clears it first.
  void SetUp() override {
    SkinTest::SetUp();
    m_fetch.log = &m_calls;
    client().sessionLinks().fetchManager = &m_fetch;
    host::GameKit::shared().reset();
    start();
    m_nav = host::ui::make<RecordingNav>(client(), m_calls);
    m_nav->view();
  }

  // The controller was made from the client, so it is released before the base fixture is torn
  // down. GameKit's shared state is reset here as well as in SetUp, so nothing set by one test
  // reaches the next.
  void TearDown() override {
    m_nav = nullptr;
    host::GameKit::shared().reset();
    SkinTest::TearDown();
  }

  static std::string base() { return LMPrivateSession::sharedInstance().serviceBaseUrl(); }

  // A page with data: groups of item dictionaries.
  static std::shared_ptr<LMUIDescription> page(const std::string& url, host::Array groups,
                                               host::Dictionary more = {}) {
    // The page is only built, not put in the fetch manager's cache. A "groups" entry already in
    // more is replaced by groups.
    auto description = std::make_shared<LMUIDescription>(url, 10, 0);
    more["groups"] = std::move(groups);
    description->set_mainDataDictionary(std::move(more));
    return description;
  }
  static host::Dictionary group(host::Array items, const std::string& title = "") {
    host::Dictionary dictionary{{"items", std::move(items)}};
    // An empty title leaves the key out altogether, so the group reads as one without a title.
    if (!title.empty()) dictionary["title"] = title;
    return dictionary;
  }
};

}  // namespace navtest

#endif
