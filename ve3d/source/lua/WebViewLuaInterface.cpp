#include <lua/WebViewLuaInterface.h>

#include <lang/Debug.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lauxlib.h>
#include <lua.h>

#include <algorithm>
#include <memory>

namespace lua {

namespace {

const char METATABLE[] = "kestrum.webview";
const char DIAGNOSTIC[] = "WebView Lua: %s\n";
const int NO_CALLBACK = -1;
const int MAX_URL_BYTES = 150;

// A view's script value: a full userdata, so that only values made by WebView.new pass the
// metatable check. Both pointers are null once the view is deleted.
struct WebViewBox {
  pf::WebView* view;
  WebViewLuaObserver* observer;
};

// What a page call needs inside its protected call.
struct PageCallRequest {
  const lang::Array<lang::String>* path;
  const PageCall* call;
};

WebViewBox* checkBox(lua_State* lua) {
  return static_cast<WebViewBox*>(luaL_checkudata(lua, 1, METATABLE));
}

// A string or number argument as text; the empty string for anything else.
lang::String textArgument(lua_State* lua, int index) {
  size_t length = 0;
  const char* text = lua_tolstring(lua, index, &length);
  return text ? lang::String(text, int(length)) : lang::String();
}

void pushText(lua_State* lua, const lang::String& text) {
  lua_pushlstring(lua, text.c_str(), size_t(text.length()));
}

// Replaces the table on top of the stack by its value under key, looked up as scripts do.
void replaceByField(lua_State* lua, const lang::String& key) {
  pushText(lua, key);
  lua_gettable(lua, -2);
  lua_replace(lua, -2);
}

// A registry reference of the function at index; NO_CALLBACK when it holds anything else.
int callbackReference(lua_State* lua, int index) {
  if (!lua_isfunction(lua, index)) return NO_CALLBACK;
  lua_pushvalue(lua, index);
  return luaL_ref(lua, LUA_REGISTRYINDEX);
}

// Stores the function argument 2 (or none) as the callback that get and set reach.
int setCallback(lua_State* lua, int (pf::WebView::*get)() const, void (pf::WebView::*set)(int)) {
  pf::WebView* view = checkBox(lua)->view;
  if (!view) return 0;
  const int fresh = callbackReference(lua, 2);
  luaL_unref(lua, LUA_REGISTRYINDEX, (view->*get)());
  (view->*set)(fresh);
  return 0;
}

// Pushes the callback and the view's value, with room for the arguments that follow.
bool pushCallback(lua_State* lua, int callback, int value, int arguments) {
  if (!lua_checkstack(lua, 2 + arguments)) {
    lang::Debug::printf(DIAGNOSTIC, "stack overflow");
    return false;
  }
  lua_rawgeti(lua, LUA_REGISTRYINDEX, callback);
  lua_rawgeti(lua, LUA_REGISTRYINDEX, value);
  return true;
}

// Calls the function under its nargs arguments in protected mode; a failure is written as a
// diagnostic. The caller's stack guard removes what is left.
bool protectedCall(lua_State* lua, int nargs, int nresults) {
  const int base = lua_gettop(lua) - nargs - 1;
  if (lua_pcall(lua, nargs, nresults, 0) == 0) return true;
  const char* message = lua_gettop(lua) > base ? lua_tostring(lua, -1) : nullptr;
  lang::Debug::printf(DIAGNOSTIC, message ? message : "");
  return false;
}

int linkAction(lua_Integer code) {
  switch (code) {
    case pf::WebViewObserver::DONT_LOAD_PAGE:
    case pf::WebViewObserver::LOAD_PAGE_INTO_WEBVIEW:
    case pf::WebViewObserver::LOAD_PAGE_INTO_EXTERNAL_BROWSER:
      return int(code);
    default:
      lang::Debug::printf("WebView Lua: unknown return code from onLinkClicked()\n");
      return pf::WebViewObserver::LOAD_PAGE_INTO_WEBVIEW;
  }
}

// The page call itself, run protected: the walk down the allowed path, the lookup of the name
// and the call. A missing table on the way fails here like any script error.
int runPageCall(lua_State* lua) {
  const auto* request = static_cast<const PageCallRequest*>(lua_touserdata(lua, 1));
  lua_pushvalue(lua, LUA_GLOBALSINDEX);
  for (const lang::String& piece : *request->path) {
    if (piece.length() > 0) replaceByField(lua, piece);
  }
  replaceByField(lua, request->call->name);
  const lang::Array<lang::String>& arguments = request->call->arguments;
  luaL_checkstack(lua, arguments.size(), "too many arguments");
  for (const lang::String& argument : arguments) pushText(lua, argument);
  lua_call(lua, arguments.size(), 0);
  return 0;
}

// Whether the path names a table below the globals: a path of dots alone would open every global
// function to pages.
bool namesTable(const lang::Array<lang::String>& path) {
  return std::any_of(path.begin(), path.end(), [](const lang::String& piece) { return piece.length() > 0; });
}

bool isQuote(char c) {
  return c == '"' || c == '\'';
}

lang::String unquote(const lang::String& argument) {
  lang::String text = argument.trim();
  if (text.length() > 0 && isQuote(text[0])) text = text.substring(1);
  if (text.length() > 0 && isQuote(text[text.length() - 1])) text = text.substring(0, text.length() - 1);
  return text;
}

void setConstant(lua_State* lua, const char* name, const char* value) {
  lua_pushstring(lua, value);
  lua_setfield(lua, -2, name);
}

const luaL_Reg webView_m[] = {
    {"delete", &nativeFunction<&WebViewLuaInterface::destroy>},
    {"show", &nativeFunction<&WebViewLuaInterface::show>},
    {"hide", &nativeFunction<&WebViewLuaInterface::hide>},
    {"loadPage", &nativeFunction<&WebViewLuaInterface::loadPage>},
    {"reloadPage", &nativeFunction<&WebViewLuaInterface::reloadPage>},
    {"setOnLinkClickedCallback", &nativeFunction<&WebViewLuaInterface::setOnLinkClickedCallback>},
    {"setOnPageLoadedCallback", &nativeFunction<&WebViewLuaInterface::setOnPageLoadedCallback>},
    {"allowCallsFromJavaScript", &nativeFunction<&WebViewLuaInterface::allowCallsFromJavaScript>},
    {"executeJavaScript", &nativeFunction<&WebViewLuaInterface::executeJavaScript>},
    // Views the script never deleted go with the interpreter.
    {"__gc", &nativeFunction<&WebViewLuaInterface::destroy>},
    {nullptr, nullptr},
};

const luaL_Reg webView_f[] = {
    {"new", &nativeFunction<&WebViewLuaInterface::create>},
    {nullptr, nullptr},
};

void installScriptFace(lua_State* lua) {
  LuaStackRestore guard(lua);
  if (!luaL_newmetatable(lua, METATABLE)) return;
  lua_pushvalue(lua, -1);
  lua_setfield(lua, -2, "__index");
  luaL_register(lua, nullptr, webView_m);
  luaL_register(lua, "WebView", webView_f);
  setConstant(lua, "DONT_LOAD_PAGE", "0");
  setConstant(lua, "LOAD_PAGE_INTO_WEBVIEW", "1");
  setConstant(lua, "LOAD_PAGE_INTO_EXTERNAL_BROWSER", "2");
}

}  // namespace

WebViewLuaObserver::WebViewLuaObserver(pf::WebView* view, lua_State* lua, int valueRef)
    : m_view(view), m_lua(lua), m_valueRef(valueRef) {}

WebViewLuaObserver::~WebViewLuaObserver() {
  luaL_unref(m_lua, LUA_REGISTRYINDEX, m_valueRef);
}

// A callback may delete the view and this observer: nothing of the observer is used after it.
void WebViewLuaObserver::onUrlLoadCompleted(bool ok, const lang::String& title, pf::WebView*) {
  const int callback = m_view->pageLoadedCallback();
  if (callback == NO_CALLBACK) return;
  lua_State* lua = m_lua;
  LuaStackRestore guard(lua);
  if (!pushCallback(lua, callback, m_valueRef, 2)) return;
  lua_pushboolean(lua, ok);
  pushText(lua, title);
  protectedCall(lua, 3, 0);
}

int WebViewLuaObserver::onLinkClicked(const lang::String& url, pf::WebView*) {
  const int callback = m_view->linkClickedCallback();
  if (callback == NO_CALLBACK) return LOAD_PAGE_INTO_WEBVIEW;
  lua_State* lua = m_lua;
  LuaStackRestore guard(lua);
  if (!pushCallback(lua, callback, m_valueRef, 1)) return LOAD_PAGE_INTO_WEBVIEW;
  lua_pushlstring(lua, url.c_str(), size_t(std::min(url.length(), MAX_URL_BYTES)));
  if (!protectedCall(lua, 2, 1)) return LOAD_PAGE_INTO_WEBVIEW;
  return linkAction(lua_tointeger(lua, -1));
}

void WebViewLuaObserver::callLuaFunction(const lang::String& text) {
  if (m_allowedPath.length() == 0) return;
  const lang::Array<lang::String> path = m_allowedPath.split(".");
  const PageCall call = parseCall(text);
  if (!namesTable(path) || !call.valid) return;
  lua_State* lua = m_lua;
  LuaStackRestore guard(lua);
  if (!lua_checkstack(lua, 2)) return;
  PageCallRequest request{&path, &call};
  lua_pushcfunction(lua, &runPageCall);
  lua_pushlightuserdata(lua, &request);
  protectedCall(lua, 1, 0);
}

PageCall WebViewLuaObserver::parseCall(const lang::String& text) {
  PageCall call;
  const int open = text.indexOf('(');
  if (open < 0 || text.indexOf(')', open) != text.length() - 1) return call;
  call.valid = true;
  call.name = text.substring(0, open);
  const lang::Array<lang::String> pieces = text.substring(open + 1, text.length() - 1).split(",");
  if (pieces.size() == 1 && pieces[0].length() == 0) return call;
  for (const lang::String& piece : pieces) call.arguments.add(unquote(piece));
  return call;
}

WebViewLuaInterface::WebViewLuaInterface(LuaState* state) : LuaObject(state) {
  installScriptFace(state->interpreter());
}

WebViewLuaInterface::~WebViewLuaInterface() = default;

int WebViewLuaInterface::create(lua_State* lua) {
  const int x = int(lua_tointeger(lua, 1));
  const int y = int(lua_tointeger(lua, 2));
  const int a = int(lua_tointeger(lua, 3));
  const int b = int(lua_tointeger(lua, 4));
  std::unique_ptr<pf::WebView> view(new pf::WebView(x, y, a, b));
  auto* box = static_cast<WebViewBox*>(lua_newuserdata(lua, sizeof(WebViewBox)));
  *box = WebViewBox{nullptr, nullptr};
  luaL_getmetatable(lua, METATABLE);
  lua_setmetatable(lua, -2);
  lua_pushvalue(lua, -1);
  const int valueRef = luaL_ref(lua, LUA_REGISTRYINDEX);
  std::unique_ptr<WebViewLuaObserver> observer(new WebViewLuaObserver(view.get(), lua, valueRef));
  view->setObserver(observer.get());
  box->view = view.release();
  box->observer = observer.release();
  return 1;
}

// The view goes before its observer, so that nothing reaches the observer while it goes.
int WebViewLuaInterface::destroy(lua_State* lua) {
  WebViewBox* box = checkBox(lua);
  const std::unique_ptr<WebViewLuaObserver> observer(box->observer);
  const std::unique_ptr<pf::WebView> view(box->view);
  if (!view) return 0;
  *box = WebViewBox{nullptr, nullptr};
  luaL_unref(lua, LUA_REGISTRYINDEX, view->pageLoadedCallback());
  luaL_unref(lua, LUA_REGISTRYINDEX, view->linkClickedCallback());
  view->setPageLoadedCallback(NO_CALLBACK);
  view->setLinkClickedCallback(NO_CALLBACK);
  return 0;
}

int WebViewLuaInterface::show(lua_State* lua) {
  if (pf::WebView* view = checkBox(lua)->view) view->show();
  return 0;
}

int WebViewLuaInterface::hide(lua_State* lua) {
  if (pf::WebView* view = checkBox(lua)->view) view->hide();
  return 0;
}

int WebViewLuaInterface::loadPage(lua_State* lua) {
  if (pf::WebView* view = checkBox(lua)->view) view->loadUrl(textArgument(lua, 2));
  return 0;
}

int WebViewLuaInterface::reloadPage(lua_State* lua) {
  if (pf::WebView* view = checkBox(lua)->view) view->reload();
  return 0;
}

int WebViewLuaInterface::setOnLinkClickedCallback(lua_State* lua) {
  return setCallback(lua, &pf::WebView::linkClickedCallback, &pf::WebView::setLinkClickedCallback);
}

int WebViewLuaInterface::setOnPageLoadedCallback(lua_State* lua) {
  return setCallback(lua, &pf::WebView::pageLoadedCallback, &pf::WebView::setPageLoadedCallback);
}

int WebViewLuaInterface::allowCallsFromJavaScript(lua_State* lua) {
  if (WebViewLuaObserver* observer = checkBox(lua)->observer) observer->setAllowedPath(textArgument(lua, 2));
  return 0;
}

int WebViewLuaInterface::executeJavaScript(lua_State* lua) {
  pf::WebView* view = checkBox(lua)->view;
  const std::unique_ptr<lang::String> result = view ? view->executeJavaScript(textArgument(lua, 2)) : nullptr;
  pushText(lua, result ? *result : lang::String());
  return 1;
}

}  // namespace lua
