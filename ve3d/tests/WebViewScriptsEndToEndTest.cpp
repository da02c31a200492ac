// Scripts driving a real page: results, page calls and the page-loaded callback through the
// browser engine.
#include "LuaTestSupport.h"
#include "ShellTestSupport.h"

#include <host/Application.h>
#include <host/Options.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <lua/WebViewLuaInterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using luatest::str;

class WebViewScriptsEndToEndTest : public luatest::LuaFixture {
 protected:
  lua::WebViewLuaInterface face{&state};
  std::string folder = shelltest::testFolder();

  WebViewScriptsEndToEndTest() {
    host::Paths::setBundleDirectory(folder);
    host::Options headless;
    headless.headless = true;
    host::Application::shared().applyOptions(headless);
  }
  ~WebViewScriptsEndToEndTest() override {
    run("if v then v:delete() end");
    host::RunLoop::main().runPending();
    host::Paths::setBundleDirectory("");
  }

  std::string global(const char* name) { return str(state.globals().getString(name)); }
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

}  // namespace
