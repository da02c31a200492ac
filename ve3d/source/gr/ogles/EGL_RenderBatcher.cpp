/*
 * Gathers consecutive 2D quads and lines into one dynamic primitive, so that items with the same
 * shader, image and render state go out in one draw. An item passes through fits(), which decides
 * whether the open batch must be flushed first, and then add(), which opens the batch when it is
 * empty, grows it when it is full and appends the vertices. flush() draws the batch and empties
 * it. m_vertices is the fill level, with zero meaning that no batch is open, and m_idle keeps one
 * flush from starting inside another.
 */
#include <gr/ogles/EGL_RenderBatcher.h>

#include <gr/Image.h>
#include <gr/Shader.h>
#include <gr/Texture.h>
#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_Shader.h>

#include <algorithm>

namespace gr {

namespace {

// A quad's corners top-left, top-right, bottom-left, bottom-right as two triangles.
const int QUAD_TRIANGLES[] = {0, 1, 2, 2, 1, 3};
const int LINE_VERTICES[] = {0, 1};
const int QUAD_CORNERS = 4;

// Writes the item's corners in drawing order from out onwards.
template <class T>
void writeVertices(T* out, const T* corners, const int* order, int count) {
  for (int i = 0; i < count; ++i) out[i] = corners[order[i]];
}

// The pitch is dropped because the arrays are packed. fits() and add() take a null result to mean
// that the batch does not carry this attribute.
template <class T>
T* vertexArrayOf(Primitive* primitive, VertexFormat::DataType type) {
  unsigned char* data = nullptr;
  int pitch = 0;
  primitive->getVertexDataPtr(type, &data, &pitch);
  return reinterpret_cast<T*>(data);
}

}  // namespace

EGL_RenderBatcher::EGL_RenderBatcher(EGL_Context* context)
    : m_type(TEXTURED_QUADS),
      m_context(context),
      m_lineWidth(1),
      m_primitive(nullptr),
      m_vertices(0),
      m_positions(nullptr),
      m_textureCoordinates(nullptr),
      m_colors(nullptr),
      m_largestBatch(),
      m_idle(true) {}

void EGL_RenderBatcher::render(Type type, Shader* shader, const math::float3* positions,
                               const math::float2* textureCoordinates, const math::float4* colors,
                               Image* image, int lineWidth) {
  if (type == TEXTURED_QUADS) ++m_context->statistics.renderedImages;
  queue(type, shader, positions, textureCoordinates, colors, image, lineWidth);
}

void EGL_RenderBatcher::queue(Type type, Shader* shader, const math::float3* positions,
                              const math::float2* textureCoordinates, const math::float4* colors,
                              Image* image, int lineWidth) {
  // The flush has to come before add(), because a batch is drawn with a single set of state. The
  // two array pointers turn into flags here: only their presence is compared.
  if (m_vertices > 0 && !fits(type, shader, image, lineWidth, textureCoordinates, colors)) flush();
  add(type, shader, positions, textureCoordinates, colors, image, lineWidth);
}

// Tells whether an uncoloured, textured quad would join the open batch under the current render
// state. The line width of 1 is a filler, as fits() compares widths for lines only.
bool EGL_RenderBatcher::continues(Shader* shader, Image* image) const {
  return m_vertices > 0 && fits(TEXTURED_QUADS, shader, image, 1, true, false);
}

bool EGL_RenderBatcher::fits(Type type, Shader* shader, Image* image, int lineWidth, bool textured,
                             bool colored) const {
  // Rotation, translation and scale are already in the vertices; only what the draw applies counts.
  return type == m_type && (type != LINES || lineWidth == m_lineWidth) && image == m_image &&
         shader == m_shader && textured == (m_textureCoordinates != nullptr) &&
         colored == (m_colors != nullptr) && m_context->getRenderState2D().sameBatchState(m_renderState);
}

void EGL_RenderBatcher::add(Type type, Shader* shader, const math::float3* positions,
                            const math::float2* textureCoordinates, const math::float4* colors, Image* image,
                            int lineWidth) {
  const int* order = type == LINES ? LINE_VERTICES : QUAD_TRIANGLES;
  // A triangle list shares no vertices, so a quad's 4 corners become 6 vertices.
  const int count = type == LINES ? 2 : 6;
  if (m_vertices == 0) start(type, shader, image, lineWidth, textureCoordinates, colors, count);
  makeRoom(count);
  writeVertices(m_positions + m_vertices, positions, order, count);
  if (m_textureCoordinates && textureCoordinates)
    writeVertices(m_textureCoordinates + m_vertices, textureCoordinates, order, count);
  if (m_colors && colors) {
    // Colours arrive as 0 to 255 floats; the byte storage truncates them.
    uint32_t corners[QUAD_CORNERS];
    // A line brings only two colours; reading four would run past its array.
    for (int i = 0; i < (type == LINES ? 2 : QUAD_CORNERS); ++i)
      VertexFormat::setData(VertexFormat::BYTE4, &corners[i], colors[i]);
    writeVertices(m_colors + m_vertices, corners, order, count);
  }
  m_vertices += count;
}

void EGL_RenderBatcher::start(Type type, Shader* shader, Image* image, int lineWidth, bool textured,
                              bool colored, int count) {
  VertexFormat format;
  format.addPosition(VertexFormat::FLOAT3);
  if (textured) format.addTextureCoordinate(VertexFormat::FLOAT2);
  if (colored) format.addDiffuse(VertexFormat::BYTE4);
  Primitive::PrimType primType = type == LINES ? Primitive::PRIM_LINE_LIST : Primitive::PRIM_TRIANGLE_LIST;
  // Asks for at least the largest batch of this type drawn so far, so that a steady load does not
  // have to grow and copy each time. Before the first draw that record is 0 and count decides.
  usePrimitive(m_context->getDynamicPrimitive(primType, format, std::max(count, m_largestBatch[type]), 0));
  m_format = format;
  m_type = type;
  m_shader = shader;
  m_image = image;
  // draw() works from this copy, since the context's state may have changed by the time of the
  // flush.
  m_renderState = m_context->getRenderState2D();
  m_lineWidth = lineWidth;
}

// Moves the batch to a primitive twice as large when count more vertices do not fit.
void EGL_RenderBatcher::makeRoom(int count) {
  const int needed = m_vertices + count;
  if (needed <= m_primitive->vertices()) return;
  // Doubling keeps copies rare: with 6 vertices full, another quad asks for max(12, 12) = 12, and
  // with 12 full the next asks for max(18, 24) = 24.
  Primitive* larger = m_context->getDynamicPrimitive(m_primitive->type(), m_format,
                                                     std::max(needed, 2 * m_primitive->vertices()), 0);
  // usePrimitive() overwrites the member pointers, so the old arrays are kept here as the source
  // of the copy.
  const math::float3* positions = m_positions;
  const math::float2* textureCoordinates = m_textureCoordinates;
  const uint32_t* colors = m_colors;
  usePrimitive(larger);
  std::copy(positions, positions + m_vertices, m_positions);
  if (textureCoordinates)
    std::copy(textureCoordinates, textureCoordinates + m_vertices, m_textureCoordinates);
  if (colors) std::copy(colors, colors + m_vertices, m_colors);
}

// The primitive's arrays are packed (12, 8 and 4 bytes a vertex): the batch writes them as typed arrays.
void EGL_RenderBatcher::usePrimitive(Primitive* primitive) {
  m_primitive = primitive;
  m_positions = vertexArrayOf<math::float3>(primitive, VertexFormat::POSITION);
  m_textureCoordinates = vertexArrayOf<math::float2>(primitive, VertexFormat::TEXCOORD0);
  m_colors = vertexArrayOf<uint32_t>(primitive, VertexFormat::DIFFUSE);
}

void EGL_RenderBatcher::flush() {
  // m_shader is null while nothing is queued. m_idle is false during a draw, from which
  // EGL_Shader_Default::begin() calls flush() again; without this test the batch would be drawn
  // recursively.
  if (!m_idle || !m_shader) return;
  if (m_type == TEXTURED_QUADS) ++m_context->statistics.renderedImageFlushes;
  m_idle = false;
  try {
    draw();
  } catch (...) {
    // Without this reset a throwing draw would leave m_idle false, and later flushes would return
    // without drawing.
    reset();
    throw;
  }
  reset();
}

void EGL_RenderBatcher::draw() {
  m_largestBatch[m_type] = std::max(m_largestBatch[m_type], m_vertices);
  Primitive* primitive = m_primitive;
  primitive->setVertexRangeBegin(0);
  primitive->setVertexRangeEnd(m_vertices);

  // Comes before the shader's begin(), which also asks for a pending clear but knows nothing of
  // the quad that may cover it.
  drawPendingClear();
  m_context->setClipRect(m_renderState.clip);
  m_context->setOrthographicProjection();
  if (m_type == LINES) m_shader->setFloat("LINE_WIDTH", float(m_lineWidth));
  m_shader->setFloat("ALPHA_FACTOR", m_renderState.alphaFactor);
  if (m_image) m_shader->setTexture("BASEMAP", m_image->getTexture());
  primitive->setShader(m_shader);

  const math::float4x4 identity(1.f);
  int passes = m_shader->begin();
  m_shader->setMatrix(Shader::PARAM_WORLDTM, identity);
  m_shader->setMatrix(Shader::PARAM_VIEWTM, identity);
  for (int pass = 0; pass < passes; ++pass) {
    m_shader->beginPass(pass);
    primitive->render();
    m_shader->endPass();
  }
  m_shader->end();
}

// A first quad that covers the screen opaquely makes the colour of a clear before it pointless.
void EGL_RenderBatcher::drawPendingClear() {
  if (m_type == LINES) {
    m_context->drawPendingClear(false);
    return;
  }
  // Vertices 3 and 4 repeat corners 2 and 1, so the fourth corner is vertex 5.
  const math::float3 firstQuad[QUAD_CORNERS] = {m_positions[0], m_positions[1], m_positions[2],
                                                m_positions[5]};
  m_context->drawPendingClearUnder(firstQuad, m_renderState.clip,
                                   static_cast<EGL_Shader*>(m_shader.get())->blends());
}

void EGL_RenderBatcher::reset() {
  m_idle = false;
  m_vertices = 0;
  m_primitive = nullptr;
  m_positions = nullptr;
  m_textureCoordinates = nullptr;
  m_colors = nullptr;
  m_image = nullptr;
  m_shader = nullptr;
  m_idle = true;
}

}  // namespace gr
