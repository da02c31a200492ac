#ifndef LUA_WEBVIEWLUAINTERFACE_H
#define LUA_WEBVIEWLUAINTERFACE_H

#include <lang/Array.h>
#include <lang/String.h>
#include <lua/LuaObject.h>
#include <pf/WebView.h>

struct lua_State;

namespace lua {

class LuaState;

// What a page hands over after "js-call:", read as name(argument, ...).
struct PageCall {
  bool valid = false;
  lang::String name;
  lang::Array<lang::String> arguments;
};

// The observer that WebView.new attaches to each view. Script callbacks and page calls run in
// protected mode: a script failure becomes a diagnostic and never reaches the platform's web view.
class WebViewLuaObserver : public pf::WebViewObserver {
 public:
  // valueRef: registry reference of the view's script value, which the callbacks receive; the
  // observer releases it.
  WebViewLuaObserver(pf::WebView* view, lua_State* lua, int valueRef);
  ~WebViewLuaObserver() override;
  WebViewLuaObserver(const WebViewLuaObserver&) = delete;
  WebViewLuaObserver& operator=(const WebViewLuaObserver&) = delete;

  // Calls the page-loaded callback, when set, as callback(view, ok, title).
  void onUrlLoadCompleted(bool ok, const lang::String& title, pf::WebView* view) override;
  // Calls the link-clicked callback, when set, as callback(view, url cut to 150 bytes) and answers
  // its result; a failed callback, or none, loads the link.
  int onLinkClicked(const lang::String& url, pf::WebView* view) override;
  // Runs the function the call names in the table at the allowed path, with the call's arguments
  // as strings. The page's text only ever selects a function stored there: it is never run as
  // script.
  void callLuaFunction(const lang::String& call) override;

  const lang::String& allowedPath() const { return m_allowedPath; }
  // A dot-separated path of tables from the globals; empty refuses every page call.
  void setAllowedPath(const lang::String& path) { m_allowedPath = path; }

  // Reads name(argument, ...): the text must end at the first ')' after its first '('; arguments
  // are split at every ',' and trimmed, and lose one leading and one trailing quote (' or ").
  static PageCall parseCall(const lang::String& text);

 private:
  pf::WebView* m_view;
  lua_State* m_lua;
  lang::String m_allowedPath;
  int m_valueRef;
};

// The scripts' face of web views: the global table WebView with new and the link action constants,
// and the methods of the view values new hands out, called with a colon (view:show()). A view lives
// until its script calls delete (or the interpreter closes); the methods of a deleted view do
// nothing.
class WebViewLuaInterface : public LuaObject {
 public:
  // Installs the script face into the state's interpreter unless it is there already.
  explicit WebViewLuaInterface(LuaState* state);
  // The script face stays in the interpreter.
  ~WebViewLuaInterface() override;

  // The bodies of WebView.new and of the view methods (destroy is delete).
  static int create(lua_State* lua);
  static int destroy(lua_State* lua);
  static int show(lua_State* lua);
  static int hide(lua_State* lua);
  static int loadPage(lua_State* lua);
  static int reloadPage(lua_State* lua);
  static int setOnLinkClickedCallback(lua_State* lua);
  static int setOnPageLoadedCallback(lua_State* lua);
  static int allowCallsFromJavaScript(lua_State* lua);
  static int executeJavaScript(lua_State* lua);
};

}  // namespace lua

#endif
