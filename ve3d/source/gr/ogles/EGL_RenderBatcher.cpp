#include <gr/ogles/EGL_RenderBatcher.h>

#include <gr/Context.h>
#include <gr/Image.h>
#include <gr/Shader.h>
#include <gr/Texture.h>

namespace gr {

namespace {

// A quad's corners top-left, top-right, bottom-left, bottom-right as two triangles.
const int QUAD_TRIANGLES[] = {0, 1, 2, 2, 1, 3};
const int LINE_VERTICES[] = {0, 1};

template <class T>
void append(lang::Array<T>& array, const T* items, const int* order, int count) {
  if (!items) return;
  for (int i = 0; i < count; ++i) array.add(items[order[i]]);
}

}  // namespace

EGL_RenderBatcher::EGL_RenderBatcher(Context* context)
    : m_type(TEXTURED_QUADS), m_context(context), m_lineWidth(1), m_idle(true) {}

void EGL_RenderBatcher::render(Type type, Shader* shader, const math::float3* positions,
                               const math::float2* textureCoordinates, const math::float4* colors,
                               Image* image, int lineWidth) {
  if (type == TEXTURED_QUADS) ++m_context->statistics.renderedImages;
  if (!m_positions.isEmpty() && !fits(type, shader, image, lineWidth)) flush();
  add(type, shader, positions, textureCoordinates, colors, image, lineWidth);
}

bool EGL_RenderBatcher::fits(Type type, Shader* shader, Image* image, int lineWidth) const {
  // Rotation, translation and scale are already in the vertices; only what the draw applies counts.
  return type == m_type && (type != LINES || lineWidth == m_lineWidth) && image == m_image &&
         shader == m_shader && m_context->getRenderState2D().sameBatchState(m_renderState);
}

void EGL_RenderBatcher::add(Type type, Shader* shader, const math::float3* positions,
                            const math::float2* textureCoordinates, const math::float4* colors, Image* image,
                            int lineWidth) {
  if (m_positions.isEmpty()) {
    m_type = type;
    m_shader = shader;
    m_image = image;
    m_renderState = m_context->getRenderState2D();
    m_lineWidth = lineWidth;
  }
  const int* order = type == LINES ? LINE_VERTICES : QUAD_TRIANGLES;
  int count = type == LINES ? 2 : 6;
  append(m_positions, positions, order, count);
  append(m_textureCoordinates, textureCoordinates, order, count);
  append(m_colors, colors, order, count);
}

void EGL_RenderBatcher::flush() {
  if (!m_idle || !m_shader) return;
  if (m_type == TEXTURED_QUADS) ++m_context->statistics.renderedImageFlushes;
  m_idle = false;
  try {
    draw();
  } catch (...) {
    reset();
    throw;
  }
  reset();
}

void EGL_RenderBatcher::draw() {
  const int vertices = m_positions.size();
  VertexFormat format;
  format.addPosition(VertexFormat::FLOAT3);
  if (!m_textureCoordinates.isEmpty()) format.addTextureCoordinate(VertexFormat::FLOAT2);
  if (!m_colors.isEmpty()) format.addDiffuse(VertexFormat::BYTE4);
  Primitive::PrimType primType = m_type == LINES ? Primitive::PRIM_LINE_LIST : Primitive::PRIM_TRIANGLE_LIST;
  Primitive* primitive = m_context->getDynamicPrimitive(primType, format, vertices, 0);
  {
    ContextObject::Lock lock(primitive, ContextObject::LOCK_WRITE);
    primitive->setVertexData(VertexFormat::POSITION, 0, m_positions.data(), VertexFormat::FLOAT3, vertices);
    if (!m_textureCoordinates.isEmpty())
      primitive->setVertexData(VertexFormat::TEXCOORD0, 0, m_textureCoordinates.data(), VertexFormat::FLOAT2,
                               vertices);
    // Colours arrive as 0 to 255 floats; the byte storage truncates them.
    if (!m_colors.isEmpty())
      primitive->setVertexData(VertexFormat::DIFFUSE, 0, m_colors.data(), VertexFormat::FLOAT4, vertices);
    primitive->setVertexRangeBegin(0);
    primitive->setVertexRangeEnd(vertices);
  }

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

void EGL_RenderBatcher::reset() {
  m_idle = false;
  m_positions.resize(0);
  m_textureCoordinates.resize(0);
  m_colors.resize(0);
  m_image = nullptr;
  m_shader = nullptr;
  m_idle = true;
}

}  // namespace gr
