// Masked images: quads cut to a sprite's shape (its alpha) and filled with an image laid out in
// level space, queued under the 2D render state and drawn in one draw call.

#include "GlContextTest.h"
#include "Recording2DContext.h"

#include <MaskedImage.h>

#include <game/Anchor.h>
#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>
#include <lang/Ptr.h>

#include <functional>
#include <vector>

namespace {

const uint32_t GREY = 0xFF404040;
const uint32_t RED = 0xFFFF0000;
const uint32_t GREEN = 0xFF00FF00;
const uint32_t BLUE = 0xFF0000FF;
const uint32_t CYAN = 0xFF00FFFF;
const uint32_t MAGENTA = 0xFFFF00FF;
const uint32_t CLEAR = 0x00000000;

const game::Anchor PIVOT(game::Anchor::VPIVOT, game::Anchor::HPIVOT);

class MaskedImageTest : public GlContextTest {
 protected:
  // A width x height image of the colours pixel gives (0xAARRGGBB), in a texture as large or
  // larger (its sides powers of two).
  lang::Ptr<gr::Image> makeImage(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
    lang::Ptr<gr::Image> image = context->createImage(width, height, 0, gr::SurfaceFormat::A8B8G8R8, nullptr);
    std::vector<uint32_t> words(size_t(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) words[size_t(y) * width + x] = toABGR(pixel(x, y));
    image->blt(0, 0, words.data(), width * 4, 0, width, height, image->format(), nullptr,
               gr::SurfaceFormat());
    return image;
  }
  lang::Ptr<gr::Image> solid(int width, int height, uint32_t color) {
    return makeImage(width, height, [=](int, int) { return color; });
  }

  // A 64 x 64 mask sheet: "half" is the 16 x 16 square at (0, 0) whose left half is opaque and right
  // half clear, pivot at its centre; "square" the opaque 16 x 16 square at (32, 32), pivot (0, 0).
  lang::Ptr<game::SpriteSheet> maskSheet() {
    lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(makeImage(64, 64, [](int x, int y) {
      if (x < 16 && y < 16) return x < 8 ? 0xFFFFFFFF : CLEAR;
      return x >= 32 && x < 48 && y >= 32 && y < 48 ? 0xFFFFFFFF : CLEAR;
    }));
    sheet->createSprite("half", 0, 0, 16, 16, 8, 8);
    sheet->createSprite("square", 32, 32, 16, 16, 0, 0);
    return sheet;
  }

  void resetState() { context->getRenderState2D() = gr::RenderState2D(); }
  void startFrame() {
    resetState();
    context->clear(GREY, true, false, false);
    context->statistics.reset();
  }
  void endFrame() { context->present(); }
  // The colour expected at each logical pixel, within a tolerance for filtered edges.
  testing::AssertionResult shows(const std::function<uint32_t(int, int)>& expected) {
    return screenShows(expected, 2);
  }
};

struct Box {
  int left, top, width, height;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
  // Within one pixel of the box's edge, where filtering blends.
  bool nearEdge(int x, int y) const {
    const Box outer{left - 1, top - 1, width + 2, height + 2},
        inner{left + 1, top + 1, width - 2, height - 2};
    return outer.contains(x, y) && !inner.contains(x, y);
  }
};

TEST_F(MaskedImageTest, MaskCoordinatesAreTheSpritesRectangleInItsSheetTexture) {
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(solid(128, 128, 0xFFFFFFFF));
  game::Sprite* mask = sheet->createSprite("brick", 32, 64, 16, 8, 0, 0);
  lang::Ptr<gr::Image> image = solid(32, 32, RED);
  MaskedImage masked(context);
  masked.add(100, 100, image, mask);
  ASSERT_EQ(masked.vertexCount(), 6);
  // Corners (0, 0), (w, 0), (0, h), (0, h), (w, 0), (w, h).
  const float u[6] = {0.25f, 0.375f, 0.25f, 0.25f, 0.375f, 0.375f};
  const float v[6] = {0.5f, 0.5f, 0.5625f, 0.5625f, 0.5f, 0.5625f};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(masked.maskCoordinates()[i].x, u[i]) << i;
    EXPECT_FLOAT_EQ(masked.maskCoordinates()[i].y, v[i]) << i;
  }
  EXPECT_EQ(masked.image(), image.get());
  EXPECT_EQ(masked.maskImage(), sheet->getImage());
}

// The image repeats once per image width of level space: the view's translation moves the quad on
// screen but not the image under it.
TEST_F(MaskedImageTest, ImageCoordinatesFollowLevelSpaceNotTheView) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  lang::Ptr<gr::Image> image = solid(256, 256, RED);
  MaskedImage masked(context);
  masked.add(40, 50, image, sheet->getSprite("square"));
  masked.add(40 + 256, 50, image, sheet->getSprite("square"));
  context->getRenderState2D().translation[0] = -200;
  masked.add(40 + 256, 50, image, sheet->getSprite("square"));
  ASSERT_EQ(masked.vertexCount(), 18);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(masked.imageCoordinates()[6 + i].x - masked.imageCoordinates()[i].x, 1.0f) << i;
    EXPECT_EQ(masked.imageCoordinates()[6 + i].y, masked.imageCoordinates()[i].y) << i;
    EXPECT_EQ(masked.imageCoordinates()[12 + i].x, masked.imageCoordinates()[6 + i].x) << i;
    EXPECT_NE(masked.positions()[12 + i].x, masked.positions()[6 + i].x) << i;
  }
  // (x + the corner's offset from the pivot) / 256, the pivot (0, 0) here.
  EXPECT_FLOAT_EQ(masked.imageCoordinates()[0].x, 40.0f / 256);
  EXPECT_FLOAT_EQ(masked.imageCoordinates()[5].x, 56.0f / 256);
  EXPECT_FLOAT_EQ(masked.imageCoordinates()[5].y, 66.0f / 256);
}

// A texture larger than its image (sides rounded up to powers of two) scales the coordinates by
// texture side / image side squared.
TEST_F(MaskedImageTest, ImageInALargerTextureIsScaledByTheTexture) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  lang::Ptr<gr::Image> image = solid(48, 24, RED);  // in a 64 x 32 texture
  MaskedImage masked(context);
  masked.add(48, 24, image, sheet->getSprite("square"));
  EXPECT_FLOAT_EQ(masked.imageCoordinates()[0].x, 48.0f * 64 / (48 * 48));
  EXPECT_FLOAT_EQ(masked.imageCoordinates()[0].y, 24.0f * 32 / (24 * 24));
}

TEST_F(MaskedImageTest, DevicePositionsFollowTheRenderState) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  lang::Ptr<gr::Image> image = solid(16, 16, RED);
  gr::RenderState2D& state = context->getRenderState2D();
  state.translation[0] = 10;
  state.translation[1] = -20;
  state.scale[0] = state.scale[1] = 2;
  const float angle = 0.5f;
  state.angle = angle;
  state.rotation[0] = std::cos(angle);
  state.rotation[1] = std::sin(angle);
  state.rotation[2] = -std::sin(angle);
  state.rotation[3] = std::cos(angle);
  state.pivot[0] = 8;
  state.pivot[1] = 8;
  MaskedImage masked(context);
  masked.add(60, 70, image, sheet->getSprite("half"));
  ASSERT_EQ(masked.vertexCount(), 6);
  const int corners[6][2] = {{0, 0}, {16, 0}, {0, 16}, {0, 16}, {16, 0}, {16, 16}};
  for (int i = 0; i < 6; ++i) {
    const float ox = std::cos(angle) * (corners[i][0] - 8) - std::sin(angle) * (corners[i][1] - 8);
    const float oy = std::sin(angle) * (corners[i][0] - 8) + std::cos(angle) * (corners[i][1] - 8);
    const float X = 10 + 8 + (60 - 8) + ox, Y = -20 + 8 + (70 - 8) + oy;
    EXPECT_NEAR(masked.positions()[i].x, X * 4 / 320 - 1, 1e-5) << i;
    EXPECT_NEAR(masked.positions()[i].y, 1 - Y * 4 / 480, 1e-5) << i;
    EXPECT_EQ(masked.positions()[i].z, 0.001f);
    EXPECT_EQ(masked.positions()[i].w, 1.0f);
    EXPECT_NEAR(masked.imageCoordinates()[i].x, (60 + ox) / 16, 1e-5) << i;
    EXPECT_NEAR(masked.imageCoordinates()[i].y, (70 + oy) / 16, 1e-5) << i;
  }
}

// On the 320 pixel wide screen a device x is X / 160 - 1.
TEST_F(MaskedImageTest, QuadsWhollyOffScreenAreDropped) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  game::Sprite* square = sheet->getSprite("square");  // 16 wide, pivot at its left edge
  lang::Ptr<gr::Image> image = solid(16, 16, RED);
  MaskedImage masked(context);
  masked.add(-17.6f, 100, image, square);  // rightmost corner at -1.01
  masked.add(100, -18.4f, image, square);  // lowest corner above the top, at device y 1.01
  EXPECT_EQ(masked.vertexCount(), 0);
  EXPECT_EQ(masked.image(), nullptr);  // a dropped quad changes neither image
  EXPECT_EQ(masked.maskImage(), nullptr);
  masked.add(320, 100, image, square);  // leftmost corner at 1.0
  masked.add(100, 481, image, square);  // topmost corner below the bottom edge
  EXPECT_EQ(masked.vertexCount(), 0);
  masked.add(319.84f, 100, image, square);  // leftmost corner at 0.999
  EXPECT_EQ(masked.vertexCount(), 6);
  masked.add(-16, 100, image, square);  // rightmost corner on the left edge, -1.0
  EXPECT_EQ(masked.vertexCount(), 12);
}

TEST_F(MaskedImageTest, QuadsThatCannotBeDrawnAreNotQueued) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  lang::Ptr<game::SpriteSheet> imageless = new game::SpriteSheet(static_cast<gr::Image*>(nullptr));
  game::Sprite* noSheetImage = imageless->createSprite("ghost", 0, 0, 8, 8, 0, 0);
  lang::Ptr<gr::Image> image = solid(16, 16, RED);
  MaskedImage masked(context);
  masked.add(10, 10, nullptr, sheet->getSprite("square"));
  masked.add(10, 10, image, nullptr);
  masked.add(10, 10, image, noSheetImage);
  EXPECT_EQ(masked.vertexCount(), 0);
  startFrame();
  masked.render();
  endFrame();
  EXPECT_EQ(context->statistics.renderedPrimitives, 0);
}

TEST_F(MaskedImageTest, RenderWithNothingQueuedDrawsNothing) {
  MaskedImage masked(context);
  startFrame();
  context->fillRect2D(RED, 10, 10, 20, 20);  // stays pending: the empty render flushes nothing
  masked.render();
  EXPECT_EQ(context->statistics.renderedPrimitives, 0);
  endFrame();
  EXPECT_EQ(context->statistics.renderedPrimitives, 1);
  EXPECT_TRUE(shows([](int x, int y) { return Box{10, 10, 20, 20}.contains(x, y) ? RED : GREY; }));
}

// The mask's alpha cuts the image: where the "half" sprite is clear the background shows. Every
// quad of the queue goes in one draw call, above the sprites drawn before it.
TEST_F(MaskedImageTest, QuadsAreCutByTheMasksAlphaAndDrawnInOneCall) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  lang::Ptr<gr::Image> image = makeImage(32, 32, [](int x, int) { return x < 16 ? CYAN : MAGENTA; });
  lang::Ptr<game::SpriteSheet> sprites = new game::SpriteSheet(solid(16, 16, BLUE));
  game::Sprite* blue = sprites->createSprite("blue", 0, 0, 16, 16, 0, 0);
  MaskedImage masked(context);
  startFrame();
  blue->draw(context, 4, 40, PIVOT);  // under the first two quads
  // As the level drawing sets it: the pivot of the render state is the sprite's.
  context->getRenderState2D().pivot[0] = context->getRenderState2D().pivot[1] = 8;
  for (int i = 0; i < 10; ++i) masked.add(float(8 + 16 * i), 48, image, sheet->getSprite("half"));
  masked.render();
  EXPECT_EQ(context->statistics.renderedPrimitives, 2);  // the sprite's batch, then every quad
  EXPECT_EQ(masked.vertexCount(), 0);
  endFrame();
  EXPECT_EQ(context->statistics.renderedPrimitives, 2);
  // Quad i covers x 16 i to 16 i + 16, y 40 to 56; its left half shows the image at those level x:
  // cyan below 16, magenta from 16 to 32, cyan again from 32 (the image repeats every 32 units).
  EXPECT_TRUE(shows([](int x, int y) {
    const Box quads{0, 40, 160, 16};
    if (quads.nearEdge(x, y) || (quads.contains(x, y) && (x % 8 == 0 || x % 8 == 7))) return ANY_COLOR;
    if (quads.contains(x, y) && x % 16 < 8) return x % 32 < 16 ? CYAN : MAGENTA;
    if (Box{4, 40, 16, 16}.contains(x, y)) return x < 5 || x > 18 || y > 54 ? ANY_COLOR : BLUE;
    return GREY;
  }));
  // The next frame starts a new queue at vertex 0.
  masked.add(8, 48, image, sheet->getSprite("half"));
  EXPECT_EQ(masked.vertexCount(), 6);
}

// The queue holds one image: quads of different images all show the last one added.
TEST_F(MaskedImageTest, QuadsOfDifferentImagesShowTheLastImage) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  lang::Ptr<gr::Image> red = solid(16, 16, RED);
  lang::Ptr<gr::Image> green = solid(16, 16, GREEN);
  MaskedImage masked(context);
  startFrame();
  masked.add(100, 100, red, sheet->getSprite("square"));
  masked.add(200, 100, green, sheet->getSprite("square"));
  EXPECT_EQ(masked.image(), green.get());
  masked.render();
  endFrame();
  EXPECT_EQ(masked.image(), nullptr);
  EXPECT_TRUE(shows([](int x, int y) {
    const Box first{100, 100, 16, 16}, second{200, 100, 16, 16};
    if (first.nearEdge(x, y) || second.nearEdge(x, y)) return ANY_COLOR;
    return first.contains(x, y) || second.contains(x, y) ? GREEN : GREY;
  }));
}

// A masked quad covers exactly what the mask sprite covers when drawn under the same state.
TEST_F(MaskedImageTest, QuadLandsWhereTheMaskSpriteWouldBeDrawn) {
  lang::Ptr<game::SpriteSheet> sheet = maskSheet();
  game::Sprite* square = sheet->getSprite("square");
  lang::Ptr<gr::Image> image = solid(16, 16, RED);
  gr::RenderState2D& state = context->getRenderState2D();
  auto turned = [&] {
    resetState();
    state.translation[0] = 30;
    state.translation[1] = 40;
    state.scale[0] = state.scale[1] = 1.5f;
    state.angle = 0.3f;
    state.rotation[0] = std::cos(0.3f);
    state.rotation[1] = std::sin(0.3f);
    state.rotation[2] = -std::sin(0.3f);
    state.rotation[3] = std::cos(0.3f);
    state.pivot[0] = 4;
    state.pivot[1] = 2;
  };
  startFrame();
  turned();
  square->draw(context, 50, 60, PIVOT);
  endFrame();
  const std::vector<uint32_t> sprite = surface.pixels();
  startFrame();
  turned();
  MaskedImage masked(context);
  masked.add(50, 60, image, square);
  masked.render();
  endFrame();
  const std::vector<uint32_t> quad = surface.pixels();
  int covered = 0, differing = 0;
  for (size_t i = 0; i < quad.size(); ++i) {
    const bool spriteCovers = sprite[i] != GREY, quadCovers = quad[i] != GREY;
    covered += quadCovers;
    differing += spriteCovers != quadCovers;
  }
  EXPECT_GT(covered, 16 * 16 * 1.5 * 1.5 * 0.8);
  EXPECT_LT(differing, covered / 10);  // only along the filtered edges
}

// A context without the masking shader (here one whose templates are all missing, and one of
// another platform) draws nothing and still empties the queue.
TEST(MaskedImageWithoutShaderTest, RenderDrawsNothingAndEmptiesTheQueue) {
  recording2d::Recording2DContext context;
  lang::Ptr<gr::Image> sheetImage = context.createImage("sheet");
  lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(sheetImage);
  game::Sprite* square = sheet->createSprite("square", 0, 0, 16, 16, 0, 0);
  lang::Ptr<gr::Image> image = context.createImage("image");
  MaskedImage masked(&context);
  EXPECT_EQ(masked.shader(), nullptr);
  masked.add(10, 10, image, square);
  EXPECT_EQ(masked.vertexCount(), 6);
  masked.render();
  EXPECT_EQ(masked.vertexCount(), 0);
  EXPECT_EQ(masked.image(), nullptr);
  EXPECT_EQ(context.statistics.renderedPrimitives, 0);
}

class OtherPlatformContext : public grtest::NullContext {
 public:
  OtherPlatformContext() : NullContext(320, 480, ORIENTATION_0) {}
  int shadersAskedFor = 0;
  PlatformType platform() const override { return PlatformType(3); }
  gr::Shader* createShader(const lang::String&, int) override {
    ++shadersAskedFor;
    return nullptr;
  }
};

TEST(MaskedImageWithoutShaderTest, OtherPlatformsMakeNoShader) {
  OtherPlatformContext context;
  MaskedImage masked(&context);
  EXPECT_EQ(context.shadersAskedFor, 0);
  masked.render();
}

class NoTemplatesContext : public grtest::NullContext {
 public:
  NoTemplatesContext() : NullContext(320, 480, ORIENTATION_0) {}
  lang::String asked;
  gr::Shader* createShader(const lang::String& name, int) override {
    asked = name;
    throw gr::GraphicsException(lang::Format("Shader template {0} not found", name));
  }
};

TEST(MaskedImageWithoutShaderTest, MissingTemplateIsRaisedFromTheConstructor) {
  NoTemplatesContext context;
  context.setShaderPath("shaders/");
  EXPECT_THROW(MaskedImage masked(&context), gr::GraphicsException);
  EXPECT_STREQ(context.asked.c_str(), "shaders/sprite-straightalpha");
}

}  // namespace
