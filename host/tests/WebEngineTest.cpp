#include "HostTestSupport.h"

#include <host/WebView.h>
#include <host/ui/Picture.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using host::NavigationType;
using host::URLError;
using host::WebView;

struct RecordingDelegate : host::WebViewDelegate {
  std::vector<std::string> navigations;
  int finished = 0;
  std::vector<URLError> failures;
  bool allow = true;

  bool shouldStartLoad(WebView&, const std::string& url, NavigationType type) override {
    navigations.push_back(std::to_string(int(type)) + " " + url);
    return allow;
  }
  void didFinishLoad(WebView&) override { ++finished; }
  void didFailLoad(WebView&, const URLError& error) override { failures.push_back(error); }
};

class WebEngineTest : public ::testing::Test {
 protected:
  std::string folder = hosttest::testFolder();
  RecordingDelegate delegate;
  std::unique_ptr<WebView> view{new WebView({0, 0, 100, 60})};
  int redraws = 0;

  WebEngineTest() {
    view->setDelegate(&delegate);
    view->setRedrawHandler([this] { ++redraws; });
  }

  std::string page(const std::string& name, const std::string& html) {
    std::ofstream(folder + "/" + name) << html;
    return "file://" + folder + "/" + name;
  }
  // Loads url and waits for its end, answering whether it loaded.
  bool load(const std::string& url) {
    const int finishedBefore = delegate.finished;
    const size_t failedBefore = delegate.failures.size();
    view->loadRequest(url);
    EXPECT_TRUE(hosttest::runUntil(
        [&] { return delegate.finished > finishedBefore || delegate.failures.size() > failedBefore; }));
    return delegate.finished > finishedBefore;
  }
};

TEST_F(WebEngineTest, DrawsThePageIntoItsPicture) {
  ASSERT_TRUE(load(page("red.html", "<html><body style='margin:0;background:#ff0000'></body></html>")));
  ASSERT_TRUE(hosttest::runUntil([&] {
    const host::ui::Picture* picture = view->picture();
    return picture && picture->pixel(picture->width() / 2, picture->height() / 2) == 0xffff0000;
  })) << "no red frame";
  const host::ui::Picture& picture = *view->picture();
  EXPECT_EQ(200, picture.width());  // the screen's scale of 2
  EXPECT_EQ(120, picture.height());
  EXPECT_GT(redraws, 0);
}

TEST_F(WebEngineTest, EvaluatesScriptsToText) {
  ASSERT_TRUE(load(page("plain.html", "<title>Plain</title><p id=p>Hello</p>")));
  const struct {
    const char* script;
    std::optional<std::string> result;
  } cases[] = {
      {"6*7", "42"},
      {"document.title", "Plain"},
      {"document.getElementById('p').textContent", "Hello"},
      {"'\u00e9t\u00e9'", "\xc3\xa9t\xc3\xa9"},
      {"1/2", "0.5"},
      {"true", "true"},
      {"[1,2]", "1,2"},
      {"undefined", std::nullopt},
      {"null", std::nullopt},
      {"throw new Error('no')", std::nullopt},
      {"syntax error here(", std::nullopt},
      {"var x = 3;", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, view->evaluateJavaScript(c.script)) << c.script;
}

TEST_F(WebEngineTest, AsksTheDelegateAboutNavigationsThePageStarts) {
  const std::string target = page("target.html", "<title>Target</title>");
  const std::string links = page("links.html", "<a id=a href='target.html'>go</a>");
  ASSERT_TRUE(load(links));
  // The view's own load is asked about once.
  EXPECT_EQ(std::vector<std::string>{"5 " + links}, delegate.navigations);
  delegate.navigations.clear();
  delegate.allow = false;
  view->evaluateJavaScript("document.getElementById('a').click()");
  ASSERT_TRUE(hosttest::runUntil([&] { return !delegate.navigations.empty(); }));
  EXPECT_EQ("0 " + target, delegate.navigations[0]);
  EXPECT_EQ(std::string(""), view->evaluateJavaScript("document.title").value_or("?"));
  delegate.navigations.clear();
  delegate.allow = true;
  view->evaluateJavaScript("location.href = 'target.html'");
  ASSERT_TRUE(hosttest::runUntil([&] { return delegate.finished == 2; }));
  EXPECT_EQ("5 " + target, delegate.navigations.at(0));
  EXPECT_EQ("Target", view->evaluateJavaScript("document.title"));
  EXPECT_EQ(target, view->url());
}

TEST_F(WebEngineTest, PageCallsArriveAsNavigationsToTheCallScheme) {
  ASSERT_TRUE(load(page("calls.html", "<title>Calls</title>")));
  delegate.navigations.clear();
  delegate.allow = false;
  view->evaluateJavaScript(
      "var f = document.createElement('IFRAME'); f.setAttribute('src', 'js-call:' + \"done(1, 'a b')\");"
      "document.documentElement.appendChild(f); f.parentNode.removeChild(f);");
  ASSERT_TRUE(hosttest::runUntil([&] { return !delegate.navigations.empty(); }));
  EXPECT_EQ("5 js-call:done(1, 'a b')", delegate.navigations[0]);
}

TEST_F(WebEngineTest, ReportsMissingPagesAndBadAddresses) {
  EXPECT_FALSE(load("file://" + folder + "/missing.html"));
  EXPECT_FALSE(load("nonsense:nowhere"));
  ASSERT_EQ(2u, delegate.failures.size());
  EXPECT_EQ(host::URL_ERROR_FILE_DOES_NOT_EXIST, delegate.failures[0].code);
  EXPECT_FALSE(delegate.failures[0].reason.empty());
  EXPECT_EQ(host::URL_ERROR_UNSUPPORTED_URL, delegate.failures[1].code);
  // The view still loads pages after its failures.
  EXPECT_TRUE(load(page("fine.html", "<title>Fine</title>")));
}

}  // namespace
