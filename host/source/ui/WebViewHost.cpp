/*
 * Owns a web page and paints white behind it, except where a clear background must let what lies
 * beneath show.
 */
#include <host/ui/GraphicsContext.h>
#include <host/ui/WebViewHost.h>

namespace host::ui {

WebViewHost::WebViewHost(const Rect& frame) : View(frame), m_page(std::make_unique<host::WebView>(frame)) {}

void WebViewHost::drawRect(GraphicsContext& context, const Rect& rect) {
  if (m_page->hasClearBackground()) return;
  context.setFillColor(Color::white());
  context.fillRect(rect);
}

}  // namespace host::ui
