#include <host/AffineTransform.h>

#include <cmath>

namespace host {

AffineTransform AffineTransform::makeTranslation(float tx, float ty) {
  return {1, 0, 0, 1, tx, ty};
}

AffineTransform AffineTransform::makeRotation(float angle) {
  const float cosine = std::cos(angle);
  const float sine = std::sin(angle);
  return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::concat(const AffineTransform& next) const {
  return {a * next.a + b * next.c,
          a * next.b + b * next.d,
          c * next.a + d * next.c,
          c * next.b + d * next.d,
          tx * next.a + ty * next.c + next.tx,
          tx * next.b + ty * next.d + next.ty};
}

}  // namespace host
