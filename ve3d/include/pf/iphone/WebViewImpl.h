#ifndef PF_IPHONE_WEBVIEWIMPL_H
#define PF_IPHONE_WEBVIEWIMPL_H

#include <host/Geometry.h>
#include <lang/Array.h>
#include <lang/Object.h>
#include <pf/OrientationObserver.h>

#include <memory>

namespace pf {

class KSWebViewController;

// The platform side of a web view: owns its controller, and is in the orientation dispatcher for
// its whole life.
class WebViewImpl : public lang::Object, public OrientationObserver {
 public:
  explicit WebViewImpl(const host::Rect& frame);
  ~WebViewImpl() override;

  KSWebViewController* controller() const { return m_controller.get(); }
  void onOrientationChanged(OrientationType orientation) override;

 private:
  std::unique_ptr<KSWebViewController> m_controller;
};

// Hands every turn of the game's screen to the live web views, in the order they were made.
class WebViewOrientationDispatcher final : public OrientationObserver {
 public:
  // observer is not owned.
  void add(OrientationObserver* observer) { m_observers.add(observer); }
  void remove(OrientationObserver* observer);
  const lang::Array<OrientationObserver*>& observers() const { return m_observers; }

  // In registration order; an observer added meanwhile is told too.
  void onOrientationChanged(OrientationType orientation) override;

 private:
  lang::Array<OrientationObserver*> m_observers;
};

// The one dispatcher; gOrientationObserver points to it from before main.
extern WebViewOrientationDispatcher gWebViewOrientationDispatcher;

}  // namespace pf

#endif
