/*
 * Checks how 2D images, lines and rectangles are gathered into batches and when a batch reaches
 * GL. Drawing only queues an item; the pending batch is drawn when an item arrives that cannot
 * join it, when a shader begins, or at present(). The tests count drawArrays calls to count
 * batches, and read the statistics and the screen for what was in them. Others pin down what a
 * pending batch owns: its image, and the primitive its items are written into.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/Shader.h>
#include <gr/VertexFormat.h>
#include <gr/ogles/EGL_RenderBatcher.h>

namespace {

using gr::EGL_RenderBatcher;

class EGL_RenderBatcherTest : public GlContextTest {
 protected:
  lang::Ptr<gr::Image> imageA = makeImage();
  lang::Ptr<gr::Image> imageB = makeImage();

  // Both images have the same size and format, so only their identity can keep them out of one
  // batch.
  gr::Image* makeImage() { return context->createImage(8, 8, 0, gr::SurfaceFormat::R5G6B5, nullptr); }

  void drawImage(gr::Image* image, float x = 0) { image->draw(context, x, 0, 0, 0, 8, 8, 8, 8); }

  // The batches that draw runs, counted by draw calls, from a fresh frame through present.
  int batchesOf(const std::function<void()>& draw) {
    // Reset only here, so a caller can still read the statistics of the run once this returns.
    context->statistics.reset();
    GlCallRecorder recorder;
    draw();
    // The last batch stays pending until present(), so the count must be taken after it.
    context->present();
    return recorder.count("drawArrays");
  }
};

TEST_F(EGL_RenderBatcherTest, RunsOfCompatibleItemsShareOneDraw) {
  gr::RenderState2D& state = context->getRenderState2D();
  struct Case {
    const char* what;
    std::function<void()> draw;
    int batches;
  };
  // Items keep their order: A, B, A takes three draws, because joining the two A's would change
  // which image lies on top where they overlap.
  const Case cases[] = {
      {"the same image twice", [&] { drawImage(imageA), drawImage(imageA, 10); }, 1},
      {"images A, B, A", [&] { drawImage(imageA), drawImage(imageB), drawImage(imageA); }, 3},
      {"a line, then a rectangle",
       [&] { context->drawLine2D(0xFFFFFFFF, 0, 0, 9, 9, 1), context->fillRect2D(0xFFFFFFFF, 0, 0, 5, 5); },
       2},
      {"lines of widths 1 and 2",
       [&] {
         context->drawLine2D(0xFFFFFFFF, 0, 1, 9, 1, 1), context->drawLine2D(0xFFFFFFFF, 0, 5, 9, 5, 2);
       },
       2},
      {"lines of the same width",
       [&] {
         // These lines differ in colour and direction but share width 2, and only a change of
         // width splits lines.
         context->drawLine2D(0xFFFFFFFF, 0, 1, 9, 1, 2), context->drawLine2D(0xFF00FFFF, 5, 1, 5, 9, 2);
       },
       1},
      {"an opaque and a translucent rectangle",
       [&] { context->fillRect2D(0xFFFFFFFF, 0, 0, 5, 5), context->fillRect2D(0x80FFFFFF, 0, 0, 5, 5); }, 2},
      {"images under another translation, scale, rotation and angle",
       [&] {
         drawImage(imageA);
         // None of these four splits the batch, so they must already be worked into the corners of
         // each item and cannot be GL state for the whole draw.
         state.translation[0] = 3.f;
         state.scale[1] = 2.f;
         state.rotation[1] = 0.5f;
         state.angle = 0.5f;
         drawImage(imageA);
       },
       1},
      {"images under another clip",
       [&] { drawImage(imageA), state.clip = gr::Rect(0, 0, 100, 100), drawImage(imageA); }, 2},
      {"images under another alpha factor",
       [&] { drawImage(imageA), state.alphaFactor = 0.5f, drawImage(imageA); }, 2},
      {"images under another blend field",
       [&] { drawImage(imageA), state.blendOperation = 1, drawImage(imageA); }, 2},
      {"nothing", [] {}, 0},
  };
  for (const Case& c : cases) {
    // Some cases change the render state. Starting each one from the defaults keeps a clip or an
    // alpha factor from leaking into the next.
    context->setRenderState2D(gr::RenderState2D());
    EXPECT_EQ(c.batches, batchesOf(c.draw)) << c.what;
  }
}

TEST_F(EGL_RenderBatcherTest, RectanglesOfDifferentWidthArgumentsStayInOneBatch) {
  const math::float3 corners[4] = {{-1, 1, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}};
  const math::float4 colors[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
  gr::Shader* shader = context->getSharedShader(gr::EGL_Context::SHADER_SPRITE_PLAIN);
  // The calls differ only in the last argument, 1 against 7. A change of width splits lines but
  // must not split quads.
  EXPECT_EQ(1, batchesOf([&] {
              context->getBatcher()->render(EGL_RenderBatcher::COLORED_QUADS, shader, corners, nullptr,
                                            colors, nullptr, 1);
              context->getBatcher()->render(EGL_RenderBatcher::COLORED_QUADS, shader, corners, nullptr,
                                            colors, nullptr, 7);
            }));
}

TEST_F(EGL_RenderBatcherTest, ImageStatisticsCountQuadsAndTheirBatches) {
  // The first two quads share an image and so a batch; the third needs its own. That makes three
  // images in two flushes.
  batchesOf([&] { drawImage(imageA), drawImage(imageA), drawImage(imageB); });
  EXPECT_EQ(3, context->statistics.renderedImages);
  EXPECT_EQ(2, context->statistics.renderedImageFlushes);
  EXPECT_EQ(2, context->statistics.renderedPrimitives);
  // Each quad is written as two separate triangles: 3 * 6 = 18 vertices.
  EXPECT_EQ(18, context->statistics.renderedPoints);

  context->statistics.reset();
  // Flushing with nothing pending must not count as a flush.
  context->getBatcher()->flush();
  EXPECT_EQ(0, context->statistics.renderedImageFlushes);
}

TEST_F(EGL_RenderBatcherTest, ShaderBeginDrawsPendingItemsFirstAndOnlyOnce) {
  GlCallRecorder recorder;
  drawImage(imageA);
  lang::Ptr<gr::Shader> shader = context->createShader("unlit-plain", 0);
  // Items queued earlier have to be drawn before the shader sets its own state, or they would land
  // on top of what it draws.
  shader->begin();
  EXPECT_EQ(1, recorder.count("drawArrays"));
  shader->end();
  context->present();
  // Still one: begin() emptied the batch, so present() finds nothing left to draw.
  EXPECT_EQ(1, recorder.count("drawArrays"));
}

TEST_F(EGL_RenderBatcherTest, ResetDropsPendingItems) {
  EXPECT_EQ(0, batchesOf([&] {
              drawImage(imageA);
              // Unlike flush(), this forgets the items without drawing them, and lets go of the
              // batch's image too.
              context->getBatcher()->reset();
            }));
  EXPECT_EQ(nullptr, context->getBatcher()->getImage());
}

// The batch keeps its image alive: an image let go right after drawing still reaches the screen.
TEST_F(EGL_RenderBatcherTest, ImageLetGoWhilePendingIsStillDrawn) {
  gr::Image* image = context->createImage(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, nullptr);
  {
    // The test's only reference, gone at the closing brace. From there on the raw pointer is good
    // only because the batch holds the image.
    lang::Ptr<gr::Image> held = image;
    const std::vector<uint32_t> white(16, 0xFFFFFFFF);
    // The 16 after the data is the length of a row in bytes, 4 pixels of 4 bytes.
    image->blt(0, 0, white.data(), 16, 0, 4, 4, image->format(), nullptr, gr::SurfaceFormat());
    context->clear(0xFF000000, true, false, false);
    drawImage(image);
  }
  EXPECT_EQ(image, context->getBatcher()->getImage());
  context->present();
  EXPECT_EQ(0xFFFFFFFFu, surface.pixel(1, 1));
  // With the batch drawn its reference is gone as well, so image must not be dereferenced from
  // here on.
  EXPECT_EQ(nullptr, context->getBatcher()->getImage());
}

// Items are written straight into the batch's primitive: a batch outgrowing it moves to a larger one with
// everything written so far, in the first frame and again in the next (which starts large enough).
TEST_F(EGL_RenderBatcherTest, ABatchLargerThanItsFirstPrimitiveDrawsEveryItem) {
  const int columns = 8, rows = 8, width = 320 / columns, height = 480 / rows;
  // Each cell of 40 by 60 pixels gets its own colour, so a lost or misplaced item shows. Pixel
  // (90, 130) lies in column 2, row 2: red 2 * 31 = 62, blue 2 * 29 = 58. The largest values, 217
  // and 203, still fit a byte.
  auto colorAt = [&](int x, int y) {
    return 0xFF000000u | uint32_t(x / width * 31) << 16 | uint32_t(y / height * 29);
  };
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(1, batchesOf([&] {
                for (int row = 0; row < rows; ++row)
                  for (int column = 0; column < columns; ++column)
                    context->fillRect2D(colorAt(column * width, row * height), column * width, row * height,
                                        width, height);
              }));
    // 64 rectangles of six vertices make 384, all in the one draw counted above.
    EXPECT_EQ(columns * rows * 6, context->statistics.renderedPoints);
    EXPECT_TRUE(screenShows(colorAt)) << "frame " << frame;
  }
}

// Nothing else is handed the primitive a pending batch writes into.
TEST_F(EGL_RenderBatcherTest, APendingBatchKeepsItsPrimitiveToItself) {
  context->fillRect2D(0xFF00FF00, 0, 0, 320, 480);
  const gr::Primitive* pending = context->getBatcher()->pendingPrimitive();
  ASSERT_NE(nullptr, pending);
  gr::VertexFormat format;
  format.addPosition(gr::VertexFormat::FLOAT3).addDiffuse(gr::VertexFormat::BYTE4);
  // Asks for the pending primitive's type and for six vertices, one rectangle's worth, to make a
  // mix-up as likely as possible.
  gr::Primitive* other = context->getDynamicPrimitive(pending->type(), format, 6, 0);
  EXPECT_NE(pending, other);
  const math::float4 red(255, 0, 0, 255);
  // If both were the same primitive, these writes would turn the green rectangle red before it is
  // drawn.
  for (int i = 0; i < 6; ++i)
    other->setVertexData(gr::VertexFormat::DIFFUSE, i, &red, gr::VertexFormat::FLOAT4, 1);
  context->present();
  EXPECT_TRUE(screenShows([](int, int) { return 0xFF00FF00u; }));
  EXPECT_EQ(nullptr, context->getBatcher()->pendingPrimitive());
}

}  // namespace
