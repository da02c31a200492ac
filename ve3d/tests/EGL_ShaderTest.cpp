/*
 * Checks that shaders created by name put GL into the state expected of them. A test sets
 * parameters, runs a pass and then reads the state record EGL_State::sm_current, the recorded
 * calls or GL itself. The record carries over from pass to pass, so a pass has to switch off what
 * the one before left on, and sends only what differs. Some parameters do not stay in the shader:
 * matrices, and the camera position while sorting is on, go on to the context.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <gr/Primitive.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/EGL_Texture.h>

namespace {

using gr::EGL_State;
using gr::Shader;
using testing::ElementsAre;

class EGL_ShaderTest : public GlContextTest {
 protected:
  EGL_State& state = EGL_State::sm_current;
  lang::Ptr<gr::Texture> base = context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, nullptr, 0);
  lang::Ptr<gr::Texture> second = context->createTexture(4, 4, 0, gr::SurfaceFormat::A8B8G8R8, nullptr, 0);

  // Returns a raw pointer; callers put it into a lang::Ptr at once to hold it.
  Shader* shader(const char* name) { return context->createShader(name, 0); }

  // GL_TEXTURE_2D + unit is a key of the record, not a capability GL itself knows.
  bool texturingOn(int unit) { return state.isEnabled(GL_TEXTURE_2D + unit); }
};

TEST_F(EGL_ShaderTest, FirstPassSetsItsStateAndTheSecondSendsOnlyTheColor) {
  lang::Ptr<Shader> unlit = shader("unlit-plain");
  GlCallRecorder recorder;
  runPass(*unlit);
  EXPECT_THAT(recorder.calls("disable"), testing::Contains(GlCall{"disable", {GL_DITHER}}));
  // Even an untextured pass leaves unit 1 active, so code that follows cannot count on unit 0.
  EXPECT_EQ(GL_TEXTURE1, state.m_activeTexture);
  EXPECT_EQ(GL_LESS, state.m_depthFunc);
  EXPECT_TRUE(state.m_depthMask);
  EXPECT_TRUE(state.isEnabled(GL_CULL_FACE));
  EXPECT_TRUE(state.isEnabled(GL_COLOR_MATERIAL));

  recorder.clear();
  runPass(*unlit);
  // Everything else already matches the record and is held back; the colour goes out on each pass.
  EXPECT_THAT(recorder.calls(), ElementsAre(GlCall{"color4f", {1, 1, 1, 1}}));
}

TEST_F(EGL_ShaderTest, TemplatesConfigureBlendingTexturingDepthAndCulling) {
  // A source factor of GL_ONE suits colours already multiplied by their alpha, while GL_SRC_ALPHA
  // multiplies them during blending.
  const struct {
    const char* name;
    bool blend;
    int source;
    int destination;
    bool textured;
    bool depth;
    bool culling;
  } cases[] = {
      {"unlit-tex", false, GL_ONE, GL_ZERO, true, true, true},
      {"unlit-tex-alpha", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false, true},
      {"diff-tex-alpha", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false, true},
      {"sprite", false, GL_ONE, GL_ZERO, true, false, false},
      {"sprite-alpha", true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true, false, false},
      {"sprite-straightalpha", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false, false},
      {"sprite-alphaplain", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false, false, false},
      {"lines-debug", false, GL_ONE, GL_ZERO, false, false, true},
  };
  for (const auto& c : cases) {
    lang::Ptr<Shader> s = shader(c.name);
    // Set for each shader, also for those expected to draw untextured: they must ignore it and
    // leave unit 0 with no texture bound.
    s->setTexture("BASEMAP", base);
    runPass(*s);
    EXPECT_EQ(c.blend, state.isEnabled(GL_BLEND)) << c.name;
    // With blending off the factors have no effect, so they are compared only when it is on.
    if (c.blend) {
      EXPECT_EQ(std::make_pair(c.source, c.destination), std::make_pair(state.m_blendSrc, state.m_blendDst))
          << c.name;
    }
    EXPECT_EQ(c.textured, texturingOn(0)) << c.name;
    EXPECT_EQ(c.textured ? static_cast<gr::EGL_Texture*>(base.get())->textureObject() : 0u,
              state.m_boundTexture[0])
        << c.name;
    EXPECT_EQ(c.depth, state.isEnabled(GL_DEPTH_TEST)) << c.name;
    // Depth testing and depth writing go together here, so one column of the table covers both.
    EXPECT_EQ(c.depth, state.m_depthMask) << c.name;
    EXPECT_EQ(c.culling, state.isEnabled(GL_CULL_FACE)) << c.name;
  }
}

TEST_F(EGL_ShaderTest, TextureBitWithoutBaseMapDrawsUntextured) {
  lang::Ptr<Shader> s = shader("unlit-tex");
  runPass(*s);
  // Without a map the unit is switched off and its binding cleared, so no texture left from
  // earlier drawing can show.
  EXPECT_FALSE(texturingOn(0));
  EXPECT_EQ(0u, state.m_boundTexture[0]);
}

TEST_F(EGL_ShaderTest, SecondMapMasksOnlyWithTheTextureBit) {
  lang::Ptr<Shader> masked = shader("sprite-straightalpha");
  masked->setTexture("BASEMAP", base);
  masked->setTexture("BASEMAP1", second);
  // Created after the textures are set, so the texEnvi calls counted below come from the pass.
  GlCallRecorder recorder;
  runPass(*masked);
  EXPECT_TRUE(texturingOn(1));
  EXPECT_EQ(4, recorder.count("texEnvi"));

  lang::Ptr<Shader> plain = shader("sprite-alphaplain");
  plain->setTexture("BASEMAP1", second);
  // The masked pass left unit 1 on. This shader is given the same second map, yet must switch the
  // unit off and unbind it.
  runPass(*plain);
  EXPECT_FALSE(texturingOn(1));
  EXPECT_EQ(0u, state.m_boundTexture[1]);
}

TEST_F(EGL_ShaderTest, IgnoredParametersChangeNothing) {
  lang::Ptr<Shader> s = shader("sprite-plain");
  s->setFloat("LINE_WIDTH", 4.f);
  s->setFloat("ALPHA_FACTOR", 0.25f);
  s->setFloat(Shader::PARAM_TIME, 9.f);
  s->setVector("SOMETHING", math::float4(1, 2, 3, 4));
  runPass(*s);
  EXPECT_EQ(4.f, state.m_lineWidth);
  // The width reached the state record, but the shader does not keep it: reading it back gives 0.
  EXPECT_EQ(0.f, s->getFloat("LINE_WIDTH"));
  // A made-up name is accepted too, so a true answer does not prove that a technique exists.
  EXPECT_TRUE(s->hasTechnique("any"));
}

TEST_F(EGL_ShaderTest, SortModeIsSharedByTheTemplateAndItsClones) {
  lang::Ptr<Shader> a = shader("diff-tex");
  lang::Ptr<Shader> b = shader("diff-tex");
  a->setVector(Shader::PARAM_CAMERAP, math::float4(1, 2, 3, 1));
  // While the sort mode is SORT_NONE the camera position is not passed on.
  EXPECT_EQ(0.f, context->cameraPosition().x);
  b->setSort(Shader::SORT_BACKTOFRONT);
  EXPECT_EQ(Shader::SORT_BACKTOFRONT, a->sort());
  // A shader created after the change has the mode as well, so it lives in the template. The next
  // check shows that other templates are not touched.
  EXPECT_EQ(Shader::SORT_BACKTOFRONT, lang::Ptr<Shader>(shader("diff-tex"))->sort());
  EXPECT_EQ(Shader::SORT_NONE, lang::Ptr<Shader>(shader("diff-plain"))->sort());
  // The same call as before now reaches the context, because a sorts through the mode set on b.
  a->setVector(Shader::PARAM_CAMERAP, math::float4(1, 2, 3, 1));
  EXPECT_EQ(2.f, context->cameraPosition().y);
}

TEST_F(EGL_ShaderTest, MatrixParametersReachTheContext) {
  lang::Ptr<Shader> s = shader("unlit-plain");
  math::float4x4 world(1.f);
  // Row 1, column 3 is a move by 4 along y. The matrix is not symmetric, so a transposed copy
  // would fail the comparison.
  world(1, 3) = 4.f;
  s->setMatrix(Shader::PARAM_WORLDTM, world);
  EXPECT_TRUE(SameMatrix(world, context->worldMatrix()));
  s->setMatrix(Shader::PARAM_PROJTM, world);
  EXPECT_TRUE(SameMatrix(world, context->projectionTransform()));
}

// A lit shader that is given no light or material draws with a white light from +z on a white diffuse colour,
// not with whatever memory held.
TEST_F(EGL_ShaderTest, LightAndMaterialStartDefined) {
  lang::Ptr<Shader> lit = shader("diff-plain");
  runPass(*lit);
  // A position with w = 0 is a direction, so this light shines from +z with no place of its own.
  const struct {
    GLenum light;
    GLenum name;
    math::float4 value;
  } lightValues[] = {{GL_LIGHT0, GL_POSITION, {0, 0, 1, 0}},
                     {GL_LIGHT0, GL_DIFFUSE, {1, 1, 1, 1}},
                     {GL_LIGHT0, GL_AMBIENT, {0, 0, 0, 1}},
                     {GL_LIGHT0, GL_SPECULAR, {0, 0, 0, 0}}};
  for (const auto& v : lightValues) {
    float value[4];
    glGetLightfv(v.light, v.name, value);
    EXPECT_EQ(v.value.x, value[0]) << v.name;
    EXPECT_EQ(v.value.y, value[1]) << v.name;
    EXPECT_EQ(v.value.z, value[2]) << v.name;
    EXPECT_EQ(v.value.w, value[3]) << v.name;
  }
  float specular[4];
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  EXPECT_EQ(0.f, specular[0]);
  EXPECT_EQ(1.f, specular[3]);

  // A lit triangle facing the light shows the diffuse colour.
  gr::VertexFormat format;
  // Without normals in the format GL uses its current normal, initially (0, 0, 1). That points
  // straight at the light, so the diffuse colour arrives at full strength.
  format.addPosition(gr::VertexFormat::FLOAT3);
  gr::Primitive* triangle = context->getDynamicPrimitive(gr::Primitive::PRIM_TRIANGLE_LIST, format, 3, 0);
  // The corners cover the upper left half of the screen, where the checked pixel (10, 10) lies.
  const math::float3 corners[3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  {
    gr::ContextObject::Lock lock(triangle, gr::ContextObject::LOCK_WRITE);
    triangle->setVertexData(gr::VertexFormat::POSITION, 0, corners, gr::VertexFormat::FLOAT3, 3);
    // The range to draw is half open: 0 to 3 takes vertices 0, 1 and 2.
    triangle->setVertexRangeBegin(0);
    triangle->setVertexRangeEnd(3);
  }
  context->clear(0xFF000000, true, true, false);
  context->setOrthographicProjection();
  // The primitive needs its shader before render(), and render() has to run between beginPass()
  // and endPass(), inside begin() and end().
  triangle->setShader(lit);
  lit->begin();
  lit->beginPass(0);
  triangle->render();
  lit->endPass();
  lit->end();
  EXPECT_THAT(surface.pixel(10, 10), NearColor(0xFFFFFFFFu, 1));
}

}  // namespace
