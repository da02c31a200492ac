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

  static AffineTransform makeTranslation(float tx, float ty);
  // Counter-clockwise in a y-up system: (1, 0) goes to (cos, sin).
  static AffineTransform makeRotation(float angle);

  // This transform followed by next.
  AffineTransform concat(const AffineTransform& next) const;
  // A rotation applied first, then this transform.
  AffineTransform rotated(float angle) const { return makeRotation(angle).concat(*this); }
  // A translation applied first, then this transform.
  AffineTransform translated(float x, float y) const { return makeTranslation(x, y).concat(*this); }

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
};

}  // namespace host

#endif
