#include <host/Geometry.h>

namespace host {

Point portraitFromWindow(Point window, InterfaceOrientation orientation) {
  switch (orientation) {
    case INTERFACE_PORTRAIT_UPSIDE_DOWN:
      return {1 - window.x, 1 - window.y};
    case INTERFACE_LANDSCAPE_RIGHT:
      return {1 - window.y, window.x};
    case INTERFACE_LANDSCAPE_LEFT:
      return {window.y, 1 - window.x};
    default:
      return window;
  }
}

}  // namespace host
