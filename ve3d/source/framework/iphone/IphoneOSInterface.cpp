/*
 * Carries the app's requests to the host platform through the AppController it was given. A size
 * or orientation change reaches the view and the graphics context first and the App last, so the
 * App's callback runs with the new state in place. View, context and app are each tested for null,
 * but the delegate itself is not, so it has to be valid for the life of this object. Requests with
 * an empty body are accepted without effect.
 */
#include <framework/App.h>
#include <framework/iphone/AppController.h>
#include <framework/iphone/IphoneOSInterface.h>
#include <framework/iphone/MyEAGLView.h>

#include <host/Application.h>
#include <host/Device.h>
#include <host/Screen.h>

namespace framework {

void setStatusBarOrientation(int contextOrientation) {
  // The context's orientation value is the index, so the order of entries matters: 1 selects
  // INTERFACE_LANDSCAPE_RIGHT and 3 INTERFACE_LANDSCAPE_LEFT. Other values leave the status bar as
  // it is.
  static const host::InterfaceOrientation statusBar[] = {
      host::INTERFACE_PORTRAIT, host::INTERFACE_LANDSCAPE_RIGHT, host::INTERFACE_PORTRAIT_UPSIDE_DOWN,
      host::INTERFACE_LANDSCAPE_LEFT};
  if (contextOrientation >= 0 && contextOrientation < 4)
    host::Application::shared().setStatusBarOrientation(statusBar[contextOrientation]);
}

IphoneOSInterface::IphoneOSInterface(AppController* delegate, const lang::String& defaultDataPath)
    : m_delegate(delegate), m_defaultDataPath(defaultDataPath), m_updateStopped(false) {}

void IphoneOSInterface::loadShaders(const lang::String&, bool) {}

void IphoneOSInterface::setResolution(int width, int height) {
  if (host::Device::systemVersionNumber() >= 4.0f && m_delegate->contentView()) {
    // A width of 640 on a screen 320 wide gives a scale of 2. It is set before layoutSubviews,
    // which reads the drawable size again.
    m_delegate->contentView()->setContentScaleFactor(float(width) / host::Screen::main().bounds().width);
    m_delegate->contentView()->layoutSubviews();
  }
  if (gr::Context* context = m_delegate->context()) context->reset(width, height);
  if (App* app = m_delegate->app()) app->resolutionChanged();
}

void IphoneOSInterface::setOrientation(gr::Context::OrientationType orientation) {
  gr::Context* context = m_delegate->context();
  // Without a context there is nothing to compare with, so the app is then notified even of a
  // repeated orientation.
  if (context && context->orientation() == orientation) return;
  setStatusBarOrientation(orientation);
  if (context) context->setOrientation(orientation);
  if (App* app = m_delegate->app()) app->orientationChanged();
}

void IphoneOSInterface::allowSleep(bool allow) {
  host::Application::shared().setIdleTimerDisabled(!allow);
}

void IphoneOSInterface::startUpdate() {
  m_updateStopped = false;
  if (m_delegate->allowsUpdate()) m_delegate->startUpdate();
}

void IphoneOSInterface::stopUpdate() {
  m_updateStopped = true;
  m_delegate->stopUpdate();
}

void IphoneOSInterface::setFullscreen(bool) {}

bool IphoneOSInterface::captureMouse(bool) {
  return true;
}

void IphoneOSInterface::setCursor(const lang::String&) {}

}  // namespace framework
