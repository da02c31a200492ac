#ifndef HOST_GEOMETRY_H
#define HOST_GEOMETRY_H

#include <string>

namespace host {

// Positions, sizes and rectangles in points, 32-bit floats as on the device.
struct Point {
  float x = 0;
  float y = 0;
};

struct Size {
  float width = 0;
  float height = 0;
};

inline bool operator==(Point a, Point b) {
  return a.x == b.x && a.y == b.y;
}
inline bool operator!=(Point a, Point b) {
  return !(a == b);
}
inline bool operator==(Size a, Size b) {
  return a.width == b.width && a.height == b.height;
}
inline bool operator!=(Size a, Size b) {
  return !(a == b);
}

// Width and height may be negative; the operations below work on the standardized rectangle
// (non-negative size), as the device's do.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  static Rect make(Point origin, Size size) { return {origin.x, origin.y, size.width, size.height}; }
  // The rectangle of no place: x and y positive infinity, width and height zero.
  static Rect null();

  Point origin() const { return {x, y}; }
  Size size() const { return {width, height}; }
  bool isNull() const;
  // Null, or no area.
  bool isEmpty() const { return isNull() || width == 0 || height == 0; }
  Rect standardized() const;
  float minX() const;
  float minY() const;
  float maxX() const;
  float maxY() const;
  float midX() const { return x + width / 2; }
  float midY() const { return y + height / 2; }
  // Left and top edges inside, right and bottom edges outside.
  bool contains(Point p) const;
  // Whether the two share some area (edges that only touch do not count).
  bool intersects(const Rect& other) const { return !intersection(other).isEmpty(); }
  // Null when the two do not meet.
  Rect intersection(const Rect& other) const;
  // The smallest rectangle holding both; a null rectangle adds nothing.
  Rect unionWith(const Rect& other) const;
  Rect offset(float dx, float dy) const;
  // Each edge moved inwards by dx and dy; null when nothing is left.
  Rect inset(float dx, float dy) const;
  // The smallest rectangle with whole-number edges that holds this one.
  Rect integral() const;
};

bool operator==(const Rect& a, const Rect& b);
inline bool operator!=(const Rect& a, const Rect& b) {
  return !(a == b);
}

// The text forms "{x, y}", "{w, h}" and "{{x, y}, {w, h}}", numbers in the shortest form that
// reads back the same float; the parsers read what they can and leave the rest zero, as the
// device's do ("garbage" gives the zero rectangle).
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);
Point pointFromString(const std::string& text);
Size sizeFromString(const std::string& text);
Rect rectFromString(const std::string& text);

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
// The quarter turns clockwise the window shows the portrait view with.
int quarterTurnsInWindow(InterfaceOrientation orientation);

}  // namespace host

#endif
