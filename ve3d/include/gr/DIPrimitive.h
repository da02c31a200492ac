#ifndef GR_DIPRIMITIVE_H
#define GR_DIPRIMITIVE_H

#include <gr/Primitive.h>
#include <gr/SortBuffer.h>
#include <gr/VertexFormat.h>
#include <math/float3.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <cstdint>

namespace gr {

// The system-memory half of a primitive: vertex data laid out by a VertexFormat (one array per
// data type) and 16-bit indices, all in one allocation, with typed access, ranges, bounds, bones
// and the reordering of a triangle list by distance. The back end adds shader, type, locking,
// upload and drawing.
class DIPrimitive : public Primitive {
 public:
  DIPrimitive();
  ~DIPrimitive() override;

  // Discards everything, then allocates for the format; indices are kept modulo 65536 and the
  // ranges cover the whole capacity.
  void setFormat(const VertexFormat& format, int vertices, int indices);
  // One zero-filled block for the vertex arrays and the indices; throws
  // lang::OutOfMemoryException when that fails.
  virtual void allocate(const VertexFormat& format, int vertices, int indices);
  // Frees the block; counts and format stay.
  virtual void deallocate();

  void setVertexPositions(int first, const math::float4* data, int count) override;
  void setVertexPositionScaleBias(const math::float4& scaleBias) override;
  void setVertexTransformedPositions(int first, const math::float4* data, int count) override;
  void setVertexNormals(int first, const math::float4* data, int count) override;
  void setVertexDiffuseColors(int first, const math::float4* data, int count) override;
  void setVertexSpecularColors(int first, const math::float4* data, int count) override;
  void setVertexTangents(int first, const math::float4* data, int count) override;
  void setVertexBoneWeights(int first, const math::float4* data, int count) override;
  void setVertexBoneIndices(int first, const math::float4* data, int count) override;
  void setVertexTextureCoordinates(int first, int layer, const math::float4* data, int count) override;
  void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) override;
  // Converts count elements packed in format into the stored format; a type the vertex format
  // lacks is ignored.
  void setVertexData(VertexFormat::DataType type, int first, const void* data,
                     VertexFormat::DataFormat format, int count) override;
  void setIndexData(int first, const void* data, int indexSize, int count) override;
  void setIndices(int first, const int* data, int count) override;
  void packBones() override;
  void setUsedBones(const unsigned char* bones, int count) override;
  void getVertexDataPtr(VertexFormat::DataType type, unsigned char** data, int* pitch) override;
  void getIndexDataPtr(unsigned short** data, int* pitch) override;
  void setVertexRangeBegin(int v) override { m_vertexRangeBegin = v; }
  void setVertexRangeEnd(int v) override { m_vertexRangeEnd = v; }
  void setIndexRangeBegin(int v) override { m_indexRangeBegin = v & 0xFFFF; }
  void setIndexRangeEnd(int v) override { m_indexRangeEnd = v & 0xFFFF; }
  void setBound(const math::float3& min, const math::float3& max, float radius) override;
  int vertexRangeBegin() const override { return m_vertexRangeBegin; }
  int vertexRangeEnd() const override { return m_vertexRangeEnd; }
  int indexRangeBegin() const override { return m_indexRangeBegin; }
  int indexRangeEnd() const override { return m_indexRangeEnd; }
  const unsigned char* usedBoneArray() const override { return m_usedBoneArray; }
  int usedBones() const override { return m_usedBones; }
  int vertices() const override { return m_vertices; }
  int indices() const override { return m_indices; }
  const VertexFormat& vertexFormat() const override { return m_vertexFormat; }
  void getVertexPositions(int first, math::float4* out, int count) const override;
  void getVertexNormals(int first, math::float4* out, int count) const override;
  void getVertexDiffuseColors(int first, math::float4* out, int count) const override;
  void getVertexSpecularColors(int first, math::float4* out, int count) const override;
  void getVertexTangents(int first, math::float4* out, int count) const override;
  void getVertexBoneWeights(int first, math::float4* out, int count) const override;
  void getVertexBoneIndices(int first, math::float4* out, int count) const override;
  void getVertexTextureCoordinates(int first, int layer, math::float4* out, int count) const override;
  // A type the vertex format lacks reads as (0, 0, 0, 0).
  void getVertexData(VertexFormat::DataType type, int first, math::float4* out, int count) const override;
  void getIndices(int first, int* out, int count) const override;
  bool vertexTextureCoordinateScaleBiasIsIdentity() const override { return m_textureScaleBiasIsIdentity; }
  const math::float4& vertexTextureCoordinateScaleBias() const override {
    return m_vertexTextureCoordinateScaleBias;
  }
  const math::float4& vertexPositionScaleBias() const override { return m_vertexPositionScaleBias; }
  const math::float3& boundMin() const override { return m_boundMin; }
  const math::float3& boundMax() const override { return m_boundMax; }
  float boundRadius() const override { return m_boundRadius; }

  // Vertices of one type lie in their own array; the system never interleaves them.
  bool isInterleaved() const { return m_interleaved; }

  // Centre of the box around the positions of all vertices; (0, 0, 0) without vertices.
  math::float3 center() const;

  // For triangles 0 to count - 1, the squared distance of the centroid (transformed by world, or
  // skinned by the bone matrices when given and the format has bone weights) from (camera, 1),
  // and the identity order.
  void getTriangleDistances(const math::float3& camera, const math::float4x4& world,
                            const math::float4x4* bones, int boneCount, unsigned short* order, float* keys,
                            int count) const;

  // Reorder the index data's triangles in place by distance from the camera, or from center().
  void sortBackToFront(const math::float3& camera, const math::float4x4& world, const math::float4x4* bones,
                       int boneCount, SortBuffer& buffer);
  void sortFrontToBack(const math::float3& camera, const math::float4x4& world, const math::float4x4* bones,
                       int boneCount, SortBuffer& buffer);
  void sortInsideOut(SortBuffer& buffer);
  void sortOutsideIn(SortBuffer& buffer);

  // Writes triangle order[k]'s indices as triangle k through scratch, which holds 3 x indices() / 3.
  void reorderTriangles(const unsigned short* order, unsigned short* scratch);

 private:
  template <class Compare>
  void sortTriangles(const math::float3& camera, const math::float4x4& world, const math::float4x4* bones,
                     int boneCount, SortBuffer& buffer);
  void releaseAll();
  math::float4 vertexPosition(int vertex, const math::float4x4* bones, int boneCount) const;
  unsigned short* indexData() const;

  bool m_interleaved;
  math::float4 m_vertexPositionScaleBias;
  math::float4 m_vertexTextureCoordinateScaleBias;
  math::float3 m_boundMin;
  math::float3 m_boundMax;
  float m_boundRadius;
  unsigned char* m_data;
  unsigned char* m_elements[VertexFormat::DATA_TYPE_COUNT];
  unsigned short* m_indexData;
  unsigned char* m_usedBoneArray;
  int m_vertices;
  int m_indices;
  int m_vertexRangeBegin;
  int m_vertexRangeEnd;
  int m_indexRangeBegin;
  int m_indexRangeEnd;
  VertexFormat m_vertexFormat;
  uint8_t m_usedBones;
  bool m_textureScaleBiasIsIdentity;
};

}  // namespace gr

#endif
