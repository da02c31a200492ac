/*
 * Holds vertex and index data in system memory and draws it through the fixed-function GL client
 * arrays. A static primitive also owns one GL buffer per vertex data type, plus one for indices if
 * it has them; allocate creates their names and unlock fills them after a write lock. A dynamic
 * primitive is drawn straight from system memory. Bindings and enabled arrays go through the
 * shared EGL_State record, so code here must change them there and not by direct GL calls.
 */
#include <gr/ogles/EGL_Primitive.h>

#include <gr/ogles/EGL_Context.h>
#include <gr/ogles/EGL_State.h>
#include <gr/ogles/GlFunctions.h>

#include <cstdint>

namespace gr {

namespace {

bool isTextureCoordinate(VertexFormat::DataType type) {
  return type >= VertexFormat::TEXCOORD0 && type <= VertexFormat::TEXCOORD3;
}

// The GL client array of a data type, 0 for types GL has no array for.
unsigned int clientArrayOf(VertexFormat::DataType type) {
  switch (type) {
    case VertexFormat::POSITION:
      return GL_VERTEX_ARRAY;
    case VertexFormat::NORMAL:
      return GL_NORMAL_ARRAY;
    case VertexFormat::DIFFUSE:
      return GL_COLOR_ARRAY;
    default:
      return isTextureCoordinate(type) ? GL_TEXTURE_COORD_ARRAY : 0;
  }
}

// GL keeps a separate texture coordinate array for each client unit, so the unit has to be
// selected before that array is enabled, disabled or pointed at data. Other types leave the unit
// as it is.
void selectClientUnitOf(VertexFormat::DataType type) {
  if (isTextureCoordinate(type))
    EGL_State::sm_current.setClientActiveTexture(GL_TEXTURE0 + (type - VertexFormat::TEXCOORD0));
}

// The GL component type of a stored element, from its bytes per component.
GLenum componentTypeOf(VertexFormat::DataType type, VertexFormat::DataFormat format) {
  // A 12 byte element of 3 components has 4 bytes each and is read as float; 4 bytes of 4
  // components give 1 each, unsigned for colours and signed otherwise.
  int componentBytes = VertexFormat::getDataSize(format) / VertexFormat::getDataDim(format);
  if (componentBytes == 4) return GL_FLOAT;
  if (componentBytes == 2) return GL_SHORT;
  return type == VertexFormat::DIFFUSE ? GL_UNSIGNED_BYTE : GL_BYTE;
}

GLenum glModeOf(Primitive::PrimType type) {
  // Indexed directly by PrimType, so the order must follow that enum.
  static const GLenum MODES[] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                 GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
  return MODES[type];
}

template <class Visit>
void forEachPresentType(const VertexFormat& format, Visit visit) {
  for (int t = VertexFormat::POSITION; t < VertexFormat::DATA_TYPE_COUNT; ++t)
    if (format.has(VertexFormat::DataType(t))) visit(VertexFormat::DataType(t));
}

unsigned int generateBuffer() {
  unsigned int buffer = 0;
  gl().genBuffers(1, &buffer);
  return buffer;
}

}  // namespace

bool enableClientState(VertexFormat::DataType type) {
  selectClientUnitOf(type);
  // Types without a GL array are skipped, yet the result is still true.
  if (unsigned int array = clientArrayOf(type)) EGL_State::sm_current.setClientArrayEnabled(array, true);
  return true;
}

void disableClientState(VertexFormat::DataType type) {
  selectClientUnitOf(type);
  if (unsigned int array = clientArrayOf(type)) EGL_State::sm_current.setClientArrayEnabled(array, false);
}

// The buffer handles start at zero, which marks them as not generated, before setFormat is called.
// The format is copied so that its elements can be aligned to 4 bytes without touching the
// caller's.
EGL_Primitive::EGL_Primitive(EGL_Context* context, PrimType type, const VertexFormat& format, int vertices,
                             int indices, int usage)
    : m_context(context),
      m_indexBuffer(0),
      m_vertexBuffers(),
      m_type(type),
      m_lockType(LockType(0)),
      m_usage(usage) {
  VertexFormat aligned(format);
  aligned.setAlignEach(4);
  setFormat(aligned, vertices, indices);
}

EGL_Primitive::~EGL_Primitive() {
  deleteBuffers();
}

void EGL_Primitive::allocate(const VertexFormat& format, int vertices, int indices) {
  DIPrimitive::allocate(format, vertices, indices);
  // Dynamic primitives keep all handles at zero, and draw relies on that for the index buffer.
  if (!isStatic()) return;
  if (indices > 0) m_indexBuffer = generateBuffer();
  forEachPresentType(format, [this](VertexFormat::DataType t) { m_vertexBuffers[t] = generateBuffer(); });
}

void EGL_Primitive::deallocate() {
  DIPrimitive::deallocate();
  deleteBuffers();
}

// A recorded binding of a buffer about to go is cleared first, so the record never names a dead buffer.
void EGL_Primitive::deleteBuffers() {
  EGL_State& state = EGL_State::sm_current;
  if (m_indexBuffer) {
    if (state.m_elementArrayBuffer == m_indexBuffer) state.bindElementArrayBuffer(0);
    gl().deleteBuffers(1, &m_indexBuffer);
    // Zeroing the handle lets the destructor call this again after deallocate without deleting a
    // name twice.
    m_indexBuffer = 0;
  }
  for (unsigned int& buffer : m_vertexBuffers) {
    if (!buffer) continue;
    if (state.m_arrayBuffer == buffer) state.bindArrayBuffer(0);
    gl().deleteBuffers(1, &buffer);
    buffer = 0;
  }
}

void EGL_Primitive::unlock() {
  // The index upload is skipped when the lock promised to keep the indices. The lock type is
  // cleared only afterwards because it decides what gets uploaded.
  if (isStatic() && (m_lockType & LOCK_WRITE)) upload(!(m_lockType & LOCK_KEEP_INDICES));
  m_lockType = LockType(0);
}

void EGL_Primitive::upload(bool indicesToo) {
  EGL_State& state = EGL_State::sm_current;
  if (indicesToo && m_indexBuffer) {
    unsigned short* data = nullptr;
    int pitch = 0;
    getIndexDataPtr(&data, &pitch);
    state.bindElementArrayBuffer(m_indexBuffer);
    // Replaces the whole buffer, whatever part was changed: 300 indices at a pitch of 2 make 600
    // bytes.
    gl().bufferData(GL_ELEMENT_ARRAY_BUFFER, pitch * indices(), data, GL_STATIC_DRAW);
    state.bindElementArrayBuffer(0);
  }
  forEachPresentType(vertexFormat(), [this](VertexFormat::DataType t) {
    unsigned char* data = nullptr;
    int pitch = 0;
    getVertexDataPtr(t, &data, &pitch);
    state.bindArrayBuffer(m_vertexBuffers[t]);
    gl().bufferData(GL_ARRAY_BUFFER, pitch * vertices(), data, GL_STATIC_DRAW);
    state.bindArrayBuffer(0);
  });
}

void EGL_Primitive::render() {
  // Sorting can reorder the data, so it comes before the arrays are set up. The arrays are
  // disabled again at the end so that a later primitive with fewer data types does not draw with
  // leftover ones.
  sortTriangles();
  // Dynamic data is drawn from system memory, which array pointers address only with no buffer bound.
  if (!isStatic()) EGL_State::sm_current.bindArrayBuffer(0);
  setUpArrays();
  loadTextureMatrices();
  draw();
  forEachPresentType(vertexFormat(), [](VertexFormat::DataType t) { disableClientState(t); });
}

void EGL_Primitive::sortTriangles() {
  Shader::SortType sort = m_shader->sort();
  // Three indices, or three vertices without indices, make a triangle: 36 indices give 12.
  int triangles = (indices() > 0 ? indices() : vertices()) / 3;
  // Only a list can be reordered freely; in strips and fans neighbouring triangles share vertices
  // by position.
  if (sort == Shader::SORT_NONE || m_type != PRIM_TRIANGLE_LIST || triangles < 1) return;
  ContextObject::Lock lock(this, LOCK_READWRITE);
  const math::float3& camera = m_context->cameraPosition().xyz();
  SortBuffer& buffer = m_context->sortBuffer();
  switch (sort) {
    case Shader::SORT_BACKTOFRONT:
      sortBackToFront(camera, m_context->worldMatrix(), m_context->boneMatrices(),
                      m_context->boneMatrixCount(), buffer);
      break;
    case Shader::SORT_FRONTTOBACK:
      sortFrontToBack(camera, m_context->worldMatrix(), m_context->boneMatrices(),
                      m_context->boneMatrixCount(), buffer);
      break;
    case Shader::SORT_INSIDEOUT:
      sortInsideOut(buffer);
      break;
    case Shader::SORT_OUTSIDEIN:
      sortOutsideIn(buffer);
      break;
    default:
      break;
  }
}

void EGL_Primitive::setUpArrays() {
  forEachPresentType(vertexFormat(), [this](VertexFormat::DataType t) {
    // Also selects the client unit that texCoordPointer below applies to, so it has to come first.
    enableClientState(t);
    unsigned char* data = nullptr;
    int pitch = 0;
    getVertexDataPtr(t, &data, &pitch);
    const void* pointer = data;
    if (isStatic()) {
      // GL records the buffer bound at the time of the pointer call, so each type's buffer is
      // bound just before it. The null pointer then means offset 0 in that buffer.
      EGL_State::sm_current.bindArrayBuffer(m_vertexBuffers[t]);
      pointer = nullptr;
    }
    VertexFormat::DataFormat format = vertexFormat().getDataFormat(t);
    GLint components = VertexFormat::getDataDim(format);
    GLenum componentType = componentTypeOf(t, format);
    const GlFunctions& f = gl();
    if (t == VertexFormat::POSITION)
      f.vertexPointer(components, componentType, pitch, pointer);
    else if (t == VertexFormat::NORMAL)
      f.normalPointer(componentType, pitch, pointer);
    else if (t == VertexFormat::DIFFUSE)
      f.colorPointer(components, componentType, pitch, pointer);
    else if (isTextureCoordinate(t))
      f.texCoordPointer(components, componentType, pitch, pointer);
  });
}

void EGL_Primitive::loadTextureMatrices() {
  // Stays the identity when there is no scale or bias, which replaces whatever matrix an earlier
  // primitive loaded.
  math::float4x4 matrix(1.f);
  if (!vertexTextureCoordinateScaleBiasIsIdentity()) {
    const math::float4& s = vertexTextureCoordinateScaleBias();
    // One scale serves both axes, with separate offsets: scale 2 and offset 0.5 take u from 0.25
    // to 1.0.
    matrix(0, 0) = s.x;
    matrix(1, 1) = s.x;
    matrix(0, 3) = s.y;
    matrix(1, 3) = s.z;
  }
  EGL_State& state = EGL_State::sm_current;
  for (int layer = 0; layer < 4; ++layer) {
    if (!vertexFormat().has(VertexFormat::DataType(VertexFormat::TEXCOORD0 + layer))) continue;
    // Each texture unit has its own texture matrix, so the unit is chosen before the load. The
    // mode is left at GL_TEXTURE, so code loading another matrix must select its mode first.
    state.setActiveTexture(GL_TEXTURE0 + layer);
    state.selectMatrixMode(GL_TEXTURE);
    state.loadMatrix(matrix);
  }
}

void EGL_Primitive::draw() {
  EGL_State& state = EGL_State::sm_current;
  Context::Statistics& stats = m_context->statistics;
  GLenum mode = glModeOf(m_type);
  if (indices() == 0) {
    state.bindElementArrayBuffer(0);
    int count = vertexRangeEnd() - vertexRangeBegin();
    gl().drawArrays(mode, vertexRangeBegin(), count);
    stats.renderedPoints += count;
    stats.renderedTriangles += count - 2;
  } else {
    // For a dynamic primitive this handle is 0, which unbinds any index buffer and makes GL read
    // the indices from the address passed.
    state.bindElementArrayBuffer(m_indexBuffer);
    unsigned short* data = nullptr;
    int pitch = 0;
    // A static primitive needs only the pitch from here: a range starting at index 30 with pitch 2
    // begins at byte offset 60. A dynamic one uses the data pointer itself.
    getIndexDataPtr(&data, &pitch);
    // A static primitive's indices are addressed by offset into its bound buffer.
    const void* first = isStatic() ? reinterpret_cast<const void*>(uintptr_t(pitch) * indexRangeBegin())
                                   : data + indexRangeBegin();
    int count = indexRangeEnd() - indexRangeBegin();
    gl().drawElements(mode, count, GL_UNSIGNED_SHORT, first);
    stats.renderedPoints += vertexRangeEnd() - vertexRangeBegin();
    stats.renderedTriangles += count / 3;
  }
  stats.renderedPrimitives += 1;
}

}  // namespace gr
