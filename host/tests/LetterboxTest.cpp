#include <host/Letterbox.h>

#include <gtest/gtest.h>

namespace {

using host::Letterbox;
using host::Point;

TEST(LetterboxTest, ThePictureFitsWholeCentredAtItsAspectRatio) {
  const struct {
    int windowWidth, windowHeight;
    float pictureWidth, pictureHeight;
    Letterbox box;
  } cases[] = {
      {480, 320, 480, 320, {0, 0, 480, 320}},     // the window the picture was made for
      {960, 640, 480, 320, {0, 0, 960, 640}},     // twice its size
      {1000, 320, 480, 320, {260, 0, 480, 320}},  // wider: bars left and right
      {480, 1000, 480, 320, {0, 340, 480, 320}},  // taller: bars above and below
      {1920, 1080, 480, 320, {150, 0, 1620, 1080}},
      {641, 960, 320, 480, {0, 0, 640, 960}},  // an odd unit left over goes to the right
      {100, 100, 3, 1, {0, 33, 100, 33}},      // rounded to whole units, centred
      {0, 320, 480, 320, {0, 0, 0, 0}},        // a window without area
      {480, 320, 0, 320, {0, 0, 0, 0}},        // a picture without area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight);
    const Letterbox box = Letterbox::fit(c.windowWidth, c.windowHeight, c.pictureWidth, c.pictureHeight);
    EXPECT_EQ(box.x, c.box.x);
    EXPECT_EQ(box.y, c.box.y);
    EXPECT_EQ(box.width, c.box.width);
    EXPECT_EQ(box.height, c.box.height);
  }
}

TEST(LetterboxTest, WindowPositionsBecomePicturePositionsAndTheBarsAreOutside) {
  const Letterbox box = Letterbox::fit(1000, 320, 480, 320);  // x 260 to 740
  const struct {
    Point window;
    bool inside;
    Point picture;
  } cases[] = {
      {{260, 0}, true, {0, 0}},          // the picture's top left corner
      {{500, 160}, true, {0.5f, 0.5f}},  // its centre
      {{739, 319}, true, {479.f / 480, 319.f / 320}},
      {{740, 160}, false, {1, 0.5f}},  // the right bar begins
      {{259, 160}, false, {0, 0.5f}},  // the left bar
      {{0, -5}, false, {0, 0}},        // above the window: the nearest edge
      {{999, 400}, false, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window.x << "," << c.window.y);
    EXPECT_EQ(box.contains(c.window), c.inside);
    const Point picture = box.pictureFromWindow(c.window);
    EXPECT_FLOAT_EQ(picture.x, c.picture.x);
    EXPECT_FLOAT_EQ(picture.y, c.picture.y);
  }
}

}  // namespace
