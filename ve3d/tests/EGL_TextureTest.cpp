/*
 * Checks textures of the OpenGL ES context from two sides: the GL calls they make, seen through a
 * recorder or replaced GL functions, and the pixels that end up on the test surface. The fixture's
 * helpers make textures and one-colour images and draw a textured rectangle through a shader; the
 * tests create, upload, draw and drop textures and compare the outcome. EGL_State::sm_current, the
 * static record of GL bindings, is shared state that some tests read directly. The hibernation
 * test stands apart, with a surface and context of its own.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <gr/GraphicsException.h>
#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_Shader_Default.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/EGL_Texture.h>

namespace {

using gr::EGL_State;
using gr::SurfaceFormat;
using testing::ElementsAre;

class EGL_TextureTest : public GlContextTest {
 protected:
  // lastMipLevel is an index, not a count: 0 gives one level, 8 gives nine. The null argument
  // means that no pixels are supplied, so a test that looks at the content has to fill it by blt
  // or by rendering.
  gr::Texture* createTexture(int width, int height, int lastMipLevel, int usage = 0) {
    return context->createTexture(width, height, lastMipLevel, SurfaceFormat::A8B8G8R8, nullptr, usage);
  }

  // The cast is unchecked and relies on the texture having come from an EGL context.
  static unsigned int glName(gr::Texture* texture) {
    return static_cast<gr::EGL_Texture*>(texture)->textureObject();
  }

  static bool nothingBoundOnTheActiveUnit() {
    // Reads the engine's record, not GL itself. m_activeTexture holds the GL enum, so GL_TEXTURE1
    // becomes slot 1 after the subtraction.
    const EGL_State& state = EGL_State::sm_current;
    return state.m_boundTexture[state.m_activeTexture - GL_TEXTURE0] == 0;
  }

  // An image of one colour, blitted as A8B8G8R8 words.
  gr::Image* solidImage(int width, int height, uint32_t argb) {
    gr::Image* image = context->createImage(width, height, 0, SurfaceFormat::A8B8G8R8, nullptr);
    std::vector<uint32_t> pixels(size_t(width) * height, toABGR(argb));
    // The pitch is in bytes, four for each pixel, and the 0 after it is the mip level.
    image->blt(0, 0, pixels.data(), width * 4, 0, width, height, image->format(), nullptr, SurfaceFormat());
    return image;
  }

  // Draws a texture over the logical rectangle with the "unlit-tex" shader.
  void drawTexture(gr::Texture* texture, float left, float top, float right, float bottom) {
    gr::VertexFormat format;
    format.addPosition(gr::VertexFormat::FLOAT3).addTextureCoordinate(gr::VertexFormat::FLOAT2);
    gr::Primitive* quad = context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_STRIP, format, 4, 0);
    const gr::EGL_Context::ScreenToDevice toDevice = context->screenToDevice();
    // Strip order: the two top corners, then the two bottom ones, so that the two triangles share
    // the diagonal and fill the rectangle.
    const math::float3 corners[4] = {toDevice(left, top), toDevice(right, top), toDevice(left, bottom),
                                     toDevice(right, bottom)};
    // v is 1 along the top edge because GL counts rows from the bottom; a texture that was
    // rendered into thus appears upright.
    const math::float2 uv[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    {
      // The inner block ends the write lock before the quad is drawn.
      gr::ContextObject::Lock lock(quad, gr::ContextObject::LOCK_WRITE);
      quad->setVertexData(gr::VertexFormat::POSITION, 0, corners, gr::VertexFormat::FLOAT3, 4);
      quad->setVertexData(gr::VertexFormat::TEXCOORD0, 0, uv, gr::VertexFormat::FLOAT2, 4);
      quad->setVertexRangeBegin(0);
      quad->setVertexRangeEnd(4);
    }
    lang::Ptr<gr::Shader> shader = context->createShader("unlit-tex", 0);
    shader->setTexture("BASEMAP", texture);
    context->setOrthographicProjection();
    drawWith(*quad, *shader);
  }
};

// 256 halves to 1 in eight steps, so last level 8 makes the chain whole and allows a mipmap
// filter. With a single level such a filter would leave the texture incomplete in GL, and it would
// sample as black. The ten texImage2D calls are nine levels plus one.
TEST_F(EGL_TextureTest, MipmapFilteringOnlyForAWholeChain) {
  GlCallRecorder recorder;
  lang::Ptr<gr::Texture> whole = createTexture(256, 256, 8);
  lang::Ptr<gr::Texture> single = createTexture(256, 256, 0);
  EXPECT_THAT(
      recorder.calls("texParameteri"),
      ElementsAre(GlCall{"texParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST}},
                  GlCall{"texParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}},
                  GlCall{"texParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR}},
                  GlCall{"texParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR}}));
  EXPECT_EQ(10, recorder.count("texImage2D"));
}

TEST_F(EGL_TextureTest, EveryLevelGetsStorageOfItsSize) {
  GlCallRecorder recorder;
  lang::Ptr<gr::Texture> texture = createTexture(256, 64, 8);
  std::vector<std::pair<double, double>> sizes;
  // Arguments 3 and 4 of texImage2D are the width and height. Each side halves but stops at 1:
  // level 6 is 4 x 1 and level 8 is 1 x 1.
  for (const GlCall& call : recorder.calls("texImage2D")) sizes.emplace_back(call.args[3], call.args[4]);
  EXPECT_THAT(sizes, ElementsAre(std::make_pair(256, 64), std::make_pair(128, 32), std::make_pair(64, 16),
                                 std::make_pair(32, 8), std::make_pair(16, 4), std::make_pair(8, 2),
                                 std::make_pair(4, 1), std::make_pair(2, 1), std::make_pair(1, 1)));
  EXPECT_TRUE(nothingBoundOnTheActiveUnit());
}

TEST_F(EGL_TextureTest, TooLargeTextureNamesItsSizeAndTheDriversLimit) {
  // A copy of the current table with one entry replaced. The lambda captures nothing, so it can
  // stand in for a plain function pointer, and it passes other queries on to the system's
  // function.
  gr::GlFunctions limited = gr::gl();
  limited.getIntegerv = [](GLenum name, GLint* value) {
    if (name == GL_MAX_TEXTURE_SIZE)
      *value = 1024;
    else
      gr::GlFunctions::system().getIntegerv(name, value);
  };
  ScopedGlFunctions scoped(limited);
  try {
    createTexture(2048, 16, 0);
    FAIL() << "no exception";
  } catch (const gr::GraphicsException& e) {
    EXPECT_EQ(lang::String("Texture is too large: 2048x16, maximum supported size: 1024x1024"),
              e.getMessage().format());
  }
  // The refused texture must leave no trace: neither the statistics nor the context's list of
  // textures may still count it.
  EXPECT_EQ(0, context->statistics.allocatedTextures);
  EXPECT_TRUE(context->textures().isEmpty());
  // The limit is inclusive, so exactly 1024 on both sides is accepted.
  lang::Ptr<gr::Texture> largest = createTexture(1024, 1024, 0);
  EXPECT_EQ(1024, largest->width());
}

TEST_F(EGL_TextureTest, DriversOwnLimitIsReported) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  try {
    // Here the height alone is over the limit and the limit is the real one, so the expected text
    // is built from the queried value.
    createTexture(16, maxSize + 1, 0);
    FAIL() << "no exception";
  } catch (const gr::GraphicsException& e) {
    lang::String expected(
        lang::Format("Texture is too large: 16x{0}, maximum supported size: {1}x{1}", maxSize + 1, maxSize)
            .format());
    EXPECT_EQ(expected, e.getMessage().format());
  }
}

TEST_F(EGL_TextureTest, CompressedLevelsAreUploadedWholeWithTheirSize) {
  lang::Ptr<gr::Texture> texture = createTexture(64, 64, 0);
  // Sized for the largest upload: 64 x 64 pixels at 4 bits are 2048 bytes. The 4 x 4 level at 2
  // bits still takes 32 bytes, as PVRTC has a minimum size, and one ETC1 block takes 8.
  std::vector<uint8_t> data(2048);
  GlCallRecorder recorder;
  texture->blt(0, 0, data.data(), 0, 0, 64, 64, SurfaceFormat::RGBA_PVRTC_GL_4BPP, nullptr, SurfaceFormat());
  texture->blt(0, 0, data.data(), 0, 1, 4, 4, SurfaceFormat::RGB_PVRTC_GL_2BPP, nullptr, SurfaceFormat());
  texture->blt(0, 0, data.data(), 0, 2, 4, 4, SurfaceFormat::ETC1_RGB_4BPP, nullptr, SurfaceFormat());
  EXPECT_THAT(recorder.calls("compressedTexImage2D"),
              ElementsAre(GlCall{"compressedTexImage2D", {GL_TEXTURE_2D, 0, 0x8C02, 64, 64, 0, 2048}},
                          GlCall{"compressedTexImage2D", {GL_TEXTURE_2D, 1, 0x8C01, 4, 4, 0, 32}},
                          GlCall{"compressedTexImage2D", {GL_TEXTURE_2D, 2, 0x8D64, 4, 4, 0, 8}}));
  EXPECT_TRUE(nothingBoundOnTheActiveUnit());
}

TEST_F(EGL_TextureTest, UploadedRectangleChangesOnlyItsPixels) {
  lang::Ptr<gr::Image> image = solidImage(64, 64, 0xFFFF0000);
  std::vector<uint32_t> green(16 * 16, toABGR(0xFF00FF00));
  // Covers x 32 to 47 and y 48 to 63, down to the image's bottom edge, which is why the check
  // below needs no lower bound for the green part. The pitch is 16 pixels of 4 bytes.
  image->blt(32, 48, green.data(), 64, 0, 16, 16, image->format(), nullptr, SurfaceFormat());
  context->clear(0xFF000000, true, false, false);
  image->draw(context, 0, 0, 0, 0, 64, 64, 64, 64);
  context->present();
  EXPECT_TRUE(screenShows([](int x, int y) {
    if (x >= 64 || y >= 64) return 0xFF000000u;
    return x >= 32 && x < 48 && y >= 48 ? 0xFF00FF00u : 0xFFFF0000u;
  }));
}

// GL unbinds a deleted texture from every unit; a new texture given the same name must still be bound, also
// on a unit that was not the active one when the old texture went. Names are handed out as drivers that reuse
// the lowest free name do.
TEST_F(EGL_TextureTest, NewTextureWithAFreedNameIsBound) {
  gr::GlFunctions reusing = gr::gl();
  reusing.genTextures = [](GLsizei count, GLuint* names) {
    GLuint name = 1;
    // glIsTexture is true for a name only once it has been bound, so the loop's own increment
    // keeps names within one request distinct.
    for (GLsizei i = 0; i < count; ++i, ++name) {
      while (glIsTexture(name)) ++name;
      names[i] = name;
    }
  };
  ScopedGlFunctions scoped(reusing);
  lang::Ptr<gr::Texture> first = createTexture(8, 8, 0);
  unsigned int freedName = glName(first);
  lang::Ptr<gr::Shader> shader = context->createShader("unlit-tex", 0);
  shader->setTexture("BASEMAP", first);
  runPass(*shader);
  // These two lines secure the setting: unit 1 is active while the old texture is still bound on
  // unit 0.
  ASSERT_EQ(GL_TEXTURE1, EGL_State::sm_current.m_activeTexture);
  ASSERT_EQ(freedName, EGL_State::sm_current.m_boundTexture[0]);
  // The shader was given the texture as well, so both references are dropped to let the texture go
  // and its name become free.
  shader = nullptr;
  first = nullptr;

  lang::Ptr<gr::Image> second = solidImage(8, 8, 0xFF00FF00);
  EXPECT_EQ(freedName, glName(second->getTexture())) << "the driver did not reuse the name";
  context->clear(0xFF000000, true, false, false);
  second->draw(context, 0, 0, 0, 0, 8, 8, 8, 8);
  context->present();
  // If the record still held the freed name for unit 0, the bind would be skipped as redundant and
  // the pixel would not be green.
  EXPECT_EQ(0xFF00FF00u, surface.pixel(4, 4));
}

TEST_F(EGL_TextureTest, RenderTargetIsDrawnIntoAndDrawnFrom) {
  lang::Ptr<gr::Texture> target = createTexture(64, 32, 0, gr::Context::USAGE_RENDER_TARGET);
  context->clear(0xFF000000, true, true, false);
  context->setRenderTarget(target);
  // 2D coordinates are the screen's: scaled so that they count the target's pixels.
  context->getRenderState2D().scale[0] = 320.f / 64.f;
  // The screen is 320 x 480 units, so the factors are 5 and 15, and a 64 x 32 rectangle then
  // covers the whole target.
  context->getRenderState2D().scale[1] = 480.f / 32.f;
  context->fillRect2D(0xFF0000FF, 0, 0, 64, 32);
  context->fillRect2D(0xFFFFFF00, 0, 0, 32, 16);
  // Rectangles are batched; without the flush they might not be in the target when the pixels are
  // read.
  context->getBatcher()->flush();
  const std::pair<int, uint32_t> samples[] = {{0, 0xFFFFFF00}, {1, 0xFF0000FF}, {2, 0xFF0000FF}};
  for (const auto& sample : samples) {
    // Rows from the bottom: the top left quadrant of the target is GL's upper left.
    uint8_t rgba[4];
    // Sample 0 reads (16, 24), in the yellow quadrant; sample 1 moves right to (48, 24) and sample
    // 2 down to (16, 8), both blue.
    glReadPixels(sample.first == 1 ? 48 : 16, sample.first == 2 ? 8 : 24, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba);
    EXPECT_EQ(sample.second, uint32_t(rgba[3]) << 24 | rgba[0] << 16 | rgba[1] << 8 | rgba[2])
        << sample.first;
  }
  context->setRenderState2D(gr::RenderState2D());

  context->setRenderTarget(nullptr);
  drawTexture(target, 10, 10, 74, 42);
  context->present();
  EXPECT_TRUE(screenShows([](int x, int y) {
    if (x < 10 || y < 10 || x >= 74 || y >= 42) return 0xFF000000u;
    // The colours meet at x = 10 + 32 and y = 10 + 16. Filtering may mix them there, so one pixel
    // on either side of each seam is left open.
    if (x == 41 || y == 25 || x == 42 || y == 26) return ANY_COLOR;
    return x < 42 && y < 26 ? 0xFFFFFF00u : 0xFF0000FFu;
  }));
}

// A context that keeps copies of its uploads, as one that may lose its GL objects would.
class ShadowingContext : public gr::EGL_Context {
 public:
  ShadowingContext() : gr::EGL_Context(320, 480, ORIENTATION_0, &GlTestSurface::present) {
    // Set before any texture exists, so that uploads made later are all kept.
    m_textureShadowing = true;
    gr::createShaders(this);
  }
};

TEST(EGL_TextureShadowingTest, TexturesComeBackWithTheirPixelsAfterHibernation) {
  // Declared before the context and therefore destroyed after it.
  GlTestSurface surface(320, 480);
  lang::Ptr<gr::EGL_Context> context = new ShadowingContext;
  lang::Ptr<gr::Image> image = context->createImage(4, 4, 0, SurfaceFormat::A8B8G8R8, nullptr);
  const std::vector<uint32_t> green(16, toABGR(0xFF00FF00));
  image->blt(0, 0, green.data(), 16, 0, 4, 4, image->format(), nullptr, SurfaceFormat());

  context->hibernateContext();
  // Name 0 means that no GL object exists while the context hibernates. The image and its texture
  // object live on, and resuming gives them a new name.
  EXPECT_EQ(0u, static_cast<gr::EGL_Texture*>(image->getTexture())->textureObject());
  context->resumeContext();
  EXPECT_NE(0u, static_cast<gr::EGL_Texture*>(image->getTexture())->textureObject());

  context->clear(0xFF000000, true, false, false);
  image->draw(context, 0, 0, 0, 0, 4, 4, 4, 4);
  context->present();
  EXPECT_EQ(0xFF00FF00u, surface.pixel(1, 1));
}

}  // namespace
