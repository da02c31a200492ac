/*
 * Implements the fixed-function shaders and registers one template for each row of a table. The
 * setters only store values, or pass matrices and the camera position on to the context; GL
 * receives the shader's state in beginPass(), so values must be set before it. A draw runs
 * begin(), then beginPass() for its single pass, then the geometry, then end(). Flags, blend
 * factors and sort type sit behind m_shared, while maps, colours and line width belong to the
 * shader object. State changes mostly go through EGL_State::sm_current, which drops the redundant
 * ones.
 */
#include <gr/ogles/EGL_Shader_Default.h>

#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_RenderBatcher.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/EGL_Texture.h>
#include <gr/ogles/GlFunctions.h>

#include <cstring>

namespace gr {

namespace {

// Light from +z, white light on a white diffuse colour, no ambient or specular contribution: shaders that are
// never given light or material values still draw visibly and deterministically.
const math::float4 DEFAULT_LIGHT_POSITION(0.f, 0.f, 1.f, 0.f);
const math::float4 WHITE(1.f, 1.f, 1.f, 1.f);
const math::float4 BLACK(0.f, 0.f, 0.f, 1.f);
const float NO_LIGHT_SPECULAR[4] = {0.f, 0.f, 0.f, 0.f};

// Relies on the eight light position ids being consecutive in the enum, as isLightColor() does for
// the colours.
bool isLightPosition(Shader::ParamType id) {
  return id >= Shader::PARAM_LIGHTP0 && id <= Shader::PARAM_LIGHTP7;
}
bool isLightColor(Shader::ParamType id) {
  return id >= Shader::PARAM_LIGHTC0 && id <= Shader::PARAM_LIGHTC7;
}

bool named(const char* name, const char* wanted) {
  return std::strcmp(name, wanted) == 0;
}

unsigned int glTextureName(BaseTexture* map) {
  return static_cast<EGL_Texture*>(map)->textureObject();
}

}  // namespace

// The factors GL_ONE and GL_ZERO replace the destination, which blends() reports as not blending.
EGL_Shader_Default::Shared::Shared(EGL_Context* context0, int flags0)
    : context(context0),
      flags(flags0),
      priority(0),
      blendSource(GL_ONE),
      blendDestination(GL_ZERO),
      sort(SORT_NONE),
      begun(false) {}

EGL_Shader_Default::EGL_Shader_Default(EGL_Context* context, const lang::String& name, int flags)
    : m_shared(new Shared(context, flags)),
      m_baseMap(nullptr),
      m_secondMap(nullptr),
      m_lightPosition(DEFAULT_LIGHT_POSITION),
      m_lightColor(WHITE),
      m_ambientColor(BLACK),
      m_diffuseColor(WHITE),
      m_specularColor(BLACK),
      m_scaleBias(1.f, 0.f, 0.f, 0.f),
      m_lineWidth(1.f),
      m_name(name) {}

void EGL_Shader_Default::setBlend(int source, int destination) {
  m_shared->blendSource = source;
  m_shared->blendDestination = destination;
}

// The copy starts with the maps, colours and line width of this shader and can then change them on
// its own.
Shader* EGL_Shader_Default::clone() const {
  return new EGL_Shader_Default(*this);
}

void EGL_Shader_Default::setTexture(const char* name, BaseTexture* texture) {
  if (named(name, "BASEMAP"))
    m_baseMap = texture;
  else if (named(name, "BASEMAP1"))
    m_secondMap = texture;
}

// Matrices are kept in the context and not in the shader, so a value set through one shader also
// holds for the next one drawn. Other ids are ignored.
void EGL_Shader_Default::setMatrix(ParamType id, const math::float4x4& m) {
  EGL_Context* context = m_shared->context;
  if (id == PARAM_WORLDTM)
    context->setWorldMatrix(m);
  else if (id == PARAM_VIEWTM)
    context->setViewMatrix(m);
  else if (id == PARAM_PROJTM)
    context->setProjection(m);
}

void EGL_Shader_Default::setVector(ParamType id, const math::float4& v) {
  // All eight light ids end in one field, because only GL_LIGHT0 is used: the last light set wins.
  if (isLightPosition(id))
    m_lightPosition = v;
  else if (isLightColor(id))
    m_lightColor = v;
  else if (id == PARAM_CAMERAP && m_shared->sort != SORT_NONE)
    m_shared->context->setCameraPosition(v);
}

void EGL_Shader_Default::setVector(const char* name, const math::float4& v) {
  if (named(name, "AMBIENTC"))
    m_ambientColor = v;
  else if (named(name, "DIFFUSEC"))
    m_diffuseColor = v;
  else if (named(name, "SPECULARC"))
    m_specularColor = v;
  else if (named(name, "SCALEBIAS"))
    m_scaleBias = v;
}

void EGL_Shader_Default::setFloat(const char* name, float value) {
  if (named(name, "LINE_WIDTH")) m_lineWidth = value;
}

// When the batcher itself is drawing, its flush() returns at once, so this call does not recurse.
// The result is the number of passes the caller has to loop over.
int EGL_Shader_Default::begin() {
  // 2D items queued before this draw, and a clear, must reach the screen first.
  m_shared->context->getBatcher()->flush();
  m_shared->context->drawPendingClear(!hasFlag(NO_DEPTH));
  m_shared->begun = true;
  return 1;
}

void EGL_Shader_Default::end() {
  m_shared->begun = false;
}

void EGL_Shader_Default::setSort(SortType sort) {
  m_shared->sort = sort;
}

int EGL_Shader_Default::priority() const {
  return m_shared->priority;
}

Shader::SortType EGL_Shader_Default::sort() const {
  return m_shared->sort;
}

int EGL_Shader_Default::flags() const {
  return m_shared->flags;
}

// With GL_ONE and GL_ZERO the result is source * 1 + destination * 0, which is the plain source;
// other factors need GL_BLEND.
bool EGL_Shader_Default::blends() const {
  return m_shared->blendSource != GL_ONE || m_shared->blendDestination != GL_ZERO;
}

void EGL_Shader_Default::beginPass(int) {
  EGL_State& state = EGL_State::sm_current;
  applyColorMaterial();
  applyTextureUnit(0, m_baseMap);
  applyTextureUnit(1, m_secondMap);
  // applyTextureUnit() may return without selecting its unit, so this gives the code after it a
  // fixed active unit.
  state.setActiveTexture(GL_TEXTURE1);
  state.setEnabled(GL_NORMALIZE, true);
  state.setEnabled(GL_DITHER, false);
  state.setLineWidth(m_lineWidth);
  state.setEnabled(GL_CULL_FACE, !hasFlag(NO_CULLING));
  applyBlending();
  applyDepth();
  applyLighting();
  // Has to follow applyLighting(), which loads the view matrix alone for the light position; the
  // geometry needs the world matrix as well.
  m_shared->context->applyModelViewMatrix(m_scaleBias);
}

void EGL_Shader_Default::applyColorMaterial() const {
  EGL_State& state = EGL_State::sm_current;
  if (hasFlag(COLOR_MATERIAL)) {
    // Enabled before the colour is sent, so that the material's ambient and diffuse values follow
    // it.
    state.setEnabled(GL_COLOR_MATERIAL, true);
    gl().color4f(m_diffuseColor.x, m_diffuseColor.y, m_diffuseColor.z, m_diffuseColor.w);
  } else {
    // White is sent before tracking is switched off: if it was on, the material keeps the last
    // tracked colour, which would otherwise be that of an earlier shader.
    gl().color4f(1.f, 1.f, 1.f, 1.f);
    state.setEnabled(GL_COLOR_MATERIAL, false);
  }
}

// A unit is selected only when something on it changes, so that repeated passes send nothing for their
// texture units.
void EGL_Shader_Default::applyTextureUnit(int unit, BaseTexture* map) const {
  EGL_State& state = EGL_State::sm_current;
  const bool textured = hasFlag(TEXTURE) && map;
  const unsigned int texture = textured ? glTextureName(map) : 0;
  const bool combines = textured && unit == 1;
  // The combiner settings are not part of the EGL_State record, so a textured unit 1 does not take
  // this shortcut and sends them again each pass.
  if (!combines && state.isEnabled(GL_TEXTURE_2D + unit) == textured && state.m_boundTexture[unit] == texture)
    return;
  state.setActiveTexture(GL_TEXTURE0 + unit);
  if (textured) {
    state.setTexture2DEnabled(true);
    state.bindTexture(texture);
    if (combines) applyCombinerOfSecondMap();
  } else {
    state.bindTexture(0);
    state.setTexture2DEnabled(false);
  }
}

// The second map passes unit 0's colour through and masks its alpha (the alpha combiner keeps its initial
// modulation).
void EGL_Shader_Default::applyCombinerOfSecondMap() const {
  const GlFunctions& f = gl();
  // GL_REPLACE with GL_PREVIOUS as its source hands on the colour of unit 0. With unit 0 alpha 0.8
  // and second map alpha 0.5, the modulated alpha is 0.4.
  f.texEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  f.texEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
  f.texEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
  f.texEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
}

void EGL_Shader_Default::applyBlending() const {
  EGL_State& state = EGL_State::sm_current;
  if (!blends()) {
    // The blend factors can stay as they are, since GL ignores them while blending is off.
    state.setEnabled(GL_BLEND, false);
    return;
  }
  state.setEnabled(GL_BLEND, true);
  state.setBlendFunc(m_shared->blendSource, m_shared->blendDestination);
}

void EGL_Shader_Default::applyDepth() const {
  EGL_State& state = EGL_State::sm_current;
  if (hasFlag(NO_DEPTH)) {
    state.setEnabled(GL_DEPTH_TEST, false);
    // The mask also governs clears, so code that clears depth after this pass must switch it on
    // again first.
    state.setDepthMask(false);
    return;
  }
  state.setEnabled(GL_DEPTH_TEST, true);
  state.setDepthFunc(GL_LESS);
  state.setDepthMask(true);
}

void EGL_Shader_Default::applyLighting() const {
  EGL_State& state = EGL_State::sm_current;
  if (!hasFlag(LIGHTING)) {
    state.setEnabled(GL_LIGHTING, false);
    return;
  }
  state.setEnabled(GL_LIGHTING, true);
  state.setEnabled(GL_LIGHT0, true);
  // The light position is in world space: GL carries it into eye space with the view matrix.
  m_shared->context->applyViewMatrix();
  const GlFunctions& f = gl();
  // GL transforms the position by the modelview matrix loaded at the time of this call, hence
  // applyViewMatrix() just before. A w of 0, as in the default, makes it a direction and not a
  // point.
  f.lightfv(GL_LIGHT0, GL_POSITION, &m_lightPosition.x);
  f.lightfv(GL_LIGHT0, GL_AMBIENT, &m_ambientColor.x);
  f.lightfv(GL_LIGHT0, GL_DIFFUSE, &m_lightColor.x);
  f.lightfv(GL_LIGHT0, GL_SPECULAR, NO_LIGHT_SPECULAR);
  f.materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &m_specularColor.x);
}

namespace {

struct Template {
  const char* name;
  int flags;
  int blendSource;
  int blendDestination;
};

// Several rows share their flags and differ only in blending. For a half transparent red,
// "sprite-alpha" expects colour already multiplied by alpha (0.5, 0, 0, 0.5), while
// "sprite-straightalpha" takes (1, 0, 0, 0.5) and lets GL multiply.
const Template TEMPLATES[] = {
    {"unlit-plain", 0x1000, GL_ONE, GL_ZERO},
    {"unlit-tex", 0x4000, GL_ONE, GL_ZERO},
    {"unlit-tex-alpha", 0xC000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {"diff-plain", 0x3000, GL_ONE, GL_ZERO},
    {"diff-tex", 0x6000, GL_ONE, GL_ZERO},
    {"diff-tex-alpha", 0xB000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {"sprite", 0x1C000, GL_ONE, GL_ZERO},
    {"sprite-alpha", 0x1C000, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
    {"sprite-straightalpha", 0x1C000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {"sprite-plain", 0x19000, GL_ONE, GL_ZERO},
    {"sprite-alphaplain", 0x19000, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {"lines-debug", 0x9000, GL_ONE, GL_ZERO},
};

}  // namespace

void createShaders(EGL_Context* context) {
  for (const Template& t : TEMPLATES) {
    // The smart pointer holds the new shader while it is set up and handed to the context.
    lang::Ptr<EGL_Shader_Default> shader = new EGL_Shader_Default(context, t.name, t.flags);
    shader->setBlend(t.blendSource, t.blendDestination);
    context->addShaderTemplate(shader);
  }
}

}  // namespace gr
