/*
 * Holds the one screen's size and scale, and works out the area that the status bar leaves free,
 * in portrait coordinates whatever the interface orientation.
 */
#include <host/Application.h>
#include <host/Screen.h>

namespace host {

Screen& Screen::main() {
  static Screen screen;
  return screen;
}

namespace {
const float STATUS_BAR_HEIGHT = 20;
}

Rect Screen::applicationFrame() const {
  const Application& application = Application::shared();
  if (application.isStatusBarHidden()) return bounds();
  const float bar = STATUS_BAR_HEIGHT;
  // Where the window's top edge lies in the portrait screen (see portraitFromWindow).
  switch (application.statusBarOrientation()) {
    case INTERFACE_PORTRAIT_UPSIDE_DOWN:
      return {0, 0, m_width, m_height - bar};
    // The bar takes a strip off the portrait right edge: 320x480 leaves 300x480 with the origin
    // unmoved.
    case INTERFACE_LANDSCAPE_RIGHT:
      return {0, 0, m_width - bar, m_height};
    case INTERFACE_LANDSCAPE_LEFT:
      return {bar, 0, m_width - bar, m_height};
    default:
      return {0, bar, m_width, m_height - bar};
  }
}

void Screen::configure(float width, float height, float scale) {
  m_width = width;
  m_height = height;
  m_scale = scale;
}

}  // namespace host
