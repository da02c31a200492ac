#ifndef HOST_UI_WEBVIEWHOST_H
#define HOST_UI_WEBVIEWHOST_H

#include <host/WebView.h>
#include <host/ui/View.h>

#include <memory>

namespace host::ui {

// The web page stand-in (host::WebView) as a view of the UI tree: the view gives it its place,
// size, autoresizing and the subviews shown over the page (a close button); the page gives the
// loads, the delegate, scripts and the test hooks. It draws a plain white page, or nothing when
// the page's background is clear. What it cannot do: everything host::WebView cannot (no browser
// engine, so no page content is drawn); the page object keeps the frame it was made with.
class WebViewHost : public View {
 public:
  explicit WebViewHost(const Rect& frame);

  host::WebView& page() const { return *m_page; }

  void drawRect(GraphicsContext& context, const Rect& rect) override;

 private:
  std::unique_ptr<host::WebView> m_page;
};

}  // namespace host::ui

#endif
