/*
 * Draws through the context's 2D calls and compares the screen, the GL state or the recorded GL
 * calls with what is expected. Rectangles and lines are queued and reach GL when present() runs,
 * so tests present before they look at any result. Clip, scale and alpha factor live in the 2D
 * render state, which tests change between draw calls to affect the items that follow.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <gr/Image.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_State.h>

namespace {

using gr::Context;

const uint32_t BLUE = 0xFF0000FF;
const uint32_t RED = 0xFFFF0000;
const uint32_t GREEN = 0xFF00FF00;
const uint32_t YELLOW = 0xFFFFFF00;

// Right and bottom edges are excluded, so rectangles that touch share no pixel.
bool inside(int x, int y, int left, int top, int width, int height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

class EGL_Context2DOrientationTest : public GlContextTest,
                                     public testing::WithParamInterface<Context::OrientationType> {
 protected:
  EGL_Context2DOrientationTest() : GlContextTest(320, 480, GetParam()) {}
};

// Drawing at a logical position lands under a touch at that position, in every orientation.
TEST_P(EGL_Context2DOrientationTest, RectanglesLandWhereTouchesAre) {
  const int w = context->width();
  const int h = context->height();
  context->clear(BLUE, true, true, false);
  // Two opposite corners and unequal sides make a mirrored or swapped axis show up; the far corner
  // is taken from the context's logical size, not from the surface's 320x480.
  context->fillRect2D(RED, 0, 0, 20, 10);
  context->fillRect2D(GREEN, w - 30, h - 5, 30, 5);
  context->present();
  EXPECT_TRUE(screenShows([&](int x, int y) {
    if (inside(x, y, 0, 0, 20, 10)) return RED;
    return inside(x, y, w - 30, h - 5, 30, 5) ? GREEN : BLUE;
  }));
}

TEST_P(EGL_Context2DOrientationTest, ClipRectangleLimitsDrawingAndClearing) {
  context->clear(BLUE, true, false, false);
  // Rect takes left, top, right, bottom: 110 - 10 = 100 wide and 70 - 20 = 50 high. The later
  // change of clip does not touch the yellow area already drawn under this one.
  context->getRenderState2D().clip = gr::Rect(10, 20, 110, 70);
  context->fillRect2D(YELLOW, 0, 0, context->width(), context->height());
  context->getRenderState2D().clip = gr::Rect(0, 0, 5, 5);
  context->clear(RED, true, false, false);
  context->present();
  EXPECT_TRUE(screenShows([](int x, int y) {
    if (inside(x, y, 0, 0, 5, 5)) return RED;
    return inside(x, y, 10, 20, 100, 50) ? YELLOW : BLUE;
  }));
}

INSTANTIATE_TEST_SUITE_P(AllOrientations, EGL_Context2DOrientationTest,
                         testing::Values(Context::ORIENTATION_0, Context::ORIENTATION_90,
                                         Context::ORIENTATION_180, Context::ORIENTATION_270),
                         [](const testing::TestParamInfo<Context::OrientationType>& info) {
                           return orientationName(info.param);
                         });

class EGL_Context2DTest : public GlContextTest {
 protected:
  // The number of batches drawn by the next present.
  int batchesDrawnByPresent() {
    // The recorder starts after the draw calls, so it counts only what present sends.
    GlCallRecorder recorder;
    context->present();
    return recorder.count("drawArrays");
  }
};

TEST_F(EGL_Context2DTest, TranslucentColorsBlendAndAlphaFactorPicksTheBlendingShader) {
  context->clear(0xFF000000, true, false, false);
  // Alpha 0x80 is about 0.5: red gives 0.5 * 255 = 0x80, and alpha gives 0.5 * 0.5 + 1 * 0.5 =
  // 0.75, or 0xBF.
  context->fillRect2D(0x80FF0000, 0, 0, 10, 10);
  context->present();
  // Alpha blends like the colour: half of the cleared alpha stays.
  EXPECT_THAT(surface.pixel(5, 5), NearColor(0xBF800000u, 2));
  EXPECT_TRUE(gr::EGL_State::sm_current.isEnabled(GL_BLEND));

  context->fillRect2D(RED, 0, 0, 10, 10);
  context->present();
  EXPECT_FALSE(gr::EGL_State::sm_current.isEnabled(GL_BLEND));

  // The colour is opaque as before; the factor alone makes it translucent.
  context->getRenderState2D().alphaFactor = 0.5f;
  context->fillRect2D(RED, 0, 0, 10, 10);
  context->present();
  EXPECT_TRUE(gr::EGL_State::sm_current.isEnabled(GL_BLEND));
}

TEST_F(EGL_Context2DTest, LinesAreDrawnWithTheirWidthScaledAcrossTheirDirection) {
  context->clear(0xFF000000, true, false, false);
  context->drawLine2D(GREEN, 10, 100, 200, 100, 1);
  context->drawLine2D(RED, 10, 300, 200, 300, 3);
  context->present();
  // A line of width 1 at y = 100 runs between rows 99 and 100, and either may be hit; the
  // inequality holds when exactly one of them is green.
  EXPECT_NE(surface.pixel(100, 99) == GREEN, surface.pixel(100, 100) == GREEN);
  EXPECT_EQ(RED, surface.pixel(100, 299));
  EXPECT_EQ(RED, surface.pixel(100, 300));
  EXPECT_NE(RED, surface.pixel(100, 296));
  EXPECT_NE(RED, surface.pixel(100, 304));

  // Doubling y widens the horizontal line to 3 * 2 = 6. The vertical line's width runs along x,
  // which is not scaled, and its width of 0 is raised to 1.
  context->getRenderState2D().scale[1] = 2.f;
  GlCallRecorder recorder;
  context->drawLine2D(RED, 0, 10, 50, 10, 3);
  context->drawLine2D(RED, 10, 0, 10, 50, 0);
  context->present();
  EXPECT_THAT(recorder.calls("lineWidth"),
              testing::ElementsAre(GlCall{"lineWidth", {6}}, GlCall{"lineWidth", {1}}));
}

TEST_F(EGL_Context2DTest, ItemsOffTheScreenAreDroppedAndThoseTouchingItsLeftOrBottomEdgeKept) {
  struct Case {
    const char* what;
    std::function<void(Context&)> draw;
    int batches;
  };
  const Case cases[] = {
      {"rectangle starting at the right edge", [](Context& c) { c.fillRect2D(RED, 320, 0, 10, 10); }, 0},
      {"rectangle ending at the left edge", [](Context& c) { c.fillRect2D(RED, -10, 0, 10, 10); }, 1},
      {"rectangle starting at the bottom edge", [](Context& c) { c.fillRect2D(RED, 0, 480, 10, 10); }, 1},
      {"rectangle ending at the top edge", [](Context& c) { c.fillRect2D(RED, 0, -10, 10, 10); }, 0},
      {"empty rectangle on the screen", [](Context& c) { c.fillRect2D(RED, 5, 5, 0, 0); }, 1},
      {"line of length zero", [](Context& c) { c.drawLine2D(RED, 5, 5, 5, 5, 3); }, 0},
      {"line left of the screen", [](Context& c) { c.drawLine2D(RED, -20, 5, -10, 5, 1); }, 0},
  };
  for (const Case& c : cases) {
    c.draw(*context);
    EXPECT_EQ(c.batches, batchesDrawnByPresent()) << c.what;
  }
}

TEST_F(EGL_Context2DTest, TexturizedRectanglesRepeatTheImageAnchoredToTheScreen) {
  const uint32_t colors[4] = {RED, GREEN, BLUE, YELLOW};
  lang::Ptr<gr::Image> image = context->createImage(8, 8, 0, gr::SurfaceFormat::A8R8G8B8, nullptr);
  ASSERT_EQ(gr::SurfaceFormat::A8B8G8R8, image->format().type());
  std::vector<uint32_t> pixels(64);
  // The colour number is 2 for the lower half plus 1 for the right half.
  for (int i = 0; i < 64; ++i) pixels[i] = toABGR(colors[(i / 8 >= 4) * 2 + (i % 8 >= 4)]);
  image->blt(0, 0, pixels.data(), 32, 0, 8, 8, image->format(), nullptr, gr::SurfaceFormat());

  context->clear(0xFF000000, true, false, false);
  // The pattern starts at the screen's origin: pixel (4, 4) falls into the lower right quadrant,
  // number 3, and shows YELLOW, where an image anchored to the rectangle would show RED.
  context->texturizeRect2D(image, math::float4(8, 8, 0, 0), 4, 4, 16, 16);
  context->present();
  EXPECT_TRUE(screenShows([&](int x, int y) {
    if (!inside(x, y, 4, 4, 16, 16)) return 0xFF000000u;
    return colors[(y % 8 >= 4) * 2 + (x % 8 >= 4)];
  }));
}

}  // namespace
