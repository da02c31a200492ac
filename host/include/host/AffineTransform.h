#ifndef HOST_AFFINETRANSFORM_H
#define HOST_AFFINETRANSFORM_H

#include <host/Geometry.h>

namespace host {

// A view's 2D transform: a point (x, y) goes to (a x + c y + tx, b x + d y + ty). Computed in 32-bit
// floats, as the device does.
struct AffineTransform {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float tx = 0;
  float ty = 0;

  static AffineTransform identity() { return {}; }
  static AffineTransform makeTranslation(float tx, float ty);
  static AffineTransform makeScale(float sx, float sy);
  // Counter-clockwise in a y-up system: (1, 0) goes to (cos, sin).
  static AffineTransform makeRotation(float angle);

  // This transform followed by next.
  AffineTransform concat(const AffineTransform& next) const;
  // A rotation applied first, then this transform.
  AffineTransform rotated(float angle) const { return makeRotation(angle).concat(*this); }
  // A translation applied first, then this transform.
  AffineTransform translated(float x, float y) const { return makeTranslation(x, y).concat(*this); }
  // A scale applied first, then this transform.
  AffineTransform scaled(float sx, float sy) const { return makeScale(sx, sy).concat(*this); }
  // The transform that undoes this one; this transform itself when it cannot be undone.
  AffineTransform inverted() const;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // The bounding box of the transformed rectangle; a null rectangle stays null.
  Rect apply(const Rect& r) const;
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

  // The transform as translation . rotation . skew . scale (scale applied first), the parts that
  // animations interpolate.
  struct Parts {
    float translateX = 0, translateY = 0, rotation = 0, skew = 0, scaleX = 1, scaleY = 1;
  };
  Parts decompose() const;
  static AffineTransform compose(const Parts& parts);
};

bool operator==(const AffineTransform& x, const AffineTransform& y);
inline bool operator!=(const AffineTransform& x, const AffineTransform& y) {
  return !(x == y);
}

}  // namespace host

#endif
