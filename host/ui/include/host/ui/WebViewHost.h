#ifndef HOST_UI_WEBVIEWHOST_H
#define HOST_UI_WEBVIEWHOST_H

#include <host/WebView.h>
#include <host/ui/TextInput.h>
#include <host/ui/View.h>

#include <memory>

namespace host::ui {

// A web page (host::WebView) as a view of the UI tree: the view gives it its place, size,
// autoresizing and the subviews shown over the page (a close button), and shows the page's
// picture, redrawn whenever the page draws anew; the page gives the loads, the delegate and
// scripts. Touches on the view reach the page as its pointer, and while the view is the first
// responder (after a touch) the keyboard types into the page. The page's picture lies on a white
// canvas, as in a browser (the engine draws what the page leaves clear transparent), unless the
// page's background is to be clear; without a picture only that canvas shows.
class WebViewHost : public View, public KeyInput {
 public:
  explicit WebViewHost(const Rect& frame);

  // Not after closePage.
  host::WebView& page() const { return *m_page; }
  // Ends the page now, though references may keep the view a while: from then on it draws and
  // takes nothing.
  void closePage();

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  void layoutSubviews() override;

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;
  bool canBecomeFirstResponder() const override { return true; }

  void insertText(const std::string& text) override;
  void pressKey(Key key, EditingModifiers modifiers) override;

 private:
  std::unique_ptr<host::WebView> m_page;

  void sendPointer(host::WebView::PointerPhase phase, const TouchSet& touches);
};

}  // namespace host::ui

#endif
