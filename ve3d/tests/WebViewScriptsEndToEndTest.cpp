// Scripts driving a real page: results, page calls and the page-loaded callback through the
// browser engine.
#include "LuaTestSupport.h"
#include "ShellTestSupport.h"
#include "WebEngineTestSupport.h"

#include <host/Paths.h>
#include <host/RunLoop.h>
#include <lua/WebViewLuaInterface.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using luatest::str;

class WebViewScriptsEndToEndTest : public luatest::LuaFixture {
 protected:
  lua::WebViewLuaInterface face{&state};
  std::string folder = hosttest::userDataFolder();

  WebViewScriptsEndToEndTest() { webtest::showPagesHeadlessFrom(folder); }
  ~WebViewScriptsEndToEndTest() override {
    run("if v then v:delete() end");
    host::RunLoop::main().runPending();
    host::Paths::setBundleDirectory("");
  }

  std::string global(const char* name) { return str(state.globals().getString(name)); }
  std::string page(const std::string& name, const std::string& html) {
    return webtest::writePage(folder, name, html);
  }
  // Makes the view v that notes each page-loaded report's ok in loaded and its title in title, and
  // each link it is asked about in links, and has it show url.
  void showPage(const std::string& url) {
    state.globals().setString("url", url.c_str());
    run("loaded = ''  links = ''\n"
        "v = WebView.new(0, 0, 200, 100)\n"
        "v:setOnPageLoadedCallback(function(view, ok, t) loaded = loaded .. tostring(ok) .. ' '  title = t "
        "end)\n"
        "v:setOnLinkClickedCallback(function(view, url) links = links .. url .. ' ' return 1 end)\n"
        "v:loadPage(url)");
    ASSERT_TRUE(runUntil([&] { return !global("loaded").empty(); }));
    run("loaded = ''");
  }
  void loadPage(const std::string& url) {
    state.globals().setString("url", url.c_str());
    run("v:loadPage(url)");
  }
  bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      host::RunLoop::main().runPending();
      host::RunLoop::main().waitForWork(20 * 1000);
    }
    return done();
  }
};

TEST_F(WebViewScriptsEndToEndTest, ScriptsReadResultsAndPagesCallTheAllowedFunctions) {
  std::ofstream(folder + "/howto.html") << "<title>How to play</title><button id=b onclick=\"callLuaFunction("
                                           "'close(\\'a b\\', \\'Zo\\u00eb\\', 12)')\">OK</button>";
  state.globals().setString("url", ("file://" + folder + "/howto.html").c_str());
  run("loaded = ''  calls = ''\n"
      "game = {howto = {close = function(...) calls = calls .. table.concat({...}, '|') .. ';' end}}\n"
      "v = WebView.new(0, 0, 200, 100)\n"
      "v:setOnPageLoadedCallback(function(view, ok, title) loaded = loaded .. tostring(ok) .. ' ' .. title "
      "end)\n"
      "v:allowCallsFromJavaScript('game.howto')\n"
      "v:loadPage(url)");
  ASSERT_TRUE(runUntil([&] { return !global("loaded").empty(); }));
  EXPECT_EQ("true How to play", global("loaded"));

  run("r1 = v:executeJavaScript('6*7')  r2 = v:executeJavaScript('undefined')  r3 = "
      "v:executeJavaScript('\"x\" + 1')");
  EXPECT_EQ("42", global("r1"));
  EXPECT_EQ("", global("r2"));
  EXPECT_EQ("x1", global("r3"));

  run("v:executeJavaScript(\"document.getElementById('b').click()\")");
  ASSERT_TRUE(runUntil([&] { return !global("calls").empty(); }));
  EXPECT_EQ("a b|Zo\xc3\xab|12;", global("calls"));
}

TEST_F(WebViewScriptsEndToEndTest, AMissingPageIsReportedAsNotLoaded) {
  state.globals().setString("url", ("file://" + folder + "/missing.html").c_str());
  run("loaded = ''\n"
      "v = WebView.new(0, 0, 200, 100)\n"
      "v:setOnPageLoadedCallback(function(view, ok, title) loaded = tostring(ok) .. '[' .. title .. ']' "
      "end)\n"
      "v:loadPage(url)");
  ASSERT_TRUE(runUntil([&] { return !global("loaded").empty(); }));
  EXPECT_EQ("false[]", global("loaded"));
}

// The game's own loads are never taken for links; each load ends in one report, a load that a
// newer one replaced as done with the title of the page shown, one the engine refuses as failed.
TEST_F(WebViewScriptsEndToEndTest, EachLoadOfTheGameIsReportedOnceAndNeverTakenForALink) {
  ASSERT_NO_FATAL_FAILURE(showPage(page("shown.html", "<title>Shown</title>")));
  webtest::SilentServer server;
  loadPage(server.url("/first"));
  loadPage(server.url("/second"));
  ASSERT_TRUE(runUntil([&] { return server.connected() && !global("loaded").empty(); }));
  EXPECT_EQ("true ", global("loaded"));
  EXPECT_EQ("Shown", global("title"));
  loadPage("http://127.0.0.1:9/");  // a port the engine refuses outright
  ASSERT_TRUE(runUntil([&] { return global("loaded") == "true true false "; })) << global("loaded");
  EXPECT_EQ("", global("title"));
  EXPECT_EQ("", global("links"));
}

// However the game spells the address of a page outside the bundle, or of a link in the bundle
// that leads out of it, the page does not show.
TEST_F(WebViewScriptsEndToEndTest, PagesOutsideTheBundleDoNotShowHoweverTheyAreSpelled) {
  const std::string outside = folder + "/outside";
  ASSERT_TRUE(host::Paths::makeDirectories(outside));
  std::ofstream(outside + "/secret.html") << "<title>Secret</title>";
  const std::string bundle = folder + "/bundle";
  ASSERT_TRUE(host::Paths::makeDirectories(bundle));
  host::Paths::setBundleDirectory(bundle);
  ASSERT_EQ(0, symlink((outside + "/secret.html").c_str(), (bundle + "/link.html").c_str()));
  std::ofstream(bundle + "/shown.html") << "<title>Shown</title>";
  ASSERT_NO_FATAL_FAILURE(showPage("file://" + bundle + "/shown.html"));
  const std::string secret = outside + "/secret.html";
  for (const std::string& url : {"FILE://" + secret, "File://" + secret, "file:" + secret,
                                 "file:" + bundle + "/../outside/secret.html", " file://" + secret,
                                 "file://" + bundle + "/link.html"}) {
    run("loaded = ''");
    loadPage(url);
    ASSERT_TRUE(runUntil([&] { return !global("loaded").empty(); })) << url;
    EXPECT_EQ("false ", global("loaded")) << url;
    run("shownTitle = v:executeJavaScript('document.title')");
    EXPECT_EQ("Shown", global("shownTitle")) << url;
  }
}

// A page busy in a script without end stops with its view.
TEST_F(WebViewScriptsEndToEndTest, ADeletedViewTakesItsPagesWorkWithIt) {
  const std::vector<int> before = webtest::pageProcesses();
  ASSERT_NO_FATAL_FAILURE(showPage(page("busy.html", "<title>Busy</title>")));
  std::vector<int> pageProcesses;
  for (int pid : webtest::pageProcesses()) {
    if (std::find(before.begin(), before.end(), pid) == before.end()) pageProcesses.push_back(pid);
  }
  ASSERT_FALSE(pageProcesses.empty());
  run("v:executeJavaScript('setTimeout(function() { for (;;) {} }, 0)')  v:delete()  v = nil");
  EXPECT_TRUE(runUntil([&] {
    return std::none_of(pageProcesses.begin(), pageProcesses.end(), webtest::isRunning);
  })) << "the page's process still runs";
}
}  // namespace
