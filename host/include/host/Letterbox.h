#ifndef HOST_LETTERBOX_H
#define HOST_LETTERBOX_H

#include <host/Geometry.h>

namespace host {

// Where a picture of a fixed aspect ratio lies in a window of any size: as large as it fits whole,
// centred, with black bars on the two sides it does not fill. Positions and sizes are in the
// window's units (points for its events, pixels for drawing), from its top left.
struct Letterbox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  // The box of a picture of pictureWidth by pictureHeight in a window of windowWidth by
  // windowHeight; empty when either has no area.
  static Letterbox fit(int windowWidth, int windowHeight, float pictureWidth, float pictureHeight);

  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool contains(Point window) const;
  // A position of the window as the same position of the picture, 0 to 1 from its top left on
  // each axis; outside the box (in the bars) it is the nearest position on the picture's edge.
  Point pictureFromWindow(Point window) const;
};

}  // namespace host

#endif
