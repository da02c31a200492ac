#ifndef PF_IPHONE_KSWEBVIEWCONTROLLER_H
#define PF_IPHONE_KSWEBVIEWCONTROLLER_H

#include <host/Geometry.h>
#include <host/WebView.h>
#include <host/ui/WebViewHost.h>
#include <lang/String.h>

#include <memory>

namespace pf {

class WebViewObserver;

// Controls one platform web view: builds it, fades it, turns it with the game's screen, and hands
// its navigations and loads to the observer. The page is shown by a UI view over the game's view.
class KSWebViewController : public host::WebViewDelegate {
 public:
  // The page function that navigates a hidden frame to "js-call:" and its argument; injected into
  // every page that finishes loading.
  static const char CALL_FUNCTION_SCRIPT[];

  explicit KSWebViewController(const host::Rect& viewRect);
  // Takes the web view off its superview.
  ~KSWebViewController() override;
  KSWebViewController(const KSWebViewController&) = delete;
  KSWebViewController& operator=(const KSWebViewController&) = delete;

  // The web view, built on the first call.
  host::WebView* view();
  host::WebView* webView() const { return m_host ? &m_host->page() : nullptr; }
  // The UI view that shows the page, built with it.
  host::ui::WebViewHost* pageView() const { return m_host.get(); }
  const host::Rect& viewRect() const { return m_viewRect; }
  void setViewRect(const host::Rect& rect) { m_viewRect = rect; }
  WebViewObserver* webViewObserver() const { return m_webViewObserver; }
  // Not owned.
  void setWebViewObserver(WebViewObserver* observer) { m_webViewObserver = observer; }

  void loadUrl(const lang::String& url);
  void reload();
  void show();
  void hide();
  // Null when the page gives no result.
  std::unique_ptr<lang::String> executeJavaScript(const lang::String& script);
  // Turns the web view upright for the game's orientation 1 or 3; 0 and 2 keep its transform.
  void orientationChanged(int orientation);

  bool shouldStartLoad(host::WebView& view, const std::string& url, host::NavigationType type) override;
  void didFinishLoad(host::WebView& view) override;
  void didFailLoad(host::WebView& view, const host::URLError& error) override;

 private:
  host::ui::Ref<host::ui::WebViewHost> m_host;
  host::Rect m_viewRect;
  WebViewObserver* m_webViewObserver = nullptr;
  bool m_ownLoad = false;  // the navigation asked about next is the game's own load

  void loadView();
  void setAlpha(float alpha);
  // "document.title" of the page, empty when it gives none.
  lang::String pageTitle();
  // Hands a "js-call:" request's text to the observer.
  void callFromPage(const std::string& escapedCall);
  bool decideLinkClick(const std::string& url);
};

}  // namespace pf

#endif
