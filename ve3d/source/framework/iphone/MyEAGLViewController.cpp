/*
 * Turns the host view's touches, keys and wheel steps into App events. The constructor registers
 * the object as the view's touch and key handler, and the touch callbacks meet in deliver, which
 * scales each point, maps it through the graphics context and reports it as a touch and, for one
 * tracked finger, as the mouse too. The left button and the keyboard share setKey, which compares
 * with the App's own key state so that repeats are dropped.
 */
#include <framework/App.h>
#include <framework/iphone/MyEAGLViewController.h>

#include <host/Device.h>

namespace framework {

MyEAGLViewController::MyEAGLViewController(host::View* view)
    : m_view(view), m_contentScaleFactorSupported(host::Device::systemVersionNumber() >= 4.0f) {
  m_view->setTouchHandler(this);
  m_view->setKeyHandler(this);
}

MyEAGLViewController::~MyEAGLViewController() {
  // Detaches only while this object is still the registered handler, so one installed later by
  // someone else stays in place.
  if (m_view->touchHandler() == this) m_view->setTouchHandler(nullptr);
  if (m_view->keyHandler() == this) m_view->setKeyHandler(nullptr);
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
  // A cancelled touch counts as ended, so the tracked finger gives up the mouse and the button
  // does not stay down.
  deliver(touches, ENDED);
}

void MyEAGLViewController::deliver(const std::vector<host::Touch>& touches, Phase phase) {
  App* app = App::get();
  if (!app || !m_grContext) return;
  const float scale = m_contentScaleFactorSupported ? m_view->contentScaleFactor() : 1.0f;
  for (const host::Touch& touch : touches) {
    // Scaling comes before truncation to keep half points: at scale 2, 10.5 becomes 21 rather than
    // 20.
    int x = int(scale * touch.location.x);
    int y = int(scale * touch.location.y);
    m_grContext->transformPointToScreen(x, y);
    const TouchEvent event(touch.identity, x, y);
    // The touch event first, then the mouse, which only the first touch drives.
    if (phase == BEGAN) {
      app->touchBegan(event);
      // Zero in m_singleTouch means that no finger drives the mouse. The first one down claims it,
      // and others send touch events only until that finger ends. This relies on touch identities
      // being nonzero.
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
    // The position goes out before the button changes, so a press or release happens at the place
    // of the touch.
    app->mouseMove(x, y);
    setKey(App::KEY_LBUTTON, phase != ENDED);
  }
}

void MyEAGLViewController::setKey(App::KeyType key, bool down) {
  App* app = App::get();
  if (!app || app->isKeyDown(key) == down) return;
  if (down)
    app->keyDown(key);
  else
    app->keyUp(key);
  // Stored after the callback, so the check at the top sees the new state from the next call on.
  app->setKeyDown(key, down);
}

void MyEAGLViewController::keyPressed(host::Key key) {
  setKey(keyType(key), true);
}

void MyEAGLViewController::keyReleased(host::Key key) {
  setKey(keyType(key), false);
}

void MyEAGLViewController::wheelTurned(int steps) {
  if (App* app = App::get()) app->mouseWheel(steps);
}

App::KeyType MyEAGLViewController::keyType(host::Key key) {
  using host::Key;
  // The three ranges map by offset, which needs consecutive values in the same order in both
  // enums: Key::C lies 2 past Key::A and becomes KEY_A + 2.
  if (key >= Key::A && key <= Key::Z) return App::KeyType(App::KEY_A + (int(key) - int(Key::A)));
  if (key >= Key::NUM_0 && key <= Key::NUM_9) return App::KeyType(App::KEY_0 + (int(key) - int(Key::NUM_0)));
  if (key >= Key::F1 && key <= Key::F9) return App::KeyType(App::KEY_F1 + (int(key) - int(Key::F1)));
  switch (key) {
    case Key::F11:
      return App::KEY_F11;
    case Key::F12:
      return App::KEY_F12;
    case Key::LEFT:
      return App::KEY_LEFT;
    case Key::RIGHT:
      return App::KEY_RIGHT;
    case Key::UP:
      return App::KEY_UP;
    case Key::DOWN:
      return App::KEY_DOWN;
    case Key::PAGEUP:
      return App::KEY_PAGEUP;
    case Key::PAGEDOWN:
      return App::KEY_PAGEDOWN;
    case Key::HOME:
      return App::KEY_HOME;
    case Key::END:
      return App::KEY_END;
    case Key::INSERT:
      return App::KEY_INSERT;
    case Key::DELETE:
      return App::KEY_DELETE;
    case Key::RETURN:
      return App::KEY_RETURN;
    case Key::TAB:
      return App::KEY_TAB;
    case Key::SPACE:
      return App::KEY_SPACE;
    case Key::BACKSPACE:
      return App::KEY_BACKSPACE;
    case Key::PAUSE:
      return App::KEY_PAUSE;
    case Key::SHIFT:
      return App::KEY_SHIFT;
    case Key::CONTROL:
      return App::KEY_CONTROL;
    case Key::ALT:
      return App::KEY_ALT;
    case Key::MULTIPLY:
      return App::KEY_MULTIPLY;
    case Key::DIVIDE:
      return App::KEY_DIVIDE;
    case Key::BACK:
      return App::KEY_BACK;
    case Key::MENU:
      return App::KEY_MENU;
    case Key::VOLUME_UP:
      return App::KEY_VOLUME_UP;
    case Key::VOLUME_DOWN:
      return App::KEY_VOLUME_DOWN;
    default:
      return App::KEY_NONE;
  }
}

}  // namespace framework
