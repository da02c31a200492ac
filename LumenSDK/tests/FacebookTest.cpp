// Facebook: log-in in both modes end to end against the test service (its pages pressed as a user
// would), the publish dialog and message posts with their attachment and action links, the
// player's information telling the service of the identity, log-out, and the failures and
// cancellations that end a request.

#include "LMDataStore.h"
#include "LMPrivateSession.h"
#include "LMSessionFacebook.h"
#include "SessionTestSupport.h"
#include "TwitterDialogController.h"
#include "TwitterTestSupport.h"
#include "UiTestSupport.h"

#include <host/Application.h>
#include <host/Clock.h>
#include <host/Json.h>
#include <host/PercentEncoding.h>
#include <host/Screen.h>
#include <host/WebView.h>
#include <host/ui/BackKey.h>
#include <host/ui/InterfaceTurn.h>
#include <host/ui/Window.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

namespace {

using lumentest::TwitterServiceTest;

// The service's answers for tokens a test gives (see FacebookService in the service).
const char* const SERVICE_ERROR_TOKEN = "service-error";
const char* const CUT_TOKEN = "cut-short";
const char* const NO_ID_TOKEN = "no-id";
// The token the service's first log-in issues, and how it reaches the service's page.
const char* const FIRST_TOKEN = "fb 1/tok+en=\xC3\xA9";
const char* const FIRST_TOKEN_ESCAPED = "fb%201%2Ftok%2Ben%3D%C3%A9";
const char* const BASE = "https://lumen.test/lumen/";

struct RecordingFacebookDelegate : LMFacebookDelegate {
  std::vector<std::string> calls;
  void facebookSessionRequiredPageRefresh() override { calls.push_back("refresh"); }
  void facebookSessionRequiredPageRefreshWithUrl(const std::string& url) override {
    calls.push_back("refresh " + url);
  }
  void facebookUserLogin(const std::string& url) override { calls.push_back("login " + url); }
  void facebookDidPublish() override { calls.push_back("published"); }
};

struct Fetch : host::HttpConnectionDelegate {
  std::string body;
  bool over = false;
  void didReceiveResponse(long, const std::string&) override { body.clear(); }
  void didReceiveData(const char* bytes, size_t size) override { body.append(bytes, size); }
  void didFinishLoading() override { over = true; }
  void didFailWithError(const std::string&) override { over = true; }
};

// A page of the browser engine showing what the service's echo received.
class EchoPage : public host::WebViewDelegate {
 public:
  explicit EchoPage(const std::string& url) {
    m_view.setDelegate(this);
    m_view.loadRequest(url);
  }
  bool over() const { return m_over; }
  // The Cookie header the page sent.
  std::string cookie() {
    return m_view.evaluateJavaScript("JSON.parse(document.body.innerText).cookie").value_or("no echo");
  }

  bool shouldStartLoad(host::WebView&, const std::string&, host::NavigationType) override { return true; }
  void didFinishLoad(host::WebView&) override { m_over = true; }
  void didFailLoad(host::WebView&, const host::URLError&) override { m_over = true; }

 private:
  host::WebView m_view{host::Rect{0, 0, 100, 100}};
  bool m_over = false;
};

// The decoded parameters of a URL's query.
std::map<std::string, std::string> queryOf(const std::string& url) {
  std::map<std::string, std::string> parameters;
  const size_t start = url.find('?');
  if (start == std::string::npos) return parameters;
  std::stringstream items(url.substr(start + 1));
  for (std::string item; std::getline(items, item, '&');) {
    const size_t equals = item.find('=');
    parameters[*host::percentDecodeUTF8(item.substr(0, equals))] =
        *host::percentDecodeUTF8(equals == std::string::npos ? "" : item.substr(equals + 1));
  }
  return parameters;
}

std::optional<std::string> valueOf(const std::map<std::string, std::string>& parameters, const char* name) {
  const auto it = parameters.find(name);
  return it == parameters.end() ? std::nullopt : std::optional(it->second);
}

class FacebookTest : public TwitterServiceTest {
 protected:
  void SetUp() override {
    TwitterServiceTest::SetUp();
    LMClientSettings settings = client().settings();
    const std::string host = "127.0.0.1:" + std::to_string(m_service.port());
    settings.setFacebookWebHost(host);
    settings.setFacebookApiHost(host);
    settings.setFacebookAppId(m_credentials.facebookAppId);
    useSettings(settings);
    host::WebView::setRemotePages([this](const std::string& url) -> std::optional<std::string> {
      m_pagesLoaded.push_back(url);
      if (m_pagesFail) return std::nullopt;
      return std::string("<html><title>Facebook</title></html>");
    });
    client().sessionFacebook().setFacebookDelegate(&m_delegate);
  }

  // The session's Facebook part, which does the work the session passes on.
  LMSessionFacebook& facebookPart() { return client().sessionFacebook(); }
  LMFacebook& facebook() { return facebookPart().getFacebook(); }
  host::FacebookDialog* dialog() { return facebook().openDialog(); }
  std::string permission() {
    return LMDataStore::sharedInstance()->valueForKey(LMDataStore::FB_PERMISSION).stringValue();
  }

  // The open dialog's page once loaded, as the test's pages gave it.
  std::string dialogPage() {
    EXPECT_TRUE(dialog() && dialog()->superview() == &m_window);
    if (!dialog() || !run([&] { return !dialog()->page().isLoading(); })) return "";
    return dialog()->page().url();
  }
  // The user presses the link named id on the open dialog's page, which the service serves.
  void press(const std::string& id) {
    const std::string page = fetch(dialogPage());
    std::smatch link;
    ASSERT_TRUE(std::regex_search(page, link, std::regex("id=\"" + id + "\" href=\"([^\"]*)\""))) << page;
    dialog()->page().clickLink(std::regex_replace(link[1].str(), std::regex("&amp;"), "&"));
  }
  // The user signs in on the open log-in page, as its form posts the name and password: the page
  // moves on to the redirect with the token.
  void allow() {
    const std::string page = post(dialogPage(), "username=quill&password=quill-password");
    std::smatch moveOn;
    ASSERT_TRUE(std::regex_search(page, moveOn, std::regex("content=\"0;url=([^\"]*)\""))) << page;
    // The session the answer gave is the pages' (which stand in for them here), not the HTTP client's.
    host::HttpClient::shared().deleteCookies("127.0.0.1");
    dialog()->page().clickLink(std::regex_replace(moveOn[1].str(), std::regex("&amp;"), "&"));
  }
  // Answers a request of url (with the HTTP client's cookies, and cookie when given).
  std::string fetch(const std::string& url, const std::string& cookie = "") {
    host::HttpRequest request;
    request.url = url;
    if (!cookie.empty()) request.setHeader("Cookie", cookie);
    return answer(request);
  }
  // Answers the form posted to url.
  std::string post(const std::string& url, const std::string& form) {
    host::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = form;
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    return answer(request);
  }
  std::string answer(const host::HttpRequest& request) {
    Fetch fetch;
    EXPECT_NE(0u, host::HttpClient::shared().start(request, &fetch));
    EXPECT_TRUE(run([&] { return fetch.over; }));
    return fetch.body;
  }
  // The Cookie header the page sent once it is loaded.
  std::string cookieSentBy(EchoPage& page) {
    EXPECT_TRUE(run([&] { return page.over(); }));
    return page.cookie();
  }
  std::string serviceUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_service.port()) + path;
  }
  bool delegateCalls(size_t count) {
    return run([&] { return m_delegate.calls.size() >= count; });
  }
  // Logs in in mode 1 and waits for the identity page.
  void logIn() {
    client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN, {});
    allow();
    ASSERT_TRUE(delegateCalls(1));
    m_delegate.calls.clear();
  }
  // With the browser engine: opens the log-in and signs in on its page by typing.
  void signInOnTheLogInPage() {
    client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN, {});
    ASSERT_TRUE(dialog());
    ASSERT_NO_FATAL_FAILURE(signInOnPage(dialog()->page(), "quill-password"));
  }
  // With the browser engine: the player shares (a log-in to publish); once the dialog comes to the
  // log-in form or to the publish dialog, it is closed. Answers the Facebook paths asked meanwhile.
  std::vector<std::string> share() {
    const size_t before = facebookRequests().size();
    client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_PUBLISH,
                                                                 {});
    EXPECT_TRUE(run([&] {
      const std::string title =
          dialog() ? dialog()->page().evaluateJavaScript("document.title").value_or("") : "";
      return title == "Log in" || title == "Publish";
    }));
    if (dialog()) dialog()->cancel();
    settle();
    m_delegate.calls.clear();
    const std::vector<std::string> requests = facebookRequests();
    return std::vector<std::string>(requests.begin() + long(before), requests.end());
  }
  // The main loop's queued work (dialog and request tear-down) done.
  void settle() {
    for (int turn = 0; turn < 3; ++turn) host::RunLoop::main().runPending();
  }
  // The service's records of the Facebook paths, "path check".
  std::vector<std::string> facebookRequests() const {
    std::vector<std::string> records;
    for (const nlohmann::json& record : twitterRequests())
      records.push_back(record["path"].get<std::string>() + " " + record["check"].get<std::string>());
    return records;
  }

  host::ui::Window m_window{host::Rect{0, 0, 320, 480}};
  RecordingFacebookDelegate m_delegate;
  std::vector<std::string> m_pagesLoaded;
  bool m_pagesFail = false;
};

TEST_F(FacebookTest, LogInTellsTheServiceOfTheIdentity) {
  client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN, {});
  EXPECT_EQ("NO", permission());
  EXPECT_TRUE(facebookPart().userWasAskedForFacebookInput());
  host::FacebookDialog* first = dialog();
  const auto login = queryOf(dialogPage());
  EXPECT_EQ("100000000042", login.at("client_id"));
  EXPECT_EQ("publish_stream,offline_access", login.at("scope"));

  // A second request while the first is open does nothing.
  client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_PUBLISH, {});
  EXPECT_EQ(first, dialog());
  EXPECT_EQ(LMSessionFacebook::FACEBOOK_MODE_LOGIN, facebookPart().facebookRequestMode());

  allow();
  ASSERT_TRUE(delegateCalls(1));
  // The id as the service gave it; the token escaped whole, "/", "+" and "=" included.
  EXPECT_EQ(std::vector<std::string>{std::string("login ") + BASE +
                                     "facebook_settings.cuid?facebookID=100042&facebookAccessToken=" +
                                     FIRST_TOKEN_ESCAPED},
            m_delegate.calls);
  EXPECT_EQ(FIRST_TOKEN, facebook().accessToken());
  EXPECT_FALSE(facebook().expirationDate());  // offline access
  EXPECT_FALSE(facebookPart().userWasAskedForFacebookInput());
  EXPECT_EQ((std::vector<std::string>{"/dialog/oauth ok", "/me ok"}), facebookRequests());
  // The graph request carried the token in its header only, which the service found right and left
  // out of its record.
  const nlohmann::json me = twitterRequests().back();
  EXPECT_EQ("OAuth ****", me["headers"]["authorization"]);
  EXPECT_EQ("", me["query"]);
  settle();
  EXPECT_EQ(nullptr, dialog());
  EXPECT_TRUE(m_window.subviews().empty());

  // Neither form of the token ever reaches the log.
  host::SystemLog::write(std::string("token ") + FIRST_TOKEN + " " + FIRST_TOKEN_ESCAPED);
  EXPECT_EQ("token **** ****", m_log.back());
}

// With the browser engine: the user signs in on the service's log-in page by typing into its form;
// the page leads to the redirect with the token, and the service hears of the identity.
TEST_F(FacebookTest, SignInTypedIntoTheRealLogInPageTellsTheServiceOfTheIdentity) {
  host::WebView::setScriptedPages(false);
  client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN, {});
  ASSERT_TRUE(dialog());
  ASSERT_NO_FATAL_FAILURE(signInOnPage(dialog()->page(), "quill-password"));
  ASSERT_TRUE(delegateCalls(1));
  const std::string expected =
      std::string("login ") + BASE + "facebook_settings.cuid?facebookID=100042&facebookAccessToken=";
  EXPECT_EQ(0u, m_delegate.calls[0].rfind(expected, 0)) << m_delegate.calls[0];
  EXPECT_FALSE(facebookPart().userWasAskedForFacebookInput());
}

TEST_F(FacebookTest, LogInToPublishOpensThePublishDialog) {
  const host::Dictionary publish{{"name", "Level 3"}, {"href", "https://ex.test/l3"}};
  client().sessionFacebook().facebookDisplayLoginDialogForMode(
      LMSessionFacebook::FACEBOOK_MODE_PUBLISH, {{LMSessionFacebook::FACEBOOK_PUBLISH_INFO, publish}});
  allow();
  ASSERT_TRUE(run([&] { return m_pagesLoaded.size() == 2; }));
  EXPECT_TRUE(facebookPart().userWasAskedForFacebookInput());
  const auto parameters = queryOf(dialogPage());
  EXPECT_EQ(*host::writeJson(publish), parameters.at("attachment"));
  EXPECT_EQ("", parameters.at("action_links"));
  EXPECT_EQ("100000000042", parameters.at("api_key"));
  EXPECT_EQ("Share on Facebook", parameters.at("user_message_prompt"));
  EXPECT_EQ(0u, m_pagesLoaded[1].find("https://127.0.0.1:" + std::to_string(m_service.port()) +
                                      "/dialog/stream.publish?"));

  press("publish");
  EXPECT_EQ((std::vector<std::string>{"published", "refresh"}), m_delegate.calls);
  EXPECT_EQ("YES", permission());
  EXPECT_FALSE(facebookPart().userWasAskedForFacebookInput());
  EXPECT_EQ("/dialog/stream.publish ok", facebookRequests().back());
}

// A log-in that succeeds after a dialog already gave permission only tells the service.
TEST_F(FacebookTest, LogInWithPermissionGivenOnlyTellsTheService) {
  client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_PUBLISH, {});
  LMDataStore::sharedInstance()->setValue(LMDataStore::FB_PERMISSION, host::Value("YES"));
  allow();
  ASSERT_TRUE(delegateCalls(1));
  EXPECT_EQ(0u, m_delegate.calls[0].find("login "));
  EXPECT_EQ(1u, m_pagesLoaded.size());  // no publish dialog
}

TEST_F(FacebookTest, EveryEndOfALogInOrDialogReloadsThePage) {
  const struct {
    const char* name;
    int mode;  // 0: a message post's dialog after a log-in
    // "deny"/"skip" pressed, "close", "back" (the Back key), "fail" (the page does not load) or
    // "crlf" (a token with a line break)
    const char* action;
    const char* permission;
  } cases[] = {
      {"log-in refused", 1, "deny", "NO"},
      {"log-in closed", 1, "close", "NO"},
      {"log-in backed out of", 1, "back", "NO"},
      {"log-in page fails", 1, "fail", "NO"},
      {"log-in answer unfit for a header", 1, "crlf", "NO"},
      {"publish skipped", 0, "skip", "NO"},
      {"publish closed", 0, "close", "NO"},
      {"publish page fails", 0, "fail", "NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_delegate.calls.clear();
    m_pagesFail = false;
    if (c.mode == 0) {
      if (facebook().accessToken().empty()) logIn();
      facebookPart().facebookPostMessage("Hi", "", "", "", "", "", {});
    } else {
      client().sessionFacebook().facebookDisplayLoginDialogForMode(c.mode, {});
    }
    ASSERT_TRUE(facebookPart().userWasAskedForFacebookInput());
    if (std::string(c.action) == "close") {
      dialog()->closeButton()->sendActionsForControlEvents(host::ui::Control::TOUCH_UP_INSIDE);
    } else if (std::string(c.action) == "back") {
      EXPECT_TRUE(host::ui::BackKey::press());
    } else if (std::string(c.action) == "fail") {
      m_pagesFail = true;
    } else if (std::string(c.action) == "crlf") {
      dialog()->page().clickLink("https://127.0.0.1:" + std::to_string(m_service.port()) +
                                 "/connect/login_success.html#access_token=a%0D%0AX-More:%201");
    } else {
      press(c.action);
    }
    ASSERT_TRUE(delegateCalls(1));
    EXPECT_EQ(std::vector<std::string>{"refresh"}, m_delegate.calls);
    EXPECT_EQ(c.permission, permission());
    EXPECT_FALSE(facebookPart().userWasAskedForFacebookInput());
    settle();
    EXPECT_EQ(nullptr, dialog());
  }
}

TEST_F(FacebookTest, MessagePostsCarryTheirAttachmentAndActionLinks) {
  logIn();
  const host::Array media{host::Dictionary{{"type", "image"}, {"src", "https://ex.test/i.png"}}};
  const struct {
    std::string message, title, titleUrl, caption, actionName, actionUrl;
    host::Array media;
    std::optional<std::string> attachment, actionLinks;
  } cases[] = {
      {"Beat it", "Level 3", "https://ex.test/l3", "3 stars", "Play", "https://ex.test/play", media,
       R"({"caption":"3 stars","description":"Beat it","href":"https://ex.test/l3","media":[{"src":"https://ex.test/i.png","type":"image"}],"name":"Level 3"})",
       R"([{"href":"https://ex.test/play","text":"Play"}])"},
      {"Beat it", "", "", "", "Play", "", {}, R"({"description":"Beat it"})", std::nullopt},
      {"", "", "", "", "", "https://ex.test/play", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + c.actionName + c.actionUrl);
    m_pagesLoaded.clear();
    facebookPart().facebookPostMessage(c.message, c.title, c.titleUrl, c.caption, c.actionName, c.actionUrl,
                                       c.media);
    EXPECT_TRUE(facebookPart().userWasAskedForFacebookInput());
    const auto parameters = queryOf(dialogPage());
    EXPECT_EQ(c.attachment, valueOf(parameters, "attachment"));
    EXPECT_EQ(c.actionLinks, valueOf(parameters, "action_links"));
    // The session's token goes with the dialog, which the service checks.
    EXPECT_EQ(FIRST_TOKEN, parameters.at("access_token"));
  }
  press("publish");
  EXPECT_EQ("YES", permission());
  EXPECT_EQ("/dialog/stream.publish ok", facebookRequests().back());
}

TEST_F(FacebookTest, LogOutExpiresTheSessionAndShowsTheLoggedOutPage) {
  logIn();
  client().sessionFacebook().facebookLogout(true, false);
  EXPECT_EQ(std::vector<std::string>{std::string("refresh ") + BASE + "facebook_settings.cuid?logout=1"},
            m_delegate.calls);
  EXPECT_TRUE(facebook().accessToken().empty());
  EXPECT_FALSE(facebook().isSessionValid());
  ASSERT_TRUE(run([&] { return facebook().pendingRequests() == 0; }));
  EXPECT_EQ("/method/auth.expireSession ok", facebookRequests().back());
  EXPECT_EQ("OAuth ****", twitterRequests().back()["headers"]["authorization"]);

  // The expired token is refused from now on.
  facebook().setAccessToken(FIRST_TOKEN, std::nullopt);
  m_delegate.calls.clear();
  facebookPart().facebookRequestUserInformation();
  ASSERT_TRUE(delegateCalls(1));
  EXPECT_EQ(std::vector<std::string>{"refresh"}, m_delegate.calls);
  EXPECT_EQ("/me unknown access token", facebookRequests().back());
}

TEST_F(FacebookTest, ClientOnlyLogOutTellsFacebookNothing) {
  logIn();
  const size_t requests = facebookRequests().size();
  client().sessionFacebook().facebookLogout(false, true);
  EXPECT_TRUE(m_delegate.calls.empty());
  EXPECT_TRUE(facebook().accessToken().empty());
  EXPECT_EQ(0u, facebook().pendingRequests());
  settle();
  EXPECT_EQ(requests, facebookRequests().size());
}

// With the browser engine: the log-in page's cookie stays with the pages until the log-out, which
// deletes it there, and the HTTP client's cookie of the log-in host too, before the delegate
// reloads the page.
TEST_F(FacebookTest, LogOutDeletesTheLogInHostsCookiesOfThePagesAndTheHttpClient) {
  struct CookiesAtReload : RecordingFacebookDelegate {
    std::string site;
    std::vector<std::string> pages{"no reload"}, http{"no reload"};
    void facebookSessionRequiredPageRefreshWithUrl(const std::string& url) override {
      RecordingFacebookDelegate::facebookSessionRequiredPageRefreshWithUrl(url);
      pages = host::WebView::cookies(site);
      http = host::HttpClient::shared().cookies();
    }
  } reload;
  reload.site = serviceUrl("/");
  host::WebView::setScriptedPages(false);
  post(serviceUrl("/plain/j_spring_security_check"), "");
  ASSERT_EQ(1u, host::HttpClient::shared().cookies().size());
  client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN, {});
  ASSERT_TRUE(dialog());
  ASSERT_NO_FATAL_FAILURE(signInOnPage(dialog()->page(), "quill-password"));
  ASSERT_TRUE(delegateCalls(1));
  EchoPage signedIn(serviceUrl("/plain/echo"));
  EXPECT_TRUE(std::regex_match(cookieSentBy(signedIn), std::regex("LUMENSESSION=[^;]+")));

  client().sessionFacebook().setFacebookDelegate(&reload);
  client().sessionFacebook().facebookLogout(true, false);
  EXPECT_EQ(std::vector<std::string>{}, reload.pages);
  EXPECT_EQ(std::vector<std::string>{}, reload.http);
  EchoPage loggedOut(serviceUrl("/plain/echo"));
  EXPECT_EQ("", cookieSentBy(loggedOut));
}

// With the browser engine, in a client wired as the game wires it. A player signed in on the
// log-in page shares at once: the log-in page moves on with its session's cookie (one it did not
// give signs no one in) and the publish dialog opens. A change of player and a sign-out each leave
// that player's Facebook behind: the token and the log-in host's cookies (the pages' and the HTTP
// client's) are gone, Facebook is not told and the page is not reloaded; the next player who shares
// is asked to sign in.
TEST_F(FacebookTest, TheSignedInPlayerSharesAtOnceAndTheNextIsAskedToSignIn) {
  LMClientSettings settings = client().settings();
  settings.setServiceHost("127.0.0.1:" + std::to_string(m_service.port()));  // the player's record
  useSettings(settings);
  client().installParts();
  client().sessionFacebook().setFacebookDelegate(&m_delegate);
  const std::string logInPage = serviceUrl(
      "/dialog/oauth?client_id=100000000042&response_type=token&scope=publish_stream%2Coffline_access"
      "&redirect_uri=https%3A%2F%2F127.0.0.1%2Fconnect%2Flogin_success.html");
  host::WebView::setScriptedPages(false);
  for (const bool switched : {true, false}) {
    SCOPED_TRACE(switched ? "switched" : "signed out");
    post(serviceUrl("/plain/j_spring_security_check"), "");
    ASSERT_NO_FATAL_FAILURE(signInOnTheLogInPage());
    ASSERT_TRUE(delegateCalls(1));
    m_delegate.calls.clear();
    EXPECT_NE(std::string::npos, fetch(logInPage, "LUMENSESSION=made-up").find("<form"));
    EXPECT_EQ((std::vector<std::string>{"/dialog/oauth ok", "/dialog/stream.publish ok"}), share());
    ASSERT_FALSE(host::WebView::cookies(serviceUrl("/")).empty());
    ASSERT_FALSE(host::HttpClient::shared().cookies().empty());

    LMLoginHandler& handler = client().loginHandler();
    switched ? handler.userWasSwitched() : handler.userWasSignedOut();
    EXPECT_TRUE(facebook().accessToken().empty());
    EXPECT_EQ(std::vector<std::string>{}, host::WebView::cookies(serviceUrl("/")));
    EXPECT_EQ(std::vector<std::string>{}, host::HttpClient::shared().cookies());
    EXPECT_EQ(0u, facebook().pendingRequests());
    EXPECT_EQ(std::vector<std::string>{}, m_delegate.calls);
    EXPECT_EQ(std::vector<std::string>{"/dialog/oauth ok"}, share());
  }
}

TEST_F(FacebookTest, FailedUserInformationReloadsThePage) {
  const struct {
    const char* token;
    std::vector<std::string> calls;
  } cases[] = {
      {"not-issued", {"refresh"}},
      {SERVICE_ERROR_TOKEN, {"refresh"}},
      {CUT_TOKEN, {"refresh"}},
      {NO_ID_TOKEN, {}},  // dropped without a reload
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    m_delegate.calls.clear();
    facebook().setAccessToken(c.token, std::nullopt);
    facebookPart().facebookRequestUserInformation();
    ASSERT_TRUE(run([&] { return facebook().pendingRequests() == 0; }));
    EXPECT_EQ(c.calls, m_delegate.calls);
  }
}

TEST_F(FacebookTest, DialogsStayOnHttpsPagesAboveRebuiltPopovers) {
  client().sessionFacebook().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN, {});
  host::WebView& page = dialog()->page();
  dialogPage();
  for (const char* url : {"http://127.0.0.1/dialog/oauth", "javascript:alert(1)", "file:///etc/passwd"}) {
    page.clickLink(url);
    EXPECT_FALSE(page.isLoading()) << url;
  }
  page.clickLink("https://127.0.0.1/help");
  EXPECT_TRUE(page.isLoading());

  m_window.addSubview(host::ui::make<host::ui::View>(host::Rect{0, 0, 10, 10}));
  host::NotificationCenter::defaultCenter().post(TwitterDialogController::POPOVERS_RECREATED_NOTIFICATION);
  EXPECT_EQ(dialog(), m_window.subviews().back().get());
}

// The window's points do not turn: the dialog turns itself with the interface, to stand upright in
// the application frame less its margin, its close button in its top right corner.
TEST_F(FacebookTest, ADialogStandsUprightAsTheInterfaceTurns) {
  facebookPart().facebookDisplayLoginDialogForMode(LMSessionFacebook::FACEBOOK_MODE_LOGIN, {});
  ASSERT_TRUE(dialog());
  host::Application& application = host::Application::shared();
  for (const host::InterfaceOrientation orientation :
       {host::INTERFACE_LANDSCAPE_RIGHT, host::INTERFACE_LANDSCAPE_LEFT, host::INTERFACE_PORTRAIT}) {
    SCOPED_TRACE(orientation);
    application.setStatusBarOrientation(orientation);
    const host::Rect frame = host::Screen::main().applicationFrame();  // less the status bar, where it lies
    const host::Rect box = dialog()->convertRect(dialog()->bounds(), nullptr);
    uitest::expectRect(box, {frame.x + 10, frame.y + 10, frame.width - 20, frame.height - 20});
    EXPECT_EQ(host::ui::interfaceTransform(orientation), dialog()->transform());
    EXPECT_NEAR(dialog()->bounds().width,
                host::isLandscape(orientation) ? frame.height - 20 : frame.width - 20, 1e-3);
    EXPECT_NEAR(dialog()->closeButton()->frame().x, dialog()->bounds().width - 25, 1e-3);
  }
}

TEST_F(FacebookTest, AnExpiredTokenMakesNoValidSession) {
  host::ManualClock clock(1000);
  host::ScopedClock installed(clock);
  facebook().setAccessToken("expiring-token", 2000);
  EXPECT_TRUE(facebook().isSessionValid());
  clock.set(2000);
  EXPECT_FALSE(facebook().isSessionValid());
}

}  // namespace
