/*
 * Places a page's views over the shell: the controller's view goes into the shell's view, its page
 * view into the UI window above. Page calls pass straight through to the controller. Orientation
 * changes arrive at one shared dispatcher, which hands them to the registered implementations, and
 * each of these tells its controller.
 */
#include <pf/WebView.h>
#include <pf/iphone/KSWebViewController.h>
#include <pf/iphone/WebViewImpl.h>

#include <host/Screen.h>
#include <host/Window.h>
#include <host/ui/GameView.h>
#include <host/ui/Window.h>

#include "ApplicationDelegate.h"

int gCurrentOrientation = 3;
// Takes only the dispatcher's address, so it does not matter that the dispatcher is defined
// further down.
pf::OrientationObserver* gOrientationObserver = &pf::gWebViewOrientationDispatcher;

namespace pf {

namespace {

// The UI window over the shell's GL view, where pages are shown. When none is attached yet, the
// first page attaches one, which the shell keeps showing until the program ends. Null without
// the program's window.
host::ui::Window* windowOver(host::View* glView) {
  for (host::ui::Window* window : host::ui::Window::windows()) {
    auto* gameView = dynamic_cast<host::ui::GameView*>(window->gameView());
    if (gameView && &gameView->glView() == glView) return window;
  }
  host::Window* shell = host::Window::main();
  // A main UI window that is not over glView is left alone: no second one is attached beside it.
  if (!shell || host::ui::Window::main()) return nullptr;
  const host::ui::Ref<host::ui::Window> window =
      host::ui::make<host::ui::Window>(host::Screen::main().bounds());
  window->retain();  // for the program's life: the shell holds no reference of its own
  window->makeKeyAndVisible();
  shell->setUiWindow(window.get());
  // Searches again, so the new window is returned only if its game view really lies over glView.
  return windowOver(glView);
}

}  // namespace

WebViewOrientationDispatcher gWebViewOrientationDispatcher;

// Removes the first match and stops; an observer that was not added is ignored.
void WebViewOrientationDispatcher::remove(OrientationObserver* observer) {
  for (int i = 0; i < m_observers.size(); ++i) {
    if (m_observers[i] == observer) {
      m_observers.remove(i);
      return;
    }
  }
}

void WebViewOrientationDispatcher::onOrientationChanged(OrientationType orientation) {
  for (int i = 0; i < m_observers.size(); ++i) m_observers[i]->onOrientationChanged(orientation);
}

WebViewImpl::WebViewImpl(const host::Rect& frame) : m_controller(new KSWebViewController(frame)) {
  gWebViewOrientationDispatcher.add(this);
}

// The dispatcher keeps a plain pointer, so it must let go of it while the controller still exists.
WebViewImpl::~WebViewImpl() {
  gWebViewOrientationDispatcher.remove(this);
}

void WebViewImpl::onOrientationChanged(OrientationType orientation) {
  m_controller->orientationChanged(orientation);
}

// The last two arguments reach the rectangle swapped: WebView(1, 2, 30, 40) builds Rect{1, 2, 40,
// 30}. Without a view controller the page still has its implementation but is attached to no view.
WebView::WebView(int x, int y, int a, int b)
    : m_pageLoadedCallback(-1),
      m_linkClickedCallback(-1),
      m_impl(new WebViewImpl(host::Rect{float(x), float(y), float(b), float(a)})) {
  KSWebViewController* controller = m_impl->controller();
  host::WebView* view = controller->view();
  framework::AppController* delegate = applicationDelegate();
  if (!delegate || !delegate->getViewController()) return;
  host::View* shellView = delegate->getViewController()->view();
  view->addToSuperview(shellView);
  if (host::ui::Window* window = windowOver(shellView)) window->addSubview(controller->pageView());
}

WebView::~WebView() = default;

void WebView::loadUrl(const lang::String& url) {
  m_impl->controller()->loadUrl(url);
}

void WebView::reload() {
  m_impl->controller()->reload();
}

void WebView::show() {
  m_impl->controller()->show();
}

void WebView::hide() {
  m_impl->controller()->hide();
}

std::unique_ptr<lang::String> WebView::executeJavaScript(const lang::String& script) {
  return m_impl->controller()->executeJavaScript(script);
}

void WebView::setObserver(WebViewObserver* observer) {
  // Null does not clear the observer: the one set before stays.
  if (!observer) return;
  observer->m_webView = this;
  m_impl->controller()->setWebViewObserver(observer);
}

WebViewObserver* WebView::getObserver() const {
  return m_impl->controller()->webViewObserver();
}

}  // namespace pf
