#include <host/Letterbox.h>

#include <algorithm>
#include <cmath>

namespace host {

Letterbox Letterbox::fit(int windowWidth, int windowHeight, float pictureWidth, float pictureHeight) {
  if (windowWidth <= 0 || windowHeight <= 0 || !(pictureWidth > 0) || !(pictureHeight > 0)) return {};
  const double scale = std::min(windowWidth / double(pictureWidth), windowHeight / double(pictureHeight));
  // The side that fills the window is exact; the other is rounded to whole units, centred (an odd
  // unit left over goes to the right or bottom bar).
  const int width = std::min(windowWidth, int(std::lround(pictureWidth * scale)));
  const int height = std::min(windowHeight, int(std::lround(pictureHeight * scale)));
  return {(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

bool Letterbox::contains(Point window) const {
  return window.x >= x && window.x < x + width && window.y >= y && window.y < y + height;
}

Point Letterbox::pictureFromWindow(Point window) const {
  if (isEmpty()) return {};
  return {std::clamp((window.x - x) / float(width), 0.f, 1.f),
          std::clamp((window.y - y) / float(height), 0.f, 1.f)};
}

}  // namespace host
