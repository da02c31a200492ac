#include "LaunchedShell.h"
#include "WebEngineTestSupport.h"

#include <host/Clock.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/WebView.h>
#include <pf/WebView.h>
#include <pf/iphone/KSWebViewController.h>
#include <pf/iphone/WebViewImpl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using pf::OrientationObserver;

std::string str(const lang::String& s) {
  return std::string(s.c_str(), s.length());
}

struct RecordingObserver : pf::WebViewObserver {
  std::vector<std::string> events;
  std::vector<pf::WebView*> views;
  int linkAnswer = LOAD_PAGE_INTO_WEBVIEW;

  void onUrlLoadCompleted(bool ok, const lang::String& title, pf::WebView* view) override {
    events.push_back(std::string(ok ? "loaded " : "failed ") + str(title));
    views.push_back(view);
  }
  int onLinkClicked(const lang::String& url, pf::WebView* view) override {
    events.push_back("link " + str(url));
    views.push_back(view);
    return linkAnswer;
  }
  void callLuaFunction(const lang::String& call) override { events.push_back("call " + str(call)); }
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

struct RecordingOrientationObserver : OrientationObserver {
  std::string name;
  std::string* log;
  RecordingOrientationObserver(std::string name, std::string* log) : name(std::move(name)), log(log) {}
  void onOrientationChanged(OrientationType orientation) override {
    *log += name + std::to_string(orientation) + " ";
  }
};

void expectTransform(const host::AffineTransform& t, const host::AffineTransform& expected) {
  const float got[] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
  const float want[] = {expected.a, expected.b, expected.c, expected.d, expected.tx, expected.ty};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << "element " << i;
}

// The view at (10, 20), 400 wide and 300 high on a 320 by 480 point screen, turned by hand:
// about its centre (210, 170), then moved by the screen's width or height.
const host::AffineTransform TURNED_FOR_1{0, 1, -1, 0, -60, 40};
const host::AffineTransform TURNED_FOR_3{0, -1, 1, 0, -40, 100};

class PfWebViewTest : public ::testing::Test {
 protected:
  host::ScriptedPagesScope scripted;
  std::string folder = shelltest::testFolder();
  RecordingObserver observer;
  std::unique_ptr<pf::WebView> view;
  host::WebView* shown = nullptr;

  PfWebViewTest() {
    webtest::showPagesHeadlessFrom(folder);
    gCurrentOrientation = 0;
    makeView();
  }
  ~PfWebViewTest() override {
    view.reset();
    host::RunLoop::main().runPending();
    gCurrentOrientation = 3;
    host::Paths::setBundleDirectory("");
  }

  void makeView() {
    view.reset(new pf::WebView(10, 20, 300, 400));
    view->setObserver(&observer);
    shown = host::WebView::all().back();
  }
  std::string page(const std::string& name, const std::string& html) {
    return webtest::writePage(folder, name, html);
  }
  void showPage(const std::string& url) {
    view->loadUrl(url.c_str());
    host::RunLoop::main().runPending();
    observer.take();
  }
};

TEST_F(PfWebViewTest, ANewViewIsTheFourthArgumentWideAndInvisibleUntilShown) {
  host::ManualClock clock;
  host::ScopedClock installed(clock);
  EXPECT_EQ(shown->frame().x, 10);
  EXPECT_EQ(shown->frame().y, 20);
  EXPECT_EQ(shown->frame().width, 400);
  EXPECT_EQ(shown->frame().height, 300);
  EXPECT_TRUE(shown->transform().isIdentity());
  EXPECT_FALSE(shown->isOpaque());
  EXPECT_TRUE(shown->hasClearBackground());
  EXPECT_EQ(shown->presentedAlpha(), 0);
  EXPECT_EQ(view->getObserver(), &observer);
  EXPECT_EQ(observer.webView(), view.get());

  view->show();
  clock.advance(250000);
  EXPECT_FLOAT_EQ(shown->presentedAlpha(), 0.5f);
  clock.advance(250000);
  EXPECT_FLOAT_EQ(shown->presentedAlpha(), 1);
  view->hide();
  EXPECT_EQ(shown->presentedAlpha(), 0);
}

TEST_F(PfWebViewTest, TheObserversLinkAnswerDecidesWhatHappensToTheLink) {
  const std::string first = page("first.html", "<title>first</title>");
  const std::string link = "https://example.com/more";
  showPage(first);
  const struct {
    int answer;
    bool loads;
    bool opens;
  } cases[] = {{0, false, false}, {1, true, false}, {7, true, false}, {2, false, true}};
  for (const auto& c : cases) {
    observer.linkAnswer = c.answer;
    ::testing::internal::CaptureStderr();
    shown->clickLink(link);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(observer.take(), std::vector<std::string>{"link " + link}) << c.answer;
    EXPECT_EQ(observer.views.back(), view.get());
    EXPECT_EQ(shown->isLoading(), c.loads) << c.answer;
    EXPECT_EQ(log.find("open URL " + link) != std::string::npos, c.opens) << c.answer;
    shown->failLoad({host::URL_ERROR_DOMAIN, -1});
    observer.take();
    EXPECT_EQ(shown->url(), first);
  }
}

TEST_F(PfWebViewTest, PagesGoToOtherBundlePagesWithoutAskingAndElsewhereOnlyAsLinks) {
  const std::string url = page("form.html", "<title>form</title>");
  shown->navigate(url, host::NavigationType::FORM_SUBMITTED);
  shown->navigate("file://" + folder + "/sub/../form.html", host::NavigationType::OTHER);
  EXPECT_TRUE(shown->isLoading());
  EXPECT_TRUE(observer.take().empty());
  shown->failLoad({host::URL_ERROR_DOMAIN, -1});
  observer.take();

  observer.linkAnswer = 0;
  shown->navigate("https://elsewhere.invalid/", host::NavigationType::OTHER);
  EXPECT_EQ(observer.take(), std::vector<std::string>{"link https://elsewhere.invalid/"});
  EXPECT_FALSE(shown->isLoading());
  // No file outside the bundle, whatever the observer says.
  observer.linkAnswer = 1;
  for (const char* outside : {"file:///etc/passwd", "file:///tmp/../etc/passwd"}) {
    shown->navigate(outside, host::NavigationType::LINK_CLICKED);
    shown->navigate("file://" + folder + "/../x.html", host::NavigationType::OTHER);
  }
  view->loadUrl("file:///etc/hostname");
  EXPECT_TRUE(observer.take().empty());
  EXPECT_FALSE(shown->isLoading());
}

TEST_F(PfWebViewTest, PageCallsReachTheObserverDecodedAndAreNeverLoaded) {
  shown->navigate("js-call:showScore(1,%20'a')", host::NavigationType::OTHER);
  shown->callFromPage("say('h\xC3\xA4j', \"x\")");
  shown->clickLink("js-call:clicked()");
  shown->navigate("js-call:bad(%FF)", host::NavigationType::OTHER);  // not UTF-8
  shown->callFromPage("percent(100%)");                              // a lone '%' is no escape
  EXPECT_EQ(observer.take(), (std::vector<std::string>{"call showScore(1, 'a')",
                                                       "call say('h\xC3\xA4j', \"x\")", "call clicked()"}));
  EXPECT_FALSE(shown->isLoading());
}

TEST_F(PfWebViewTest, WithoutAnObserverPagesLoadAndPageCallsAreDropped) {
  pf::WebView bare(0, 0, 10, 10);
  host::WebView* bareShown = host::WebView::all().back();
  EXPECT_EQ(bare.getObserver(), nullptr);
  bare.setObserver(nullptr);
  EXPECT_EQ(bare.getObserver(), nullptr);
  bareShown->callFromPage("f()");
  EXPECT_FALSE(bareShown->isLoading());
  bareShown->clickLink(page("a.html", ""));
  EXPECT_TRUE(bareShown->isLoading());
}

TEST_F(PfWebViewTest, AFinishedLoadGetsThePageFunctionAndReportsTheTitle) {
  const std::string url = page("a.html", "<title>Scores</title>");
  view->loadUrl(url.c_str());
  host::RunLoop::main().runPending();
  EXPECT_EQ(observer.take(), std::vector<std::string>{"loaded Scores"});
  EXPECT_EQ(observer.views.back(), view.get());
  EXPECT_EQ(shown->evaluatedScripts(),
            (std::vector<std::string>{pf::KSWebViewController::CALL_FUNCTION_SCRIPT, "document.title"}));

  view->reload();
  host::RunLoop::main().runPending();
  EXPECT_EQ(observer.take(), std::vector<std::string>{"loaded Scores"});
}

TEST_F(PfWebViewTest, AFailedLoadReportsFailureUnlessANewerLoadCancelledIt) {
  showPage(page("a.html", "<title>Shown</title>"));
  view->loadUrl(page("b.html", "<title>Next</title>").c_str());
  view->loadUrl(("file://" + folder + "/missing.html").c_str());
  host::RunLoop::main().runPending();
  EXPECT_EQ(observer.take(), (std::vector<std::string>{"loaded Shown", "failed "}));

  view->loadUrl(page("b.html", "").c_str());
  shown->failLoad({"WebKitErrorDomain", host::URL_ERROR_CANCELLED});
  EXPECT_EQ(observer.take(), std::vector<std::string>{"failed "});
}

TEST_F(PfWebViewTest, ScriptResultsAreTextOrNothing) {
  EXPECT_EQ(view->executeJavaScript("1 + 1"), nullptr);
  shown->setScriptHandler([](const std::string&) { return std::string("2\0x", 3); });
  const std::unique_ptr<lang::String> result = view->executeJavaScript("1 + 1");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(str(*result), std::string("2\0x", 3));
}

TEST_F(PfWebViewTest, ViewsTurnUprightForTheLandscapeOrientationsOnly) {
  gOrientationObserver->onOrientationChanged(OrientationObserver::ORIENTATION_90);
  expectTransform(shown->transform(), TURNED_FOR_1);
  pf::gWebViewOrientationDispatcher.onOrientationChanged(OrientationObserver::ORIENTATION_180);
  pf::gWebViewOrientationDispatcher.onOrientationChanged(OrientationObserver::ORIENTATION_0);
  expectTransform(shown->transform(), TURNED_FOR_1);
  pf::gWebViewOrientationDispatcher.onOrientationChanged(OrientationObserver::ORIENTATION_270);
  expectTransform(shown->transform(), TURNED_FOR_3);

  gCurrentOrientation = 1;
  makeView();
  expectTransform(shown->transform(), TURNED_FOR_1);
}

TEST_F(PfWebViewTest, DeletedViewsLeaveTheDispatcherAndTheOthersStillTurn) {
  EXPECT_EQ(gOrientationObserver, &pf::gWebViewOrientationDispatcher);
  const int before = pf::gWebViewOrientationDispatcher.observers().size();
  auto second = std::make_unique<pf::WebView>(10, 20, 300, 400);
  auto third = std::make_unique<pf::WebView>(10, 20, 300, 400);
  EXPECT_EQ(pf::gWebViewOrientationDispatcher.observers().size(), before + 2);
  second.reset();
  EXPECT_EQ(pf::gWebViewOrientationDispatcher.observers().size(), before + 1);
  EXPECT_EQ(host::WebView::all(), (std::vector<host::WebView*>{shown, host::WebView::all().back()}));

  pf::gWebViewOrientationDispatcher.onOrientationChanged(OrientationObserver::ORIENTATION_90);
  for (host::WebView* each : host::WebView::all()) expectTransform(each->transform(), TURNED_FOR_1);
}

TEST(PfWebViewOnScreenTest, ANewViewGoesOverTheShellsView) {
  shelltest::LaunchedShell shell(shelltest::testFolder());
  host::ScriptedPagesScope scripted;
  pf::WebView view(0, 0, 10, 10);
  EXPECT_EQ(host::WebView::all().back()->superview(), shell.view());
}

TEST(WebViewOrientationDispatcherTest, TellsObserversInRegistrationOrder) {
  pf::WebViewOrientationDispatcher dispatcher;
  std::string log;
  RecordingOrientationObserver a("a", &log), b("b", &log), c("c", &log);
  dispatcher.add(&a);
  dispatcher.add(&b);
  dispatcher.add(&c);
  dispatcher.onOrientationChanged(OrientationObserver::ORIENTATION_90);
  dispatcher.remove(&b);
  dispatcher.remove(&b);
  dispatcher.onOrientationChanged(OrientationObserver::ORIENTATION_270);
  EXPECT_EQ(log, "a1 b1 c1 a3 c3 ");
}

}  // namespace
