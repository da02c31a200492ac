/*
 * Holds a triangle mesh in one zeroed heap block: the array of each vertex element in turn, then
 * the 16-bit indices. setFormat comes first, as it sizes the block; setters and getters then
 * convert between float4 and the stored formats. Bone packing and triangle sorting build on these
 * accessors, the first rewriting bone indices and the second reordering the index data in place.
 * The callers keep vertex and index ranges within the counts given to setFormat.
 */
#include <gr/DIPrimitive.h>

#include <lang/Float.h>
#include <lang/OutOfMemoryException.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace gr {

namespace {

typedef VertexFormat VF;

const int kBoneSlots = 255;  // bone numbers 0 to 254
const float kOneThird = 0.33333334f;

unsigned char* allocateZeroed(size_t bytes) {
  // The empty parentheses zero the block, so data not yet set reads as 0.
  unsigned char* block = new (std::nothrow) unsigned char[bytes]();
  if (!block) lang::throw_OutOfMemoryException();
  return block;
}

// A bone index as stored, truncated; -1 outside the numbers a bone can have.
int boneNumber(float index) {
  // The range is tested before the cast because converting NaN or a float too large for int is
  // undefined. NaN fails the test and gives -1, -0.5 truncates to 0, and 254.9 gives 254.
  return index > -1.0f && index < float(kBoneSlots) ? int(index) : -1;
}

}  // namespace

DIPrimitive::DIPrimitive()
    : m_interleaved(false),
      m_vertexPositionScaleBias(1.0f, 0.0f, 0.0f, 0.0f),
      m_vertexTextureCoordinateScaleBias(1.0f, 0.0f, 0.0f, 0.0f),
      m_boundRadius(0.0f),
      m_data(nullptr),
      m_elements(),
      m_indexData(nullptr),
      m_usedBoneArray(nullptr),
      m_vertices(0),
      m_indices(0),
      m_vertexRangeBegin(0),
      m_vertexRangeEnd(0),
      m_indexRangeBegin(0),
      m_indexRangeEnd(0),
      m_usedBones(0),
      m_textureScaleBiasIsIdentity(true) {}

DIPrimitive::~DIPrimitive() {
  releaseAll();
  // The qualified name runs this class's own version, as any derived part has already been
  // destroyed.
  DIPrimitive::deallocate();
}

// Resets the format, counts, ranges and bone list but leaves the data block allocated, so
// setFormat and the destructor call deallocate as well.
void DIPrimitive::releaseAll() {
  setUsedBones(nullptr, 0);
  m_vertexFormat = VertexFormat();
  m_vertices = m_indices = 0;
  m_vertexRangeBegin = m_vertexRangeEnd = m_indexRangeBegin = m_indexRangeEnd = 0;
}

void DIPrimitive::setFormat(const VertexFormat& format, int vertices, int indices) {
  releaseAll();
  deallocate();
  m_vertexFormat = format;
  m_vertices = vertices;
  // The count must fit in 16 bits: 70000 would be kept as 4464. The member has to be set before
  // allocate, which reads it to decide whether there is an index pointer.
  m_indices = indices & 0xFFFF;
  m_vertexRangeEnd = vertices;
  m_indexRangeEnd = m_indices;
  allocate(format, vertices, m_indices);
}

// Works in two passes: the first adds up the offsets to get the block's size, the second turns
// them into addresses. With 3 vertices and two elements of 16 and 4 bytes, the arrays start at 0
// and 48 and the indices at 60.
void DIPrimitive::allocate(const VertexFormat& format, int vertices, int indices) {
  size_t vertexCount = size_t(std::max(vertices, 0));
  size_t offset = 0;
  size_t offsets[VF::DATA_TYPE_COUNT];
  for (int t = 0; t < VF::DATA_TYPE_COUNT; ++t) {
    offsets[t] = offset;
    offset += vertexCount *
              size_t(VF::getDataSizeAligned(format.getDataFormat(VF::DataType(t)), format.alignEach()));
  }
  // Rounds up to the next even number: 61 becomes 62, while 60 stays.
  size_t indexOffset = (offset + 1) & ~size_t(1);  // 16-bit indices need an even address
  unsigned char* block = allocateZeroed(indexOffset + size_t(std::max(indices, 0)) * sizeof(unsigned short));
  // The old block goes after the new one exists, so a failed allocation here leaves the old
  // pointers valid.
  delete[] m_data;
  m_data = block;
  for (int t = 0; t < VF::DATA_TYPE_COUNT; ++t) {
    // An element missing from the format has a null pointer, so code must ask has() before using
    // it.
    m_elements[t] = format.has(VF::DataType(t)) ? m_data + offsets[t] : nullptr;
  }
  m_indexData = m_indices >= 1 ? reinterpret_cast<unsigned short*>(m_data + indexOffset) : nullptr;
}

void DIPrimitive::deallocate() {
  delete[] m_data;
  m_data = nullptr;
  std::fill(m_elements, m_elements + VF::DATA_TYPE_COUNT, nullptr);
  m_indexData = nullptr;
}

void DIPrimitive::setVertexPositions(int first, const math::float4* data, int count) {
  setVertexData(VF::POSITION, first, data, VF::FLOAT4, count);
}

// Stored next to the positions and not applied by the getters, so center and the sorting work on
// positions as stored.
void DIPrimitive::setVertexPositionScaleBias(const math::float4& scaleBias) {
  m_vertexPositionScaleBias = scaleBias;
}

void DIPrimitive::setVertexTransformedPositions(int first, const math::float4* data, int count) {
  setVertexData(VF::TRANSFORMED_POSITION, first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexNormals(int first, const math::float4* data, int count) {
  setVertexData(VF::NORMAL, first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexDiffuseColors(int first, const math::float4* data, int count) {
  setVertexData(VF::DIFFUSE, first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexSpecularColors(int first, const math::float4* data, int count) {
  setVertexData(VF::SPECULAR, first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexTangents(int first, const math::float4* data, int count) {
  setVertexData(VF::TANGENT, first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexBoneWeights(int first, const math::float4* data, int count) {
  setVertexData(VF::BONE_WEIGHTS, first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexBoneIndices(int first, const math::float4* data, int count) {
  setVertexData(VF::BONE_INDICES, first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexTextureCoordinates(int first, int layer, const math::float4* data, int count) {
  // The layer is added to TEXCOORD0 unchecked, so it must stay within the texture coordinate
  // types.
  setVertexData(VF::DataType(VF::TEXCOORD0 + layer), first, data, VF::FLOAT4, count);
}

void DIPrimitive::setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) {
  m_vertexTextureCoordinateScaleBias = scaleBias;
  // The test against scale 1 and bias 0 is made once, here, and kept as a flag.
  m_textureScaleBiasIsIdentity = scaleBias == math::float4(1.0f, 0.0f, 0.0f, 0.0f);
}

void DIPrimitive::setVertexData(VF::DataType type, int first, const void* data, VF::DataFormat format,
                                int count) {
  // Data for an element the format lacks is dropped without an error, so callers can set elements
  // without asking first.
  if (!m_vertexFormat.has(type)) return;
  unsigned char* dst;
  int pitch;
  getVertexDataPtr(type, &dst, &pitch);
  // The source is tightly packed in its own format, while the destination steps by the aligned
  // size. With a pitch of 16, first 10 starts at byte 160; the product is widened before
  // multiplying so that a large mesh does not overflow int.
  VF::copyData(dst + ptrdiff_t(first) * pitch, pitch, m_vertexFormat.getDataFormat(type), data,
               VF::getDataSize(format), format, count);
}

void DIPrimitive::getVertexData(VF::DataType type, int first, math::float4* out, int count) const {
  if (!m_vertexFormat.has(type)) {
    // A missing element reads as zeros, so a mesh with bone indices but no weights has no bone in
    // use for packBones.
    std::fill(out, out + std::max(count, 0), math::float4(0.0f, 0.0f, 0.0f, 0.0f));
    return;
  }
  VF::DataFormat stored = m_vertexFormat.getDataFormat(type);
  int pitch = VF::getDataSizeAligned(stored, m_vertexFormat.alignEach());
  VF::copyData(out, int(sizeof(math::float4)), VF::FLOAT4, m_elements[type] + ptrdiff_t(first) * pitch, pitch,
               stored, count);
}

void DIPrimitive::getVertexPositions(int first, math::float4* out, int count) const {
  getVertexData(VF::POSITION, first, out, count);
}

void DIPrimitive::getVertexNormals(int first, math::float4* out, int count) const {
  getVertexData(VF::NORMAL, first, out, count);
}

void DIPrimitive::getVertexDiffuseColors(int first, math::float4* out, int count) const {
  getVertexData(VF::DIFFUSE, first, out, count);
}

void DIPrimitive::getVertexSpecularColors(int first, math::float4* out, int count) const {
  getVertexData(VF::SPECULAR, first, out, count);
}

void DIPrimitive::getVertexTangents(int first, math::float4* out, int count) const {
  getVertexData(VF::TANGENT, first, out, count);
}

void DIPrimitive::getVertexBoneWeights(int first, math::float4* out, int count) const {
  getVertexData(VF::BONE_WEIGHTS, first, out, count);
}

void DIPrimitive::getVertexBoneIndices(int first, math::float4* out, int count) const {
  getVertexData(VF::BONE_INDICES, first, out, count);
}

void DIPrimitive::getVertexTextureCoordinates(int first, int layer, math::float4* out, int count) const {
  getVertexData(VF::DataType(VF::TEXCOORD0 + layer), first, out, count);
}

void DIPrimitive::getVertexDataPtr(VF::DataType type, unsigned char** data, int* pitch) {
  *data = m_elements[type];
  *pitch = VF::getDataSizeAligned(m_vertexFormat.getDataFormat(type), m_vertexFormat.alignEach());
}

void DIPrimitive::getIndexDataPtr(unsigned short** data, int* pitch) {
  *data = m_indexData;
  *pitch = int(sizeof(unsigned short));
}

// Index access goes through the virtual getIndexDataPtr, which a derived class may redirect.
unsigned short* DIPrimitive::indexData() const {
  unsigned short* data;
  int pitch;
  // The cast is needed because getIndexDataPtr is not const; here the call just fetches the
  // pointer.
  const_cast<DIPrimitive*>(this)->getIndexDataPtr(&data, &pitch);
  return data;
}

void DIPrimitive::setIndexData(int first, const void* data, int indexSize, int count) {
  unsigned short* dst = indexData() + first;
  const unsigned char* src = static_cast<const unsigned char*>(data);
  // Indices are stored as 16 bits whatever the source size, and a size other than 1, 2 or 4 writes
  // nothing.
  switch (indexSize) {
    case 1:
      std::copy(src, src + count, dst);
      break;
    case 2:
      std::memcpy(dst, src, size_t(std::max(count, 0)) * 2);
      break;
    case 4:
      for (int i = 0; i < count; ++i) {
        uint32_t v;
        // Copied bytewise because the source need not be aligned for 32-bit reads. The low 16 bits
        // are kept, so 65537 would become 1.
        std::memcpy(&v, src + 4 * i, sizeof v);
        dst[i] = uint16_t(v);
      }
      break;
    default:
      break;
  }
}

void DIPrimitive::setIndices(int first, const int* data, int count) {
  unsigned short* dst = indexData() + first;
  for (int i = 0; i < count; ++i) dst[i] = uint16_t(data[i]);
}

void DIPrimitive::getIndices(int first, int* out, int count) const {
  const unsigned short* src = indexData() + first;
  // A negative count copies nothing.
  std::copy(src, src + std::max(count, 0), out);
}

void DIPrimitive::setBound(const math::float3& min, const math::float3& max, float radius) {
  m_boundMin = min;
  m_boundMax = max;
  m_boundRadius = radius;
}

// Gives the middle of the bounding box, not the average of the vertices: x values 0, 1 and 10 give
// 5. With no vertices the starting limits cancel out and the result is the origin.
math::float3 DIPrimitive::center() const {
  const float big = lang::Float::MAX_VALUE;
  math::float3 lo(big, big, big);
  math::float3 hi(-big, -big, -big);
  for (int v = 0; v < m_vertices; ++v) {
    math::float4 p;
    getVertexPositions(v, &p, 1);
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  return math::float3((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
}

void DIPrimitive::setUsedBones(const unsigned char* bones, int count) {
  // The old list is freed before the new one is copied, so bones must not point into it.
  delete[] m_usedBoneArray;
  m_usedBoneArray = nullptr;
  // The count is held in 8 bits, so 255 is the limit; packBones cannot exceed it with its 255
  // slots.
  m_usedBones = uint8_t(count);
  if (count >= 1) {
    m_usedBoneArray = allocateZeroed(size_t(count));
    std::memcpy(m_usedBoneArray, bones, size_t(count));
  }
}

// Renumbers the bones in use from 0 without gaps and keeps the original numbers in the used-bone
// list. If just bones 3 and 7 are used, the list is 3, 7 and a vertex with indices 7 and 3 then
// stores 1 and 0. Run it once per set of bone indices: a second run would see the packed numbers
// and replace the list with 0, 1.
void DIPrimitive::packBones() {
  if (!m_vertexFormat.has(VF::BONE_INDICES)) return;
  bool flagged[kBoneSlots] = {};
  for (int v = 0; v < m_vertices; ++v) {
    math::float4 weights;
    math::float4 bones;
    getVertexBoneWeights(v, &weights, 1);
    getVertexBoneIndices(v, &bones, 1);
    for (int k = 0; k < 4; ++k) {
      int bone = boneNumber(bones[k]);
      // A bone counts as used just where its weight is positive; many slots of a vertex may be
      // filler with weight 0.
      if (weights[k] > 0.0f && bone >= 0) flagged[bone] = true;
    }
  }
  unsigned char used[kBoneSlots];
  int usedCount = 0;
  // Bones not in use map to 0, which is what slots without weight end up with.
  unsigned char remap[kBoneSlots] = {};
  // Going up through the numbers keeps the used list sorted, whatever order the vertices name the
  // bones in.
  for (int bone = 0; bone < kBoneSlots; ++bone) {
    if (!flagged[bone]) continue;
    remap[bone] = uint8_t(usedCount);
    used[usedCount++] = uint8_t(bone);
  }
  setUsedBones(used, usedCount);
  // Indices that cannot be bone numbers are left as they are.
  for (int v = 0; v < m_vertices; ++v) {
    math::float4 bones;
    getVertexBoneIndices(v, &bones, 1);
    for (int k = 0; k < 4; ++k) {
      int bone = boneNumber(bones[k]);
      if (bone >= 0) bones[k] = float(remap[bone]);
    }
    setVertexBoneIndices(v, &bones, 1);
  }
}

math::float4 DIPrimitive::vertexPosition(int vertex, const math::float4x4* bones, int boneCount) const {
  math::float4 p;
  getVertexPositions(vertex, &p, 1);
  // With w at 1 the matrices' translation takes effect, whatever the stored fourth component is.
  p.w = 1.0f;
  if (!bones) return p;
  math::float4 weights;
  math::float4 indices;
  getVertexBoneWeights(vertex, &weights, 1);
  getVertexBoneIndices(vertex, &indices, 1);
  math::float4 skinned(0.0f, 0.0f, 0.0f, 0.0f);
  for (int k = 0; k < 4; ++k) {
    int bone = boneNumber(indices[k]);
    // A bone outside the given array is left out, and the remaining weights are not scaled up to
    // make good its share.
    if (weights[k] == 0.0f || bone < 0 || bone >= boneCount) continue;
    math::float4 moved = bones[bone] * p;
    moved *= weights[k];
    // Adds the weighted results: bones that move the point to x 4 and x 8, weighted 0.75 and 0.25,
    // give 3 + 2 = 5.
    skinned += moved;
  }
  // The weighted sum leaves w equal to the sum of the weights, so it is set back to 1.
  skinned.w = 1.0f;
  return skinned;
}

void DIPrimitive::getTriangleDistances(const math::float3& camera, const math::float4x4& world,
                                       const math::float4x4* bones, int boneCount, unsigned short* order,
                                       float* keys, int count) const {
  const unsigned short* indices = m_indices > 0 ? indexData() : nullptr;
  bool skinned = bones && m_vertexFormat.has(VF::BONE_WEIGHTS);
  math::float4 eye(camera, 1.0f);
  for (int t = 0; t < count; ++t) {
    math::float3 sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < 3; ++k) {
      // Without indices, three vertices in a row form a triangle: triangle 2 uses vertices 6, 7
      // and 8.
      int vertex = indices ? indices[3 * t + k] : 3 * t + k;
      sum += vertexPosition(vertex, skinned ? bones : nullptr, boneCount).xyz();
    }
    sum *= kOneThird;
    math::float4 centroid(sum, 1.0f);
    // Skinned positions count as being in world space already, so the world matrix is applied to
    // unskinned ones alone.
    math::float4 d = skinned ? centroid : world * centroid;
    d -= eye;
    // The squared distance sorts the same way as the distance, so no root is taken.
    keys[t] = d.x * d.x + d.y * d.y + d.z * d.z + d.w * d.w;
    // The order starts as 0, 1, 2 and so on; 16 bits are enough, as at most 65535 indices make
    // 21845 triangles.
    order[t] = uint16_t(t);
  }
}

// Computes one key per triangle, sorts triangle numbers by key, then moves the indices to match.
// The vertices stay where they are.
template <class Compare>
void DIPrimitive::sortTriangles(const math::float3& camera, const math::float4x4& world,
                                const math::float4x4* bones, int boneCount, SortBuffer& buffer) {
  int triangles = m_indices / 3;
  // One array serves two uses: the order comes first, then room for a copy of the indices. Six
  // indices need 2 + 6 entries and 2 keys.
  buffer.reset(triangles + m_indices, triangles);
  float* keys = buffer.keys();
  unsigned short* order = buffer.triangles();
  getTriangleDistances(camera, world, bones, boneCount, order, keys, triangles);
  // A NaN key (from non-finite positions) would break the sort's ordering: it counts as farthest.
  for (int t = 0; t < triangles; ++t) {
    if (keys[t] != keys[t]) keys[t] = std::numeric_limits<float>::infinity();
  }
  // The numbers are sorted, not the keys, so each number still finds its own key. Triangles at
  // equal distance may end up in any order.
  std::sort(order, order + triangles, Compare(keys));
  reorderTriangles(order, order + triangles);
}

void DIPrimitive::sortBackToFront(const math::float3& camera, const math::float4x4& world,
                                  const math::float4x4* bones, int boneCount, SortBuffer& buffer) {
  sortTriangles<SortGreater>(camera, world, bones, boneCount, buffer);
}

void DIPrimitive::sortFrontToBack(const math::float3& camera, const math::float4x4& world,
                                  const math::float4x4* bones, int boneCount, SortBuffer& buffer) {
  sortTriangles<SortLess>(camera, world, bones, boneCount, buffer);
}

void DIPrimitive::sortInsideOut(SortBuffer& buffer) {
  // The centre is in the mesh's own space, so no bones and no world transform are passed, to keep
  // the triangles in that space too.
  sortTriangles<SortLess>(center(), math::float4x4(1.0f), nullptr, 0, buffer);
}

void DIPrimitive::sortOutsideIn(SortBuffer& buffer) {
  sortTriangles<SortGreater>(center(), math::float4x4(1.0f), nullptr, 0, buffer);
}

void DIPrimitive::reorderTriangles(const unsigned short* order, unsigned short* scratch) {
  // Without indices indexData may be null, and there is nothing to reorder.
  if (m_indices == 0) return;
  int triangles = m_indices / 3;
  unsigned short* indices = indexData();
  // Collected in scratch first, because moving triangles in place would overwrite some not yet
  // read. With order 2, 0, 1, scratch receives indices 6 to 8, then 0 to 2, then 3 to 5.
  for (int k = 0; k < triangles; ++k)
    std::copy(indices + 3 * order[k], indices + 3 * order[k] + 3, scratch + 3 * k);
  // Copies whole triangles back; one or two indices left over at the end keep their place.
  std::copy(scratch, scratch + 3 * triangles, indices);
}

}  // namespace gr
