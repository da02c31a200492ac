/*
 * Keeps a record of the GL state and sends a call only when a requested value differs from it.
 * Each setter follows the same path: compare with the record, return if equal, else store the
 * value and call GL. This works only while the record and GL agree, so code that changes the same
 * state directly must update the record too. Texture state depends on the active unit, which has
 * to be selected before a texture is bound, switched on or given a matrix. sm_current is the
 * record that the setters are called on by the shaders and textures.
 */
#include <gr/ogles/EGL_State.h>

#include <gr/ogles/GlFunctions.h>

#include <cstring>

namespace gr {

// Stands before the two state objects because their constructors copy it, and statics of one file
// are initialised in the order of their definition.
const math::float4x4 EGL_State::IDENTITY(1.f);
EGL_State EGL_State::sm_current;
EGL_State EGL_State::sm_defaults;

namespace {

// Every capability a fresh context reports, with its initial value.
const struct {
  unsigned int capability;
  bool enabled;
} INITIAL_CAPABILITIES[] = {
    {GL_VERTEX_ARRAY, false},
    {GL_NORMAL_ARRAY, false},
    {GL_COLOR_ARRAY, false},
    {GL_TEXTURE_COORD_ARRAY, false},
    {GL_POINT_SIZE_ARRAY_OES, false},
    {GL_NORMALIZE, false},
    {GL_RESCALE_NORMAL, false},
    {GL_CLIP_PLANE0, false},
    {GL_CLIP_PLANE1, false},
    {GL_CLIP_PLANE2, false},
    {GL_CLIP_PLANE3, false},
    {GL_CLIP_PLANE4, false},
    {GL_CLIP_PLANE5, false},
    {GL_FOG, false},
    {GL_LIGHTING, false},
    {GL_COLOR_MATERIAL, false},
    {GL_LIGHT0, false},
    {GL_POINT_SMOOTH, false},
    {GL_POINT_SPRITE_OES, false},
    {GL_LINE_SMOOTH, false},
    {GL_CULL_FACE, false},
    {GL_POLYGON_OFFSET_FILL, false},
    {GL_MULTISAMPLE, true},
    {GL_SAMPLE_ALPHA_TO_COVERAGE, false},
    {GL_SAMPLE_ALPHA_TO_ONE, false},
    {GL_SAMPLE_COVERAGE, false},
    {GL_SAMPLE_COVERAGE_INVERT, false},
    {GL_TEXTURE_2D + 0, false},
    {GL_TEXTURE_2D + 1, false},
    {GL_TEXTURE_2D + 2, false},
    {GL_TEXTURE_2D + 3, false},
    {GL_TEXTURE_2D + 4, false},
    {GL_TEXTURE_2D + 5, false},
    {GL_TEXTURE_2D + 6, false},
    {GL_TEXTURE_2D + 7, false},
    {GL_SCISSOR_TEST, false},
    {GL_ALPHA_TEST, false},
    {GL_STENCIL_TEST, false},
    {GL_DEPTH_TEST, false},
    {GL_BLEND, false},
    {GL_DITHER, true},
    {GL_COLOR_LOGIC_OP, false},
};

// No real request matches it, so the first viewport and scissor always reach GL.
const gr::Rect UNSET_RECT(-10000, -10000, 10000, 10000);

}  // namespace

EGL_State::EGL_State()
    : m_viewport(UNSET_RECT),
      m_scissor(UNSET_RECT),
      m_clientActiveTexture(GL_TEXTURE0),
      m_activeTexture(GL_TEXTURE0),
      m_boundTexture(),
      m_blendSrc(GL_ONE),
      m_blendDst(GL_ZERO),
      m_depthFunc(0),
      m_frontFace(GL_CCW),
      m_matrixMode(GL_MODELVIEW),
      m_selectedMatrixMode(GL_MODELVIEW),
      m_vertexArray(false),
      m_normalArray(false),
      m_colorArray(false),
      m_pointSizeArray(false),
      m_texCoordArray(),
      m_arrayBuffer(0),
      m_elementArrayBuffer(0),
      m_clearColor(),
      m_lineWidth(1.f),
      m_depthMask(true) {
  // The table must agree with GL's own initial values: GL_DITHER and GL_MULTISAMPLE start enabled,
  // and recording them as off would swallow the first request to disable them.
  for (const auto& initial : INITIAL_CAPABILITIES) m_capabilities[initial.capability] = initial.enabled;
  for (math::float4x4& matrix : m_matrices) matrix = IDENTITY;
}

// Sets both records to their initial values without a GL call, so it fits only a context that is
// itself in its initial state.
void EGL_State::resetAll() {
  sm_current = EGL_State();
  sm_defaults = EGL_State();
}

bool EGL_State::isEnabled(unsigned int capability) {
  return m_capabilities[capability];
}

// Passes the capability to GL unchanged. For texturing on units above 0 use setTexture2DEnabled(),
// as GL_TEXTURE_2D + 1 is only a key of the record and not a GL name.
void EGL_State::setEnabled(unsigned int capability, bool enabled) {
  switchCapability(capability, capability, enabled);
}

// Each unit's GL_TEXTURE_2D has its own key, while GL is told GL_TEXTURE_2D on the active unit.
void EGL_State::setTexture2DEnabled(bool enabled) {
  // With GL_TEXTURE1 active the key is GL_TEXTURE_2D + 1.
  switchCapability(GL_TEXTURE_2D + (m_activeTexture - GL_TEXTURE0), GL_TEXTURE_2D, enabled);
}

void EGL_State::switchCapability(unsigned int key, unsigned int capability, bool enabled) {
  // A reference into the table, so the assignment below updates the record itself.
  bool& recorded = m_capabilities[key];
  if (recorded == enabled) return;
  recorded = enabled;
  if (enabled)
    gl().enable(capability);
  else
    gl().disable(capability);
}

// Empties the table without telling GL, and without putting the initial values back.
void EGL_State::forgetCapabilities() {
  m_capabilities = lang::Hashtable<unsigned int, bool, lang::Hash<unsigned int> >();
}

// Selects the unit that bindTexture(), setTexture2DEnabled() and the texture matrix refer to.
// Units are given as GL_TEXTURE0 + n, and n indexes the arrays of the record.
void EGL_State::setActiveTexture(int unit) {
  if (m_activeTexture == unit) return;
  m_activeTexture = unit;
  gl().activeTexture(unit);
}

// Separate from the active texture unit: this one only decides which texture coordinate array is
// meant.
void EGL_State::setClientActiveTexture(int unit) {
  if (m_clientActiveTexture == unit) return;
  m_clientActiveTexture = unit;
  gl().clientActiveTexture(unit);
}

void EGL_State::bindTexture(unsigned int texture) {
  // Each unit has its own binding, so the same texture may have to be bound once per unit.
  unsigned int& bound = m_boundTexture[m_activeTexture - GL_TEXTURE0];
  if (bound == texture) return;
  bound = texture;
  gl().bindTexture(GL_TEXTURE_2D, texture);
}

void EGL_State::setBlendFunc(int source, int destination) {
  if (m_blendSrc == source && m_blendDst == destination) return;
  m_blendSrc = source;
  m_blendDst = destination;
  gl().blendFunc(source, destination);
}

void EGL_State::setDepthFunc(int function) {
  // The record starts at 0, which is no GL comparison function, so the first request reaches GL.
  if (m_depthFunc == function) return;
  m_depthFunc = function;
  gl().depthFunc(function);
}

void EGL_State::setDepthMask(bool enabled) {
  if (m_depthMask == enabled) return;
  m_depthMask = enabled;
  gl().depthMask(enabled ? GL_TRUE : GL_FALSE);
}

void EGL_State::setFrontFace(int winding) {
  if (m_frontFace == winding) return;
  m_frontFace = winding;
  gl().frontFace(winding);
}

void EGL_State::setLineWidth(float width) {
  if (m_lineWidth == width) return;
  m_lineWidth = width;
  gl().lineWidth(width);
}

// Compares the bytes, so 0 and -0 count as different; that costs one extra call and nothing else.
void EGL_State::setClearColor(const float rgba[4]) {
  if (std::memcmp(m_clearColor, rgba, sizeof m_clearColor) == 0) return;
  std::memcpy(m_clearColor, rgba, sizeof m_clearColor);
  gl().clearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void EGL_State::setViewport(int x, int y, int width, int height) {
  // The record holds edges, not sizes: x 10 with width 100 is stored as 10 and 110.
  gr::Rect wanted(x, y, x + width, y + height);
  if (m_viewport == wanted) return;
  m_viewport = wanted;
  gl().viewport(x, y, width, height);
}

void EGL_State::setScissor(int x, int y, int width, int height) {
  if (m_scissor == gr::Rect(x, y, x + width, y + height)) return;
  // GL rejects negative sizes, which an empty intersection of clip areas can produce. A request of
  // (10, 20, -5, 30) is sent with width 0 and recorded as (10, 20, 10, 50).
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  m_scissor = gr::Rect(x, y, x + width, y + height);
  gl().scissor(x, y, width, height);
}

// Buffer 0 unbinds, after which vertex pointers refer to client memory again.
void EGL_State::bindArrayBuffer(unsigned int buffer) {
  if (m_arrayBuffer == buffer) return;
  m_arrayBuffer = buffer;
  gl().bindBuffer(GL_ARRAY_BUFFER, buffer);
}

void EGL_State::bindElementArrayBuffer(unsigned int buffer) {
  if (m_elementArrayBuffer == buffer) return;
  m_elementArrayBuffer = buffer;
  gl().bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

// Finds the record of a client array. Texture coordinates have one flag per client unit; an
// unknown array gives null, and setClientArrayEnabled() then does nothing.
bool* EGL_State::clientArrayFlag(unsigned int array) {
  switch (array) {
    case GL_VERTEX_ARRAY:
      return &m_vertexArray;
    case GL_NORMAL_ARRAY:
      return &m_normalArray;
    case GL_COLOR_ARRAY:
      return &m_colorArray;
    case GL_POINT_SIZE_ARRAY_OES:
      return &m_pointSizeArray;
    case GL_TEXTURE_COORD_ARRAY:
      return &m_texCoordArray[m_clientActiveTexture - GL_TEXTURE0];
    default:
      return nullptr;
  }
}

void EGL_State::setClientArrayEnabled(unsigned int array, bool enabled) {
  bool* recorded = clientArrayFlag(array);
  if (!recorded || *recorded == enabled) return;
  *recorded = enabled;
  if (enabled)
    gl().enableClientState(array);
  else
    gl().disableClientState(array);
}

math::float4x4& EGL_State::selectedMatrixSlot() {
  // Slot 0 is the modelview matrix, slot 1 the projection, and the texture matrices follow by
  // unit: GL_TEXTURE1 uses slot 3.
  if (m_selectedMatrixMode == GL_TEXTURE) return m_matrices[2 + m_activeTexture - GL_TEXTURE0];
  return m_matrices[m_selectedMatrixMode - GL_MODELVIEW];
}

void EGL_State::loadMatrix(const math::float4x4& matrix) {
  math::float4x4& slot = selectedMatrixSlot();
  if (std::memcmp(&slot, &matrix, sizeof slot) == 0) return;
  slot = matrix;
  // m_selectedMatrixMode is the mode wanted, m_matrixMode the one GL has. The switch is sent only
  // here, so selecting a mode without loading a new matrix costs no GL call.
  if (m_matrixMode != m_selectedMatrixMode) {
    m_matrixMode = m_selectedMatrixMode;
    gl().matrixMode(m_matrixMode);
  }
  // GL reads matrices column by column, so the transposed copy is sent while the record keeps the
  // original layout for the comparison above.
  gl().loadMatrixf(matrix.transpose().data());
}

}  // namespace gr
