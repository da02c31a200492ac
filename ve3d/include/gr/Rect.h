#ifndef GR_RECT_H
#define GR_RECT_H

#include <cstdint>

namespace gr {

// Integer rectangle; right and bottom lie one past the last pixel, so a w x h rectangle at (x, y)
// is (x, y, x + w, y + h).
class Rect {
 public:
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;

  Rect() : left(0), top(0), right(0), bottom(0) {}
  Rect(int width, int height) : left(0), top(0), right(width), bottom(height) {}
  Rect(int left0, int top0, int right0, int bottom0)
      : left(left0), top(top0), right(right0), bottom(bottom0) {}

  void setLeft(int v) { left = v; }
  void setTop(int v) { top = v; }
  void setRight(int v) { right = v; }
  void setBottom(int v) { bottom = v; }

  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};

}  // namespace gr

#endif
