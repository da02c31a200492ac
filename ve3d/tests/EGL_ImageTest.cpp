/*
 * Follows images from a file or from memory to the screen: the size of their texture, the shader
 * they get, whether they are batched, and the pixels they leave. The tests that look at pixels
 * clear to black, draw in logical coordinates and present, and then compare the screen with a
 * function giving the expected colour at each x and y. Draws may wait in the batcher, so present
 * has to come before that comparison. The others inspect the image, its texture or the batcher
 * without presenting a frame.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"
#include "TestImages.h"

#include <gr/Image.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_Image.h>

#include <string>
#include <tuple>

namespace {

using gr::Context;

// Ordered top left, top right, bottom left, bottom right, so that the index is twice the row plus
// the column. Four different colours reveal a flipped, turned or mirrored image.
const uint32_t QUADRANT_COLORS[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
const int FILE_WIDTH = 8;
// Deliberately no power of two while the width is one: the texture gets 8 rows for the 6 of the
// image, and a draw that mixed up the two heights would show the wrong rows.
const int FILE_HEIGHT = 6;

enum FileKind { BMP, TGA, PNG, PALETTE_PNG };

std::string writeQuadrantFile(FileKind kind) {
  std::vector<uint32_t> pixels = testimages::quadrants(FILE_WIDTH, FILE_HEIGHT, QUADRANT_COLORS);
  switch (kind) {
    case BMP:
      return testimages::writeBmp("quadrants.bmp", FILE_WIDTH, FILE_HEIGHT, pixels);
    case TGA:
      return testimages::writeTga("quadrants.tga", FILE_WIDTH, FILE_HEIGHT, pixels);
    case PNG:
      return testimages::writePng("quadrants.png", FILE_WIDTH, FILE_HEIGHT, pixels);
    default:
      return testimages::writePalettePng("quadrants-palette.png", FILE_WIDTH, FILE_HEIGHT, pixels);
  }
}

// The right and bottom edges are exclusive, so rectangles that touch share no pixel.
bool inside(int x, int y, int left, int top, int width, int height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

class EGL_ImageFileTest : public GlContextTest,
                          public testing::WithParamInterface<std::tuple<FileKind, Context::OrientationType>> {
 protected:
  // The orientation goes to the base class's constructor, so the context already has it when the
  // test body starts.
  EGL_ImageFileTest() : GlContextTest(320, 480, std::get<1>(GetParam())) {}
};

// An image read from a file shows its pixels the right way up wherever it is drawn, in every orientation,
// also when the file's size is no power of two.
TEST_P(EGL_ImageFileTest, ImagesFromFilesShowTheirPixels) {
  lang::Ptr<gr::Image> image = context->createImage(writeQuadrantFile(std::get<0>(GetParam())).c_str());
  ASSERT_EQ(FILE_WIDTH, image->width());
  ASSERT_EQ(8, image->getTexture()->height());
  context->clear(0xFF000000, true, false, false);
  // The arguments are the target position, the source rectangle's position and size, and last the
  // size on the screen.
  image->draw(context, 2, 3, 0, 0, FILE_WIDTH, FILE_HEIGHT, FILE_WIDTH, FILE_HEIGHT);
  // The top right quadrant again, twice its size: filtering blends in its neighbours along the rim.
  image->draw(context, 20, 30, FILE_WIDTH / 2, 0, FILE_WIDTH / 2, FILE_HEIGHT / 2, FILE_WIDTH, FILE_HEIGHT);
  context->present();
  EXPECT_TRUE(screenShows([](int x, int y) {
    if (inside(x, y, 2, 3, FILE_WIDTH, FILE_HEIGHT))
      return QUADRANT_COLORS[(y - 3 >= FILE_HEIGHT / 2) * 2 + (x - 2 >= FILE_WIDTH / 2)];
    // The enlarged quadrant covers 8 x 6 pixels from (20, 30). Its inner 6 x 4 must be pure, while
    // the rim of one pixel may have any colour.
    if (inside(x, y, 21, 31, FILE_WIDTH - 2, FILE_HEIGHT - 2)) return QUADRANT_COLORS[1];
    return inside(x, y, 20, 30, FILE_WIDTH, FILE_HEIGHT) ? ANY_COLOR : 0xFF000000u;
  }));
}

std::string fileKindAndOrientationName(
    const testing::TestParamInfo<std::tuple<FileKind, Context::OrientationType>>& info) {
  // Indexed by FileKind, so a new kind needs its name at the same place here. The names become
  // part of the test names, which googletest restricts to letters, digits and underscores and
  // requires to be unique.
  const char* kinds[] = {"Bmp", "Tga", "Png", "PalettePng"};
  return kinds[std::get<0>(info.param)] + std::string("_") + orientationName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(FileKindsAndOrientations, EGL_ImageFileTest,
                         testing::Combine(testing::Values(BMP, TGA, PNG, PALETTE_PNG),
                                          testing::Values(Context::ORIENTATION_0, Context::ORIENTATION_90,
                                                          Context::ORIENTATION_180,
                                                          Context::ORIENTATION_270)),
                         fileKindAndOrientationName);

class EGL_ImageTest : public GlContextTest {
 protected:
  // An image of one colour (a format of 32 bits per pixel).
  gr::Image* solidImage(int width, int height, uint32_t argb, gr::SurfaceFormat::SurfaceFormatType format) {
    // Returned as a plain pointer; the callers put it into a lang::Ptr at once.
    gr::Image* image = context->createImage(width, height, 0, format, nullptr);
    std::vector<uint32_t> pixels(size_t(width) * height, toABGR(argb));
    // The rows are tightly packed, four bytes per pixel, which is why the format must have 32
    // bits.
    image->blt(0, 0, pixels.data(), width * 4, 0, width, height, image->format(), nullptr,
               gr::SurfaceFormat());
    return image;
  }
};

TEST_F(EGL_ImageTest, TexturesArePowersOfTwo) {
  // Each row holds the image's width and height and the texture width expected. Exact powers, 1
  // included, must stay as they are; 3 becomes 4 and 129 becomes 256.
  const int cases[][3] = {{100, 50, 128}, {64, 64, 64}, {1, 1, 1}, {3, 129, 4}};
  for (const auto& c : cases) {
    lang::Ptr<gr::Image> image = context->createImage(c[0], c[1], 0, gr::SurfaceFormat::R5G6B5, nullptr);
    EXPECT_EQ(c[0], image->width());
    EXPECT_EQ(c[1], image->height());
    EXPECT_EQ(c[2], image->getTexture()->width());
    EXPECT_EQ(gr::EGL_Image::nextPowerOfTwo(c[1]), image->getTexture()->height());
  }
  EXPECT_EQ(256, gr::EGL_Image::nextPowerOfTwo(129));
}

TEST_F(EGL_ImageTest, ShaderFollowsAlphaAndIsShared) {
  lang::Ptr<gr::Image> opaque = context->createImage(4, 4, 0, gr::SurfaceFormat::R8G8B8, nullptr);
  lang::Ptr<gr::Image> translucent = context->createImage(4, 4, 0, gr::SurfaceFormat::A8R8G8B8, nullptr);
  lang::Ptr<gr::Image> translucent2 = context->createImage(8, 8, 0, gr::SurfaceFormat::A8B8G8R8, nullptr);
  EXPECT_EQ(lang::String("sprite"), opaque->getShader()->name());
  EXPECT_EQ(lang::String("sprite-alpha"), translucent->getShader()->name());
  // Compares the pointers, not the names: two images of different size and channel order must use
  // the very same shader object.
  EXPECT_EQ(translucent->getShader(), translucent2->getShader());
}

TEST_F(EGL_ImageTest, WholeScreenImageCoversTheLandscapeScreen) {
  context->setOrientation(Context::ORIENTATION_90);
  // As large as the turned screen, 480 x 320, so a wrong turn or a wrong scale would leave some of
  // the black clear showing.
  lang::Ptr<gr::Image> image = solidImage(480, 320, 0xFF20C040, gr::SurfaceFormat::A8B8G8R8);
  context->clear(0xFF000000, true, false, false);
  image->draw(context, 0, 0, 0, 0, 480, 320, 480, 320);
  context->present();
  EXPECT_TRUE(screenShows([](int, int) { return 0xFF20C040u; }));
}

TEST_F(EGL_ImageTest, ImageOffTheScreenIsNotSubmitted) {
  lang::Ptr<gr::Image> image = context->createImage(8, 8, 0, gr::SurfaceFormat::R5G6B5, nullptr);
  // From x = -20 an image 8 wide ends at -12, wholly left of the screen. It must be dropped before
  // it is counted or becomes the batcher's image.
  image->draw(context, -20, 0, 0, 0, 8, 8, 8, 8);
  EXPECT_EQ(0, context->statistics.renderedImages);
  EXPECT_EQ(nullptr, context->getBatcher()->getImage());
}

TEST_F(EGL_ImageTest, RotationAppliesOnlyWithAnAngle) {
  lang::Ptr<gr::Image> image = solidImage(10, 4, 0xFFFFFFFF, gr::SurfaceFormat::A8B8G8R8);
  gr::RenderState2D& state = context->getRenderState2D();
  // A quarter turn about the image's top left corner.
  state.rotation[0] = 0.f;
  state.rotation[1] = 1.f;
  state.rotation[2] = -1.f;
  state.rotation[3] = 0.f;
  context->clear(0xFF000000, true, false, false);
  // The matrix is already set, but no angle is, so this draw must stay an upright 10 x 4 at (50,
  // 50).
  image->draw(context, 50, 50, 0, 0, 10, 4, 10, 4);
  // The angle set here must not affect the image drawn before it, even though both appear with the
  // same present.
  state.angle = 1.5707964f;
  image->draw(context, 150, 150, 0, 0, 10, 4, 10, 4);
  context->present();
  EXPECT_TRUE(screenShows([](int x, int y) {
    // The quarter turn takes an offset (x, y) from the corner to (-y, x), so the 10 x 4 image
    // covers 4 columns to the left of x = 150 and 10 rows down from y = 150: a 4 x 10 block at
    // (146, 150).
    return inside(x, y, 50, 50, 10, 4) || inside(x, y, 146, 150, 4, 10) ? 0xFFFFFFFFu : 0xFF000000u;
  }));
}

}  // namespace
