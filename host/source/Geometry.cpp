/*
 * Does rectangle arithmetic, writes and reads points, sizes and rectangles as text, and maps
 * window positions to portrait ones. A rectangle may carry a negative width or height, so its
 * edges are taken from the standardized() form. The null rectangle, with its origin at positive
 * infinity, means no rectangle at all and differs from an empty one, which still has a place.
 */
#include <host/Geometry.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace host {

Rect Rect::null() {
  const float infinity = std::numeric_limits<float>::infinity();
  return {infinity, infinity, 0, 0};
}

bool Rect::isNull() const {
  return std::isinf(x) && x > 0 && std::isinf(y) && y > 0;
}

// Moves the origin to the smaller corner while the covered area stays: {10, 0, -4, 5} becomes {6,
// 0, 4, 5}.
Rect Rect::standardized() const {
  Rect r = *this;
  if (r.width < 0) {
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  return r;
}

float Rect::minX() const {
  return standardized().x;
}
float Rect::minY() const {
  return standardized().y;
}
float Rect::maxX() const {
  const Rect r = standardized();
  return r.x + r.width;
}
float Rect::maxY() const {
  const Rect r = standardized();
  return r.y + r.height;
}

bool Rect::contains(Point p) const {
  if (isNull()) return false;
  // The right and bottom edges are outside, so a point on the edge shared by two neighbours
  // belongs to one of them, and an empty rectangle contains nothing.
  return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

Rect Rect::intersection(const Rect& other) const {
  if (isNull() || other.isNull()) return null();
  const float left = std::max(minX(), other.minX());
  const float top = std::max(minY(), other.minY());
  const float right = std::min(maxX(), other.maxX());
  const float bottom = std::min(maxY(), other.maxY());
  // Rectangles that only touch meet in an empty rectangle, as on the device.
  if (right < left || bottom < top) return null();
  return {left, top, right - left, bottom - top};
}

Rect Rect::unionWith(const Rect& other) const {
  // Null adds nothing to a union; its infinite edges would otherwise make the size infinite.
  if (isNull()) return other.standardized();
  if (other.isNull()) return standardized();
  const float left = std::min(minX(), other.minX());
  const float top = std::min(minY(), other.minY());
  return {left, top, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - top};
}

Rect Rect::offset(float dx, float dy) const {
  if (isNull()) return *this;
  return {x + dx, y + dy, width, height};
}

Rect Rect::inset(float dx, float dy) const {
  if (isNull()) return *this;
  const Rect r = standardized();
  const Rect result{r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy};
  // {0, 0, 10, 10} inset by 5 both ways is empty at (5, 5); by 6 it is null.
  return result.width < 0 || result.height < 0 ? null() : result;
}

Rect Rect::integral() const {
  // For null the subtractions below would be infinity minus infinity, which is NaN. Otherwise
  // edges round outward: {0.5, 0.5, 1, 1} gives {0, 0, 2, 2}.
  if (isNull()) return *this;
  const float left = std::floor(minX());
  const float top = std::floor(minY());
  return {left, top, std::ceil(maxX()) - left, std::ceil(maxY()) - top};
}

bool operator==(const Rect& a, const Rect& b) {
  return a.origin() == b.origin() && a.size() == b.size();
}

namespace {

// The shortest decimal that reads back as the same float.
std::string number(float value) {
  char text[32];
  // Nine significant digits bring back any finite float: 0.1 needs one, 16777216 eight. NaN equals
  // nothing and runs through all nine.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, double(value));
    if (std::strtof(text, nullptr) == value) break;
  }
  return text;
}

std::string pair(float a, float b) {
  return "{" + number(a) + ", " + number(b) + "}";
}

// Up to count numbers of text in order; whatever is not a number separates them.
void readNumbers(const std::string& text, float* values, int count) {
  const char* p = text.c_str();
  for (int i = 0; i < count && *p;) {
    char* end;
    const float value = std::strtof(p, &end);
    // The first character is checked because strtof also skips spaces and takes words such as
    // "nan"; here those are stepped over one character at a time.
    if (end != p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+' || *p == '.')) {
      values[i++] = value;
      p = end;
    } else {
      ++p;
    }
  }
}

}  // namespace

std::string toString(Point p) {
  return pair(p.x, p.y);
}
std::string toString(Size s) {
  return pair(s.width, s.height);
}
std::string toString(const Rect& r) {
  return "{" + toString(r.origin()) + ", " + toString(r.size()) + "}";
}

Point pointFromString(const std::string& text) {
  float v[2] = {0, 0};
  readNumbers(text, v, 2);
  return {v[0], v[1]};
}

Size sizeFromString(const std::string& text) {
  float v[2] = {0, 0};
  readNumbers(text, v, 2);
  return {v[0], v[1]};
}

Rect rectFromString(const std::string& text) {
  // Numbers the text lacks stay 0: "{{1, 2}, {3" gives {1, 2, 3, 0}.
  float v[4] = {0, 0, 0, 0};
  readNumbers(text, v, 4);
  return {v[0], v[1], v[2], v[3]};
}

// Works on fractions of the window, hence the 1 minus: (0.25, 0.1) becomes (0.9, 0.25) in
// landscape right and (0.1, 0.75) in landscape left.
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

// Agrees with portraitFromWindow: portrait's (0, 0) lies at the window's (1, 0) in landscape left,
// one turn on, and at (0, 1) in landscape right, three turns on.
int quarterTurnsInWindow(InterfaceOrientation orientation) {
  switch (orientation) {
    case INTERFACE_LANDSCAPE_LEFT:
      return 1;
    case INTERFACE_PORTRAIT_UPSIDE_DOWN:
      return 2;
    case INTERFACE_LANDSCAPE_RIGHT:
      return 3;
    default:
      return 0;
  }
}

}  // namespace host
