// Twitter log-in and posting: composing statuses, the PIN flow end to end against the test
// service (PIN read off the page, and typed on the service's page), log-out, and the failures that
// end a log-in.

#include "LMPrivateSession.h"
#include "LMSessionTwitter.h"
#include "SessionTestSupport.h"
#include "TwitterTestSupport.h"
#include "UiTestSupport.h"

#include <host/Application.h>
#include <host/Screen.h>
#include <host/WebView.h>
#include <host/ui/BackKey.h>
#include <host/ui/Window.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using lumentest::TwitterServiceTest;

// The composing rules' cases; lengths in characters, the tag "#quillon" being 8.
TEST(TwitterComposeTest, StatusesFitTheLimit) {
  const std::string m100(100, 'm'), m130(130, 'm'), m135(135, 'm'), m200(200, 'm');
  const std::string url20 = "https://ex.test/abcd";  // 20
  const std::string url140 = "https://ex.test/" + std::string(124, 'u');
  const struct {
    std::string message, url, tags, status;
  } cases[] = {
      {m100, url20, " #a #b", m100 + " " + url20 + " #quillon  #a #b"},  // 137
      {m130, url20, "", std::string(116, 'm') + "... " + url20},         // 140
      {m200, "", "", std::string(137, 'm') + "..."},
      {m135, "", "", m135},     // the tag would need 146
      {m135, "", " #a", m135},  // with tags: the message alone
      {std::string(120, 'm'), "", " #a", std::string(120, 'm') + " #quillon  #a"},
      {m130, "", " #a", m130 + " #quillon"},  // the tag without the tags
      {m100, "", "", m100 + " #quillon"},
      {std::string(129, 'm'), "", "", std::string(129, 'm') + " #quillon"},  // 129 + 8 + 3 = 140
      {std::string(130, 'm'), "", "", std::string(130, 'm')},
      {std::string(119, 'm'), url20, "", std::string(119, 'm') + " " + url20},  // 119 + 20 + 1 = 140
      {std::string(110, 'm'), url20, " #tag",
       std::string(110, 'm') + " " + url20 + " #quillon"},  // tags dropped
      {std::string(115, 'm'), url20, " #tag", std::string(115, 'm') + " " + url20},
      {m200, url140, "", ""},  // the address alone fills the status
      {"", url20, " #a", ""},
      // Counted and cut by characters, never inside one.
      {std::string(70, 'm') + std::string(70, 'x') + "\xC3\xA9\xC3\xA9", "", "",
       std::string(70, 'm') + std::string(67, 'x') + "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.size());
    EXPECT_EQ(c.status, LMSessionTwitter::twitterComposeMessage(c.message, c.url, c.tags));
  }
  EXPECT_EQ("", LMSessionTwitter::twitterTrimMessage("abcdef", 3));
  EXPECT_EQ("a...", LMSessionTwitter::twitterTrimMessage("abcdef", 4));
  EXPECT_EQ("\xC3\xA9\xC3\xA9...",
            LMSessionTwitter::twitterTrimMessage("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5));
}

// The calls it hears; a page asked for while the dialog still covers the window is noted so.
struct RecordingTwitterDelegate : LMTwitterDelegate {
  const host::ui::Window* window = nullptr;
  std::vector<std::string> calls;
  void twitterSessionRequiredPageRefresh() override { calls.push_back("refresh"); }
  void twitterSessionRequiredPageRefreshWithUrl(const std::string& url) override {
    calls.push_back("refresh " + url + (window->subviews().empty() ? "" : " under the dialog"));
  }
  void twitterUserLogin(const std::string& url) override { calls.push_back("login " + url); }
};

class TwitterLoginTest : public TwitterServiceTest {
 protected:
  void SetUp() override {
    TwitterServiceTest::SetUp();
    host::WebView::setRemotePages([this](const std::string& url) -> std::optional<std::string> {
      m_pagesLoaded.push_back(url);
      return std::string("<html><title>Authorize</title></html>");
    });
    m_delegate.window = &m_window;
    client().sessionTwitter().setTwitterDelegate(&m_delegate);
  }

  // The session's Twitter part, which does the work the session passes on.
  LMSessionTwitter& twitterPart() { return client().sessionTwitter(); }
  TwitterDialogController* dialog() { return twitterPart().twitter().dialogController(); }

  // Starts a log-in and waits for the authorisation page; its text and form count are as given.
  host::WebView* openAuthorisationPage(const std::string& text, const std::string& forms = "0") {
    client().sessionTwitter().twitterLogin();
    EXPECT_TRUE(dialog() && dialog()->view()->window() == &m_window);
    if (!run([&] { return dialog() && dialog()->webView(); })) return nullptr;
    host::WebView& page = dialog()->webView()->page();
    page.setScriptHandler([text, forms](const std::string& script) -> std::optional<std::string> {
      if (script == "document.body.innerText") return text;
      if (script == "document.forms.length") return forms;
      return std::nullopt;
    });
    return &page;
  }
  bool delegateCalls(size_t count) {
    return run([&] { return m_delegate.calls.size() >= count; });
  }
  // The main loop's queued work (dialog tear-down) done.
  void settle() {
    for (int turn = 0; turn < 3; ++turn) host::RunLoop::main().runPending();
  }

  host::ui::Window m_window{host::Rect{0, 0, 320, 480}};
  RecordingTwitterDelegate m_delegate;
  std::vector<std::string> m_pagesLoaded;
};

TEST_F(TwitterLoginTest, PinReadOffThePageLogsInPostsAndLogsOut) {
  ASSERT_NE(nullptr, openAuthorisationPage("Authorised. Your PIN: 7654321. Return to the game."));
  ASSERT_TRUE(delegateCalls(1));
  const std::string base = "https://lumen.test/lumen/";
  EXPECT_EQ(
      "login " + base +
          "twitter_settings.cuid?twitterToken=access-2-token&twitterSecretToken=access-2-secret%2F%2B%3D",
      m_delegate.calls[0]);
  ASSERT_EQ(1u, m_pagesLoaded.size());
  EXPECT_EQ("https://127.0.0.1:" + std::to_string(m_service.port()) +
                "/oauth/authorize?oauth_token=request-1-token",
            m_pagesLoaded[0]);
  settle();
  EXPECT_EQ(nullptr, dialog());
  EXPECT_TRUE(m_window.subviews().empty());

  // Logged in, and still after a restart.
  EXPECT_TRUE(twitterPart().twitter().isLoggedIn());
  EXPECT_EQ(1, host::UserDefaults::standard().integerForKey("oauth_token_authorized"));
  EXPECT_EQ("quill_tester", host::UserDefaults::standard().stringForKey("screen_name"));
  EXPECT_EQ("access-2-token",
            host::FileCredentialStore(credentialFolder()).read("oauth_token").value.value_or(""));
  EXPECT_TRUE(Twitter(session()).isLoggedIn());

  twitterPart().twitterPostMessage("Level 3 cleared", "https://x.test/s", std::vector<std::string>{"a", "b"});
  ASSERT_TRUE(run([&] { return twitterRequests().size() == 3; }));
  const nlohmann::json post = twitterRequests()[2];
  EXPECT_EQ("ok", post["check"]);
  EXPECT_EQ("status=Level%203%20cleared%20https%3A%2F%2Fx.test%2Fs%20%23quillon%20%20%23a%20%23b",
            post["body"]);

  client().sessionTwitter().twitterLogout(true, false);
  ASSERT_EQ(2u, m_delegate.calls.size());
  EXPECT_EQ("refresh " + base + "twitter_settings.cuid?logout=1", m_delegate.calls[1]);
  EXPECT_FALSE(twitterPart().twitter().isLoggedIn());
  EXPECT_FALSE(host::FileCredentialStore(credentialFolder()).read("oauth_token").value);
  EXPECT_FALSE(host::FileCredentialStore(credentialFolder()).read("oauth_token_secret").value);
  EXPECT_FALSE(Twitter(session()).isLoggedIn());

  // Logged out, nothing is posted.
  twitterPart().twitterPostMessage("After");
  settle();
  EXPECT_EQ(3u, twitterRequests().size());
}

// With the browser engine: the user signs in on the service's page by typing into its form, and
// the dialog reads the PIN off the page that follows.
TEST_F(TwitterLoginTest, SignInTypedIntoTheRealPageEndsWithThePinRead) {
  host::WebView::setScriptedPages(false);
  client().sessionTwitter().twitterLogin();
  ASSERT_TRUE(run([&] { return dialog() && dialog()->webView(); }));
  ASSERT_NO_FATAL_FAILURE(signInOnPage(dialog()->webView()->page(), "quill-password"));
  ASSERT_TRUE(delegateCalls(1));
  EXPECT_EQ(0u, m_delegate.calls[0].rfind("login ", 0)) << m_delegate.calls[0];
  EXPECT_TRUE(twitterPart().twitter().isLoggedIn());
}

// Twitter showed the PIN where the dialog cannot read it: the next link sends the user to type it,
// on a page asked for once the dialog has gone (a page shown under it would take no touch).
TEST_F(TwitterLoginTest, TypedPinCompletesTheLogIn) {
  host::WebView* page = openAuthorisationPage("Authorised. Your PIN is 765 4321");
  ASSERT_NE(nullptr, page);
  ASSERT_TRUE(run([&] { return dialog()->pinDisplayed(); }));
  EXPECT_TRUE(m_delegate.calls.empty());

  page->clickLink("https://help.example.test/pin");
  ASSERT_TRUE(delegateCalls(1));
  EXPECT_EQ(std::vector<std::string>{"refresh https://lumen.test/lumen/twitter_pin.cuid"}, m_delegate.calls);
  settle();
  ASSERT_NE(nullptr, dialog());  // closed, but kept to hear the typed PIN
  EXPECT_EQ(nullptr, dialog()->webView());
  EXPECT_TRUE(m_window.subviews().empty());

  client().sessionTwitter().twitterProcessManualPinEntry(lumentest::TWITTER_PIN);
  ASSERT_TRUE(delegateCalls(2));
  EXPECT_EQ(0u, m_delegate.calls[1].find(
                    "login https://lumen.test/lumen/twitter_settings.cuid?twitterToken=access-"));
  EXPECT_TRUE(twitterPart().twitter().isLoggedIn());
}

TEST_F(TwitterLoginTest, EveryFailureEndsInARefresh) {
  const std::string web = "https://127.0.0.1:" + std::to_string(m_service.port());
  const struct {
    const char* name;
    std::function<void(host::WebView&)> fail;
  } failures[] = {
      {"close button",
       [this](host::WebView&) {
         dialog()->webView()->closeButton()->sendActionsForControlEvents(host::ui::Control::TOUCH_UP_INSIDE);
       }},
      {"Back key", [](host::WebView&) { EXPECT_TRUE(host::ui::BackKey::press()); }},
      {"empty typed PIN",
       [this](host::WebView&) { client().sessionTwitter().twitterProcessManualPinEntry(""); }},
      {"page failed",
       [web](host::WebView& page) {
         page.clickLink(web + "/logout");
         page.failLoad({host::URL_ERROR_DOMAIN, host::URL_ERROR_NOT_CONNECTED_TO_INTERNET});
       }},
      {"wrong PIN",
       [this](host::WebView&) { client().sessionTwitter().twitterProcessManualPinEntry("1234567"); }},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    m_delegate.calls.clear();
    host::WebView* page = openAuthorisationPage("no pin here", "1");
    ASSERT_NE(nullptr, page);
    ASSERT_TRUE(run([&] { return !page->isLoading(); }));
    failure.fail(*page);
    ASSERT_TRUE(delegateCalls(1));
    EXPECT_EQ(std::vector<std::string>{"refresh"}, m_delegate.calls);
    settle();
    EXPECT_EQ(nullptr, dialog());
    EXPECT_FALSE(twitterPart().twitter().isLoggedIn());
  }

  // No request token at all, from a client whose Twitter answers nothing.
  LMClientSettings offline = client().settings();
  offline.setTwitterWebHost("127.0.0.1:" + std::to_string(lumentest::LumenTestService::closedPort()));
  useSettings(offline);
  client().sessionTwitter().setTwitterDelegate(&m_delegate);
  m_delegate.calls.clear();
  client().sessionTwitter().twitterLogin();
  ASSERT_TRUE(delegateCalls(1));
  EXPECT_EQ(std::vector<std::string>{"refresh"}, m_delegate.calls);
}

// The dialog keeps the user on Twitter's HTTPS sign-in pages; other links leave it.
TEST_F(TwitterLoginTest, DialogLoadsOnlyTwitterSignInPagesOverHttps) {
  host::WebView* page = openAuthorisationPage("no pin here", "1");
  ASSERT_NE(nullptr, page);
  ASSERT_TRUE(run([&] { return !page->isLoading(); }));
  const std::string web = "https://127.0.0.1:" + std::to_string(m_service.port());
  const std::pair<std::string, bool> links[] = {
      {web + "/logout", true},
      {web + "/intent/session?x=1", true},
      {web + "/account/new", true},
      {"http://127.0.0.1:" + std::to_string(m_service.port()) + "/account/new", false},
      {"http://127.0.0.1:" + std::to_string(m_service.port()) + "/oauth/authorize", false},
      {"https://127.0.0.1:1/oauth/authorize", false},
      {"https://evil.test/" + web, false},
      {web + "/settings", false},
  };
  for (const auto& [url, kept] : links) {
    page->clickLink(url);
    EXPECT_EQ(kept, page->isLoading()) << url;
    settle();
  }
  // The same page is never asked for twice at once; a cancelled load is no failure.
  page->clickLink(web + "/logout");
  EXPECT_TRUE(page->isLoading());
  EXPECT_FALSE(dialog()->shouldStartLoad(*page, web + "/logout", host::NavigationType::LINK_CLICKED));
  page->clickLink(web + "/account/new");
  settle();
  EXPECT_TRUE(m_delegate.calls.empty());
}

TEST(TwitterDialogPinTest, PinIsARunOfSevenDigitsThatSomethingFollows) {
  const std::pair<const char*, const char*> cases[] = {
      {"Your PIN: 1234567.", "1234567"},
      {"Your PIN: 1234567", nullptr},
      {"12345678 then 7654321 ", "7654321"},
      {"123456 and 1234567\n", "1234567"},
      {"no digits", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, pin] : cases) {
    const auto found = TwitterDialogController::locateAuthPin(text);
    EXPECT_EQ(pin ? std::optional<std::string>(pin) : std::nullopt, found) << text;
  }
  const std::pair<std::optional<std::string>, bool> pins[] = {
      {"1234567", true},     {"123456", false}, {"12345678", false}, {"12a4567", false}, {"123 567", false},
      {std::nullopt, false}, {"123-456", true}, {"+123456", true},   {"123456-", false},
  };
  for (const auto& [pin, valid] : pins)
    EXPECT_EQ(valid, TwitterDialogController::validateAuthPin(pin)) << pin.value_or("nil");
}

}  // namespace

namespace {

// The dialog on a tablet turned to landscape: 0.8 of the application frame less 20 points each
// way, in even sizes so that its edges fall on whole points, centred, turned as the session turns
// its views; the close button 25 points from the right.
TEST(TwitterDialogLayoutTest, FillsTheScreenTurnedWithTheDevice) {
  host::ScriptedPagesScope scripted;
  host::Paths::setUserDataDirectory(hosttest::testFolder());
  host::Application& application = host::Application::shared();
  for (const bool tablet : {true, false}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    if (tablet) host::Screen::main().configure(768, 1024, 1);
    application.setStatusBarOrientation(host::INTERFACE_LANDSCAPE_RIGHT);
    LumenClient client;
    LMPrivateSession& session = client.session();
    session.setCurrentDeviceOrientation(host::INTERFACE_LANDSCAPE_RIGHT);

    auto dialog = host::ui::make<TwitterDialog>("about:blank", nullptr, session);
    const host::Rect frame = host::Screen::main().applicationFrame();
    // Beside the status bar, the tablet's 0.8 of 1024 by 748 points is 819.2 by 598.4.
    uitest::expectRect(dialog->bounds(), tablet ? host::Rect{0, 0, 798, 578} : host::Rect{0, 0, 460, 280});
    EXPECT_FLOAT_EQ(frame.x + std::ceil(frame.width / 2), dialog->center().x);
    EXPECT_FLOAT_EQ(frame.y + std::ceil(frame.height / 2), dialog->center().y);
    EXPECT_EQ(session.workaroundTransformForCurrentDeviceOrientation(), dialog->transform());
    const host::Rect shown = dialog->frame();
    for (const float edge : {shown.x, shown.y, shown.maxX(), shown.maxY()})
      EXPECT_NEAR(std::round(edge), edge, uitest::TOLERANCE);
    EXPECT_NEAR(dialog->bounds().width - 25, dialog->closeButton()->frame().x, 1e-3);
    EXPECT_FLOAT_EQ(5, dialog->closeButton()->frame().y);
    EXPECT_EQ(host::INTERFACE_LANDSCAPE_RIGHT, dialog->orientation());

    // Face up is no orientation to turn to, nor is the one it has.
    EXPECT_FALSE(dialog->shouldRotateToOrientation(5));
    EXPECT_FALSE(dialog->shouldRotateToOrientation(host::INTERFACE_LANDSCAPE_RIGHT));
    EXPECT_TRUE(dialog->shouldRotateToOrientation(host::INTERFACE_PORTRAIT));

    // Gone before the status bar turns back, so that no animation of its own keeps it.
    dialog = nullptr;
    host::Screen::main().configure(320, 480, 2);
    application.setStatusBarOrientation(host::INTERFACE_PORTRAIT);
  }
  while (host::RunLoop::main().runPending()) {
  }
}

}  // namespace
