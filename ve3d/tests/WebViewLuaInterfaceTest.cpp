/*
 * Runs Lua scripts against the WebView binding and checks both sides: what the script sees and
 * what happens to the platform view. The tests make their views through run(), then act as the
 * user or the page on the view that shown() finds, and read the script's globals back. Page loads
 * need settle() to run the main loop before their reports can be checked, while link clicks and
 * page calls are checked straight after they are made. The view list, bundle directory and
 * orientation are shared by the whole process, so the fixture sets the last two for each test and
 * resets them afterwards.
 */
#include "LuaTestSupport.h"
#include "ShellTestSupport.h"
#include "WebEngineTestSupport.h"

#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/WebView.h>
#include <lua/WebViewLuaInterface.h>
#include <pf/OrientationObserver.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using luatest::str;

class WebViewLuaInterfaceTest : public luatest::LuaFixture {
 protected:
  host::ScriptedPagesScope scripted;
  // Members are destroyed in reverse order and the base last, so face goes first, then scripted,
  // and the interpreter they were used with goes after both.
  lua::WebViewLuaInterface face{&state};
  std::string folder = shelltest::testFolder();

  WebViewLuaInterfaceTest() {
    webtest::showPagesHeadlessFrom(folder);
    gCurrentOrientation = 0;
  }
  // Work still queued by a test runs here, while the interpreter and face are alive and the bundle
  // directory is still set, so none of it spills into the next test.
  ~WebViewLuaInterfaceTest() override {
    host::RunLoop::main().runPending();
    host::Paths::setBundleDirectory("");
    gCurrentOrientation = 3;
  }

  // The platform view of the script's view made n-th (from 0) among those alive.
  host::WebView* shown(size_t n = 0) { return host::WebView::all().at(n); }
  std::string page(const std::string& name, const std::string& html) {
    return webtest::writePage(folder, name, html);
  }
  void setGlobal(const char* name, const std::string& value) {
    state.globals().setString(name, value.c_str());
  }
  std::string global(const char* name) { return str(state.globals().getString(name)); }
  void settle() { host::RunLoop::main().runPending(); }
};

TEST_F(WebViewLuaInterfaceTest, NewMakesAViewWideAsTheFourthNumberAndHighAsTheThird) {
  // The second view gets text, a table, nil and text as its numbers: '5' converts to x = 5, while
  // 'x' gives width 0 instead of raising an error.
  run("v = WebView.new(0, 0, 320, 480)  w = WebView.new('5', {}, nil, 'x')  kind = type(v)");
  const host::Rect frame = shown(0)->frame();
  EXPECT_EQ(frame.x, 0);
  EXPECT_EQ(frame.y, 0);
  EXPECT_EQ(frame.width, 480);
  EXPECT_EQ(frame.height, 320);
  // A new view is fully transparent until show() takes its alpha to 1.
  EXPECT_EQ(shown(0)->presentedAlpha(), 0);
  EXPECT_EQ(shown(1)->frame().x, 5);
  EXPECT_EQ(shown(1)->frame().width, 0);
  EXPECT_EQ(global("kind"), "userdata");

  // The three constants join to 012 and the type of the first is appended, which shows that it is
  // text and not a number.
  run("v:show()  constants = WebView.DONT_LOAD_PAGE .. WebView.LOAD_PAGE_INTO_WEBVIEW .. "
      "WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER .. type(WebView.DONT_LOAD_PAGE)");
  EXPECT_EQ(shown(0)->alpha(), 1);
  EXPECT_EQ(global("constants"), "012string");
}

TEST_F(WebViewLuaInterfaceTest, MethodsRefuseEveryValueThatIsNotAView) {
  run("v = WebView.new(0, 0, 10, 10)");
  state.pushLightUserData(shown(0));
  lua_setglobal(state.interpreter(), "light");
  // light holds the address of a real view and io.stdout is a full userdata of another type, so
  // being userdata is not enough to be accepted.
  for (const char* value : {"light", "{}", "'text'", "5", "io.stdout", "nil"}) {
    const std::string message = errorOf((std::string("v.show(") + value + ")").c_str());
    EXPECT_NE(message.find("kestrum.webview expected"), std::string::npos) << value << ": " << message;
  }
  EXPECT_EQ(shown(0)->alpha(), 0);
}

TEST_F(WebViewLuaInterfaceTest, ADeletedViewIsOffTheScreenAndItsMethodsDoNothing) {
  run("v = WebView.new(0, 0, 10, 10)  w = WebView.new(0, 0, 20, 20)  v:delete()");
  // Deletion takes effect at once although the global v still refers to the view. The list closes
  // up, so index 0 is now w, told by its width of 20.
  ASSERT_EQ(host::WebView::all().size(), 1u);
  EXPECT_EQ(shown(0)->frame().width, 20);
  run("v:show() v:hide() v:loadPage('file:///x') v:reloadPage() v:allowCallsFromJavaScript('a')"
      "v:setOnLinkClickedCallback(print) v:setOnPageLoadedCallback(print) result = v:executeJavaScript('1') "
      "v:delete()");
  EXPECT_EQ(global("result"), "");
  EXPECT_EQ(host::WebView::all().size(), 1u);
}

TEST_F(WebViewLuaInterfaceTest, TheLinkCallbacksResultDecidesWhatHappensToTheLink) {
  const std::string link = "https://example.com/next";
  run("v = WebView.new(0, 0, 10, 10)");
  // Each body is paired with 0 for dropping the link, 1 for loading it in the view and 2 for
  // opening it outside. No result, nil and 'x' count as 0; a number that matches no constant, such
  // as 5, counts as 1, and so does a callback that raises an error.
  const std::pair<const char*, int> cases[] = {
      {"return WebView.LOAD_PAGE_INTO_EXTERNAL_BROWSER", 2},
      {"return WebView.DONT_LOAD_PAGE", 0},
      {"return 0", 0},
      {"", 0},
      {"return nil", 0},
      {"return 'x'", 0},
      {"return '1'", 1},
      {"return 5", 1},
      {"error('boom')", 1},
      {"error({})", 1},
  };
  for (const auto& [body, action] : cases) {
    run(("v:setOnLinkClickedCallback(function(view, url) same = rawequal(view, v) got = url " +
         std::string(body) + " end)")
            .c_str());
    ::testing::internal::CaptureStderr();
    shown()->clickLink(link);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown()->isLoading(), action == 1) << body;
    // Opening a link outside is visible only as this line on stderr, which is why the click is
    // captured.
    EXPECT_EQ(log.find("open URL " + link) != std::string::npos, action == 2) << body;
    EXPECT_TRUE(state.globals().getBoolean("same")) << body;
    EXPECT_EQ(global("got"), link);
    // Ends the load that action 1 began, so isLoading() starts out false for the next case.
    shown()->failLoad({});
  }
  run("v:setOnLinkClickedCallback(5)");
  shown()->clickLink(link);
  EXPECT_TRUE(shown()->isLoading());
}

TEST_F(WebViewLuaInterfaceTest, LinksReachTheCallbackCutTitlesWhole) {
  // The address has 20 + 180 = 200 characters, of which the callback gets the first 150; the title
  // of 300 arrives uncut.
  const std::string longUrl = "https://example.com/" + std::string(180, 'a');
  const std::string longTitle(300, 't');
  run("v = WebView.new(0, 0, 10, 10)"
      "v:setOnLinkClickedCallback(function(view, url) got = url return 0 end)"
      "v:setOnPageLoadedCallback(function(view, ok, title) loaded = tostring(ok) .. ' ' .. title end)");
  shown()->clickLink(longUrl);
  EXPECT_EQ(global("got"), longUrl.substr(0, 150));
  run(("v:loadPage('" + page("long.html", "<title>" + longTitle + "</title>") + "')").c_str());
  settle();
  EXPECT_EQ(global("loaded"), "true " + longTitle);
}

TEST_F(WebViewLuaInterfaceTest, PageLoadedCallbackHearsOfLoadsAndFailures) {
  run(("v = WebView.new(0, 0, 10, 10)"
       "v:setOnPageLoadedCallback(function(view, ok, title) same = rawequal(view, v) "
       "  loaded = (loaded or '') .. tostring(ok) .. ':' .. title .. ' ' end)"
       "v:setOnLinkClickedCallback(function() clicked = true return 0 end)"
       "v:loadPage('" +
       page("a.html", "<title>A</title>") + "')")
          .c_str());
  settle();
  run("v:loadPage('file:///missing.html')");  // outside the bundle
  settle();
  // This path is inside the bundle but has no file, and is reported like the one outside: false
  // with an empty title.
  run(("v:loadPage('file://" + folder + "/missing.html')").c_str());
  settle();
  EXPECT_EQ(global("loaded"), "true:A false: false: ");
  EXPECT_TRUE(state.globals().getBoolean("same"));

  // With nil the reload adds nothing to loaded. The link callback is kept separately and still
  // runs.
  run("v:setOnPageLoadedCallback(nil)  v:reloadPage()");
  settle();
  shown()->clickLink("https://example.com/");
  EXPECT_EQ(global("loaded"), "true:A false: false: ");
  EXPECT_TRUE(state.globals().getBoolean("clicked"));
}

TEST_F(WebViewLuaInterfaceTest, PageCallsRunOnlyFunctionsOfTheAllowedTable) {
  // Each entry in calls holds the argument count, the arguments joined by | and the type of the
  // first. The inner brackets in type((...)) cut the list to one value, which is nil when there
  // are no arguments.
  run("game = {web = {showScore = function(...) calls = (calls or '') .. select('#', ...) .. ':' .. "
      "  table.concat({...}, '|') .. ':' .. type((...)) .. ' ' end}}"
      "function showScore() calls = (calls or '') .. 'global ' end "
      "v = WebView.new(0, 0, 10, 10)");
  // No table is allowed yet, so this call leaves no entry, not even from the global showScore.
  shown()->callFromPage("showScore(7)");
  run("v:allowCallsFromJavaScript('game.web')");
  shown()->callFromPage("showScore(7)");
  // Blanks and quotes around an argument fall away, and the quotes need not match: the second
  // argument arrives as c.
  shown()->callFromPage("showScore( \"a b\" , 'c\",x)");
  EXPECT_EQ(global("calls"), "1:7:string 3:a b|c|x:string ");

  setGlobal("calls", "");
  // A dotted name is not followed as a path; if it were, os.exit() would end the test process.
  const char* refused[] = {"game.web.showScore(1)", "os.exit()",  "showScore",
                           "showScore(1)x",         "missing(1)", "(1)"};
  for (const char* call : refused) shown()->callFromPage(call);
  // None of these paths leads to a table. Each must also replace game.web, which was allowed
  // before, and must not fall back to the globals, or showScore(1) would add an entry.
  for (const char* path : {".", "..", "", "game.nothing", "game.web.showScore.x", "nothing.at.all"}) {
    run(("v:allowCallsFromJavaScript('" + std::string(path) + "')").c_str());
    shown()->callFromPage("showScore(1)");
  }
  EXPECT_EQ(global("calls"), "");

  // Empty parts between dots are skipped, so this path leads to game.web.
  run("v:allowCallsFromJavaScript('.game..web.')");
  shown()->callFromPage("showScore()");
  EXPECT_EQ(global("calls"), "0::nil ");
}

TEST_F(WebViewLuaInterfaceTest, APageCallCarriesAsManyArgumentsAsTheInterpreterCanTake) {
  run("game = {count = function(...) counted = select('#', ...) end}  v = WebView.new(0, 0, 10, 10)"
      "v:allowCallsFromJavaScript('game')");
  // 4999 commas separate 5000 empty arguments. The later call with 20001 is dropped whole, so
  // counted keeps its value.
  shown()->callFromPage("count(" + std::string(4999, ',') + ")");
  EXPECT_EQ(state.globals().getNumber("counted"), 5000);
  shown()->callFromPage("count(" + std::string(20000, ',') + ")");
  EXPECT_EQ(state.globals().getNumber("counted"), 5000);
}

TEST_F(WebViewLuaInterfaceTest, FailingCallbacksAndPageCallsLeaveTheStackAsTheyFoundIt) {
  run("v = WebView.new(0, 0, 10, 10)  v:allowCallsFromJavaScript('game.web')"
      "v:setOnLinkClickedCallback(function() error('link') end)"
      "v:setOnPageLoadedCallback(function() error('loaded') end)"
      "game = {web = {fails = function() error('call') end}}");
  const int top = state.top();
  // A single value left behind by any one of these calls would raise the top by 100 over the loop.
  for (int i = 0; i < 100; ++i) {
    shown()->clickLink("https://example.com/");
    shown()->failLoad({});
    shown()->callFromPage("fails()");
    shown()->callFromPage("absent()");
  }
  run("v:allowCallsFromJavaScript('nothing.here')");
  shown()->callFromPage("fails()");
  EXPECT_EQ(state.top(), top);
}

TEST_F(WebViewLuaInterfaceTest, CallbacksMayDeleteTheirView) {
  // The path 'game' is allowed before the table exists and close() is still found, so the path is
  // looked up at the time of the page call.
  run(("v = WebView.new(0, 0, 10, 10)"
       "v:setOnLinkClickedCallback(function(view) view:delete() return 1 end)"
       "w = WebView.new(0, 0, 10, 10)"
       "w:setOnPageLoadedCallback(function(view) view:delete() end)"
       "w:loadPage('" +
       page("a.html", "") +
       "')"
       "x = WebView.new(0, 0, 10, 10) x:allowCallsFromJavaScript('game')"
       "game = {close = function() x:delete() end}")
          .c_str());
  // Each step removes the first view, so index 0 moves from v to w to x. Returning 1 after
  // delete() also asks for a load into a view that is already gone.
  shown(0)->clickLink("https://example.com/");
  settle();
  shown(0)->callFromPage("close()");
  EXPECT_TRUE(host::WebView::all().empty());
}

TEST_F(WebViewLuaInterfaceTest, ExecuteJavaScriptAnswersTheResultOrEmptyText) {
  run("v = WebView.new(0, 0, 10, 10)  none = v:executeJavaScript('f()')");
  shown()->setScriptHandler([](const std::string& script) { return "ran " + script; });
  // The number 12 reaches the handler as the text 12. Before a handler was set, the answer was
  // empty text.
  run("some = v:executeJavaScript(12)");
  EXPECT_EQ(global("none"), "");
  EXPECT_EQ(global("some"), "ran 12");
}

TEST_F(WebViewLuaInterfaceTest, TheFaceIsInstalledOncePerInterpreter) {
  run("WebView.mark = 1  v = WebView.new(0, 0, 10, 10)");
  // Installing again must keep the existing WebView table and metatable: a fresh table would lose
  // mark.
  lua::WebViewLuaInterface again(&state);
  run("same = WebView.mark == 1 and getmetatable(v).show ~= nil");
  EXPECT_TRUE(state.globals().getBoolean("same"));

  {
    lua::LuaState other;
    lua::WebViewLuaInterface otherFace(&other);
    const char* code = "u = WebView.new(0, 0, 5, 5)";
    io::ByteArrayInputStream in(code, int(std::strlen(code)));
    // Compiling also runs the chunk: the new view is in the list right afterwards, beside the one
    // from the fixture's interpreter.
    other.compile(&in, in.available(), "other", nullptr);
    EXPECT_EQ(host::WebView::all().size(), 2u);
  }
  // Views a script never deleted go with their interpreter.
  EXPECT_EQ(host::WebView::all().size(), 1u);
}

// The name is everything before the opening bracket, blanks included, and the closing bracket must
// end the text. Commas split even inside quotes, so 'x, y' gives x and y. f() has no arguments,
// but f( ) has one empty one. An empty name still parses.
TEST(WebViewPageCallTest, ParsesNameAndQuotedArguments) {
  const struct {
    const char* text;
    bool valid;
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"showScore(12, 'abc')", true, "showScore", {"12", "abc"}},
      {"f()", true, "f", {}},
      {"f( )", true, "f", {""}},
      {"f(a,)", true, "f", {"a", ""}},
      {"f('x, y')", true, "f", {"x", "y"}},
      {" f (\"a', '\")", true, " f ", {"a", ""}},
      {"f(')", true, "f", {""}},
      {"(x)", true, "", {"x"}},
      {"f(a)b", false, "", {}},
      {"f(a))", false, "", {}},
      {"f a", false, "", {}},
      {"f)(", false, "", {}},
      {"", false, "", {}},
  };
  for (const auto& c : cases) {
    const lua::PageCall call = lua::WebViewLuaObserver::parseCall(c.text);
    EXPECT_EQ(call.valid, c.valid) << c.text;
    EXPECT_EQ(str(call.name), c.name) << c.text;
    std::vector<std::string> arguments;
    for (const lang::String& argument : call.arguments) arguments.push_back(str(argument));
    EXPECT_EQ(arguments, c.arguments) << c.text;
  }
}

}  // namespace
