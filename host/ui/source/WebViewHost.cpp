/*
 * Shows a web page inside the view tree. Touches, typed text and keys go from the view into the
 * page; a redraw request from the page marks the view, and drawRect then paints the page's current
 * picture through cairo. The page may be closed while the view lives on, so later uses check for
 * it first.
 */
#include <host/ui/GraphicsContext.h>
#include <host/ui/Touch.h>
#include <host/ui/WebViewHost.h>

#include <cairo.h>

namespace host::ui {

WebViewHost::WebViewHost(const Rect& frame) : View(frame), m_page(std::make_unique<host::WebView>(frame)) {
  m_page->setRedrawHandler([this] { setNeedsDisplay(); });
}

void WebViewHost::closePage() {
  m_page.reset();
}

void WebViewHost::drawRect(GraphicsContext& context, const Rect&) {
  if (!m_page) return;
  // A page lies on a white canvas, as in a browser, unless its background is to be clear.
  if (!m_page->hasClearBackground()) {
    context.setFillColor(Color::white());
    context.fillRect(bounds());
  }
  const PagePicture* picture = m_page->picture();
  if (!picture) return;
  // The picture has the page's pixels; the view is in points. Cairo only reads them here.
  auto* pixels = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture->pixels.data()));
  // The surface borrows the picture's pixels without copying them, so it is used and destroyed
  // within this call.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, picture->width,
                                                                 picture->height, picture->width * 4);
  cairo_t* cairo = context.cairo();
  cairo_save(cairo);
  const Rect area = bounds();
  cairo_translate(cairo, area.x, area.y);
  // Points per pixel: a picture 640 pixels wide in a view 320 points wide is scaled by 0.5, so it
  // fills the bounds at either resolution.
  cairo_scale(cairo, area.width / picture->width, area.height / picture->height);
  cairo_set_source_surface(cairo, surface, 0, 0);
  cairo_paint(cairo);
  cairo_restore(cairo);
  cairo_surface_destroy(surface);
  context.markDrawn();
}

void WebViewHost::layoutSubviews() {
  if (m_page) m_page->setSize(bounds().size());
}

void WebViewHost::touchesBegan(const TouchSet& touches, Event*) {
  becomeFirstResponder();
  sendPointer(host::WebView::PointerPhase::PRESS, touches);
}

void WebViewHost::touchesMoved(const TouchSet& touches, Event*) {
  sendPointer(host::WebView::PointerPhase::MOVE, touches);
}

void WebViewHost::touchesEnded(const TouchSet& touches, Event*) {
  sendPointer(host::WebView::PointerPhase::RELEASE, touches);
}

void WebViewHost::touchesCancelled(const TouchSet& touches, Event*) {
  // The page gets a release for a cancelled touch too, so that its press does not stay down.
  sendPointer(host::WebView::PointerPhase::RELEASE, touches);
}

void WebViewHost::insertText(const std::string& text) {
  if (m_page) m_page->typeText(text);
}

void WebViewHost::pressKey(Key key, EditingModifiers modifiers) {
  if (m_page) m_page->pressKey(key, modifiers);
}

void WebViewHost::sendPointer(host::WebView::PointerPhase phase, const TouchSet& touches) {
  // Just the first touch of the set reaches the page, in this view's coordinates.
  if (m_page && !touches.empty()) m_page->pointer(phase, touches.front()->locationInView(this));
}

}  // namespace host::ui
