#ifndef PF_COMMON_WEBVIEW_H
#define PF_COMMON_WEBVIEW_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <lang/String.h>

#include <memory>

namespace pf {

class WebViewImpl;
class WebViewObserver;

// A web page shown over the game's view. It follows the game's screen orientation by itself, and
// tells its one observer what the page does.
class WebView : public lang::Object {
 public:
  // A view at (x, y) in points of the unturned (portrait) screen, b wide and a high, over the
  // application's view; transparent, and invisible until show().
  WebView(int x, int y, int a, int b);
  // Takes the view off the screen.
  ~WebView() override;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  void loadUrl(const lang::String& url);
  void reload();
  // Fades the view in over half a second.
  void show();
  // Makes the view invisible at once; it keeps its page.
  void hide();
  // The page's result as text; null when the page gives none.
  std::unique_ptr<lang::String> executeJavaScript(const lang::String& script);

  // observer (not owned) is attached to this view; null is ignored.
  void setObserver(WebViewObserver* observer);
  // Null before setObserver.
  WebViewObserver* getObserver() const;

  // Registry references of the script's callbacks, kept here for the script interface; -1 for none.
  int pageLoadedCallback() const { return m_pageLoadedCallback; }
  void setPageLoadedCallback(int reference) { m_pageLoadedCallback = reference; }
  int linkClickedCallback() const { return m_linkClickedCallback; }
  void setLinkClickedCallback(int reference) { m_linkClickedCallback = reference; }

 private:
  int m_pageLoadedCallback;
  int m_linkClickedCallback;
  lang::Ptr<WebViewImpl> m_impl;
};

}  // namespace pf

#endif
