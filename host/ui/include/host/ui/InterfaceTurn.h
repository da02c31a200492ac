#ifndef HOST_UI_INTERFACETURN_H
#define HOST_UI_INTERFACETURN_H

#include <host/AffineTransform.h>
#include <host/Geometry.h>

namespace host::ui {

class View;

// The window's points are portrait and never turn, so a view that should read upright under the
// status bar carries the turn itself: 0, pi, +pi/2 or -pi/2 for orientations 1 to 4.
AffineTransform interfaceTransform(InterfaceOrientation orientation);
// A portrait size as the interface sees it: width and height swapped in landscape.
Size interfaceSize(Size portrait, InterfaceOrientation orientation);
// Makes view (a subview of the window) cover windowArea, turned for orientation: its bounds take
// the interface-oriented size, its centre the area's middle.
void placeTurned(View& view, const Rect& windowArea, InterfaceOrientation orientation);

}  // namespace host::ui

#endif
