/*
 * Checks the host's geometry in three layers: the turning of points and pixels between window and
 * portrait view, the rectangle arithmetic with its text forms, and the screen and device values
 * that depend on both. The first tests are pure calculations on values built in place. The last
 * two work on the shared Application and Screen, so they configure the screen themselves, and the
 * frame test puts the status bar back to visible and portrait at its end. Expected rectangles are
 * in portrait coordinates whatever the orientation.
 */
#include <host/Application.h>
#include <host/Device.h>
#include <host/Geometry.h>
#include <host/NotificationCenter.h>
#include <host/Screen.h>
#include <host/Screenshot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using namespace host;

// Points here are fractions of the view, 0 to 1 on both axes. In INTERFACE_LANDSCAPE_RIGHT the
// window's top left shows portrait (1, 0), the top right corner, and its bottom right shows (0,
// 1). Two opposite corners are enough to tell the four turns apart.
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
  // Unequal sides make a swap of width and height show.
  const int W = 2, H = 3;
  std::vector<uint8_t> frame(W * H * 4);
  // Bottom row first, as GL reads it; each pixel's red holds its portrait column, green its row
  // from the top.
  for (int rowFromBottom = 0; rowFromBottom < H; ++rowFromBottom) {
    for (int x = 0; x < W; ++x) {
      uint8_t* p = &frame[(rowFromBottom * W + x) * 4];
      p[0] = uint8_t(x);
      // The first row in memory is the bottom one: with H = 3, rowFromBottom 0 gets green 2 and
      // rowFromBottom 2 gets green 0.
      p[1] = uint8_t(H - 1 - rowFromBottom);
    }
  }
  using Mapping = std::function<std::pair<int, int>(int wx, int wy)>;  // window pixel -> portrait
  // For INTERFACE_LANDSCAPE_RIGHT, window pixel (0, 0) comes from portrait (1, 0), and window
  // pixel (2, 1) from (0, 2).
  const std::pair<InterfaceOrientation, Mapping> cases[] = {
      {INTERFACE_PORTRAIT, [](int x, int y) { return std::make_pair(x, y); }},
      {INTERFACE_PORTRAIT_UPSIDE_DOWN, [](int x, int y) { return std::make_pair(W - 1 - x, H - 1 - y); }},
      {INTERFACE_LANDSCAPE_RIGHT, [](int x, int y) { return std::make_pair(W - 1 - y, x); }},
      {INTERFACE_LANDSCAPE_LEFT, [](int x, int y) { return std::make_pair(y, H - 1 - x); }},
  };
  for (const auto& [orientation, portraitOf] : cases) {
    const Picture picture = turnedFrame(frame.data(), W, H, orientation);
    // A wrong width ends the test here, because the loops below index the pixels by it.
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

TEST(GeometryTest, NullRectangleIsInfiniteOriginAndStaysNullThroughRectangleOperations) {
  const Rect null = Rect::null();
  EXPECT_TRUE(std::isinf(null.x) && null.x > 0);
  EXPECT_TRUE(std::isinf(null.y) && null.y > 0);
  EXPECT_EQ(null.width, 0);
  EXPECT_EQ(null.height, 0);
  EXPECT_TRUE(null.isNull());
  EXPECT_TRUE(null.isEmpty());
  EXPECT_FALSE(Rect{}.isNull());
  // This rectangle spans x 10 to 40 and y 20 to 60, the edges that the cases below are measured
  // against.
  const Rect r{10, 20, 30, 40};
  EXPECT_TRUE(r.intersection(Rect{50, 0, 10, 10}).isNull());  // apart
  EXPECT_TRUE(null.intersection(r).isNull());
  EXPECT_EQ(null.unionWith(r), r);
  EXPECT_EQ(r.unionWith(null), r);
  EXPECT_TRUE(null.offset(5, 5).isNull());
  // An inset of 16 takes 32 from a width of 30.
  EXPECT_TRUE(r.inset(16, 0).isNull());  // more than half the width
  EXPECT_FALSE(null.contains({0, 0}));
}

TEST(GeometryTest, RectangleOperationsStandardizeAndKeepTheirEdges) {
  const Rect r{10, 20, 30, 40};
  EXPECT_EQ(r.intersection(Rect{30, 50, 100, 100}), (Rect{30, 50, 10, 10}));
  EXPECT_EQ(r.intersection(Rect{40, 20, 5, 5}), (Rect{40, 20, 0, 5}));  // touching: empty, not null
  EXPECT_FALSE(r.intersects(Rect{40, 20, 5, 5}));
  EXPECT_TRUE(r.intersects(Rect{39, 20, 5, 5}));
  EXPECT_EQ(r.unionWith(Rect{0, 0, 1, 1}), (Rect{0, 0, 40, 60}));
  // A negative size runs back from the origin: 40 - 30 = 10 and 60 - 40 = 20 become the new
  // origin.
  EXPECT_EQ((Rect{40, 60, -30, -40}).standardized(), r);
  // A negative inset grows the rectangle: y goes from 20 to 15 and the height from 40 to 50.
  EXPECT_EQ(r.inset(5, -5), (Rect{15, 15, 20, 50}));
  // The edges move outwards to whole numbers: x 0.5 to 1.5 becomes 0 to 2, y -0.5 to 0.5 becomes
  // -1 to 1.
  EXPECT_EQ((Rect{0.5f, -0.5f, 1, 1}).integral(), (Rect{0, -1, 2, 2}));
  EXPECT_TRUE(r.contains({10, 20}));
  EXPECT_FALSE(r.contains({40, 30}));  // right edge outside
  EXPECT_FALSE(r.contains({20, 60}));  // bottom edge outside
  EXPECT_TRUE((Rect{40, 60, -30, -40}).contains({10, 20}));
}

TEST(GeometryTest, TextFormsRoundTripAndForgiveGarbage) {
  const Rect r{128, 450.5f, 64.25f, -3};
  EXPECT_EQ(toString(r), "{{128, 450.5}, {64.25, -3}}");
  EXPECT_EQ(rectFromString(toString(r)), r);
  // Six significant digits would turn the last two values into 16 and 320.
  const Rect odd{0.1f, 1e-7f, 16.000004f, 320.00003f};
  EXPECT_EQ(rectFromString(toString(odd)), odd);  // every float survives the text form
  EXPECT_EQ(rectFromString("garbage"), Rect{});
  // Numbers read before the text breaks off are kept, and the rest stay 0.
  EXPECT_EQ(rectFromString("{{1, 2}"), (Rect{1, 2, 0, 0}));
  EXPECT_EQ(toString(Point{1, 2}), "{1, 2}");
  EXPECT_EQ(pointFromString("{1.5, -2}"), (Point{1.5f, -2}));
  EXPECT_EQ(sizeFromString(toString(Size{3, 4})), (Size{3, 4}));
}

TEST(GeometryTest, ApplicationFrameLeavesOutTheStatusBarAtTheWindowTop) {
  Application& application = Application::shared();
  Screen::main().configure(320, 480, 2);
  struct Case {
    InterfaceOrientation orientation;
    Rect frame;
  };
  // The bar takes 20 from the portrait edge that the window shows at its top: the right edge in
  // INTERFACE_LANDSCAPE_RIGHT, so only the width shrinks, and the left edge in
  // INTERFACE_LANDSCAPE_LEFT, so x moves as well.
  const Case cases[] = {
      {INTERFACE_PORTRAIT, {0, 20, 320, 460}},
      {INTERFACE_PORTRAIT_UPSIDE_DOWN, {0, 0, 320, 460}},
      {INTERFACE_LANDSCAPE_RIGHT, {0, 0, 300, 480}},
      {INTERFACE_LANDSCAPE_LEFT, {20, 0, 300, 480}},
  };
  // Set before the observer is added, so that an orientation left from earlier does not count as a
  // change; the first case then changes nothing either.
  application.setStatusBarOrientation(INTERFACE_PORTRAIT);
  int orientationChanges = 0;
  // The counter's address serves as the observer's key, by which it is removed below.
  NotificationCenter::defaultCenter().addObserver(&orientationChanges,
                                                  Device::ORIENTATION_DID_CHANGE_NOTIFICATION, nullptr,
                                                  [&](const Notification&) { ++orientationChanges; });
  for (const Case& c : cases) {
    application.setStatusBarOrientation(c.orientation);
    EXPECT_EQ(Screen::main().applicationFrame(), c.frame) << c.orientation;
    EXPECT_EQ(int(Device::orientation()), int(c.orientation));
  }
  application.setStatusBarOrientation(INTERFACE_LANDSCAPE_LEFT);  // no change: no notice
  NotificationCenter::defaultCenter().removeObserver(&orientationChanges);
  EXPECT_EQ(orientationChanges, 3);  // from portrait, the three others
  application.setStatusBarHidden(true);
  EXPECT_EQ(Screen::main().applicationFrame(), Screen::main().bounds());
  application.setStatusBarHidden(false);
  application.setStatusBarOrientation(INTERFACE_PORTRAIT);
}

TEST(GeometryTest, TheScreenWidthTellsPhoneFromTablet) {
  Screen::main().configure(768, 1024, 1);
  EXPECT_EQ(Device::userInterfaceIdiom(), USER_INTERFACE_IDIOM_PAD);
  // The phone size comes last, so the shared screen is left with it.
  Screen::main().configure(320, 480, 2);
  EXPECT_EQ(Device::userInterfaceIdiom(), USER_INTERFACE_IDIOM_PHONE);
}

}  // namespace
