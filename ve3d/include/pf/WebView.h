#ifndef PF_WEBVIEW_H
#define PF_WEBVIEW_H

#include <lang/String.h>

namespace pf {

class WebView;

// Told of what a web view's page does; main thread only. Callbacks must not throw: they are
// called from the platform's web view.
class WebViewObserver {
 public:
  // What onLinkClicked answers; any other value loads the link as LOAD_PAGE_INTO_WEBVIEW does.
  enum LinkAction { DONT_LOAD_PAGE = 0, LOAD_PAGE_INTO_WEBVIEW = 1, LOAD_PAGE_INTO_EXTERNAL_BROWSER = 2 };

  virtual ~WebViewObserver() = default;

  // A page finished loading (ok), or failed to.
  virtual void onUrlLoadCompleted(bool ok, const lang::String& title, WebView* view) = 0;
  // The user followed a link; answers a LinkAction.
  virtual int onLinkClicked(const lang::String& url, WebView* view) = 0;
  // A page script asked to run a script function; call is the text after "js-call:", decoded.
  virtual void callLuaFunction(const lang::String& call) = 0;

  // The web view this observer is attached to.
  WebView* webView() const { return m_webView; }

 private:
  friend class WebView;
  WebView* m_webView = nullptr;
};

}  // namespace pf

#include <pf/common/WebView.h>

#endif
