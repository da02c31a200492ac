#ifndef HOST_GEOMETRY_H
#define HOST_GEOMETRY_H

namespace host {

struct Point {
  float x = 0;
  float y = 0;
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// How the status bar, and with it the picture in the window, is turned.
enum InterfaceOrientation {
  INTERFACE_PORTRAIT = 1,
  INTERFACE_PORTRAIT_UPSIDE_DOWN = 2,
  INTERFACE_LANDSCAPE_RIGHT = 3,
  INTERFACE_LANDSCAPE_LEFT = 4,
};

inline bool isLandscape(InterfaceOrientation orientation) {
  return orientation == INTERFACE_LANDSCAPE_RIGHT || orientation == INTERFACE_LANDSCAPE_LEFT;
}

// The window shows the portrait view turned so that the status bar is at its top. Given a
// position in the window (0 to 1 from its top left, each axis), answers the same position in the
// portrait view (0 to 1 from the view's top left).
Point portraitFromWindow(Point window, InterfaceOrientation orientation);

}  // namespace host

#endif
