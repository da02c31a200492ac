#include <host/Geometry.h>
#include <host/Screenshot.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace host;

TEST(GeometryTest, WindowCornersShowThePortraitViewTurnedWithTheStatusBar) {
  struct Case {
    InterfaceOrientation orientation;
    Point topLeft;      // the portrait point shown at the window's top left
    Point bottomRight;  // and at its bottom right
  };
  const Case cases[] = {
      {INTERFACE_PORTRAIT, {0, 0}, {1, 1}},
      {INTERFACE_PORTRAIT_UPSIDE_DOWN, {1, 1}, {0, 0}},
      {INTERFACE_LANDSCAPE_RIGHT, {1, 0}, {0, 1}},
      {INTERFACE_LANDSCAPE_LEFT, {0, 1}, {1, 0}},
  };
  for (const Case& c : cases) {
    const Point topLeft = portraitFromWindow({0, 0}, c.orientation);
    const Point bottomRight = portraitFromWindow({1, 1}, c.orientation);
    EXPECT_EQ(topLeft.x, c.topLeft.x) << c.orientation;
    EXPECT_EQ(topLeft.y, c.topLeft.y) << c.orientation;
    EXPECT_EQ(bottomRight.x, c.bottomRight.x) << c.orientation;
    EXPECT_EQ(bottomRight.y, c.bottomRight.y) << c.orientation;
  }
}

TEST(GeometryTest, TurnedFrameMovesEveryPixelWhereTheWindowShowsIt) {
  const int W = 2, H = 3;
  std::vector<uint8_t> frame(W * H * 4);
  // Bottom row first, as GL reads it; each pixel's red holds its portrait column, green its row
  // from the top.
  for (int rowFromBottom = 0; rowFromBottom < H; ++rowFromBottom) {
    for (int x = 0; x < W; ++x) {
      uint8_t* p = &frame[(rowFromBottom * W + x) * 4];
      p[0] = uint8_t(x);
      p[1] = uint8_t(H - 1 - rowFromBottom);
    }
  }
  using Mapping = std::function<std::pair<int, int>(int wx, int wy)>;  // window pixel -> portrait
  const std::pair<InterfaceOrientation, Mapping> cases[] = {
      {INTERFACE_PORTRAIT, [](int x, int y) { return std::make_pair(x, y); }},
      {INTERFACE_PORTRAIT_UPSIDE_DOWN, [](int x, int y) { return std::make_pair(W - 1 - x, H - 1 - y); }},
      {INTERFACE_LANDSCAPE_RIGHT, [](int x, int y) { return std::make_pair(W - 1 - y, x); }},
      {INTERFACE_LANDSCAPE_LEFT, [](int x, int y) { return std::make_pair(y, H - 1 - x); }},
  };
  for (const auto& [orientation, portraitOf] : cases) {
    const Picture picture = turnedFrame(frame.data(), W, H, orientation);
    ASSERT_EQ(picture.width, isLandscape(orientation) ? H : W);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const uint8_t* p = &picture.pixels[(y * picture.width + x) * 4];
        EXPECT_EQ(std::make_pair(int(p[0]), int(p[1])), portraitOf(x, y))
            << orientation << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
