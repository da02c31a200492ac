#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <game/Sprite.h>
#include <game/SpriteSheet.h>
#include <gr/Image.h>
#include <gr/ImageRegion.h>
#include <gr/Shader.h>
#include <gr/ogles/EGL_RenderBatcher.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const uint32_t OPAQUE_GREEN = 0xFF20C040;
const uint32_t HALF_RED = 0x80800000;  // premultiplied
const uint32_t SKY = 0xFF3070E0;

// A 64 x 32 sheet: its left half opaque green with an opaque pattern, its right half clear with a
// translucent red block at (40, 8) to (48, 16) and one texel of alpha 254 at (8, 24).
class EGL_PixelSavingTest : public GlContextTest {
 protected:
  EGL_PixelSavingTest() : GlContextTest(320, 480) {
    std::vector<uint32_t> pixels(64 * 32, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        pixels[size_t(y) * 64 + x] = toABGR((x + y) % 3 ? OPAQUE_GREEN : 0xFF000000);
    for (int y = 8; y < 16; ++y)
      for (int x = 40; x < 48; ++x) pixels[size_t(y) * 64 + x] = toABGR(HALF_RED);
    pixels[24 * 64 + 8] = toABGR(0xFE20C040);
    gr::Image* image = context->createImage(64, 32, 0, gr::SurfaceFormat::A8B8G8R8, nullptr);
    image->blt(0, 0, pixels.data(), 64 * 4, 0, 64, 32, image->format(), nullptr, gr::SurfaceFormat());
    sheet = new game::SpriteSheet(image);
  }

  lang::Ptr<game::SpriteSheet> sheet;

  // A sprite of its own (a sprite of the same name would replace it).
  game::Sprite* sprite(int x, int y, int width, int height) {
    const std::string name = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                             std::to_string(height);
    return sheet->createSprite(name.c_str(), x, y, width, height, 0, 0);
  }

  // The name of the shader that the pending batch draws sprite with.
  std::string shaderDrawing(const game::Sprite* s) {
    context->getBatcher()->reset();
    s->draw(context, 10, 10, game::Anchor());
    gr::Shader* shader = context->getBatcher()->getShader();
    return shader ? shader->name().c_str() : "";
  }

  // The surface's pixels after draw, from a sky-coloured clear of the whole screen to present.
  std::vector<uint32_t> frameOf(const std::function<void()>& draw) {
    context->clear(SKY, true, true, false);
    draw();
    context->present();
    return surface.pixels();
  }

  // Whether the colour buffer was cleared in the frame draw makes.
  bool clearsColour(const std::function<void()>& draw) {
    GlCallRecorder recorder;
    frameOf(draw);
    for (const GlCall& call : recorder.calls("clear"))
      if (int(call.args[0]) & GL_COLOR_BUFFER_BIT) return true;
    return false;
  }
};

// A region blends only when a texel its draws can sample (one around it included) is not opaque.
TEST_F(EGL_PixelSavingTest, OpaqueRegionsDrawWithoutBlendingAndOthersWithIt) {
  struct Case {
    const char* what;
    int x, y, width, height;
    bool opaque;
  };
  const Case cases[] = {
      {"inside the opaque half", 4, 4, 16, 16, true},
      {"beside a texel of alpha 254", 4, 16, 4, 8, false},
      {"whose rim touches the clear half", 16, 4, 16, 8, false},
      {"at the sheet's edge, its rim wrapping into the clear half", 0, 4, 8, 8, false},
      {"in the clear half", 40, 8, 8, 8, false},
  };
  for (const Case& c : cases) {
    const game::Sprite* s = sprite(c.x, c.y, c.width, c.height);
    EXPECT_EQ(c.opaque, s->getRegion().isOpaque()) << c.what;
    EXPECT_EQ(c.opaque ? "sprite" : "sprite-alpha", shaderDrawing(s)) << c.what;
  }
  // A translucent alpha factor makes any region translucent.
  context->getRenderState2D().alphaFactor = 0.5f;
  EXPECT_EQ("sprite-alpha", shaderDrawing(sprite(4, 4, 16, 16)));
}

// Leaving out the clear texels and blending changes no pixel: the same sprites drawn scaled, turned and
// overlapping, with and without the savings.
TEST_F(EGL_PixelSavingTest, SavingPixelsLeavesThePictureAsItWas) {
  const game::Sprite* opaque = sprite(4, 4, 16, 16);
  // Filtering reaches one texel around the translucent block at (40, 8) to (48, 16): the only part.
  const game::Sprite* mostlyClear = sprite(34, 2, 28, 28);
  ASSERT_EQ(1u, mostlyClear->getRegion().parts().size());
  const gr::ImageRegion::Part& part = mostlyClear->getRegion().parts()[0];
  EXPECT_FLOAT_EQ(5.f / 28.f, part.left);
  EXPECT_FLOAT_EQ(5.f / 28.f, part.top);
  EXPECT_FLOAT_EQ(15.f / 28.f, part.right);
  EXPECT_FLOAT_EQ(15.f / 28.f, part.bottom);
  const auto draw = [&] {
    gr::RenderState2D& state = context->getRenderState2D();
    for (int i = 0; i < 6; ++i) {
      state.scale[0] = state.scale[1] = 0.75f + 0.5f * float(i);
      state.setAngle(0.3f * float(i));
      state.pivot[0] = state.pivot[1] = 8.f;
      opaque->draw(context, 20.f + 37.f * float(i), 30.f + 11.f * float(i), game::Anchor());
      mostlyClear->draw(context, 13.f + 29.f * float(i), 25.f + 17.f * float(i), game::Anchor());
    }
  };
  const std::vector<uint32_t> saving = frameOf(draw);
  context->setPixelSavingEnabled(false);
  const std::vector<uint32_t> everyPixel = frameOf(draw);
  EXPECT_TRUE(saving == everyPixel);
}

// The colour clear is left out only when the first thing drawn hides the whole screen.
TEST_F(EGL_PixelSavingTest, TheClearIsLeftOutOnlyUnderAnOpaqueFirstLayerOverTheWholeScreen) {
  const game::Sprite* opaque = sprite(4, 4, 16, 16);
  const game::Sprite* translucent = sprite(4, 16, 4, 8);
  // Over the 320 x 480 screen from (x, y), scale times the sprite's 16 x 16.
  const auto cover = [&](const game::Sprite* s, float x, float y, float scale) {
    return [=] { s->draw(context, x, y, 16.f * scale, 16.f * scale * 1.5f, game::Anchor()); };
  };
  struct Case {
    const char* what;
    std::function<void()> draw;
    bool clears;
  };
  const Case cases[] = {
      {"an opaque layer over the screen", cover(opaque, 0, 0, 20), false},
      {"one past the screen on every side", cover(opaque, -1, -1, 21), false},
      {"leaving a border", cover(opaque, 1, 0, 20), true},
      {"scrolled off the left by half", cover(opaque, -160, 0, 20), true},
      {"translucent", cover(translucent, 0, 0, 20), true},
      {"nothing", [] {}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.clears, clearsColour(c.draw)) << c.what;
  context->getRenderState2D().alphaFactor = 0.5f;
  EXPECT_TRUE(clearsColour(cover(opaque, 0, 0, 20))) << "under a translucent alpha factor";
}

}  // namespace
