#ifndef HOST_WEBVIEW_H
#define HOST_WEBVIEW_H

#include <host/AffineTransform.h>
#include <host/EditingKeys.h>
#include <host/Geometry.h>
#include <host/LifeToken.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

class View;
class WebView;

namespace web {
class Page;
}

// A page as the engine drew it, in pixels: premultiplied ARGB words (0xAARRGGBB, cairo's ARGB32),
// rows top down, tightly packed.
struct PagePicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  // The pixel at (x, y); 0 outside the picture.
  uint32_t pixel(int x, int y) const;
};

// How a navigation came about.
enum class NavigationType {
  LINK_CLICKED = 0,
  FORM_SUBMITTED = 1,
  BACK_FORWARD = 2,
  RELOAD = 3,
  FORM_RESUBMITTED = 4,
  OTHER = 5,
};

// The error domain of URL loading failures, and its codes that the web view reports.
extern const char URL_ERROR_DOMAIN[];
enum URLErrorCode {
  URL_ERROR_UNKNOWN = -1,      // the page or the engine failed otherwise (the reason says how)
  URL_ERROR_CANCELLED = -999,  // another load started before this one finished
  URL_ERROR_UNSUPPORTED_URL = -1002,
  URL_ERROR_NOT_CONNECTED_TO_INTERNET = -1009,
  URL_ERROR_SERVER_CERTIFICATE_UNTRUSTED = -1202,
  URL_ERROR_FILE_DOES_NOT_EXIST = -1100,
};

struct URLError {
  URLError(std::string domain = "", int code = 0, std::string reason = "")
      : domain(std::move(domain)), code(code), reason(std::move(reason)) {}

  std::string domain;
  int code;
  std::string reason;  // for the log
};

// Whether url is a file: URL, its scheme in any case.
bool isFileUrl(const std::string& url);
// Whether url is a file: URL (without a host, or "localhost") whose file, links and ".." resolved,
// lies inside the application's bundle.
bool isBundleFileUrl(const std::string& url);

// Told of a web view's navigations and loads, on the main thread. A delegate may destroy the web
// view from inside any of these calls.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Answers whether the view may load url.
  virtual bool shouldStartLoad(WebView& view, const std::string& url, NavigationType type) = 0;
  virtual void didFinishLoad(WebView& view) = 0;
  virtual void didFailLoad(WebView& view, const URLError& error) = 0;
};

// A web page over the application's view, shown by the browser engine: it draws offscreen at the
// frame's size times the screen's scale, and its picture is shown by whoever places the view (a UI
// view, the game's overlay). Loads and navigations are reported on later turns of the main run
// loop; a load started while another is pending cancels that one, which is reported as failed
// with URL_ERROR_CANCELLED. The pages of the application's bundle load only what lies inside it. Screen
// readers reach the pages through the desktop's accessibility bus; without a session bus to find it on, they
// do not.
//
// The pages' cookies stand for the platform's shared cookie store (the HTTP client keeps its own):
// kept across runs in the user data folder, for the user alone (cookies with an expiry; the others
// last for the run), or for the run only when that store cannot be opened there (the log says so
// once).
//
// A view made while scriptedPages() is on has no engine (for tests of the views' users): it reads
// file:// pages from disk (http and https pages come from setRemotePages, or fail as when offline),
// knows of a page only its <title>, runs no page scripts and draws nothing; the test hooks drive it.
class WebView {
 public:
  // A key the view passes on to the page's editor, which takes it as from a desktop keyboard.
  using Key = EditingKey;
  enum class PointerPhase { PRESS, MOVE, RELEASE };

  explicit WebView(const Rect& frame);
  // Off its superview; a pending load is dropped without a report.
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Every live web view, in creation order.
  static const std::vector<WebView*>& all();

  // Deletes from the pages' store every cookie a page at host's root ("host[:port]") would be sent:
  // host's own and those of the domains host is under, secure ones and those hidden from scripts
  // too, but not those kept for a deeper path only. Returns once the store holds them no more, so
  // that no request sent afterwards carries them (the scripts of a page already open may read them
  // a moment longer). It waits for the engine, starting it when no page has run yet but an earlier
  // run kept cookies, for at most ten seconds (then the log says so).
  static void deleteCookies(const std::string& host);
  // The cookies ("name=value") the pages' store sends with a request to url, read as deleteCookies
  // deletes them.
  static std::vector<std::string> cookies(const std::string& url);

  const Rect& frame() const { return m_frame; }
  const AffineTransform& transform() const { return m_transform; }
  void setTransform(const AffineTransform& transform) { m_transform = transform; }
  bool isOpaque() const { return m_opaque; }
  void setOpaque(bool opaque) { m_opaque = opaque; }
  bool hasClearBackground() const { return m_clearBackground; }
  void setClearBackground(bool clear) { m_clearBackground = clear; }

  // The alpha the view is set to; while an animation runs, the shown one moves towards it.
  float alpha() const { return m_alpha; }
  // Without animation; a running animation stops.
  void setAlpha(float alpha);
  // Animates the shown alpha from its current value to alpha over seconds, by Clock::now().
  void animateAlpha(float alpha, double seconds);
  // The alpha shown now.
  float presentedAlpha() const;

  View* superview() const { return m_superview; }
  // superview is not owned.
  void addToSuperview(View* superview) { m_superview = superview; }
  void removeFromSuperview() { m_superview = nullptr; }

  WebViewDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }

  // Asks the delegate (navigation type OTHER), then loads url. Both see url in the form the browser
  // reads it: white space around it dropped, the scheme and host in lower case, "." and ".."
  // resolved, "file:/x" as "file:///x".
  void loadRequest(const std::string& url);
  // Shows html as the page of baseUrl ("about:blank" when empty), finishing on a later turn as a
  // load does; the delegate is not asked first.
  void loadHTMLString(const std::string& html, const std::string& baseUrl = "");
  // The text of the page shown when it came from loadHTMLString, empty otherwise.
  const std::string& html() const { return m_html; }
  // Loads the shown page again (navigation type RELOAD); nothing before a page was shown.
  void reload();
  bool isLoading() const;
  // The URL of the page shown, empty before the first page.
  const std::string& url() const { return m_url; }

  // The script's value as text; no result for undefined, null or a script that fails. Without the
  // engine, "document.title" gives the shown page's title and other scripts what the script
  // handler answers.
  std::optional<std::string> evaluateJavaScript(const std::string& script);

  // The page's last picture, null before the first or without the engine.
  const PagePicture* picture() const;
  // Called on a later turn whenever picture() changed.
  void setRedrawHandler(std::function<void()> handler) { m_redraw = std::move(handler); }

  // The page's size in points from now on (the frame keeps the size it was made with).
  void setSize(Size size);

  // The user's input: the pointer at a place in the view's points, typed text and editing keys.
  // The page's copies and cuts go to the pasteboard (host::Pasteboard), and its pastes come from
  // it; a copy the page's editor refuses (nothing selected, a password field) leaves it as it was.
  void pointer(PointerPhase phase, Point location);
  void typeText(const std::string& text);
  void pressKey(Key key, EditingModifiers modifiers = {});

  // Views made from now on run without the engine, their pages driven by the test hooks below.
  static void setScriptedPages(bool scripted);
  static bool scriptedPages();

  // Test hooks.
  // The user follows a link to url.
  void clickLink(const std::string& url) { navigate(url, NavigationType::LINK_CLICKED); }
  // A navigation of another kind (a form submitted, a page script setting the location).
  void navigate(const std::string& url, NavigationType type);
  // A page script navigates a hidden frame to "js-call:" and text, which the browser percent-encodes.
  void callFromPage(const std::string& text);
  // Without the engine: the pending load finishes now (reading its page); answers false when none
  // is pending.
  bool finishLoad();
  // Without the engine: the pending load fails now with error; answers false when none is pending.
  bool failLoad(const URLError& error);
  // Answers scripts other than "document.title".
  using ScriptHandler = std::function<std::optional<std::string>(const std::string& script)>;
  void setScriptHandler(ScriptHandler handler) { m_scriptHandler = std::move(handler); }
  // Gives the html of the http and https pages for every web view: the handler answers a page's
  // source, or nothing for a page that fails as when offline. Null: every such page fails.
  using RemotePages = std::function<std::optional<std::string>(const std::string& url)>;
  static void setRemotePages(RemotePages pages);
  // Every script evaluated, in order.
  const std::vector<std::string>& evaluatedScripts() const { return m_evaluatedScripts; }

 private:
  class EngineClient;

  struct Load {
    uint64_t id;
    std::string url;
    std::optional<std::string> html;  // the page itself, when it is not read from url
  };

  Rect m_frame;
  AffineTransform m_transform;
  bool m_opaque = true;
  bool m_clearBackground = false;
  float m_alpha = 1;
  float m_animationFrom = 1;
  int64_t m_animationStart = 0;
  int64_t m_animationMicros = 0;
  View* m_superview = nullptr;
  WebViewDelegate* m_delegate = nullptr;
  std::optional<Load> m_pending;
  uint64_t m_nextLoadId = 1;
  std::string m_url;
  std::string m_title;
  std::string m_html;
  ScriptHandler m_scriptHandler;
  std::vector<std::string> m_evaluatedScripts;
  std::function<void()> m_redraw;
  std::unique_ptr<EngineClient> m_engineClient;
  std::unique_ptr<web::Page> m_page;  // null without the engine
  // Expires with the view: tells code that called out to the delegate whether the view is gone.
  LifeToken m_lifeToken;

  void startLoad(const std::string& url, std::optional<std::string> html = std::nullopt);
  void completeLoad(uint64_t id);
  void reportFailure(const URLError& error);
};

// For tests: the web views made while one lives run without the engine.
class ScriptedPagesScope {
 public:
  ScriptedPagesScope() { WebView::setScriptedPages(true); }
  ~ScriptedPagesScope() { WebView::setScriptedPages(false); }
  ScriptedPagesScope(const ScriptedPagesScope&) = delete;
  ScriptedPagesScope& operator=(const ScriptedPagesScope&) = delete;
};

}  // namespace host

#endif
