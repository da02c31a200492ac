#include "EditingKeyCases.h"
#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "WebEngineTestSupport.h"

#include <host/Application.h>
#include <host/Options.h>
#include <host/Pasteboard.h>
#include <host/RunLoop.h>
#include <host/WebView.h>
#include <host/Window.h>
#include <host/ui/TextInput.h>
#include <host/ui/WebViewHost.h>
#include <host/ui/Window.h>

#include "../source/WebEngine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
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

// A page shown from text as if it came from url, loaded.
std::unique_ptr<WebView> pageAt(const std::string& url) {
  auto page = std::make_unique<WebView>(host::Rect{0, 0, 50, 50});
  RecordingDelegate delegate;
  page->setDelegate(&delegate);
  page->loadHTMLString("<title>cookies</title>", url);
  EXPECT_TRUE(hosttest::runUntil([&] { return delegate.finished > 0; })) << url;
  page->setDelegate(nullptr);
  return page;
}

// The cookies the pages' store sends to url, in the order of their names.
std::string storedCookies(const std::string& url) {
  std::vector<std::string> cookies = WebView::cookies(url);
  std::sort(cookies.begin(), cookies.end());
  std::string text;
  for (const std::string& cookie : cookies) text += (text.empty() ? "" : "; ") + cookie;
  return text;
}

// Sets cookie from the page's script and waits until the pages' store holds it: the page process
// hands it over on its own time.
void setCookie(WebView& page, const std::string& cookie) {
  page.evaluateJavaScript("document.cookie = '" + cookie + "'");
  const std::string pair = cookie.substr(0, cookie.find(';'));
  EXPECT_TRUE(hosttest::runUntil([&] {
    const std::vector<std::string> stored = WebView::cookies(page.url());
    return std::find(stored.begin(), stored.end(), pair) != stored.end();
  })) << cookie;
}

class WebEngineTest : public ::testing::Test {
 protected:
  std::string folder = hosttest::userDataFolder();
  RecordingDelegate delegate;
  std::unique_ptr<WebView> view{new WebView({0, 0, 100, 60})};
  int redraws = 0;

  WebEngineTest() {
    view->setDelegate(&delegate);
    view->setRedrawHandler([this] { ++redraws; });
  }

  std::string page(const std::string& name, const std::string& html) {
    return webtest::writePage(folder, name, html);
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
  // The picture changes at once; its redraw is reported on a later turn.
  ASSERT_TRUE(hosttest::runUntil([&] {
    const host::PagePicture* picture = view->picture();
    return picture && picture->pixel(picture->width / 2, picture->height / 2) == 0xffff0000 && redraws > 0;
  })) << "no red frame reported";
  const host::PagePicture& picture = *view->picture();
  EXPECT_EQ(200, picture.width);  // the screen's scale of 2
  EXPECT_EQ(120, picture.height);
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
  EXPECT_FALSE(load("http://127.0.0.1:9/"));  // a port the engine refuses outright
  ASSERT_EQ(3u, delegate.failures.size());
  EXPECT_EQ(host::URL_ERROR_FILE_DOES_NOT_EXIST, delegate.failures[0].code);
  EXPECT_FALSE(delegate.failures[0].reason.empty());
  EXPECT_EQ(host::URL_ERROR_UNSUPPORTED_URL, delegate.failures[1].code);
  EXPECT_EQ(host::URL_ERROR_UNKNOWN, delegate.failures[2].code);
  // The view still loads pages after its failures.
  EXPECT_TRUE(load(page("fine.html", "<title>Fine</title>")));
}

// Each load the owner starts ends once, also when the engine never started it; and the engine does
// not ask the owner about the owner's own loads, however many come in a row.
TEST_F(WebEngineTest, ALoadThatANewerOneReplacesEndsOnceAsCancelled) {
  const std::string shown = page("shown.html", "<title>Shown</title>");
  ASSERT_TRUE(load(shown));
  webtest::SilentServer server;
  const struct {
    std::string replaced;
    bool started;  // the engine shows the start of the page
  } cases[] = {{server.url("/first"), false}, {server.url("/second"), true}};
  for (const auto& c : cases) {
    delegate.navigations.clear();
    delegate.failures.clear();
    const int finishedBefore = delegate.finished;
    view->loadRequest(c.replaced);
    if (c.started) {
      ASSERT_TRUE(hosttest::runUntil([&] {
        server.beginPages();
        return view->evaluateJavaScript("location.href") == c.replaced;
      }));
    }
    view->loadRequest(shown);
    ASSERT_TRUE(hosttest::runUntil([&] {
      return delegate.finished > finishedBefore && view->url() == shown;
    })) << c.replaced;
    EXPECT_EQ(finishedBefore + 1, delegate.finished) << c.replaced;
    ASSERT_EQ(1u, delegate.failures.size()) << c.replaced;
    EXPECT_EQ(host::URL_ERROR_CANCELLED, delegate.failures[0].code);
    EXPECT_EQ((std::vector<std::string>{"5 " + c.replaced, "5 " + shown}), delegate.navigations);
  }
  // The page's own navigations are still asked about, to the page shown too.
  delegate.navigations.clear();
  view->evaluateJavaScript("location.reload()");
  ASSERT_TRUE(hosttest::runUntil([&] { return !delegate.navigations.empty(); }));
  EXPECT_EQ("3 " + shown, delegate.navigations[0]);
}

// Pages of the bundle are served by the engine's own scheme, which answers only from inside the
// bundle, and cannot load file: URLs; their owner sees them as file: pages.
TEST_F(WebEngineTest, ABundlePageLoadsNothingFromOutsideTheBundle) {
  const std::string bundle = folder + "/bundle", outside = folder + "/outside";
  ASSERT_TRUE(host::Paths::makeDirectories(bundle) && host::Paths::makeDirectories(outside));
  const hosttest::BundleScope bundleScope(bundle);
  const char picture[] = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
  std::ofstream(bundle + "/inside.svg") << picture;
  std::ofstream(outside + "/outside.svg") << picture;
  std::ofstream(outside + "/outside.js") << "var leaked = true;";
  ASSERT_EQ(0, symlink((outside + "/outside.svg").c_str(), (bundle + "/link.svg").c_str()));
  auto element = [](const std::string& tag, const std::string& name, const std::string& source) {
    return "<" + tag + " src='" + source + "' onload=\"done('" + name + "', 'loaded')\" onerror=\"done('" +
           name + "', 'refused')\"></" + tag + ">";
  };
  const std::string pageUrl = "file://" + bundle + "/page.html";
  std::ofstream(bundle + "/page.html")
      << "<script>var results = {}, count = 0; function done(name, result) { results[name] = result; "
         "++count; }"
         "</script>"
      << element("img", "inside", "inside.svg")
      << element("img", "absolute", "file://" + outside + "/outside.svg")
      << element("img", "up", "../outside/outside.svg") << element("img", "link", "link.svg")
      << element("script", "script", "file://" + outside + "/outside.js");
  ASSERT_TRUE(load(pageUrl));
  ASSERT_TRUE(hosttest::runUntil(
      [&] { return view->evaluateJavaScript("count") == std::optional<std::string>("5"); }));
  const std::pair<const char*, const char*> results[] = {{"inside", "loaded"},
                                                         {"absolute", "refused"},
                                                         {"up", "refused"},
                                                         {"link", "refused"},
                                                         {"script", "refused"}};
  for (const auto& [name, result] : results)
    EXPECT_EQ(result, view->evaluateJavaScript(std::string("results.") + name).value_or("")) << name;
  EXPECT_EQ(std::nullopt, view->evaluateJavaScript("window.leaked"));
  EXPECT_EQ(pageUrl, view->url());

  // Nor does a page from elsewhere show what the bundle holds.
  view->loadHTMLString(
      "<script>var results = {}, count = 0; function done(name, result) { results[name] = result; "
      "++count; }</script>" +
          element("img", "file", "file://" + bundle + "/inside.svg") +
          element("img", "bundle", "bundle://" + bundle + "/inside.svg"),
      "http://elsewhere.invalid/");
  ASSERT_TRUE(hosttest::runUntil(
      [&] { return view->evaluateJavaScript("count") == std::optional<std::string>("2"); }));
  EXPECT_EQ("refused", view->evaluateJavaScript("results.file").value_or(""));
  EXPECT_EQ("refused", view->evaluateJavaScript("results.bundle").value_or(""));
}

// What stands in the bundle is opened without waiting on it: a FIFO there, as a page or a picture,
// fails to load with one line each, and the main loop goes on.
TEST_F(WebEngineTest, AFifoInTheBundleFailsToLoadWithoutHoldingUpTheMainLoop) {
  const std::string bundle = folder + "/bundle";
  ASSERT_TRUE(host::Paths::makeDirectories(bundle));
  const hosttest::BundleScope bundleScope(bundle);
  iotest::makeFifo(bundle + "/fifo.html");
  iotest::makeFifo(bundle + "/fifo.svg");
  std::ofstream(bundle + "/page.html")
      << "<img src='fifo.svg' onload=\"document.title = 'loaded'\" onerror=\"document.title = 'refused'\">";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(load("file://" + bundle + "/fifo.html"));
  ASSERT_TRUE(load("file://" + bundle + "/page.html"));
  EXPECT_TRUE(hosttest::runUntil(
      [&] { return view->evaluateJavaScript("document.title") == std::optional<std::string>("refused"); }));
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* name : {"/fifo.html", "/fifo.svg"}) {
    const std::string line =
        "web view: the bundle's file " + bundle + name + " cannot be read: not a regular file";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
  }
}

TEST_F(WebEngineTest, APageProcessThatDiedIsStartedAgainOnTheNextLoad) {
  ASSERT_TRUE(load(page("first.html", "<title>First</title>")));
  const std::vector<int> pageProcesses = webtest::pageProcesses();
  ASSERT_FALSE(pageProcesses.empty());
  for (int pid : pageProcesses) kill(pid, SIGKILL);
  ASSERT_TRUE(hosttest::runUntil([&] { return webtest::pageProcesses().empty(); }));
  // A load that raced the crash's report fails with it; the one after it loads.
  if (!load(page("second.html", "<title>Second</title>"))) {
    EXPECT_EQ("the page process crashed", delegate.failures.back().reason);
    EXPECT_TRUE(load(page("second.html", "<title>Second</title>")));
  }
  EXPECT_EQ("Second", view->evaluateJavaScript("document.title"));
}

// Deleting a host's cookies deletes those its pages are sent, whatever else the site has.
TEST_F(WebEngineTest, DeletingAHostsCookiesDeletesThoseItsPagesAreSent) {
  const std::string sites[] = {"https://login.test/", "https://www.login.test/", "https://127.0.0.1/"};
  std::unique_ptr<WebView> pages[] = {pageAt(sites[0]), pageAt(sites[1]), pageAt(sites[2])};
  setCookie(*pages[0], "own=1; max-age=3600; secure");
  setCookie(*pages[0], "domain=1; domain=login.test; max-age=3600");
  setCookie(*pages[1], "www=1");
  setCookie(*pages[2], "address=1; secure");
  const struct {
    const char* host;
    std::vector<std::string> left;  // the cookies each site is sent afterwards
  } steps[] = {
      {"ogin.test", {"domain=1; own=1", "domain=1; www=1", "address=1"}},  // a domain of none
      {"", {"domain=1; own=1", "domain=1; www=1", "address=1"}},           // no host set
      {"WWW.login.test:8443", {"own=1", "", "address=1"}},
      {"127.0.0.1", {"own=1", "", ""}},
  };
  for (const auto& step : steps) {
    WebView::deleteCookies(step.host);
    std::vector<std::string> left;
    for (const std::string& site : sites) left.push_back(storedCookies(site));
    EXPECT_EQ(step.left, left) << step.host;
  }
}

// Each of these runs in a process of its own, which starts the engine afresh.
class WebEngineProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Where the engine keeps the pages' website data; left as it is, since a death test's process
    // runs the test again from its start.
    hosttest::useUserDataFolder(hosttest::testFolderPath());
  }
};

TEST_F(WebEngineProcessTest, NoHelperProcessOutlivesTheProgram) {
  const std::string folder = hosttest::userDataFolder();
  const std::string pidFile = folder + "/helpers";
  EXPECT_EXIT(
      {
        RecordingDelegate delegate;
        WebView view({0, 0, 50, 50});
        view.setDelegate(&delegate);
        view.loadHTMLString("<title>t</title>", "");
        hosttest::runUntil([&] { return delegate.finished > 0; });
        std::ofstream out(pidFile);
        for (const char* name : {"WPEWebProcess", "WPENetworkProcess"}) {
          for (int pid : webtest::descendants(getpid(), name)) out << pid << "\n";
        }
        out.close();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream in(pidFile);
  std::vector<int> helpers;
  for (int pid; in >> pid;) helpers.push_back(pid);
  EXPECT_EQ(2u, helpers.size());
  EXPECT_TRUE(hosttest::runUntil([&] {
    for (int pid : helpers) {
      if (webtest::isRunning(pid)) return false;
    }
    return true;
  })) << "a helper process is still running";
}

// A page that allocates inside a script that never ends, and one that allocates a little at a time.
TEST_F(WebEngineProcessTest, APageProcessPastItsMemoryLimitIsEndedAsCrashed) {
  EXPECT_EXIT(
      {
        host::web::setPageMemoryLimit(300);
        RecordingDelegate delegate;
        WebView view({0, 0, 50, 50});
        view.setDelegate(&delegate);
        view.loadHTMLString("<script>var a = []; for (;;) a.push(new Array(1e6).fill(1.5));</script>", "");
        // Filling hundreds of megabytes takes a loaded machine a while: the waits are generous.
        const int seconds = 120;
        hosttest::runUntil([&] { return !delegate.failures.empty(); }, seconds);
        const bool crashed =
            delegate.failures.size() == 1 && delegate.failures[0].reason == "the page process crashed";
        view.loadHTMLString(
            "<title>t</title><script>var a = []; setInterval(function() {"
            "  for (var i = 0; i < 5; ++i) a.push(new Array(1e6).fill(1.5)); }, 10);</script>",
            "");
        hosttest::runUntil([&] { return delegate.finished > 0; }, seconds);
        const std::vector<int> processes = webtest::pageProcesses();
        const bool ended = !processes.empty() && hosttest::runUntil(
                                                     [&] {
                                                       for (int pid : processes) {
                                                         if (webtest::isRunning(pid)) return false;
                                                       }
                                                       return true;
                                                     },
                                                     seconds);
        std::exit(crashed && ended ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The program here does nothing but wait for the page's answers to scripts, as a game calling a page
// every few seconds would: its run loop never turns meanwhile. The page allocates inside a script that
// never ends, at a pace that reaches its limit in seconds; a build that never ends it is given up on
// once the page holds twice its limit, before it fills the machine.
TEST_F(WebEngineProcessTest, APageProcessPastItsMemoryLimitIsEndedWhileTheProgramWaitsForItsAnswer) {
  EXPECT_EXIT(
      {
        const unsigned limit = 200;  // the resident limit is half as large again
        host::web::setPageMemoryLimit(limit);
        RecordingDelegate delegate;
        WebView view({0, 0, 50, 50});
        view.setDelegate(&delegate);
        view.loadHTMLString("<title>t</title>", "");
        hosttest::runUntil([&] { return delegate.finished > 0; }, 120);
        const std::vector<int> processes = webtest::pageProcesses();
        view.evaluateJavaScript(
            "setTimeout(function() { var a = []; for (;;) { a.push(new Array(1e6).fill(1.5));"
            "  for (var t = Date.now(); Date.now() - t < 200;) {} } }, 0); 1");
        const auto ended = [&] {
          return std::none_of(processes.begin(), processes.end(), webtest::isRunning);
        };
        const auto overgrown = [&] {
          return std::any_of(processes.begin(), processes.end(),
                             [&](int pid) { return webtest::residentMegabytes(pid) > 3 * limit; });
        };
        // Each wait gives up after 5 s without an answer. Until the page's loop starts, on a later
        // turn of the page's own, the page answers at once: the waits go on until the process has
        // ended, within the bound that ends a wait that failed.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!ended() && !overgrown() && std::chrono::steady_clock::now() < bound)
          view.evaluateJavaScript("1");
        std::exit(!processes.empty() && ended() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(WebEngineProcessTest, CookiesAreKeptAcrossRunsForTheUserAloneUntilDeleted) {
  // Made afresh by the first run; the second run finds what it left.
  const std::string folder = hosttest::testFolderPath();
  EXPECT_EXIT(
      {
        hosttest::useUserDataFolder(hosttest::testFolder());
        const std::unique_ptr<WebView> login = pageAt("https://login.test/");
        const std::unique_ptr<WebView> other = pageAt("https://other.test/");
        setCookie(*login, "kept=1; max-age=3600; secure");
        setCookie(*login, "run=1; secure");
        setCookie(*other, "other=1; max-age=3600");
        const bool set = storedCookies("https://login.test/") == "kept=1; run=1" &&
                         storedCookies("https://other.test/") == "other=1";
        std::exit(set ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  struct stat info;
  ASSERT_EQ(0, stat((folder + "/WebData").c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);
  ASSERT_EQ(0, stat((folder + "/WebData/cookies.sqlite").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);

  // The next run deletes the log-in host's cookies before any page has run; the other host's cookie
  // with an expiry is still there, and the one without went with its run.
  EXPECT_EXIT(
      {
        hosttest::useUserDataFolder(folder);
        WebView::deleteCookies("login.test");
        const bool deleted =
            storedCookies("https://login.test/").empty() && storedCookies("https://other.test/") == "other=1";
        std::exit(deleted ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A store that cannot be opened leaves the cookies to the run, with one line in the log, and the
// pages work as before; a damaged store stays as it was. A link at either of the store's names is
// not followed: what it names, a user's file or folder elsewhere, keeps its rights and contents, and
// nothing is made where a dangling one points.
TEST_F(WebEngineProcessTest, AStoreThatCannotBeOpenedKeepsTheCookiesForTheRun) {
  enum class End { FILE, FOLDER, NOTHING };
  const struct {
    const char* name;  // in the user data folder
    const char* link;  // where name links to, in the user data folder; none: name itself
    End end;           // what stands at the end
    const char* text;  // a file's
    const char* log;   // how the line in the log ends
  } cases[] = {
      {"WebData", nullptr, End::FILE, "a file where the store's folder goes", "/WebData: Not a directory"},
      {"WebData/cookies.sqlite", nullptr, End::FILE, "SQLite format 2 and no more",
       "/WebData/cookies.sqlite: it is damaged"},
      {"WebData/cookies.sqlite", "users-file", End::FILE, "",
       "/WebData/cookies.sqlite: it is a symbolic link"},
      {"WebData/cookies.sqlite", "elsewhere.sqlite", End::NOTHING, "",
       "/WebData/cookies.sqlite: it is a symbolic link"},
      {"WebData", "users-folder", End::FOLDER, "", "/WebData: it is a symbolic link"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          const std::string folder = hosttest::userDataFolder();
          const std::string path = folder + "/" + c.name;
          const std::string target = c.link ? folder + "/" + c.link : path;
          host::Paths::makeDirectories(path.substr(0, path.rfind('/')));
          if (c.end == End::FILE) std::ofstream(target) << c.text;
          if (c.end == End::FOLDER) mkdir(target.c_str(), 0755);
          chmod(target.c_str(), c.end == End::FILE ? 0644 : 0755);
          if (c.link) symlink(target.c_str(), path.c_str());
          const std::string log = folder + "/log";  // the engine's processes write theirs there too
          std::freopen(log.c_str(), "w", stderr);
          const std::unique_ptr<WebView> login = pageAt("https://login.test/");
          setCookie(*login, "kept=1; max-age=3600; secure");
          const bool kept = storedCookies("https://login.test/") == "kept=1";
          WebView::deleteCookies("login.test");
          const bool deleted = storedCookies("https://login.test/").empty();
          std::fflush(stderr);
          std::vector<std::string> cookieLines;
          std::ifstream lines(log);
          for (std::string line; std::getline(lines, line);) {
            if (line.find("cookies") != std::string::npos) cookieLines.push_back(line);
          }
          const std::string expected =
              "host: web view: cookies are kept for this run only: cannot open " + folder + c.log;
          struct stat info;
          const bool exists = stat(target.c_str(), &info) == 0;
          std::ifstream file(target);
          // The store's own file is for the user alone; what a link names keeps its rights.
          const bool rightsKept = !c.link || (info.st_mode & 0777) == (c.end == End::FILE ? 0644u : 0755u);
          const bool unchanged =
              c.end == End::NOTHING ? !exists
              : c.end == End::FOLDER
                  ? exists && rightsKept && std::filesystem::is_empty(target)
                  : exists && rightsKept && std::string(std::istreambuf_iterator<char>(file), {}) == c.text;
          std::exit(kept && deleted && cookieLines == std::vector<std::string>{expected} && unchanged ? 0
                                                                                                      : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.name << (c.link ? std::string(" -> ") + c.link : "");
  }
}

TEST_F(WebEngineProcessTest, AnEngineThatCannotStartFailsEveryLoadWithItsReason) {
  EXPECT_EXIT(
      {
        host::web::setHelperFolder("/nonexistent");
        RecordingDelegate delegate;
        WebView view({0, 0, 50, 50});
        view.setDelegate(&delegate);
        view.loadRequest("about:blank");
        hosttest::runUntil([&] { return !delegate.failures.empty(); });
        const bool reported = delegate.failures.size() == 1 &&
                              delegate.failures[0].reason.find("helper program") != std::string::npos;
        std::exit(reported && !view.evaluateJavaScript("1") && !view.picture() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "the browser engine cannot start: its helper program /nonexistent/");
}

// A page that goes before the report of its failed load has run leaves nothing behind on the run
// loop: its owner, gone with it as a rule, hears nothing.
TEST_F(WebEngineProcessTest, APageWithoutTheEngineThatIsDestroyedTellsItsOwnerNothing) {
  EXPECT_EXIT(
      {
        host::web::setHelperFolder("/nonexistent");
        struct CountingClient : host::web::PageClient {
          int reports = 0;
          bool decideNavigation(const std::string&, NavigationType) override { return true; }
          void loadFinished() override { ++reports; }
          void loadFailed(const URLError&) override { ++reports; }
          void frameChanged() override {}
        } owner;
        std::unique_ptr<host::web::Page> page = host::web::newPage(owner, 50, 50, 1);
        page->load("about:blank");
        page.reset();
        // Requests run in the order posted: once this one has, the page's would have too.
        bool after = false;
        host::RunLoop::main().perform([&after] { after = true; });
        const bool ran = hosttest::runUntil([&] { return after; });
        std::exit(ran && owner.reports == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "the browser engine cannot start");
}

// The page's own pixels over the game's frame, as the window shows them: the page's clear
// background lets the game through; any other page lies on a white canvas, as in a browser, so
// that what it leaves transparent does not show what lies beneath.
TEST(WebPageOverTheGameTest, ThePictureIsBlendedOverTheGameFrame) {
  const host::Rect frame{0, 0, 320, 480};
  host::Options options;
  options.headless = true;
  host::Application::shared().applyOptions(options);  // 320 x 480 points at 2 pixels a point
  host::View gameView{frame};
  host::ui::Window ui{frame};
  auto window = std::make_unique<host::Window>(frame);
  window->addSubview(&gameView);
  window->setUiWindow(&ui);
  window->makeKeyAndVisible();
  std::vector<uint8_t> red(size_t(640) * 960 * 4);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;

  const std::string folder = hosttest::userDataFolder();
  std::ofstream(folder + "/box.html") << "<body style='margin:0;background:transparent'>"
                                         "<div style='width:50px;height:50px;background:#00ff00'></div>";
  for (const bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "clear background" : "a page's canvas");
    host::ui::Ref<host::ui::WebViewHost> web =
        host::ui::make<host::ui::WebViewHost>(host::Rect{100, 100, 100, 100});
    web->page().setClearBackground(clear);
    ui.addSubview(web);
    web->page().loadRequest("file://" + folder + "/box.html");
    ASSERT_TRUE(hosttest::runUntil([&] {
      const host::PagePicture* picture = web->page().picture();
      return picture && picture->pixel(10, 10) == 0xff00ff00;
    }));
    host::RunLoop::main().runPending();  // renders and publishes the layer
    window->present(red.data(), 640, 960);
    int width = 0, height = 0;
    const std::vector<uint8_t> shown = window->shownPixels(width, height);
    ASSERT_EQ(640, width);
    // Window pixels, rows from the bottom: the box covers points 100 to 150 from the top left.
    auto rgb = [&](int x, int y) {
      const uint8_t* p = &shown[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
      return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(0x00ff00u, rgb(250, 250));                      // inside the box
    EXPECT_EQ(clear ? 0xff0000u : 0xffffffu, rgb(350, 350));  // the page's transparent part
    EXPECT_EQ(0xff0000u, rgb(100, 100));                      // beside the page
    web->removeFromSuperview();
    host::RunLoop::main().runPending();
  }
  window->setUiWindow(nullptr);
  window.reset();
  host::RunLoop::main().runPending();
}

// A text field of a page takes what the user types while the page's view has the keyboard.
TEST_F(WebEngineTest, TouchesAndTypingReachThePage) {
  ASSERT_TRUE(load(page("form.html",
                        "<body style='margin:0'><input id=name style='width:100px;height:40px'>"
                        "<button id=b style='width:100px;height:20px' "
                        "onclick=\"document.title='pressed'\">b</button>")));
  view->pointer(WebView::PointerPhase::PRESS, {20, 20});
  view->pointer(WebView::PointerPhase::RELEASE, {20, 20});
  ASSERT_TRUE(hosttest::runUntil([&] {
    return view->evaluateJavaScript("document.activeElement.id") == std::optional<std::string>("name");
  }));
  // Each step is awaited: the page takes keys one by one, and "Zoë " is on the way to "Zoë 1".
  view->typeText("Zoë 1");
  ASSERT_TRUE(hosttest::runUntil([&] {
    return view->evaluateJavaScript("document.getElementById('name').value") ==
           std::optional<std::string>("Zoë 1");
  }));
  view->pressKey(WebView::Key::BACKSPACE);
  ASSERT_TRUE(hosttest::runUntil([&] {
    return view->evaluateJavaScript("document.getElementById('name').value") ==
           std::optional<std::string>("Zoë ");
  }));
  view->pointer(WebView::PointerPhase::PRESS, {20, 50});
  view->pointer(WebView::PointerPhase::RELEASE, {20, 50});
  EXPECT_TRUE(hosttest::runUntil(
      [&] { return view->evaluateJavaScript("document.title") == std::optional<std::string>("pressed"); }));
}

// A page's fields take the editing keys as a desktop's text fields do; what the page copies goes to
// the pasteboard, and what it pastes comes from there.
TEST_F(WebEngineTest, APagesFieldsTakeTheEditingKeys) {
  // Return, which changes no field outside a form, ends each case's keys: the page counts it as it
  // comes, and the field's value is read once it has come.
  ASSERT_TRUE(load(page("fields.html",
                        "<body style='margin:0' onkeyup='if (event.key == \"Enter\") ++casesEnded'>"
                        "<script>casesEnded = 0</script>"
                        "<input id=plain style='display:block;height:30px'>"
                        "<input id=secret type=password style='display:block;height:30px'>"
                        "<input id=shown readonly value=7654321 style='display:block;height:30px'>")));
  view->setSize({100, 100});
  int casesEnded = 0;
  for (const edittest::Case& c : edittest::cases()) {
    SCOPED_TRACE(c.name);
    const std::string field = c.secure ? "secret" : "plain";
    const float y = c.secure ? 45 : 15;
    view->pointer(WebView::PointerPhase::PRESS, {20, y});
    view->pointer(WebView::PointerPhase::RELEASE, {20, y});
    ASSERT_TRUE(hosttest::runUntil([&] {
      return view->evaluateJavaScript("document.activeElement.id") == std::optional<std::string>(field);
    }));
    view->evaluateJavaScript("document.activeElement.value = ''");
    host::Pasteboard::setString(edittest::PASTEBOARD_BEFORE);
    for (const edittest::Step& step : c.steps) {
      if (step.key)
        view->pressKey(*step.key, step.held);
      else
        view->typeText(step.text);
    }
    view->pressKey(WebView::Key::RETURN);
    const std::string ended = std::to_string(++casesEnded);
    ASSERT_TRUE(hosttest::runUntil(
        [&] { return view->evaluateJavaScript("casesEnded") == std::optional<std::string>(ended); }));
    EXPECT_EQ(view->evaluateJavaScript("document.activeElement.value"), std::optional<std::string>(c.text));
    EXPECT_EQ(host::Pasteboard::string(), c.pasteboard);
  }
  // A field that can only be read is selected and copied all the same.
  view->pointer(WebView::PointerPhase::PRESS, {20, 75});
  view->pointer(WebView::PointerPhase::RELEASE, {20, 75});
  ASSERT_TRUE(hosttest::runUntil([&] {
    return view->evaluateJavaScript("document.activeElement.id") == std::optional<std::string>("shown");
  }));
  view->pressKey(WebView::Key::SELECT_ALL);
  view->pressKey(WebView::Key::COPY);
  EXPECT_EQ(host::Pasteboard::string(), "7654321");
}

}  // namespace
