#include <framework/App.h>
#include <framework/iphone/MyEAGLViewController.h>

#include <host/Device.h>

namespace framework {

MyEAGLViewController::MyEAGLViewController(host::View* view)
    : m_view(view), m_contentScaleFactorSupported(host::Device::systemVersionNumber() >= 4.0f) {
  m_view->setTouchHandler(this);
}

MyEAGLViewController::~MyEAGLViewController() {
  if (m_view->touchHandler() == this) m_view->setTouchHandler(nullptr);
}

void MyEAGLViewController::touchesBegan(const std::vector<host::Touch>& touches) {
  deliver(touches, BEGAN);
}

void MyEAGLViewController::touchesMoved(const std::vector<host::Touch>& touches) {
  deliver(touches, MOVED);
}

void MyEAGLViewController::touchesEnded(const std::vector<host::Touch>& touches) {
  deliver(touches, ENDED);
}

void MyEAGLViewController::touchesCancelled(const std::vector<host::Touch>& touches) {
  deliver(touches, ENDED);
}

void MyEAGLViewController::deliver(const std::vector<host::Touch>& touches, Phase phase) {
  App* app = App::get();
  if (!app || !m_grContext) return;
  const float scale = m_contentScaleFactorSupported ? m_view->contentScaleFactor() : 1.0f;
  for (const host::Touch& touch : touches) {
    int x = int(scale * touch.location.x);
    int y = int(scale * touch.location.y);
    m_grContext->transformPointToScreen(x, y);
    const TouchEvent event(touch.identity, x, y);
    // The touch event first, then the mouse, which only the first touch drives.
    if (phase == BEGAN) {
      app->touchBegan(event);
      if (m_singleTouch != 0) continue;
      m_singleTouch = touch.identity;
    } else {
      if (phase == MOVED)
        app->touchMoved(event);
      else
        app->touchEnded(event);
      if (touch.identity != m_singleTouch) continue;
      if (phase == ENDED) m_singleTouch = 0;
    }
    app->mouseMove(x, y);
    const bool buttonDown = phase != ENDED;
    if (app->isKeyDown(App::KEY_LBUTTON) == buttonDown) continue;
    if (buttonDown)
      app->keyDown(App::KEY_LBUTTON);
    else
      app->keyUp(App::KEY_LBUTTON);
    app->setKeyDown(App::KEY_LBUTTON, buttonDown);
  }
}

}  // namespace framework
