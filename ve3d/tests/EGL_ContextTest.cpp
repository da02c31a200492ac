/*
 * Checks how a context turns logical rectangles, clears and matrices into GL calls, by recording
 * those calls, reading the cached state in EGL_State::sm_current and reading back the surface's
 * pixels. The parameterised tests make their own surface and context, because the orientation has
 * to be given at creation; the other context tests use the pair held by the GlContextTest fixture.
 * A recorder is started or cleared just before the calls of interest, so that set-up calls stay
 * out of the exact lists expected.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <gr/Texture.h>
#include <gr/ogles/EGL_State.h>

namespace {

using gr::Context;
using gr::EGL_State;
using testing::ElementsAre;

struct OrientationCase {
  Context::OrientationType orientation;
  int width;
  int height;
  GlCall viewportOf0x0x100x50;
};

class EGL_ContextOrientationTest : public testing::TestWithParam<OrientationCase> {};

// Logical rectangles reach GL turned into the portrait framebuffer, y counted from the bottom.
TEST_P(EGL_ContextOrientationTest, ViewportIsTurnedIntoThePortraitFramebuffer) {
  const OrientationCase& c = GetParam();
  GlTestSurface surface(320, 480);
  // Recording has to start before the context is made, since the first expectation is about the
  // calls that creation itself issues.
  GlCallRecorder recorder;
  lang::Ptr<Context> context = gr::EGL_createContext(320, 480, c.orientation, &GlTestSurface::present);
  EXPECT_THAT(recorder.calls(), ElementsAre(GlCall{"frontFace", {GL_CW}}, GlCall{"enable", {GL_DEPTH_TEST}},
                                            GlCall{"viewport", {0, 0, 320, 480}}));
  EXPECT_EQ(c.width, context->width());
  EXPECT_EQ(c.height, context->height());
  EXPECT_EQ(gr::Rect(0, 0, c.width, c.height), context->viewport());

  recorder.clear();
  context->setViewport(gr::Rect(0, 0, 100, 50));
  EXPECT_THAT(recorder.calls(), ElementsAre(c.viewportOf0x0x100x50));
}

// With a 320 x 480 framebuffer and the rectangle 100 x 50 at the logical top left: unturned, y
// becomes 480 - 50 = 430; at 90 degrees the sides swap and the rectangle ends in the far corner,
// at 320 - 50 = 270 and 480 - 100 = 380; at 180 degrees x becomes 320 - 100 = 220 and y is 0; at
// 270 degrees it lies at the origin with swapped sides. The logical size swaps to 480 x 320 for
// both quarter turns.
INSTANTIATE_TEST_SUITE_P(
    AllOrientations, EGL_ContextOrientationTest,
    testing::Values(
        OrientationCase{Context::ORIENTATION_0, 320, 480, GlCall{"viewport", {0, 430, 100, 50}}},
        OrientationCase{Context::ORIENTATION_90, 480, 320, GlCall{"viewport", {270, 380, 50, 100}}},
        OrientationCase{Context::ORIENTATION_180, 320, 480, GlCall{"viewport", {220, 0, 100, 50}}},
        OrientationCase{Context::ORIENTATION_270, 480, 320, GlCall{"viewport", {0, 0, 50, 100}}}),
    [](const testing::TestParamInfo<OrientationCase>& info) {
      return orientationName(info.param.orientation);
    });

// On a window's framebuffer the screen is placed as the window shows it: turned back by the window
// as the context turned it, so a logical rectangle lands where it is on the window, scaled into the
// placement's box, and the projection's turn cancels out.
TEST_P(EGL_ContextOrientationTest, PlacedOnAWindowTheTurnsCancelAndRectanglesScale) {
  const OrientationCase& c = GetParam();
  // Indexed by the orientation's numeric value, so the entries have to stay in the order of the
  // enumerators. Each entry completes the context's own turn to a full one: one quarter goes with
  // three, two with two.
  const int windowTurns[] = {0, 3, 2, 1};  // as the shell turns the window with the status bar
  GlTestSurface surface(320, 480);
  lang::Ptr<Context> context = gr::EGL_createContext(320, 480, c.orientation, &GlTestSurface::present);
  const bool landscape = c.width > c.height;
  // The box starts at (10, 20) and is twice the logical size in both directions, 640 x 960 upright
  // or 960 x 640 in landscape. The placement is a global that outlives this context.
  gr::EAGLBackbufferPlacement = {windowTurns[c.orientation], 10, 20, landscape ? 960 : 640,
                                 landscape ? 640 : 960};
  GlCallRecorder recorder;
  // The placement was changed after the context was made; beginning the scene is what brings the
  // viewport to the new box.
  context->beginScene();
  EXPECT_THAT(recorder.calls("viewport"),
              ElementsAre(GlCall{"viewport", {10, 20, landscape ? 960. : 640., landscape ? 640. : 960.}}));
  recorder.clear();
  context->setViewport(gr::Rect(0, 0, 100, 50));  // the window's top left, twice the size
  context->setClipRect(gr::Rect(0, 0, 100, 50));
  // GL counts y from the bottom, so the lower edge of the doubled rectangle is the box's top minus
  // 100: 20 + 960 - 100 = 880 upright, 20 + 640 - 100 = 560 in landscape.
  const double top = 20 + (landscape ? 640 : 960) - 100;
  EXPECT_THAT(recorder.calls("viewport"), ElementsAre(GlCall{"viewport", {10, top, 200, 100}}));
  EXPECT_THAT(recorder.calls("scissor"), ElementsAre(GlCall{"scissor", {10, top, 200, 100}}));
  // An identity projection makes a leftover turn visible as entries off the diagonal. The
  // tolerance allows for rounding when the two turns are multiplied.
  context->setProjection(math::float4x4(1.f));
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NEAR(context->projectionTransform()(row, column), row == column ? 1 : 0, 1e-6) << row << column;
  // Puts the global back for the tests that follow. The expectations above do not abort the test,
  // so this line is reached even when one of them fails.
  gr::EAGLBackbufferPlacement = gr::ScreenPlacement();
}

class EGL_ContextTest : public GlContextTest {};

TEST_F(EGL_ContextTest, UnchangedSizeOrOrientationChangesNothing) {
  GlCallRecorder recorder;
  context->reset(320, 480);
  context->setOrientation(Context::ORIENTATION_0);
  EXPECT_TRUE(recorder.calls().empty());
  context->setOrientation(Context::ORIENTATION_90);
  EXPECT_EQ(gr::Rect(0, 0, 480, 320), context->viewport());
  // The size given to reset is that of the portrait framebuffer, whatever the orientation: 480 x
  // 640 at 90 degrees gives a logical viewport of 640 x 480.
  context->reset(480, 640);
  EXPECT_EQ(gr::Rect(0, 0, 640, 480), context->viewport());
}

TEST_F(EGL_ContextTest, ConstantAnswers) {
  EXPECT_EQ(Context::PLATFORM_OPENGL_ES_11, context->platform());
  EXPECT_TRUE(context->ready());
  EXPECT_EQ(gr::SurfaceFormat::R5G6B5, context->surfaceFormat().type());
  EXPECT_FALSE(context->isTextureShadowingEnabled());
  EXPECT_EQ(320, context->nativeWidth());
  context->setNativeSize(640, 960);
  EXPECT_EQ(960, context->nativeHeight());
}

TEST_F(EGL_ContextTest, RenderTargetIsNeitherTurnedNorLeftBound) {
  // A turned context is needed here: without a turn, the projection would come out the same for
  // the screen and for a texture.
  context->setOrientation(Context::ORIENTATION_90);
  lang::Ptr<gr::Texture> target =
      context->createTexture(256, 128, 0, gr::SurfaceFormat::A8B8G8R8, nullptr, 8);
  GlCallRecorder recorder;
  context->setRenderTarget(target);
  EXPECT_EQ(1, recorder.count("bindFramebufferOES"));
  EXPECT_THAT(recorder.calls("viewport"), ElementsAre(GlCall{"viewport", {0, 0, 256, 128}}));

  math::float4x4 projection(1.f);
  // The shift along x makes the matrix one that a quarter turn is bound to change, so the
  // comparison after the target is released can tell the two cases apart.
  projection(0, 3) = 0.25f;
  context->setProjection(projection);
  EXPECT_TRUE(SameMatrix(projection, context->projectionTransform()));

  recorder.clear();
  context->setRenderTarget(nullptr);
  // Releasing the target has to bind the surface's own framebuffer object again; the viewport then
  // covers the framebuffer in its portrait size, although the logical screen is 480 x 320.
  EXPECT_THAT(recorder.calls("bindFramebufferOES"),
              ElementsAre(GlCall{"bindFramebufferOES", {GL_FRAMEBUFFER_OES, double(surface.framebuffer())}}));
  EXPECT_THAT(recorder.calls("viewport"), ElementsAre(GlCall{"viewport", {0, 0, 320, 480}}));
  context->setProjection(projection);
  EXPECT_FALSE(SameMatrix(projection, context->projectionTransform()));
}

// A clear waits for what needs it: its colour for the next draw or present, its depth for the next draw
// that tests depth; with pixel saving off it is made at once.
TEST_F(EGL_ContextTest, ClearCoversTheClipAndLeavesDepthWritesOff) {
  context->getRenderState2D().clip = gr::Rect(0, 0, 10, 10);
  GlCallRecorder recorder;
  // With all three flags false nothing is cleared, yet the clip still reaches GL as a scissor, its
  // y counted from the bottom: 480 - 10 = 470.
  context->clear(0xFFFF0000, false, false, false);
  EXPECT_EQ(0, recorder.count("clear"));
  EXPECT_THAT(recorder.calls("scissor"), ElementsAre(GlCall{"scissor", {0, 470, 10, 10}}));

  recorder.clear();
  context->clear(0xFFFF0000, true, true, false);
  EXPECT_EQ(0, recorder.count("clear"));
  EXPECT_FALSE(EGL_State::sm_current.m_depthMask);
  // Present needs the colour but not the depth, so only the colour bit, 0x4000, is cleared here
  // and the depth clear goes on waiting.
  context->present();
  EXPECT_THAT(recorder.calls("clear"), ElementsAre(GlCall{"clear", {0x4000}}));
  EXPECT_EQ(0xFFFF0000u, surface.pixel(0, 0));
  // Just outside the clip the surface is still black; setting the alpha bits first keeps the
  // pixel's alpha out of the comparison.
  EXPECT_EQ(0xFF000000u, surface.pixel(10, 10) | 0xFF000000u);

  recorder.clear();
  // Passing true asks for the waiting depth as well, which goes out alone as 0x0100. GL ignores a
  // depth clear while depth writes are off, so the mask has to be turned on for the clear and off
  // again afterwards.
  context->drawPendingClear(true);
  EXPECT_THAT(recorder.calls("clear"), ElementsAre(GlCall{"clear", {0x0100}}));
  EXPECT_FALSE(EGL_State::sm_current.m_depthMask);

  recorder.clear();
  context->setPixelSavingEnabled(false);
  context->clear(0xFF0000FF, true, true, false);
  EXPECT_THAT(recorder.calls("clear"), ElementsAre(GlCall{"clear", {0x4100}}));
  EXPECT_FALSE(EGL_State::sm_current.m_depthMask);
}

// A clear that does not cover the one waiting makes it first; one that does replaces it.
TEST_F(EGL_ContextTest, ALargerClearReplacesTheOneWaiting) {
  // A reference, so each new clip assigned below is what the next clear sees.
  gr::RenderState2D& state = context->getRenderState2D();
  GlCallRecorder recorder;
  state.clip = gr::Rect(0, 0, 10, 10);
  context->clear(0xFFFF0000, true, false, false);
  state.clip = gr::Rect(0, 0, 320, 480);
  context->clear(0xFF00FF00, true, false, false);
  EXPECT_EQ(0, recorder.count("clear"));
  state.clip = gr::Rect(5, 5, 20, 20);
  context->clear(0xFF0000FF, true, false, false);
  // The third clear leaves part of the screen uncovered, so the green one is made first. The red
  // one was replaced and never reaches GL, which is why the count is 1 and not 2.
  EXPECT_EQ(1, recorder.count("clear"));
  context->present();
  EXPECT_EQ(2, recorder.count("clear"));
  EXPECT_EQ(0xFF00FF00u, surface.pixel(0, 0));
  EXPECT_EQ(0xFF0000FFu, surface.pixel(5, 5));
}

TEST_F(EGL_ContextTest, FlipWindingOrderTwiceReturnsToClockwise) {
  context->flipWindingOrder();
  EXPECT_EQ(GL_CCW, EGL_State::sm_current.m_frontFace);
  context->flipWindingOrder();
  EXPECT_EQ(GL_CW, EGL_State::sm_current.m_frontFace);
}

TEST_F(EGL_ContextTest, ModelViewIsViewTimesWorldWithScaleBias) {
  math::float4x4 world(1.f);
  world(0, 3) = 2.f;
  math::float4x4 view(1.f);
  view(0, 0) = 3.f;
  context->setWorldMatrix(world);
  context->setViewMatrix(view);
  context->applyModelViewMatrix(math::float4(1.f, 0.f, 0.f, 0.f));
  EXPECT_TRUE(SameMatrix(view * world, EGL_State::sm_current.m_matrices[0]));

  // The same matrices and scale bias a second time must produce no GL call at all.
  GlCallRecorder recorder;
  context->applyModelViewMatrix(math::float4(1.f, 0.f, 0.f, 0.f));
  EXPECT_TRUE(recorder.calls().empty());

  // Positions scaled by 2 and moved by (1, 0, 0) before view x world.
  context->applyModelViewMatrix(math::float4(2.f, 1.f, 0.f, 0.f));
  // For x = 1 the scale bias gives 2 * 1 + 1 = 3, the world shift adds 2, and the view multiplies
  // by 3, giving 15. Any other order of the steps gives a different number.
  math::float4 p = EGL_State::sm_current.m_matrices[0] * math::float4(1.f, 0.f, 0.f, 1.f);
  EXPECT_FLOAT_EQ(3.f * (2.f * 1.f + 1.f + 2.f), p.x);
}

TEST_F(EGL_ContextTest, PresentDrawsPendingItemsBeforeTheCallback) {
  // The pixels are captured when the present callback runs, so a rectangle still waiting in the
  // batch at that moment would be missing from them.
  surface.setCaptureOnPresent(true);
  context->clear(0xFF000000, true, false, false);
  context->fillRect2D(0xFF00FF00, 0, 0, 4, 4);
  context->present();
  ASSERT_EQ(1, surface.presentCount());
  EXPECT_EQ(0xFF00FF00u, surface.presentedPixels()[0]);
}

TEST(EGL_ContextColorTest, ColorWordsBecomeRedGreenBlueAlpha) {
  float rgba[4];
  // The word is read as alpha, red, green, blue from the highest byte down: 0x80 is alpha 128,
  // 0xFF red, 0x40 green 64, 0x00 blue.
  gr::EGL_Context::getColorF(0x80FF4000, rgba);
  EXPECT_FLOAT_EQ(1.f, rgba[0]);
  EXPECT_FLOAT_EQ(64.f / 255.f, rgba[1]);
  EXPECT_FLOAT_EQ(0.f, rgba[2]);
  EXPECT_FLOAT_EQ(128.f / 255.f, rgba[3]);
}

}  // namespace
