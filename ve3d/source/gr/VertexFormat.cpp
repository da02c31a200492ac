/*
 * Describes a vertex as one data format per data type, packed two to a byte in m_formats, and
 * converts vertex components between formats. Sizes and component kinds come from one table read
 * through infoOf. copyData moves runs of values: it copies bytes when both formats match and
 * otherwise sends each value through getData and setData, with a float4 in between.
 */
#include <gr/VertexFormat.h>

#include <gr/HalfFloat.h>

#include <cstdint>
#include <cstring>

namespace gr {

namespace {

enum ComponentKind { NO_COMPONENTS, FLOATS, SHORTS, BYTES, PACKED, HALVES };

struct DataFormatInfo {
  int size;
  int dim;
  ComponentKind kind;
};

// Indexed by DataFormat, so the rows must follow the order of that enum; row 0 also serves for
// values outside the table.
const DataFormatInfo kDataFormats[] = {
    {0, 0, NO_COMPONENTS}, {4, 1, FLOATS},  {2, 1, SHORTS}, {1, 1, BYTES},  {8, 2, FLOATS},  {4, 2, SHORTS},
    {2, 2, BYTES},         {12, 3, FLOATS}, {6, 3, SHORTS}, {3, 3, BYTES},  {16, 4, FLOATS}, {8, 4, SHORTS},
    {4, 4, BYTES},         {2, 4, PACKED},  {4, 2, HALVES}, {6, 3, HALVES}, {8, 4, HALVES},
};

const DataFormatInfo& infoOf(VertexFormat::DataFormat f) {
  bool known = f >= 0 && f < int(sizeof kDataFormats / sizeof kDataFormats[0]);
  return kDataFormats[known ? f : 0];
}

// Float to integer conversions saturate instead of overflowing; NaN gives 0.
uint32_t saturateToUint32(float v) {
  // Written as a negated test so that NaN, which fails any comparison, ends here with the
  // negatives.
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;
  return uint32_t(v);
}

int32_t saturateToInt32(float v) {
  if (v != v) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v < -2147483648.0f) return INT32_MIN;
  return int32_t(v);
}

template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

float readComponent(ComponentKind kind, const uint8_t* p, int i) {
  switch (kind) {
    case FLOATS:
      return load<float>(p + 4 * i);
    case SHORTS:
      return float(load<int16_t>(p + 2 * i));
    case BYTES:
      return float(int8_t(p[i]));
    case HALVES:
      return halfToFloat(load<uint16_t>(p + 2 * i));
    default:
      return 0.0f;
  }
}

void writeComponent(ComponentKind kind, uint8_t* p, int i, float v) {
  switch (kind) {
    case FLOATS:
      store(p + 4 * i, v);
      break;
    case SHORTS:
      store(p + 2 * i, uint16_t(saturateToUint32(v)));
      break;
    case BYTES:
      p[i] = uint8_t(saturateToUint32(v));
      break;
    case HALVES:
      store(p + 2 * i, floatToHalf(v));
      break;
    default:
      break;
  }
}

// 0x8421 has the lowest bit of each field set and reads as (1, 1, 1, 1).
math::float4 readPacked5551(uint16_t word) {
  return math::float4(float(word & 31), float((word >> 5) & 31), float((word >> 10) & 31), float(word >> 15));
}

// Keeps the low 5 bits of x, y and z, so 33 is stored as 1; a w that truncates to 0, such as 0.5,
// leaves the top bit clear.
uint16_t packed5551(const math::float4& v) {
  uint32_t x = uint32_t(saturateToInt32(v.x)) & 31;
  uint32_t y = uint32_t(saturateToInt32(v.y)) & 31;
  uint32_t z = uint32_t(saturateToInt32(v.z)) & 31;
  uint32_t w = saturateToInt32(v.w) != 0 ? 1 : 0;
  return uint16_t(x | y << 5 | z << 10 | w << 15);
}

}  // namespace

VertexFormat::VertexFormat() : m_formats(), m_alignEach(1) {}

VertexFormat& VertexFormat::setDataFormat(DataType t, DataFormat f) {
  // Even types use the low half of the byte and odd ones the high half: type 3 sits in bits 4 to 7
  // of m_formats[1].
  int shift = 4 * (t & 1);
  uint8_t& byte = m_formats[t / 2];
  byte = uint8_t((byte & ~(0xF << shift)) | ((f & 0xF) << shift));
  return *this;
}

// Takes the first free slot from TEXCOORD0 to TEXCOORD3; with all four in use the format stays
// unchanged.
VertexFormat& VertexFormat::addTextureCoordinate(DataFormat f) {
  for (int t = TEXCOORD0; t <= TEXCOORD3; ++t) {
    if (!has(DataType(t))) return setDataFormat(DataType(t), f);
  }
  return *this;
}

VertexFormat::DataFormat VertexFormat::getDataFormat(DataType t) const {
  return DataFormat((m_formats[t / 2] >> (4 * (t & 1))) & 0xF);
}

int VertexFormat::vertexSize() const {
  int size = 0;
  for (int t = 0; t < DATA_TYPE_COUNT; ++t)
    size += getDataSizeAligned(getDataFormat(DataType(t)), m_alignEach);
  return size;
}

bool VertexFormat::operator==(const VertexFormat& other) const {
  return std::memcmp(m_formats, other.m_formats, sizeof m_formats) == 0;
}

int VertexFormat::getDataSize(DataFormat f) {
  return infoOf(f).size;
}

int VertexFormat::getDataSizeAligned(DataFormat f, int align) {
  int size = getDataSize(f);
  if (align < 1) align = 1;  // an alignment of 256 wraps to 0 in its 8 bits
  // Rounds up to a multiple of align: 6 bytes at 4 give 9 / 4 * 4 = 8.
  return (size + align - 1) / align * align;
}

int VertexFormat::getDataDim(DataFormat f) {
  return infoOf(f).dim;
}

void VertexFormat::getData(DataFormat f, const void* src, math::float4* out) {
  const DataFormatInfo& info = infoOf(f);
  const uint8_t* p = static_cast<const uint8_t*>(src);
  // Leaves out untouched, which is why copyData zeroes its value beforehand.
  if (info.kind == NO_COMPONENTS) return;
  if (info.kind == PACKED) {
    *out = readPacked5551(load<uint16_t>(p));
    return;
  }
  // Components the format lacks become 0, w included.
  for (int i = 0; i < 4; ++i) (*out)[i] = i < info.dim ? readComponent(info.kind, p, i) : 0.0f;
}

void VertexFormat::setData(DataFormat f, void* dst, const math::float4& value) {
  const DataFormatInfo& info = infoOf(f);
  uint8_t* p = static_cast<uint8_t*>(dst);
  if (info.kind == PACKED) {
    store(p, packed5551(value));
    return;
  }
  for (int i = 0; i < info.dim; ++i) writeComponent(info.kind, p, i, value[i]);
}

void VertexFormat::copyData(void* dst, int dstPitch, DataFormat dstFormat, const void* src, int srcPitch,
                            DataFormat srcFormat, int count) {
  if (count < 1) return;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (dstFormat == srcFormat) {
    int size = getDataSize(srcFormat);
    // Without gaps between the values on either side, one block copy does for the whole run.
    if (dstPitch == size && srcPitch == size) {
      std::memcpy(d, s, size_t(count) * size_t(size));
      return;
    }
    for (int i = 0; i < count; ++i, d += dstPitch, s += srcPitch) std::memcpy(d, s, size_t(size));
    return;
  }
  for (int i = 0; i < count; ++i, d += dstPitch, s += srcPitch) {
    math::float4 v(0.0f, 0.0f, 0.0f, 0.0f);
    getData(srcFormat, s, &v);
    setData(dstFormat, d, v);
  }
}

}  // namespace gr
