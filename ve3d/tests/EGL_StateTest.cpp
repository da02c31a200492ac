/*
 * Checks EGL_State::sm_current, the record of GL state that holds back requests GL already
 * satisfies. It can do so correctly only while it agrees with GL, so the tests make requests or
 * draw whole frames and compare the record with the calls that got through and with GL's own
 * answers. The record is static and outlives any context, so two tests fix what it contains before
 * a context has touched it and after one is destroyed.
 */
#include "GlCallRecorder.h"
#include "GlContextTest.h"

#include <gr/Image.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_Shader_Default.h>
#include <gr/ogles/EGL_State.h>

#include <functional>

namespace {

using gr::EGL_State;

class EGL_StateTest : public GlContextTest {
 protected:
  EGL_State& state = EGL_State::sm_current;

  static GLint glInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
  }

  static bool glEnabledOnUnit(int unit) {
    // GL answers only for the active unit. The unit is switched in GL directly, behind the record,
    // so it has to be put back or the record would be wrong afterwards.
    GLint active = glInteger(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    bool enabled = glIsEnabled(GL_TEXTURE_2D);
    glActiveTexture(active);
    return enabled;
  }

  // GL's own value of a recorded capability (the texture keys name a unit's GL_TEXTURE_2D).
  static bool glCapability(unsigned int key) {
    // GL_TEXTURE_2D + 3, for example, becomes a question about unit 3. Handed to glIsEnabled() as
    // it is, the sum would not mean a texture unit.
    if (key >= GL_TEXTURE_2D && key < GL_TEXTURE_2D + EGL_State::TEXTURE_UNITS)
      return glEnabledOnUnit(int(key - GL_TEXTURE_2D));
    return glIsEnabled(key);
  }

  static math::float4x4 glMatrix(GLenum name) {
    float columns[16];
    glGetFloatv(name, columns);
    math::float4x4 m;
    // GL returns columns one after another while m takes row, then column: element 13 goes to m(13
    // % 4, 13 / 4) = m(1, 3), the move along y.
    for (int i = 0; i < 16; ++i) m(i % 4, i / 4) = columns[i];
    return m;
  }

  void expectRecordMatchesGL() {
    for (const auto& pair : state.m_capabilities)
      EXPECT_EQ(glCapability(pair.key), pair.value) << std::hex << pair.key;
    // Read before the loop below switches units in GL, and restored after it, so the check leaves
    // GL as it found it.
    GLint active = glInteger(GL_ACTIVE_TEXTURE);
    EXPECT_EQ(state.m_activeTexture, active);
    EXPECT_EQ(state.m_clientActiveTexture, glInteger(GL_CLIENT_ACTIVE_TEXTURE));
    // Binding and texture matrix exist once per unit, and GL reports those of the active one. In
    // the record the texture matrices follow modelview (0) and projection (1), so unit 3 is entry
    // 5.
    for (int unit = 0; unit < EGL_State::TEXTURE_UNITS; ++unit) {
      glActiveTexture(GL_TEXTURE0 + unit);
      EXPECT_EQ(GLint(state.m_boundTexture[unit]), glInteger(GL_TEXTURE_BINDING_2D)) << "unit " << unit;
      EXPECT_TRUE(SameMatrix(state.m_matrices[2 + unit], glMatrix(GL_TEXTURE_MATRIX))) << "unit " << unit;
    }
    glActiveTexture(active);
    EXPECT_TRUE(SameMatrix(state.m_matrices[0], glMatrix(GL_MODELVIEW_MATRIX)));
    EXPECT_TRUE(SameMatrix(state.m_matrices[1], glMatrix(GL_PROJECTION_MATRIX)));
    EXPECT_EQ(state.m_matrixMode, glInteger(GL_MATRIX_MODE));
    EXPECT_EQ(state.m_blendSrc, glInteger(GL_BLEND_SRC));
    EXPECT_EQ(state.m_blendDst, glInteger(GL_BLEND_DST));
    EXPECT_EQ(state.m_depthFunc, glInteger(GL_DEPTH_FUNC));
    EXPECT_EQ(state.m_frontFace, glInteger(GL_FRONT_FACE));
    EXPECT_EQ(state.m_depthMask, glInteger(GL_DEPTH_WRITEMASK) != 0);
    EXPECT_EQ(GLint(state.m_arrayBuffer), glInteger(GL_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(GLint(state.m_elementArrayBuffer), glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(state.m_vertexArray, glIsEnabled(GL_VERTEX_ARRAY) != 0);
    EXPECT_EQ(state.m_colorArray, glIsEnabled(GL_COLOR_ARRAY) != 0);
    EXPECT_EQ(state.m_normalArray, glIsEnabled(GL_NORMAL_ARRAY) != 0);
    // GL reports a corner and a size, the record keeps edges: 1, 2, 3, 4 from GL is the rectangle
    // from (1, 2) to (4, 6). The scissor below works the same way.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(state.m_viewport,
              gr::Rect(viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3]));
    GLint scissor[4];
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(state.m_scissor,
              gr::Rect(scissor[0], scissor[1], scissor[0] + scissor[2], scissor[1] + scissor[3]));
    float clearColor[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(state.m_clearColor[i], clearColor[i]);
    float lineWidth = 0;
    glGetFloatv(GL_LINE_WIDTH, &lineWidth);
    EXPECT_EQ(state.m_lineWidth, lineWidth);
  }
};

TEST(EGL_StateRecordTest, FreshRecordIsAFreshContextsState) {
  // Only a surface and no gr context, so nothing has changed GL's initial state yet.
  GlTestSurface surface(16, 16);
  EGL_State& state = EGL_State::sm_current;
  EXPECT_EQ(42, [&] {
    int entries = 0;
    // Adds 1 for each entry whose key is not 0.
    for (const auto& pair : state.m_capabilities) entries += pair.key != 0;
    return entries;
  }());
  // The eight texture keys are the record's own, one per unit, and must start off; the others are
  // compared with GL.
  for (const auto& pair : state.m_capabilities)
    EXPECT_EQ(
        pair.key >= GL_TEXTURE_2D && pair.key <= GL_TEXTURE_2D + 7 ? false : bool(glIsEnabled(pair.key)),
        pair.value)
        << std::hex << pair.key;
  // GL starts with dithering and multisampling on, so a record that began with everything off
  // would hold back the first request to disable them.
  EXPECT_TRUE(state.isEnabled(GL_DITHER));
  EXPECT_TRUE(state.isEnabled(GL_MULTISAMPLE));
  EXPECT_EQ(GL_CCW, state.m_frontFace);
  // GL's own viewport starts at the size of the surface. The record starts with a rectangle no
  // ordinary viewport equals, so the first real one is sent.
  EXPECT_EQ(gr::Rect(-10000, -10000, 10000, 10000), state.m_viewport);
  // Entry 9 belongs to unit 7, the last of the eight: 2 + 7.
  EXPECT_TRUE(SameMatrix(EGL_State::IDENTITY, state.m_matrices[9]));
}

TEST_F(EGL_StateTest, RepeatedRequestsReachGLOnce) {
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1.f};
  // Each value has to differ from what the fixture's context left, or no call would be made at
  // all. GL_CCW qualifies although a fresh record holds it, because the context has changed the
  // front face by then.
  const std::pair<const char*, std::function<void()>> requests[] = {
      {"enable", [&] { state.setEnabled(GL_BLEND, true); }},
      {"disable", [&] { state.setEnabled(GL_DITHER, false); }},
      {"blendFunc", [&] { state.setBlendFunc(GL_SRC_ALPHA, GL_ONE); }},
      {"depthFunc", [&] { state.setDepthFunc(GL_GREATER); }},
      {"depthMask", [&] { state.setDepthMask(false); }},
      {"frontFace", [&] { state.setFrontFace(GL_CCW); }},
      {"lineWidth", [&] { state.setLineWidth(3.f); }},
      {"clearColor", [&] { state.setClearColor(grey); }},
      {"viewport", [&] { state.setViewport(1, 2, 3, 4); }},
      {"scissor", [&] { state.setScissor(1, 2, 3, 4); }},
      {"activeTexture", [&] { state.setActiveTexture(GL_TEXTURE3); }},
      {"clientActiveTexture", [&] { state.setClientActiveTexture(GL_TEXTURE2); }},
      {"bindTexture", [&] { state.bindTexture(77); }},
      {"enableClientState", [&] { state.setClientArrayEnabled(GL_NORMAL_ARRAY, true); }},
  };
  for (const auto& request : requests) {
    GlCallRecorder recorder;
    request.second();
    request.second();
    // Two calls would mean the repeat was not held back, none that the first request was lost.
    EXPECT_EQ(1, recorder.count(request.first)) << request.first;
  }
}

TEST_F(EGL_StateTest, Texture2DIsKeyedByTheActiveUnit) {
  state.setActiveTexture(GL_TEXTURE1);
  // The starting value of unit 0 does not matter, only that switching unit 1 leaves it alone.
  bool unit0 = state.isEnabled(GL_TEXTURE_2D);
  state.setTexture2DEnabled(true);
  EXPECT_TRUE(state.isEnabled(GL_TEXTURE_2D + 1));
  EXPECT_EQ(unit0, state.isEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glEnabledOnUnit(1));
}

TEST_F(EGL_StateTest, MatricesLoadOnlyWhenTheyChangeAndInGLColumnOrder) {
  math::float4x4 moved(1.f);
  moved(0, 3) = 5.f;
  moved(1, 3) = 6.f;
  GlCallRecorder recorder;
  // Choosing a mode sends nothing by itself. The switch waits for a load that really changes the
  // matrix, and the next line loads what is already there.
  state.selectMatrixMode(GL_PROJECTION);
  state.loadMatrix(state.m_matrices[1]);
  EXPECT_TRUE(recorder.calls().empty());

  state.loadMatrix(moved);
  EXPECT_THAT(recorder.calls(),
              testing::ElementsAre(GlCall{"matrixMode", {GL_PROJECTION}}, GlCall{"loadMatrixf", {}}));
  // The moves sit in the last column, so a matrix sent row by row would come back transposed and
  // fail.
  EXPECT_TRUE(SameMatrix(moved, glMatrix(GL_PROJECTION_MATRIX)));

  recorder.clear();
  moved(2, 3) = 7.f;
  state.loadMatrix(moved);
  // The mode is still projection, so the load goes out alone.
  EXPECT_THAT(recorder.calls(), testing::ElementsAre(GlCall{"loadMatrixf", {}}));
}

TEST_F(EGL_StateTest, NegativeScissorSizesAreSentAsZero) {
  GlCallRecorder recorder;
  // GL rejects a negative size with an error and keeps its old scissor box. Zero is valid and cuts
  // everything away, as an empty clip should.
  state.setScissor(10, 20, -5, -1);
  EXPECT_THAT(recorder.calls(), testing::ElementsAre(GlCall{"scissor", {10, 20, 0, 0}}));
  EXPECT_EQ(gr::Rect(10, 20, 10, 20), state.m_scissor);
}

TEST_F(EGL_StateTest, DestroyedContextLeavesCapabilitiesOffAndBindingsKept) {
  context->fillRect2D(0x80FF0000, 0, 0, 10, 10);
  // The rectangle is only queued until here. Its half transparent colour is what turns blending
  // on, as asserted below.
  context->present();
  // Copied, since state refers to the live record and would show the values after the destruction.
  int blendSource = state.m_blendSrc;
  math::float4x4 projection = state.m_matrices[1];
  ASSERT_TRUE(state.isEnabled(GL_BLEND));
  // Lets go of the context. The record is static, so state can still be read.
  context = nullptr;
  EXPECT_FALSE(state.isEnabled(GL_BLEND));
  // A fresh record has dithering on, so this is not a return to GL's initial state; sm_defaults
  // has it off as well.
  EXPECT_FALSE(state.isEnabled(GL_DITHER));
  EXPECT_FALSE(EGL_State::sm_defaults.isEnabled(GL_DITHER));
  EXPECT_EQ(blendSource, state.m_blendSrc);
  EXPECT_TRUE(SameMatrix(projection, state.m_matrices[1]));
}

// Nothing in the back end may change GL state behind the record: after a frame of every kind of drawing the
// record still describes GL exactly.
TEST_F(EGL_StateTest, RecordMatchesGLAfterEveryKindOfDrawing) {
  // One image without alpha and one with it, so drawing runs both with and without blending.
  lang::Ptr<gr::Image> opaque = context->createImage(16, 16, 0, gr::SurfaceFormat::R5G6B5, nullptr);
  lang::Ptr<gr::Image> translucent = context->createImage(8, 8, 0, gr::SurfaceFormat::A8R8G8B8, nullptr);
  lang::Ptr<gr::Texture> target = context->createTexture(32, 32, 0, gr::SurfaceFormat::A8B8G8R8, nullptr, 8);
  context->clear(0xFF102030, true, true, true);
  context->fillRect2D(0xFFFF0000, 0, 0, 50, 50);
  context->drawLine2D(0x80FFFFFF, 0, 0, 100, 100, 3);
  opaque->draw(context, 10, 10, 0, 0, 16, 16, 16, 16);
  translucent->draw(context, 30, 30, 0, 0, 8, 8, 8, 8);
  context->texturizeRect2D(opaque, math::float4(16, 16, 0, 0), 60, 60, 40, 40);
  context->getRenderState2D().clip = gr::Rect(5, 5, 200, 200);
  context->setRenderTarget(target);
  // Drawn while the texture is the target, so the record also has to follow the switch there and
  // back.
  context->fillRect2D(0xFF00FF00, 0, 0, 8, 8);
  context->setRenderTarget(nullptr);
  context->flipWindingOrder();
  context->setOrientation(gr::Context::ORIENTATION_90);
  // This shader takes two maps and so uses both texture units; the next one is lit and uses a
  // single map.
  lang::Ptr<gr::Shader> masked = context->createShader("sprite-straightalpha", 0);
  masked->setTexture("BASEMAP", opaque->getTexture());
  masked->setTexture("BASEMAP1", translucent->getTexture());
  lang::Ptr<gr::Shader> lit = context->createShader("diff-tex", 0);
  lit->setTexture("BASEMAP", opaque->getTexture());
  for (gr::Shader* shader : {masked.get(), lit.get()}) runPass(*shader);
  // The first comparison comes straight after the shader passes. The second follows an image drawn
  // over the state they left, which may stay pending until present().
  expectRecordMatchesGL();
  opaque->draw(context, 10, 10, 0, 0, 16, 16, 16, 16);
  context->present();
  expectRecordMatchesGL();
}

}  // namespace
