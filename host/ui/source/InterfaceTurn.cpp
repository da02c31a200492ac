/*
 * Turns a view to an interface orientation within a window area by rotating it about the area's
 * centre, with the sides of its bounds swapped for landscape so that the turned view covers the
 * area.
 */
#include <host/ui/InterfaceTurn.h>
#include <host/ui/View.h>

#include <cmath>

namespace host::ui {

AffineTransform interfaceTransform(InterfaceOrientation orientation) {
  const float pi = float(M_PI);
  switch (orientation) {
    case INTERFACE_PORTRAIT_UPSIDE_DOWN:
      return AffineTransform::makeRotation(pi);
    case INTERFACE_LANDSCAPE_RIGHT:
      return AffineTransform::makeRotation(pi / 2);
    case INTERFACE_LANDSCAPE_LEFT:
      return AffineTransform::makeRotation(-pi / 2);
    default:
      return AffineTransform{};
  }
}

Size interfaceSize(Size portrait, InterfaceOrientation orientation) {
  return isLandscape(orientation) ? Size{portrait.height, portrait.width} : portrait;
}

void placeTurned(View& view, const Rect& windowArea, InterfaceOrientation orientation) {
  view.setTransform(interfaceTransform(orientation));
  // An area of 320 by 480 gives landscape bounds of 480 by 320, which the quarter turn lays back
  // over 320 by 480.
  view.setBounds(Rect::make({}, interfaceSize(windowArea.size(), orientation)));
  view.setCenter({windowArea.x + windowArea.width / 2, windowArea.y + windowArea.height / 2});
}

}  // namespace host::ui
