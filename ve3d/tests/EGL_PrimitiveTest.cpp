/*
 * Draws primitives on a GL context and checks them by the pixels on the screen, the context's draw
 * statistics, the GL calls caught by a recorder and the state record EGL_State::sm_current.
 * Several tests share a coloured square, built as a strip or an indexed list with dynamic or
 * static usage and drawn with a plain unlit shader. A subclass counts locks, which shows whether
 * drawing had to open the primitive again. Recorders are created after the setup whose calls
 * should not count.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <gr/Shader.h>
#include <gr/ogles/EGL_Primitive.h>
#include <gr/ogles/EGL_State.h>

namespace {

using gr::EGL_Primitive;
using gr::EGL_State;
using gr::Primitive;
using gr::VertexFormat;
using testing::ElementsAre;

// Counts the locks taken on it.
class CountingPrimitive : public EGL_Primitive {
 public:
  using EGL_Primitive::EGL_Primitive;
  void lock(LockType type) override {
    ++locks;
    EGL_Primitive::lock(type);
  }
  int locks = 0;
};

class EGL_PrimitiveTest : public GlContextTest {
 protected:
  lang::Ptr<gr::Shader> shader = context->createShader("unlit-plain", 0);

  static VertexFormat positionsAndColors() {
    VertexFormat format;
    format.addPosition(VertexFormat::FLOAT3).addDiffuse(VertexFormat::BYTE4);
    return format;
  }

  // A square of four coloured corners (top left, top right, bottom left, bottom right) over the left half of
  // the screen, optionally with the indices of two triangles.
  lang::Ptr<CountingPrimitive> square(int usage, int indices, Primitive::PrimType type) {
    lang::Ptr<CountingPrimitive> p =
        new CountingPrimitive(context, type, positionsAndColors(), 4, indices, usage);
    const math::float3 corners[4] = {{-1, 1, 0}, {0, 1, 0}, {-1, -1, 0}, {0, -1, 0}};
    // Colour components run from 0 to 255 even as floats: {255, 0, 0, 255} goes into the BYTE4
    // element and has to come back as the opaque red 0xFFFF0000 in squareShown().
    const math::float4 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    // The same two triangles, wound the same way, that a strip makes of corners 0 to 3, so strips
    // and lists must give the same picture.
    const int triangles[6] = {0, 1, 2, 2, 1, 3};
    // Declared after p, the lock is destroyed before p and so ends while the primitive is still
    // held.
    gr::ContextObject::Lock lock(p, gr::ContextObject::LOCK_WRITE);
    p->setVertexData(VertexFormat::POSITION, 0, corners, VertexFormat::FLOAT3, 4);
    p->setVertexData(VertexFormat::DIFFUSE, 0, colors, VertexFormat::FLOAT4, 4);
    if (indices) p->setIndices(0, triangles, 6);
    return p;
  }

  void draw(Primitive* primitive) {
    // Under this projection x from -1 to 0 covers pixel columns 0 to 159, which squareShown()
    // relies on.
    context->setOrthographicProjection();
    drawWith(*primitive, *shader);
  }

  // The square's corner pixels show their vertex colours; colours blend in between.
  testing::AssertionResult squareShown() {
    return screenShows(
        [](int x, int y) {
          if (x >= 160) return 0xFF000000u;
          const bool right = x == 159;
          const bool bottom = y == 479;
          if ((x != 0 && !right) || (y != 0 && !bottom)) return ANY_COLOR;
          const uint32_t corners[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
          // The bottom row adds two: pixel (0, 479) gives 1 * 2 + 0 = 2, blue, and (159, 479)
          // gives 3, yellow.
          return corners[bottom * 2 + right];
        },
        4);
  }
};

TEST_F(EGL_PrimitiveTest, DrawsEachLayoutFromMemoryAndFromBuffers) {
  const struct {
    const char* what;
    int usage;
    int indices;
    Primitive::PrimType type;
  } cases[] = {{"dynamic strip", gr::Context::USAGE_DYNAMIC, 0, Primitive::PRIM_TRIANGLE_STRIP},
               {"dynamic indexed", gr::Context::USAGE_DYNAMIC, 6, Primitive::PRIM_TRIANGLE_LIST},
               {"static strip", gr::Context::USAGE_STATIC, 0, Primitive::PRIM_TRIANGLE_STRIP},
               {"static indexed", gr::Context::USAGE_STATIC, 6, Primitive::PRIM_TRIANGLE_LIST}};
  for (const auto& c : cases) {
    // Without the clear, the square of the case before would still be on the screen and could hide
    // a draw that does nothing.
    context->clear(0xFF000000, true, true, false);
    context->statistics.reset();
    // The test holds the square only until the end of this statement, so a static one can delete
    // its buffers before the bindings are checked after the loop.
    draw(square(c.usage, c.indices, c.type));
    EXPECT_TRUE(squareShown()) << c.what;
    // Points are vertices, not indices: the indexed cases pass six indices and still count four.
    EXPECT_EQ(4, context->statistics.renderedPoints) << c.what;
    EXPECT_EQ(2, context->statistics.renderedTriangles) << c.what;
    EXPECT_EQ(1, context->statistics.renderedPrimitives) << c.what;
  }
  // Buffers recorded as bound are unbound before they are deleted.
  EXPECT_EQ(0u, EGL_State::sm_current.m_arrayBuffer);
  EXPECT_EQ(0u, EGL_State::sm_current.m_elementArrayBuffer);
}

TEST_F(EGL_PrimitiveTest, ArraysOfTheFormatAreSwitchedOnForTheDrawOnly) {
  VertexFormat format;
  // The colour is added last, yet its array is expected to be switched on second: the order of the
  // calls does not follow the order of the elements in the format.
  format.addPosition(VertexFormat::FLOAT3)
      .addTextureCoordinate(VertexFormat::FLOAT2)
      .addTextureCoordinate(VertexFormat::FLOAT2)
      .addDiffuse(VertexFormat::BYTE4);
  gr::Primitive* p = context->getDynamicPrimitive(Primitive::PRIM_TRIANGLE_LIST, format, 3, 0);
  GlCallRecorder recorder;
  draw(p);
  EXPECT_THAT(recorder.calls("enableClientState"),
              ElementsAre(GlCall{"enableClientState", {GL_VERTEX_ARRAY}},
                          GlCall{"enableClientState", {GL_COLOR_ARRAY}},
                          GlCall{"enableClientState", {GL_TEXTURE_COORD_ARRAY}},
                          GlCall{"enableClientState", {GL_TEXTURE_COORD_ARRAY}}));
  EXPECT_EQ(4, recorder.count("disableClientState"));
  // The third number is the stride. Four bytes for a colour and 2 * 4 = 8 for a coordinate pair
  // mean that each array is tightly packed, not interleaved with the others.
  EXPECT_THAT(recorder.calls("colorPointer"), ElementsAre(GlCall{"colorPointer", {4, GL_UNSIGNED_BYTE, 4}}));
  EXPECT_THAT(recorder.calls("texCoordPointer"), ElementsAre(GlCall{"texCoordPointer", {2, GL_FLOAT, 8}},
                                                             GlCall{"texCoordPointer", {2, GL_FLOAT, 8}}));
  const EGL_State& state = EGL_State::sm_current;
  EXPECT_FALSE(state.m_vertexArray || state.m_colorArray || state.m_texCoordArray[0] ||
               state.m_texCoordArray[1]);
}

TEST_F(EGL_PrimitiveTest, TextureCoordinateScaleBiasBecomesEachLayersTextureMatrix) {
  VertexFormat format;
  format.addPosition(VertexFormat::FLOAT3).addTextureCoordinate(VertexFormat::FLOAT2);
  gr::Primitive* p = context->getDynamicPrimitive(Primitive::PRIM_TRIANGLE_LIST, format, 3, 0);
  p->setVertexTextureCoordinateScaleBias(math::float4(2.f, 0.5f, 0.25f, 0.f));
  draw(p);
  // Entry 2 is the first layer's texture matrix. With scale 2 and bias (0.5, 0.25) the coordinate
  // (1, 1) becomes (2 * 1 + 0.5, 2 * 1 + 0.25) = (2.5, 2.25).
  math::float4 uv = EGL_State::sm_current.m_matrices[2] * math::float4(1.f, 1.f, 0.f, 1.f);
  EXPECT_FLOAT_EQ(2.5f, uv.x);
  EXPECT_FLOAT_EQ(2.25f, uv.y);
  float columns[16];
  glGetFloatv(GL_TEXTURE_MATRIX, columns);
  // GL hands out matrices column by column, so element 12 is the top of the last column, the bias
  // of u.
  EXPECT_FLOAT_EQ(0.5f, columns[12]);

  // Scale 1 without bias has to load the identity again, or the matrix of the previous draw would
  // stay in force.
  p->setVertexTextureCoordinateScaleBias(math::float4(1.f, 0.f, 0.f, 0.f));
  draw(p);
  EXPECT_TRUE(SameMatrix(EGL_State::IDENTITY, EGL_State::sm_current.m_matrices[2]));
}

TEST_F(EGL_PrimitiveTest, OnlyStaticWritesReachBuffers) {
  lang::Ptr<CountingPrimitive> dynamic = square(gr::Context::USAGE_DYNAMIC, 6, Primitive::PRIM_TRIANGLE_LIST);
  lang::Ptr<CountingPrimitive> fixed = square(gr::Context::USAGE_STATIC, 6, Primitive::PRIM_TRIANGLE_LIST);
  GlCallRecorder recorder;
  dynamic->lock(gr::ContextObject::LOCK_WRITE);
  dynamic->unlock();
  EXPECT_TRUE(recorder.calls().empty());
  fixed->lock(gr::ContextObject::LOCK_WRITE);
  fixed->unlock();
  // One upload each for positions, colours and indices.
  EXPECT_EQ(3, recorder.count("bufferData"));
  recorder.clear();
  // Combining two enum values gives an int, hence the cast. Keeping the indices saves their upload
  // and leaves two.
  fixed->lock(
      gr::ContextObject::LockType(gr::ContextObject::LOCK_WRITE | gr::ContextObject::LOCK_KEEP_INDICES));
  fixed->unlock();
  EXPECT_EQ(2, recorder.count("bufferData"));
  fixed->lock(gr::ContextObject::LOCK_READ);
  fixed->unlock();
  // The recorder was not cleared since the last check, so an unchanged count of 2 means the read
  // lock uploaded nothing.
  EXPECT_EQ(2, recorder.count("bufferData"));
}

TEST_F(EGL_PrimitiveTest, TrianglesAreSortedOnlyWhenTheShaderAsks) {
  lang::Ptr<CountingPrimitive> p = square(gr::Context::USAGE_STATIC, 6, Primitive::PRIM_TRIANGLE_LIST);
  // Filling the square took a lock of its own, which must not count here.
  p->locks = 0;
  draw(p);
  EXPECT_EQ(0, p->locks);

  // Seen from far along -x, the triangle holding the left corners is the farther one.
  shader->setSort(gr::Shader::SORT_FRONTTOBACK);
  // The shader passes the camera position on to the context only while a sort mode is set, so
  // setSort() has to come first.
  shader->setVector(gr::Shader::PARAM_CAMERAP, math::float4(10.f, 0.f, 0.f, 1.f));
  draw(p);
  EXPECT_EQ(1, p->locks);
  int indices[6];
  p->getIndices(0, indices, 6);
  // Sorting rewrites the primitive's own indices. The triangle centres lie at x = -2/3 and x =
  // -1/3, so from x = 10 the second triangle is nearer and moves to the front.
  EXPECT_THAT(indices, ElementsAre(2, 1, 3, 0, 1, 2));
  // The mode is shared by all shaders created under this name, not kept in this one alone.
  shader->setSort(gr::Shader::SORT_NONE);
}

}  // namespace
