/*
 * Drives a WebView through its public calls and checks what its delegate hears, in what order and
 * on which run-loop turn. The fixture supplies a view, a recording delegate and a folder for page
 * files. A test starts a load, then runs the run loop's pending work or forces the end with
 * finishLoad or failLoad, and compares the recorded events as strings. A requested load thus has
 * two halves: the question put to the delegate inside the call, and the finish or failure reported
 * later. The last test needs no view: it checks file URLs against real folders and symbolic links.
 */
#include "HostTestSupport.h"
#include "WebEngineTestSupport.h"

#include <host/Clock.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/WebView.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using host::NavigationType;
using host::URLError;
using host::WebView;

// Notes every call, answers navigations as told and may run an action inside a chosen call.
struct RecordingDelegate : host::WebViewDelegate {
  // One string per call: "should <type> <url>", "finish <url>" or "fail <domain> <code>". The type
  // is the enum's number, so the expectations depend on NavigationType's numeric values.
  std::vector<std::string> events;
  bool allowNavigation = true;
  // Either hook may destroy the view, so the delegate reads what it needs from the view before
  // running one and doesn't touch the view afterwards.
  std::function<void()> onNavigation, onFinish;

  bool shouldStartLoad(WebView&, const std::string& url, NavigationType type) override {
    events.push_back("should " + std::to_string(int(type)) + " " + url);
    if (onNavigation) onNavigation();
    return allowNavigation;
  }
  void didFinishLoad(WebView& view) override {
    events.push_back("finish " + view.url());
    if (onFinish) onFinish();
  }
  void didFailLoad(WebView&, const URLError& error) override {
    events.push_back("fail " + error.domain + " " + std::to_string(error.code));
  }
  // Empties the list, so the next expectation sees only what happened since this call.
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

class WebViewTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: the scope is in force before the
  // view exists, and the delegate outlives the view that points to it.
  host::ScriptedPagesScope scripted;
  std::string folder = hosttest::testFolder();
  RecordingDelegate delegate;
  std::unique_ptr<WebView> view{new WebView({10, 20, 400, 300})};

  WebViewTest() { view->setDelegate(&delegate); }
  ~WebViewTest() override {
    // The view goes first; the turn after it then drains work still queued, while the delegate
    // exists and before another test could run it.
    view.reset();
    host::RunLoop::main().runPending();
  }

  // A page file in the test's folder, as a file URL.
  std::string page(const std::string& name, const std::string& html) {
    return webtest::writePage(folder, name, html);
  }
  // "(none)" tells a script without an answer from a page whose title is empty.
  std::string title() { return view->evaluateJavaScript("document.title").value_or("(none)"); }
};

TEST_F(WebViewTest, FilePagesFinishOnALaterTurnWithTheirTitle) {
  // The upper-case tag with an attribute must still be found. Its text loses the outer white
  // space, each inner run becomes one space and &amp; is decoded, giving "Score & more".
  const std::string url =
      page("a.html", "<html><head><TITLE lang=en>\n  Score &amp;\n more </TITLE></head></html>");
  view->loadRequest(url);
  // The delegate is asked inside loadRequest, before any turn of the run loop; 5 is the type such
  // a load carries.
  EXPECT_EQ(delegate.take(), std::vector<std::string>{"should 5 " + url});
  EXPECT_TRUE(view->isLoading());
  EXPECT_EQ(title(), "");

  host::RunLoop::main().runPending();
  EXPECT_EQ(delegate.take(), std::vector<std::string>{"finish " + url});
  EXPECT_FALSE(view->isLoading());
  EXPECT_EQ(view->url(), url);
  EXPECT_EQ(title(), "Score & more");
}

TEST_F(WebViewTest, AnHtmlStringShowsOnALaterTurnWithoutAskingTheDelegate) {
  view->loadHTMLString("<html><title>Clip</title><body>x</body></html>");
  EXPECT_TRUE(delegate.take().empty());
  EXPECT_TRUE(view->isLoading());
  host::RunLoop::main().runPending();
  // Without a base URL the page goes by about:blank.
  EXPECT_EQ(delegate.take(), std::vector<std::string>{"finish about:blank"});
  EXPECT_EQ(title(), "Clip");
  EXPECT_EQ(view->html(), "<html><title>Clip</title><body>x</body></html>");

  // A page read from a file afterwards has no such text.
  const std::string url = page("b.html", "<title>File</title>");
  view->loadHTMLString("<p>first</p>", "http://base.test/");
  view->loadRequest(url);
  host::RunLoop::main().runPending();
  // The HTML string's load asked nothing, so its only trace is the -999 failure it gets for being
  // replaced while pending.
  EXPECT_EQ(delegate.take(), (std::vector<std::string>{
                                 "should 5 " + url, "fail " + std::string(host::URL_ERROR_DOMAIN) + " -999",
                                 "finish " + url}));
  EXPECT_EQ(view->html(), "");
  EXPECT_EQ(title(), "File");
}

TEST_F(WebViewTest, TitleIsTheFirstTitleElementsText) {
  // "<titles>" must not match as a prefix, an unclosed title runs to the end of the text, and one
  // of white space alone counts as empty.
  const std::pair<const char*, const char*> cases[] = {
      {"<p>no title</p>", ""},
      {"<titles>x</titles><title>y</title>", "y"},
      {"<title>first</title><title>second</title>", "first"},
      {"<title>runs to the end", "runs to the end"},
      {"<title>&lt;b&gt; &quot;q&quot; &#39;s&apos;</title>", "<b> \"q\" 's'"},
      {"<title>\t</title>", ""},
  };
  for (const auto& [html, expected] : cases) {
    view->loadRequest(page("t.html", html));
    // Ends the load at once, without a run-loop turn. A failure stops the test, as title() would
    // then not describe this case's page.
    ASSERT_TRUE(view->finishLoad());
    EXPECT_EQ(title(), expected) << html;
  }
}

TEST_F(WebViewTest, PagesThatCannotBeHadFail) {
  const std::string missing = "file://" + folder + "/missing.html";
  const std::pair<std::string, int> cases[] = {
      {missing, host::URL_ERROR_FILE_DOES_NOT_EXIST},
      {"file://" + folder, host::URL_ERROR_FILE_DOES_NOT_EXIST},
      {"http://example.com/", host::URL_ERROR_NOT_CONNECTED_TO_INTERNET},
      {"HTTPS://example.com/", host::URL_ERROR_NOT_CONNECTED_TO_INTERNET},
      {"ftp://example.com/", host::URL_ERROR_UNSUPPORTED_URL},
      {"file://relative/a.html", host::URL_ERROR_UNSUPPORTED_URL},
      {"file:///bad%ZZescape", host::URL_ERROR_UNSUPPORTED_URL},
      {"no scheme", host::URL_ERROR_UNSUPPORTED_URL},
  };
  for (const auto& [url, code] : cases) {
    view->loadRequest(url);
    host::RunLoop::main().runPending();
    EXPECT_EQ(delegate.take().back(), "fail NSURLErrorDomain " + std::to_string(code)) << url;
  }
  // None of these loads finished, so the view never took on a URL.
  EXPECT_EQ(view->url(), "");
}

TEST_F(WebViewTest, RemotePagesComeFromTheTestsHandler) {
  WebView::setRemotePages([](const std::string& url) -> std::optional<std::string> {
    if (url == "https://pages.test/a") return "<title>Remote</title>";
    // No page from the handler ends in the same error as being offline.
    return std::nullopt;
  });
  view->loadRequest("https://pages.test/a");
  host::RunLoop::main().runPending();
  EXPECT_EQ(delegate.take().back(), "finish https://pages.test/a");
  EXPECT_EQ(title(), "Remote");
  view->loadRequest("https://pages.test/b");
  host::RunLoop::main().runPending();
  EXPECT_EQ(delegate.take().back(),
            "fail NSURLErrorDomain " + std::to_string(host::URL_ERROR_NOT_CONNECTED_TO_INTERNET));
  // The handler belongs to the class, not to this view, and would otherwise stay for later tests.
  WebView::setRemotePages(nullptr);
}

TEST_F(WebViewTest, FileURLsMayCarryEscapesAQueryAndAFragment) {
  page("a b.html", "<title>spaced</title>");
  // The host localhost is accepted, %20 becomes the space in the file's name, and the query and
  // fragment play no part in finding the file.
  view->loadRequest("file://localhost" + folder + "/a%20b.html?x=1#top");
  host::RunLoop::main().runPending();
  EXPECT_EQ(title(), "spaced");
}

TEST_F(WebViewTest, ANewLoadCancelsThePendingOne) {
  const std::string first = page("1.html", "<title>one</title>");
  const std::string second = page("2.html", "<title>two</title>");
  view->loadRequest(first);
  host::RunLoop::main().runPending();
  view->loadRequest(second);
  view->loadRequest(first);
  // Drops the first page's finish and both questions. The -999 expected below must therefore
  // arrive on the later turn, not inside the second loadRequest.
  delegate.take();
  host::RunLoop::main().runPending();
  EXPECT_EQ(delegate.take(), (std::vector<std::string>{"fail NSURLErrorDomain -999", "finish " + first}));
}

TEST_F(WebViewTest, NavigationsGoThroughTheDelegate) {
  const std::string url = page("a.html", "<title>a</title>");
  delegate.allowNavigation = false;
  view->clickLink(url);
  view->navigate(url, NavigationType::FORM_SUBMITTED);
  // A call from the page is a navigation to a js-call: URL, so the delegate can refuse it too. The
  // space, the double quote and the two bytes of the UTF-8 letter are escaped; the parentheses,
  // comma, single quotes and the percent sign stay as they are.
  view->callFromPage("showScore(1, 'a\xC3\xA4\"%')");
  EXPECT_FALSE(view->isLoading());
  EXPECT_EQ(delegate.take(), (std::vector<std::string>{"should 0 " + url, "should 1 " + url,
                                                       "should 5 js-call:showScore(1,%20'a%C3%A4%22%')"}));

  delegate.allowNavigation = true;
  view->reload();  // nothing shown yet
  view->clickLink(url);
  view->finishLoad();
  view->reload();
  view->finishLoad();
  EXPECT_EQ(delegate.take(), (std::vector<std::string>{"should 0 " + url, "finish " + url, "should 3 " + url,
                                                       "finish " + url}));
}

TEST_F(WebViewTest, HooksFinishOrFailOnlyAPendingLoad) {
  // With nothing pending both hooks answer false and report nothing.
  EXPECT_FALSE(view->finishLoad());
  EXPECT_FALSE(view->failLoad({"WebKitErrorDomain", 102}));
  view->loadRequest(page("a.html", "<title>a</title>"));
  EXPECT_TRUE(view->failLoad({"WebKitErrorDomain", 102}));
  host::RunLoop::main().runPending();  // the queued finish finds nothing pending
  EXPECT_EQ(delegate.take().back(), "fail WebKitErrorDomain 102");
  EXPECT_EQ(view->url(), "");
}

TEST_F(WebViewTest, AlphaAnimatesByTheClockFromWhereItStands) {
  // The clock counts microseconds, so an advance of 250000 is half of a 0.5 second animation.
  host::ManualClock clock(1000000);
  host::ScopedClock installed(clock);
  view->setAlpha(0);
  view->animateAlpha(1, 0.5);
  // alpha() is the target from the start; presentedAlpha() is what shows at the clock's present
  // time.
  EXPECT_EQ(view->alpha(), 1);
  EXPECT_FLOAT_EQ(view->presentedAlpha(), 0);
  clock.advance(250000);
  EXPECT_FLOAT_EQ(view->presentedAlpha(), 0.5f);
  // The new animation starts at the presented 0.5, not at the old target 1, so halfway to 0 it
  // shows 0.25.
  view->animateAlpha(0, 0.5);
  EXPECT_FLOAT_EQ(view->presentedAlpha(), 0.5f);
  clock.advance(250000);
  EXPECT_FLOAT_EQ(view->presentedAlpha(), 0.25f);
  view->animateAlpha(1, 0.5);
  clock.advance(500000);
  EXPECT_FLOAT_EQ(view->presentedAlpha(), 1);

  view->animateAlpha(0.5f, 0.5);
  // Setting alpha directly ends the running animation: the value holds at 0 even as the clock
  // moves on.
  view->setAlpha(0);
  EXPECT_FLOAT_EQ(view->presentedAlpha(), 0);
  clock.advance(100000);
  EXPECT_FLOAT_EQ(view->presentedAlpha(), 0);
}

TEST_F(WebViewTest, TheDelegateMayDestroyTheViewInsideItsCalls) {
  const std::string url = page("a.html", "<title>a</title>");
  // The view dies while clickLink is still running and the answer is yes, so clickLink must not
  // touch its own members once the delegate returns.
  delegate.onNavigation = [this] { view.reset(); };
  view->clickLink(url);
  EXPECT_EQ(view, nullptr);

  view.reset(new WebView({0, 0, 10, 10}));
  view->setDelegate(&delegate);
  delegate.onNavigation = nullptr;
  delegate.onFinish = [this] { view.reset(); };
  view->loadRequest(url);
  host::RunLoop::main().runPending();
  EXPECT_EQ(view, nullptr);

  view.reset(new WebView({0, 0, 10, 10}));
  view->setDelegate(&delegate);
  view->loadRequest(url);
  view.reset();  // its queued load reports nothing
  delegate.take();
  host::RunLoop::main().runPending();
  EXPECT_TRUE(delegate.take().empty());
}

TEST_F(WebViewTest, ScriptsOtherThanTheTitleAreAnsweredByTheHandler) {
  // Without a handler there is no value, yet the script is still noted in evaluatedScripts().
  EXPECT_FALSE(view->evaluateJavaScript("1 + 1").has_value());
  view->setScriptHandler([](const std::string& script) { return "ran " + script; });
  EXPECT_EQ(view->evaluateJavaScript("f()"), "ran f()");
  EXPECT_EQ(view->evaluatedScripts(), (std::vector<std::string>{"1 + 1", "f()"}));
}

TEST_F(WebViewTest, LiveViewsAreListedInCreationOrder) {
  auto second = std::make_unique<WebView>(host::Rect{});
  auto third = std::make_unique<WebView>(host::Rect{});
  // The list must match exactly, so no view from an earlier test may still be alive here.
  EXPECT_EQ(WebView::all(), (std::vector<WebView*>{view.get(), second.get(), third.get()}));
  second.reset();
  EXPECT_EQ(WebView::all(), (std::vector<WebView*>{view.get(), third.get()}));
}

// Whether a file: URL names a file of the bundle goes by where the file really is.
TEST(BundleFileUrlTest, AFileUrlIsInTheBundleWhenItsFileReallyIs) {
  const std::string folder = hosttest::testFolder();
  const std::string bundle = folder + "/bundle", outside = folder + "/outside";
  ASSERT_TRUE(host::Paths::makeDirectories(bundle + "/sub") && host::Paths::makeDirectories(outside));
  std::ofstream(bundle + "/a.html") << "a";
  // The link's target is never created: a dangling link must still be followed to count as
  // outside.
  ASSERT_EQ(0, symlink((outside + "/b.html").c_str(), (bundle + "/out.html").c_str()));
  ASSERT_EQ(0, symlink(bundle.c_str(), (folder + "/linked").c_str()));
  // The bundle is named through a link, while most cases use the real folder, so both sides have
  // to be resolved before they are compared.
  const hosttest::BundleScope bundleScope(folder + "/linked");
  // Escapes are decoded before ".." is resolved, so %2E%2E climbs like plain dots. A missing file
  // may still count as inside, but the bundle folder itself does not. A foreign host, or "file:"
  // without the two slashes, is refused, as is %FF, a byte that UTF-8 text cannot contain.
  const std::pair<std::string, bool> cases[] = {
      {"file://" + bundle + "/a.html", true},
      {"FILE://" + bundle + "/a.html?q#f", true},
      {"file://localhost" + bundle + "/a.html", true},
      {"file://" + folder + "/linked/a.html", true},
      {"file://" + bundle + "/sub/../missing.html", true},
      {"file://" + bundle + "/sub%2F..%2Fa.html", true},
      {"file://" + bundle + "/../outside/b.html", false},
      {"file://" + bundle + "/sub/%2E%2E/%2E%2E/outside/b.html", false},
      {"file://" + bundle + "/out.html", false},
      {"file://" + bundle, false},
      {"file://" + bundle + "/", false},
      {"file://elsewhere" + bundle + "/a.html", false},
      {"file:" + bundle + "/a.html", false},
      {"file://" + bundle + "/%FF.html", false},
      {"http://localhost" + bundle + "/a.html", false},
  };
  for (const auto& [url, inBundle] : cases) EXPECT_EQ(inBundle, host::isBundleFileUrl(url)) << url;
  // isFileUrl looks at the scheme in any case, and the colon must follow "file" directly.
  EXPECT_TRUE(host::isFileUrl("File:/x"));
  EXPECT_FALSE(host::isFileUrl("files:/x"));
}

}  // namespace
