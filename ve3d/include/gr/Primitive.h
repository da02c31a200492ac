/*
 * Sets the contract between code that fills or draws geometry and the class that stores it.
 * Callers write vertices and indices through float4 and int arrays, narrow what is drawn with the
 * ranges, attach a shader and call render(). DIPrimitive implements the storage side in system
 * memory but leaves render(), setShader(), shader() and type() abstract, so a back end has to
 * complete it.
 */
#ifndef GR_PRIMITIVE_H
#define GR_PRIMITIVE_H

#include <gr/ContextObject.h>
#include <gr/VertexFormat.h>
#include <math/float3.h>
#include <math/float4.h>

namespace gr {

class Shader;

// Drawable vertex data with 16-bit indices. Vertex values pass as math::float4, converted to and
// from the stored format. To draw: write under a ContextObject::Lock of LOCK_WRITE, set the
// ranges, set the shader, render().
class Primitive : public ContextObject {
 public:
  // In a list every three indices form a whole triangle that can be moved freely. In a strip or
  // fan neighbours share vertices, so moving one triangle would change others: 6 indices make 2
  // triangles in a list but 4 in a strip.
  enum PrimType {
    PRIM_POINT_LIST,
    PRIM_LINE_LIST,
    PRIM_LINE_STRIP,
    PRIM_TRIANGLE_LIST,  // the only type triangle sorting applies to
    PRIM_TRIANGLE_STRIP,
    PRIM_TRIANGLE_FAN
  };

  Primitive() : ContextObject(CLASSID_PRIMITIVE) {}

  // The shader also brings its SortType, which decides whether a triangle list is reordered before
  // drawing.
  virtual void setShader(Shader* shader) = 0;
  // Setters with an empty body here are optional: an implementation that does not override them
  // ignores the value.
  virtual void setPerspectiveCorrection(int) {}
  virtual void setOpacity(int) {}
  virtual void setVertexPositions(int first, const math::float4* data, int count) = 0;
  virtual void setVertexPositionScaleBias(const math::float4& scaleBias) = 0;
  virtual void setVertexTransformedPositions(int first, const math::float4* data, int count) = 0;
  virtual void setVertexNormals(int first, const math::float4* data, int count) = 0;
  virtual void setVertexDiffuseColors(int first, const math::float4* data, int count) = 0;
  virtual void setVertexSpecularColors(int first, const math::float4* data, int count) = 0;
  virtual void setVertexTangents(int first, const math::float4* data, int count) = 0;
  virtual void setVertexBoneWeights(int first, const math::float4* data, int count) = 0;
  virtual void setVertexBoneIndices(int first, const math::float4* data, int count) = 0;
  virtual void setVertexTextureCoordinates(int first, int layer, const math::float4* data, int count) = 0;
  virtual void setVertexTextureCoordinateScaleBias(const math::float4& scaleBias) = 0;
  // Takes raw packed elements instead of float4 values, so format describes the source data, not
  // the storage.
  virtual void setVertexData(VertexFormat::DataType type, int first, const void* data,
                             VertexFormat::DataFormat format, int count) = 0;
  // indexSize 1, 2 or 4 bytes per given index; 4-byte values keep their low 16 bits.
  virtual void setIndexData(int first, const void* data, int indexSize, int count) = 0;
  // Stored indices are 16 bits wide, so only vertices 0 to 65535 can be addressed, although the
  // values pass as int.
  virtual void setIndices(int first, const int* data, int count) = 0;
  virtual void packBones() = 0;
  virtual void setUsedBones(const unsigned char* bones, int count) = 0;
  virtual void render() = 0;
  virtual void setWireframeColor(int) {}
  // Step from one vertex to the next by pitch bytes, not by an assumed element size. In
  // DIPrimitive the pointer goes stale once setFormat() replaces the block.
  virtual void getVertexDataPtr(VertexFormat::DataType type, unsigned char** data, int* pitch) = 0;
  virtual void getIndexDataPtr(unsigned short** data, int* pitch) = 0;
  virtual void setVertexRangeBegin(int v) = 0;
  virtual void setVertexRangeEnd(int v) = 0;
  virtual void setIndexRangeBegin(int v) = 0;
  // DIPrimitive keeps the low 16 bits of index range values: 65535 survives, while 65536 reads
  // back as 0.
  virtual void setIndexRangeEnd(int v) = 0;
  virtual void setBound(const math::float3& min, const math::float3& max, float radius) = 0;
  virtual int vertexRangeBegin() const = 0;
  virtual int vertexRangeEnd() const = 0;
  virtual int indexRangeBegin() const = 0;
  virtual int indexRangeEnd() const = 0;
  virtual const unsigned char* usedBoneArray() const = 0;
  virtual PrimType type() const = 0;
  virtual int usedBones() const = 0;
  virtual Shader* shader() const = 0;
  // Capacities.
  virtual int vertices() const = 0;
  virtual int indices() const = 0;
  virtual const VertexFormat& vertexFormat() const = 0;
  virtual void getVertexPositions(int first, math::float4* out, int count) const = 0;
  virtual void getVertexNormals(int first, math::float4* out, int count) const = 0;
  virtual void getVertexDiffuseColors(int first, math::float4* out, int count) const = 0;
  virtual void getVertexSpecularColors(int first, math::float4* out, int count) const = 0;
  virtual void getVertexTangents(int first, math::float4* out, int count) const = 0;
  virtual void getVertexBoneWeights(int first, math::float4* out, int count) const = 0;
  virtual void getVertexBoneIndices(int first, math::float4* out, int count) const = 0;
  virtual void getVertexTextureCoordinates(int first, int layer, math::float4* out, int count) const = 0;
  virtual void getVertexData(VertexFormat::DataType type, int first, math::float4* out, int count) const = 0;
  // Sorting rewrites the index data in place, so triangles may come back in another order than
  // they were set.
  virtual void getIndices(int first, int* out, int count) const = 0;
  virtual bool vertexTextureCoordinateScaleBiasIsIdentity() const = 0;
  virtual const math::float4& vertexTextureCoordinateScaleBias() const = 0;
  virtual const math::float4& vertexPositionScaleBias() const = 0;
  // DIPrimitive returns a reference to its own member, so copy the value if it must outlive the
  // primitive or a later setBound().
  virtual const math::float3& boundMin() const = 0;
  virtual const math::float3& boundMax() const = 0;
  virtual float boundRadius() const = 0;
};

}  // namespace gr

#endif
