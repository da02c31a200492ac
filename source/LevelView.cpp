#include <LevelView.h>

#include <algorithm>

void LevelView::setClearColor(float r, float g, float b) {
  // NaN fails every comparison, so it ends up as 255.
  auto component = [](float c) { return int(std::max(!(c <= 255.0f) ? 255.0f : c, 0.0f)); };
  clearColor = (component(r) << 16) | (component(g) << 8) | component(b);
}
