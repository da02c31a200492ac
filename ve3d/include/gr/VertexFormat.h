#ifndef GR_VERTEXFORMAT_H
#define GR_VERTEXFORMAT_H

#include <math/float4.h>

#include <cstdint>

namespace gr {

// What a vertex holds: for each kind of vertex data its storage format, or nothing. Every vertex
// value enters and leaves a primitive through the element conversions here.
class VertexFormat {
 public:
  enum DataType {
    POSITION,
    TRANSFORMED_POSITION,
    BONE_WEIGHTS,
    BONE_INDICES,
    NORMAL,
    DIFFUSE,
    SPECULAR,
    TEXCOORD0,
    TEXCOORD1,
    TEXCOORD2,
    TEXCOORD3,
    TANGENT,
    DATA_TYPE_COUNT
  };

  // Storage of one element. Bytes and components are signed integers read without scaling.
  enum DataFormat {
    DF_NONE,
    FLOAT1,
    SHORT1,
    BYTE1,
    FLOAT2,
    SHORT2,
    BYTE2,
    FLOAT3,
    SHORT3,
    BYTE3,
    FLOAT4,
    SHORT4,
    BYTE4,
    PACKED5551,  // x bits 0-4, y 5-9, z 10-14, w bit 15
    HALF2,
    HALF3,
    HALF4  // too large for a format nibble: only for the element conversions
  };

  VertexFormat();

  VertexFormat& addPosition(DataFormat f) { return setDataFormat(POSITION, f); }
  VertexFormat& addTransformedPosition(DataFormat f) { return setDataFormat(TRANSFORMED_POSITION, f); }
  VertexFormat& addDiffuse(DataFormat f) { return setDataFormat(DIFFUSE, f); }
  // Gives f to the first free texture coordinate layer; nothing when all four are taken.
  VertexFormat& addTextureCoordinate(DataFormat f);
  // Sets the format of any type; the kinds without an add operation (normals, bones, ...) need it.
  VertexFormat& setDataFormat(DataType t, DataFormat f);

  DataFormat getDataFormat(DataType t) const;
  bool has(DataType t) const { return getDataFormat(t) != DF_NONE; }

  // Byte alignment of every element within a vertex (a power of two, kept in 8 bits).
  void setAlignEach(int align) { m_alignEach = uint8_t(align); }
  int alignEach() const { return m_alignEach; }

  // Sum of the present elements' sizes, each rounded up to alignEach().
  int vertexSize() const;

  // Equal element formats; the alignment is not compared.
  bool operator==(const VertexFormat& other) const;
  bool operator!=(const VertexFormat& other) const { return !(*this == other); }

  static int getDataSize(DataFormat f);
  static int getDataSizeAligned(DataFormat f, int align);
  static int getDataDim(DataFormat f);

  // Reads one element; components the format lacks become 0. An unknown format leaves out untouched.
  static void getData(DataFormat f, const void* src, math::float4* out);
  // Writes one element. Integer components saturate to the unsigned 32-bit range (NaN gives 0)
  // and keep their low 8 or 16 bits; packed components saturate to the signed 32-bit range
  // before masking. An unknown format writes nothing.
  static void setData(DataFormat f, void* dst, const math::float4& value);
  // Converts count elements, stepping each pointer by its pitch.
  static void copyData(void* dst, int dstPitch, DataFormat dstFormat, const void* src, int srcPitch,
                       DataFormat srcFormat, int count);

 private:
  uint8_t m_formats[DATA_TYPE_COUNT / 2];  // type t in byte t / 2, low nibble for even t
  uint8_t m_alignEach;
};

}  // namespace gr

#endif
