/*
 * Builds, combines and takes apart 2D affine transforms for points taken as rows, so that x' = a*x
 * + c*y + tx and y' = b*x + d*y + ty. The transforms are values: each operation gives a new one
 * and leaves its operands alone. Decomposing and composing are a pair, and both rest on the order
 * in which concatenation applies its two sides.
 */
#include <host/AffineTransform.h>

#include <algorithm>
#include <cmath>

namespace host {

AffineTransform AffineTransform::makeTranslation(float tx, float ty) {
  return {1, 0, 0, 1, tx, ty};
}

AffineTransform AffineTransform::makeScale(float sx, float sy) {
  return {sx, 0, 0, sy, 0, 0};
}

AffineTransform AffineTransform::makeRotation(float angle) {
  const float cosine = std::cos(angle);
  const float sine = std::sin(angle);
  return {cosine, sine, -sine, cosine, 0, 0};
}

// Applies this transform first and next second, so the order matters: a move by 10 followed by a
// scale of 2 ends with tx 20, the other way round with tx 10.
AffineTransform AffineTransform::concat(const AffineTransform& next) const {
  return {a * next.a + b * next.c,
          a * next.b + b * next.d,
          c * next.a + d * next.c,
          c * next.b + d * next.d,
          tx * next.a + ty * next.c + next.tx,
          tx * next.b + ty * next.d + next.ty};
}

AffineTransform AffineTransform::inverted() const {
  const float determinant = a * d - b * c;
  // A transform that flattens the plane has no inverse; it comes back unchanged, which also keeps
  // the divisions below from dividing by zero.
  if (determinant == 0) return *this;
  return {d / determinant,
          -b / determinant,
          -c / determinant,
          a / determinant,
          (c * ty - d * tx) / determinant,
          (b * tx - a * ty) / determinant};
}

Rect AffineTransform::apply(const Rect& r) const {
  // A null rectangle stays as it is, rather than being moved or grown into a box.
  if (r.isNull()) return r;
  const Rect s = r.standardized();
  // Turning or skewing can make any corner the outermost, so all four are mapped and the upright
  // box around them is the answer: 10 by 20 at the origin, turned a quarter, gives about (-20, 0,
  // 20, 10).
  const Point corners[] = {apply(Point{s.x, s.y}), apply(Point{s.x + s.width, s.y}),
                           apply(Point{s.x, s.y + s.height}), apply(Point{s.x + s.width, s.y + s.height})};
  float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
  for (const Point& p : corners) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  return {left, top, right - left, bottom - top};
}

AffineTransform::Parts AffineTransform::decompose() const {
  Parts parts;
  parts.translateX = tx;
  parts.translateY = ty;
  // Columns (a, b) and (c, d): the first gives the scale in x and the rotation, the rest of the
  // second the skew and the scale in y.
  parts.scaleX = std::sqrt(a * a + b * b);
  // Without a first column there is no direction to take a rotation from, and dividing by its
  // length would fail, so only the second column's length is kept.
  if (parts.scaleX == 0) {
    parts.scaleY = std::sqrt(c * c + d * d);
    return parts;
  }
  parts.rotation = std::atan2(b, a);
  const float cosine = a / parts.scaleX, sine = b / parts.scaleX;
  const float shear = cosine * c + sine * d;
  // The second column is turned back by the rotation before it is read. As scaleX is never
  // negative, a mirroring shows here: a scale of (-1, 1) becomes a half turn with scaleY -1.
  parts.scaleY = -sine * c + cosine * d;
  // Kept relative to scaleY, which compose multiplies back in: c = 1, d = 2 under an identity
  // first column gives scaleY 2 and skew 0.5.
  parts.skew = parts.scaleY == 0 ? 0 : shear / parts.scaleY;
  return parts;
}

AffineTransform AffineTransform::compose(const Parts& parts) {
  const AffineTransform scaleAndSkew{parts.scaleX, 0, parts.skew * parts.scaleY, parts.scaleY, 0, 0};
  // The translation comes last so that neither the scale nor the rotation alters it.
  return scaleAndSkew.concat(makeRotation(parts.rotation))
      .concat(makeTranslation(parts.translateX, parts.translateY));
}

// Compares exactly, without a tolerance: two transforms that differ only by rounding are unequal.
bool operator==(const AffineTransform& x, const AffineTransform& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

}  // namespace host
