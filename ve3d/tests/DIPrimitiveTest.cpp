/*
 * Checks how gr::DIPrimitive stores vertices and indices in system memory, converts them between
 * the caller's format and its own, packs bone numbers and sorts triangles, with no graphics
 * context. Tests that hold data first call setFormat, which lays out one array for each vertex
 * element and then the 16-bit indices; values go in through setters and come back through getters,
 * so a conversion shows as the difference. The sorts rearrange the index list in place, so their
 * tests compare the whole list.
 */
#include <gr/DIPrimitive.h>
#include <gr/SortBuffer.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using gr::VertexFormat;
typedef VertexFormat VF;

namespace {

// The system-memory primitive with the back end's part stubbed out.
class TestPrimitive : public gr::DIPrimitive {
 public:
  void setShader(gr::Shader*) override {}
  void render() override {}
  PrimType type() const override { return PRIM_TRIANGLE_LIST; }
  gr::Shader* shader() const override { return nullptr; }

  // Takes its length from indices() and not from the index range, so a trailing index that belongs
  // to no whole triangle is seen too.
  std::vector<int> allIndices() const {
    std::vector<int> out(static_cast<size_t>(indices()));
    getIndices(0, out.data(), indices());
    return out;
  }
};

VF positionsOnly() {
  VF format;
  format.addPosition(VF::FLOAT3);
  return format;
}

math::float4 at(float x, float y = 0.0f, float z = 0.0f) {
  return math::float4(x, y, z, 0.0f);
}

math::float4x4 translationX(float x) {
  math::float4x4 m(1.0f);
  // Row 0, column 3: the translation sits in the last column, so the matrix acts on column
  // vectors.
  m(0, 3) = x;
  return m;
}

}  // namespace

TEST(DIPrimitiveTest, FreshPrimitiveHoldsTheDefaults) {
  TestPrimitive p;
  EXPECT_EQ(0, p.vertices());
  EXPECT_EQ(0, p.indices());
  EXPECT_EQ(math::float4(1, 0, 0, 0), p.vertexPositionScaleBias());
  EXPECT_EQ(math::float4(1, 0, 0, 0), p.vertexTextureCoordinateScaleBias());
  EXPECT_TRUE(p.vertexTextureCoordinateScaleBiasIsIdentity());
  EXPECT_FALSE(p.isInterleaved());
  EXPECT_EQ(nullptr, p.usedBoneArray());
  EXPECT_EQ(0.0f, p.boundRadius());
}

TEST(DIPrimitiveTest, SetFormatWrapsTheIndexCountAndCoversTheCapacity) {
  TestPrimitive p;
  // Index counts are kept in 16 bits: 70000 - 65536 = 4464. The index range takes its end from the
  // wrapped count, not from the number passed in.
  p.setFormat(positionsOnly(), 4, 70000);
  EXPECT_EQ(4, p.vertices());
  EXPECT_EQ(4464, p.indices());
  EXPECT_EQ(0, p.vertexRangeBegin());
  EXPECT_EQ(4, p.vertexRangeEnd());
  EXPECT_EQ(0, p.indexRangeBegin());
  EXPECT_EQ(4464, p.indexRangeEnd());
  p.setIndexRangeEnd(65537);
  EXPECT_EQ(1, p.indexRangeEnd());
  // Vertex ranges keep the full number and are not held to the capacity: 70000 stands although
  // there are 4 vertices.
  p.setVertexRangeEnd(70000);
  EXPECT_EQ(70000, p.vertexRangeEnd());
}

TEST(DIPrimitiveTest, ElementArraysFollowOneAnotherAlignedAndTheIndicesLast) {
  VF format;
  format.addPosition(VF::FLOAT3).addDiffuse(VF::BYTE4);
  format.setAlignEach(4);
  TestPrimitive p;
  p.setFormat(format, 4, 6);
  unsigned char* positions;
  unsigned char* colors;
  unsigned char* normals;
  unsigned short* indices;
  int positionPitch, colorPitch, normalPitch, indexPitch;
  p.getVertexDataPtr(VF::POSITION, &positions, &positionPitch);
  p.getVertexDataPtr(VF::DIFFUSE, &colors, &colorPitch);
  p.getVertexDataPtr(VF::NORMAL, &normals, &normalPitch);
  p.getIndexDataPtr(&indices, &indexPitch);
  EXPECT_EQ(12, positionPitch);
  // 4 positions of 12 bytes put the colours at offset 48, and 4 colours of 4 bytes put the indices
  // 16 bytes after those.
  EXPECT_EQ(48, colors - positions);
  EXPECT_EQ(4, colorPitch);
  EXPECT_EQ(16, reinterpret_cast<unsigned char*>(indices) - colors);
  EXPECT_EQ(2, indexPitch);
  EXPECT_EQ(nullptr, normals);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(0, indices[i]);  // zero-filled

  TestPrimitive unindexed;
  unindexed.setFormat(format, 4, 0);
  unindexed.getIndexDataPtr(&indices, &indexPitch);
  EXPECT_EQ(nullptr, indices);
}

TEST(DIPrimitiveTest, VertexValuesConvertIntoTheStoredFormat) {
  VF format;
  format.addPosition(VF::FLOAT3).addDiffuse(VF::BYTE4).addTextureCoordinate(VF::SHORT2);
  TestPrimitive p;
  p.setFormat(format, 2, 0);
  math::float4 positions[2] = {math::float4(1, 2, 3, 4), math::float4(5, 6, 7, 8)};
  p.setVertexPositions(0, positions, 2);
  // Fractions are cut and the low 8 bits kept: 255 reads as -1, 128.9 becomes 128 and reads as
  // -128, and 300 - 256 = 44.
  math::float4 color(255.0f, 128.9f, 0.0f, 300.0f);  // stored as bytes, read back signed
  p.setVertexDiffuseColors(1, &color, 1);
  float uv[2] = {7.5f, -1.0f};
  // The source format is given apart from the stored one: 7.5 is cut to 7 in SHORT2, and -1 comes
  // back as 0.
  p.setVertexData(VF::TEXCOORD0, 1, uv, VF::FLOAT2, 1);

  math::float4 out[2];
  p.getVertexPositions(0, out, 2);
  EXPECT_EQ(math::float4(1, 2, 3, 0), out[0]);
  EXPECT_EQ(math::float4(5, 6, 7, 0), out[1]);
  p.getVertexDiffuseColors(1, out, 1);
  EXPECT_EQ(math::float4(-1, -128, 0, 44), out[0]);
  p.getVertexTextureCoordinates(1, 0, out, 1);
  EXPECT_EQ(math::float4(7, 0, 0, 0), out[0]);
}

TEST(DIPrimitiveTest, TypesTheFormatLacksReadZeroAndIgnoreWrites) {
  TestPrimitive p;
  p.setFormat(positionsOnly(), 2, 0);
  math::float4 positions[2] = {at(1, 2, 3), at(4, 5, 6)};
  p.setVertexPositions(0, positions, 2);
  // The nines show that the getter writes zeros: if it left the caller's array alone, they would
  // still be there.
  math::float4 normals[2] = {at(9, 9, 9), at(9, 9, 9)};
  p.setVertexNormals(0, normals, 2);
  p.getVertexNormals(0, normals, 2);
  EXPECT_EQ(math::float4(0, 0, 0, 0), normals[0]);
  EXPECT_EQ(math::float4(0, 0, 0, 0), normals[1]);
  math::float4 out[2];
  p.getVertexPositions(0, out, 2);
  EXPECT_EQ(at(1, 2, 3), out[0]);
  EXPECT_EQ(at(4, 5, 6), out[1]);
}

TEST(DIPrimitiveTest, TextureScaleBiasIdentityFlag) {
  TestPrimitive p;
  p.setVertexTextureCoordinateScaleBias(math::float4(2, 0, 0, 0));
  EXPECT_FALSE(p.vertexTextureCoordinateScaleBiasIsIdentity());
  p.setVertexTextureCoordinateScaleBias(math::float4(1, 0, 0, 0));
  EXPECT_TRUE(p.vertexTextureCoordinateScaleBiasIsIdentity());
  p.setVertexTextureCoordinateScaleBias(math::float4(1, 0, 0, 0.5f));
  EXPECT_FALSE(p.vertexTextureCoordinateScaleBiasIsIdentity());
  EXPECT_EQ(math::float4(1, 0, 0, 0.5f), p.vertexTextureCoordinateScaleBias());
}

TEST(DIPrimitiveTest, CenterOfTheBoxAroundAllVertices) {
  TestPrimitive p;
  p.setFormat(positionsOnly(), 2, 0);
  // The box runs from (0, 0, 0) to (2, 4, 6), so its middle is (1, 2, 3); the first vertex alone
  // would give (0, 0, 0).
  math::float4 positions[2] = {at(0, 0, 0), at(2, 4, 6)};
  p.setVertexPositions(0, positions, 2);
  p.setVertexRangeEnd(1);  // the range plays no part
  EXPECT_EQ(math::float3(1, 2, 3), p.center());
  TestPrimitive empty;
  EXPECT_EQ(math::float3(0, 0, 0), empty.center());
}

TEST(DIPrimitiveTest, IndexDataWidensOrCutsToSixteenBits) {
  TestPrimitive p;
  p.setFormat(positionsOnly(), 1, 8);
  const unsigned char bytes[3] = {1, 2, 255};
  p.setIndexData(0, bytes, 1, 3);
  const uint32_t words[2] = {65537, 3};
  p.setIndexData(3, words, 4, 2);
  // 40000 lies above the largest signed 16-bit value, 32767, so it comes back intact only if
  // indices are read as unsigned.
  const uint16_t shorts[2] = {40000, 7};
  p.setIndexData(5, shorts, 2, 2);
  p.setIndexData(7, words, 3, 1);  // unsupported size: nothing
  EXPECT_EQ((std::vector<int>{1, 2, 255, 1, 3, 40000, 7, 0}), p.allIndices());
  // -1 has all bits set and becomes 65535; 65536 + 9 keeps its low 16 bits and becomes 9.
  const int ints[2] = {-1, 65536 + 9};
  p.setIndices(0, ints, 2);
  int out[2];
  p.getIndices(0, out, 2);
  EXPECT_EQ(65535, out[0]);
  EXPECT_EQ(9, out[1]);
}

TEST(DIPrimitiveTest, UsedBonesAreCopied) {
  TestPrimitive p;
  const unsigned char bones[3] = {4, 7, 9};
  p.setUsedBones(bones, 3);
  ASSERT_NE(nullptr, p.usedBoneArray());
  EXPECT_NE(bones, p.usedBoneArray());
  EXPECT_EQ(3, p.usedBones());
  EXPECT_EQ(9, p.usedBoneArray()[2]);
  p.setUsedBones(bones, 0);
  EXPECT_EQ(nullptr, p.usedBoneArray());
  EXPECT_EQ(0, p.usedBones());
}

TEST(DIPrimitiveTest, PackBonesNumbersTheWeightedBonesCompactly) {
  VF format;
  format.addPosition(VF::FLOAT3);
  // Bone numbers are stored as floats so that 300 and -4 survive unchanged; bytes could not hold
  // them.
  format.setDataFormat(VF::BONE_WEIGHTS, VF::FLOAT4).setDataFormat(VF::BONE_INDICES, VF::FLOAT4);
  TestPrimitive p;
  p.setFormat(format, 3, 0);
  // Vertex 0 uses bones 5 and 9; vertex 1 uses bone 9 and names bone 2 with weight 0. A bone
  // without weight does not count as used, so the list becomes {5, 9}.
  math::float4 weights[3] = {math::float4(0.5f, 0.5f, 0, 0), math::float4(1, 0, 0, 0),
                             math::float4(1, 1, 0, 0)};
  math::float4 bones[3] = {math::float4(5, 9, 0, 0), math::float4(9, 2, 0, 0), math::float4(300, -4, 0, 0)};
  p.setVertexBoneWeights(0, weights, 3);
  p.setVertexBoneIndices(0, bones, 3);
  p.packBones();
  ASSERT_EQ(2, p.usedBones());
  EXPECT_EQ(5, p.usedBoneArray()[0]);
  EXPECT_EQ(9, p.usedBoneArray()[1]);
  math::float4 out[3];
  p.getVertexBoneIndices(0, out, 3);
  // The new number is the bone's place in the used list: 5 becomes 0 and 9 becomes 1. The
  // weightless reference to bone 2 turns into 0.
  EXPECT_EQ(math::float4(0, 1, 0, 0), out[0]);
  EXPECT_EQ(math::float4(1, 0, 0, 0), out[1]);
  // Values that cannot be bone numbers are neither recorded nor rewritten.
  EXPECT_EQ(math::float4(300, -4, 0, 0), out[2]);
}

TEST(DIPrimitiveTest, PackBonesNeedsBoneIndices) {
  TestPrimitive p;
  p.setFormat(positionsOnly(), 2, 0);
  const unsigned char bones[1] = {3};
  p.setUsedBones(bones, 1);
  p.packBones();
  EXPECT_EQ(1, p.usedBones());
}

class TriangleSortTest : public ::testing::Test {
 protected:
  // Triangle A (vertices 0-2) has its centroid at x = 3, B (3-5) at x = 1; B comes first.
  void SetUp() override {
    m_primitive.setFormat(positionsOnly(), 6, 7);
    math::float4 positions[6] = {at(2), at(3), at(4), at(0), at(1), at(2)};
    m_primitive.setVertexPositions(0, positions, 6);
    // 42 belongs to no whole triangle and lies beyond the 6 vertices: sorts must leave it in place
    // and must not look it up.
    const int indices[7] = {3, 4, 5, 0, 1, 2, 42};
    m_primitive.setIndices(0, indices, 7);
  }

  TestPrimitive m_primitive;
  gr::SortBuffer m_buffer;
  const math::float4x4 m_identity = math::float4x4(1.0f);
};

TEST_F(TriangleSortTest, DistancesAreSquaredFromTheCameraAfterTheWorldTransform) {
  unsigned short order[2];
  float keys[2];
  // Null bones mean no skinning, so the world matrix applies. Keys follow the index list: key 0 is
  // B, 1 squared, and key 1 is A, 3 squared. The order array is filled but not sorted.
  m_primitive.getTriangleDistances(math::float3(0, 0, 0), m_identity, nullptr, 0, order, keys, 2);
  EXPECT_FLOAT_EQ(1.0f, keys[0]);
  EXPECT_FLOAT_EQ(9.0f, keys[1]);
  EXPECT_EQ(0, order[0]);
  EXPECT_EQ(1, order[1]);
  math::float4x4 shift = translationX(-3);
  m_primitive.getTriangleDistances(math::float3(0, 0, 0), shift, nullptr, 0, order, keys, 2);
  EXPECT_FLOAT_EQ(4.0f, keys[0]);
  EXPECT_FLOAT_EQ(0.0f, keys[1]);
}

TEST_F(TriangleSortTest, BackToFrontAndFrontToBackReorderTheIndices) {
  m_primitive.sortBackToFront(math::float3(0, 0, 0), m_identity, nullptr, 0, m_buffer);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 42}), m_primitive.allIndices());
  m_primitive.sortFrontToBack(math::float3(0, 0, 0), m_identity, nullptr, 0, m_buffer);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 0, 1, 2, 42}), m_primitive.allIndices());
  // With the shift B is the farther one, 4 against 0, so the list is already back to front and
  // stays.
  math::float4x4 shift = translationX(-3);
  m_primitive.sortBackToFront(math::float3(0, 0, 0), shift, nullptr, 0, m_buffer);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 0, 1, 2, 42}), m_primitive.allIndices());
}

TEST_F(TriangleSortTest, NonFiniteTrianglesCountAsFarthest) {
  math::float4 nanPosition = at(std::numeric_limits<float>::quiet_NaN());
  // One bad vertex spoils the whole centroid of B. A NaN key compares false with everything, which
  // a sort cannot order, so such a triangle needs a fixed place: first from back to front, last
  // from front to back.
  m_primitive.setVertexPositions(3, &nanPosition, 1);  // triangle B
  m_primitive.sortBackToFront(math::float3(0, 0, 0), m_identity, nullptr, 0, m_buffer);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 0, 1, 2, 42}), m_primitive.allIndices());
  m_primitive.sortFrontToBack(math::float3(0, 0, 0), m_identity, nullptr, 0, m_buffer);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 42}), m_primitive.allIndices());
}

TEST(DIPrimitiveSortTest, InsideOutAndOutsideInMeasureFromTheCenter) {
  // The box spans x -10 to 10: T0 sits at the centre, T1 at 10, T2 at -8.
  TestPrimitive p;
  p.setFormat(positionsOnly(), 9, 9);
  // T2's centroid is (-10 - 10 - 4) / 3 = -8. The squared distances are 0 for T0, 64 for T2 and
  // 100 for T1, so inside out gives T0, T2, T1 and outside in the reverse.
  math::float4 positions[9] = {at(0), at(0), at(0), at(10), at(10), at(10), at(-10), at(-10), at(-4)};
  p.setVertexPositions(0, positions, 9);
  const int indices[9] = {3, 4, 5, 0, 1, 2, 6, 7, 8};  // T1, T0, T2
  p.setIndices(0, indices, 9);
  gr::SortBuffer buffer;
  p.sortInsideOut(buffer);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 6, 7, 8, 3, 4, 5}), p.allIndices());
  p.sortOutsideIn(buffer);
  EXPECT_EQ((std::vector<int>{3, 4, 5, 6, 7, 8, 0, 1, 2}), p.allIndices());
}

TEST(DIPrimitiveSortTest, SkinnedDistancesUseTheBonesInsteadOfTheWorld) {
  VF format;
  format.addPosition(VF::FLOAT3);
  format.setDataFormat(VF::BONE_WEIGHTS, VF::FLOAT4).setDataFormat(VF::BONE_INDICES, VF::FLOAT4);
  TestPrimitive p;
  // Without indices, vertices 0 to 2 make triangle 0. Positions and bone indices are not written
  // here: the test relies on both reading as zero.
  p.setFormat(format, 3, 0);
  math::float4 weights[3] = {math::float4(1, 0, 0, 0), math::float4(1, 0, 0, 0), math::float4(1, 0, 0, 0)};
  p.setVertexBoneWeights(0, weights, 3);  // all on bone 0, at the origin
  math::float4x4 bones[1] = {translationX(3)};
  math::float4x4 world = translationX(100);
  unsigned short order[1];
  float keys[1];
  // The bone alone moves the triangle to x = 3, key 9; with the world added it would be 103,
  // squared 10609.
  p.getTriangleDistances(math::float3(0, 0, 0), world, bones, 1, order, keys, 1);
  EXPECT_FLOAT_EQ(9.0f, keys[0]);
  p.getTriangleDistances(math::float3(0, 0, 0), world, nullptr, 0, order, keys, 1);
  EXPECT_FLOAT_EQ(10000.0f, keys[0]);
}

TEST(DIPrimitiveSortTest, PrimitivesWithoutIndicesStayAsTheyAre) {
  TestPrimitive p;
  p.setFormat(positionsOnly(), 3, 0);
  gr::SortBuffer buffer;
  p.sortOutsideIn(buffer);
  p.reorderTriangles(nullptr, nullptr);
  EXPECT_EQ(0, p.indices());
}

TEST(SortBufferTest, KeysComeFirstAndMemoryOnlyGrows) {
  gr::SortBuffer buffer;
  buffer.reset(10, 4);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(buffer.keys()) + 16,
            reinterpret_cast<unsigned char*>(buffer.triangles()));
  float* keys = buffer.keys();
  // A smaller request keeps the block, so the keys stay where they are, but the triangle numbers
  // move up to 4 bytes after them: their pointer must be fetched again after a reset.
  buffer.reset(2, 1);
  EXPECT_EQ(keys, buffer.keys());
  EXPECT_EQ(reinterpret_cast<unsigned char*>(keys) + 4, reinterpret_cast<unsigned char*>(buffer.triangles()));
  // The comparators keep the pointer and look keys up by triangle number at each call, so values
  // filled in afterwards count.
  gr::SortLess less(keys);
  gr::SortGreater greater(keys);
  keys[0] = 1.0f;
  keys[1] = 2.0f;
  EXPECT_TRUE(less(0, 1));
  EXPECT_FALSE(greater(0, 1));
}
