/*
 * Pins down the conventions of the vector and matrix types: matrices are stored row by row,
 * multiply column vectors from the left, and keep translation in the last column. Results that
 * floats can represent exactly are compared with EXPECT_EQ, while those that pass through sines,
 * square roots or divisions go through expectNear. The tests share no state, and their inputs are
 * chosen so that swapped operands, rows or signs give a visibly different number.
 */
#include <lang/Math.h>
#include <math/float2.h>
#include <math/float3.h>
#include <math/float3x3.h>
#include <math/float3x4.h>
#include <math/float4.h>
#include <math/float4x4.h>

#include <gtest/gtest.h>

using math::float2;
using math::float3;
using math::float3x3;
using math::float3x4;
using math::float4;
using math::float4x4;

namespace {

// An absolute tolerance: near 1 it spans about eight float steps, but above 16 neighbouring floats
// are already 1.9e-6 apart, so there a result has to match exactly.
const float EPS = 1e-6f;

void expectNear(const float3& expected, const float3& actual) {
  EXPECT_NEAR(expected.x, actual.x, EPS);
  EXPECT_NEAR(expected.y, actual.y, EPS);
  EXPECT_NEAR(expected.z, actual.z, EPS);
}

// The tolerance can be widened for chains of products, where rounding errors add up.
void expectNear(const float4& expected, const float4& actual, float eps = EPS) {
  EXPECT_NEAR(expected.x, actual.x, eps);
  EXPECT_NEAR(expected.y, actual.y, eps);
  EXPECT_NEAR(expected.z, actual.z, eps);
  EXPECT_NEAR(expected.w, actual.w, eps);
}

// A matrix whose elements all differ, so any mix-up of rows, columns or operand order shows.
float4x4 numbered(float base) {
  float4x4 m;
  for (int r = 0; r < 4; ++r) {
    // For base 16, row 1 becomes 20, 21, 22, 23.
    for (int c = 0; c < 4; ++c) m(r, c) = base + 4 * r + c;
  }
  return m;
}

TEST(VectorTest, ArithmeticIsComponentWise) {
  const float3 a(1, 2, 3);
  const float3 b(4, 6, 8);
  EXPECT_EQ(float3(5, 8, 11), a + b);
  EXPECT_EQ(float3(3, 4, 5), b - a);
  EXPECT_EQ(float3(-1, -2, -3), -a);
  EXPECT_EQ(float3(2, 4, 6), a * 2.f);
  EXPECT_EQ(float3(2, 4, 6), 2.f * a);
  EXPECT_EQ(float3(2, 3, 4), b / 2.f);
  EXPECT_EQ(float2(4, 6), float2(1, 2) + float2(3, 4));
  EXPECT_EQ(float4(1, 2, 3, 4), float4(2, 4, 6, 8) - float4(1, 2, 3, 4));
  // 1*4 + 2*6 + 3*8 = 40.
  EXPECT_FLOAT_EQ(40.f, math::dot(a, b));
  // x cross y gives +z; swapped operands would give -z.
  EXPECT_EQ(float3(0, 0, 1), math::cross(float3(1, 0, 0), float3(0, 1, 0)));
  EXPECT_FLOAT_EQ(5.f, math::length(float2(3, 4)));
}

TEST(VectorTest, IndexingFollowsFieldOrder) {
  float4 v(1, 2, 3, 4);
  v[2] = 7;
  EXPECT_EQ(float4(1, 2, 7, 4), v);
  EXPECT_EQ(4.f, v[3]);
}

TEST(VectorTest, SwizzlesShareStorage) {
  float4 v(1, 2, 3, 4);
  // The swizzles must return references into v, not copies, or these writes would be lost. The
  // first makes it (1, 2, 9, 4), and the chained one then sets x to 5.
  v.xyz().z = 9;
  v.xyz().xy().x = 5;
  EXPECT_EQ(float4(5, 2, 9, 4), v);
  EXPECT_EQ(float4(float3(1, 2, 3), 8), float4(1, 2, 3, 8));
}

TEST(VectorTest, Normalize0) {
  // Dividing by a length of zero would give NaN components; the zero vector has to come back as it
  // is.
  EXPECT_EQ(float3(0, 0, 0), math::normalize0(float3(0, 0, 0)));
  expectNear(float3(0.6f, 0, 0.8f), math::normalize0(float3(3, 0, 4)));
  // Lengths below the smallest normal float count as zero.
  EXPECT_EQ(float3(0, 0, 0), math::normalize0(float3(1e-39f, 0, 0)));
}

// One rotation by angle, in radians, about axis, which needn't have unit length: it should carry
// in to out.
struct RotationCase {
  float3 axis;
  float angle;
  float3 in;
  float3 out;
};

TEST(Float3x3Test, RotationAboutAxisIsCounterClockwise) {
  const float HALF_PI = lang::Math::PI * 0.5f;
  // The half turn shows that the part along the axis is kept: (1, 2, 3) becomes (-1, -2, 3). The
  // last axis is the diagonal, where a third of a turn moves x to y; unlike the others it has more
  // than one non-zero component, so it reaches the terms that multiply two of them.
  const RotationCase cases[] = {
      {float3(0, 0, 1), HALF_PI, float3(1, 0, 0), float3(0, 1, 0)},
      {float3(0, 0, 2), HALF_PI, float3(1, 0, 0), float3(0, 1, 0)},  // the axis is normalised
      {float3(1, 0, 0), HALF_PI, float3(0, 1, 0), float3(0, 0, 1)},
      {float3(0, 1, 0), HALF_PI, float3(0, 0, 1), float3(1, 0, 0)},
      {float3(0, 0, 1), -HALF_PI, float3(1, 0, 0), float3(0, -1, 0)},
      {float3(0, 0, 1), lang::Math::PI, float3(1, 2, 3), float3(-1, -2, 3)},
      {float3(1, 1, 1), 2 * lang::Math::PI / 3, float3(1, 0, 0), float3(0, 1, 0)},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "axis " << c.axis.x << "," << c.axis.y << "," << c.axis.z);
    expectNear(c.out, float3x3(c.axis, c.angle) * c.in);
  }
}

TEST(Float3x3Test, StorageIsRowMajorAndProductAppliesRightOperandFirst) {
  float3x3 a;
  a.setColumn(0, float3(1, 4, 7));
  a.setColumn(1, float3(2, 5, 8));
  a.setColumn(2, float3(3, 6, 9));
  // The columns were set so that the rows read 1 2 3, 4 5 6, 7 8 9. Column-major storage would
  // give 1, 4, 7 first.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(i + 1.f, a.data()[i]);
  EXPECT_EQ(float3(4, 5, 6), a.getRow(1));

  const float3x3 turn(float3(0, 0, 1), lang::Math::PI * 0.5f);
  float3x3 stretchX;
  stretchX.setColumn(0, float3(2, 0, 0));
  stretchX.setColumn(1, float3(0, 1, 0));
  stretchX.setColumn(2, float3(0, 0, 1));
  // Stretch, then turn: (1, 0, 0) -> (2, 0, 0) -> (0, 2, 0).
  expectNear(float3(0, 2, 0), (turn * stretchX) * float3(1, 0, 0));
  // Turn, then stretch: (1, 0, 0) -> (0, 1, 0) -> (0, 1, 0).
  expectNear(float3(0, 1, 0), (stretchX * turn) * float3(1, 0, 0));
}

// Columns 0 and 1 expected for a given column 2. They agree with x = up cross z and y = z cross x,
// with (0, 1, 0) as the default up.
struct BasisCase {
  float3 z;
  float3 x;
  float3 y;
};

TEST(Float3x3Test, OrthonormalBasisFromZ) {
  const BasisCase cases[] = {
      {float3(0, 1, 0), float3(0, 0, 1), float3(1, 0, 0)},  // up is parallel: (1, 0, 0) is used
      {float3(0, 0, 1), float3(1, 0, 0), float3(0, 1, 0)},
      {float3(1, 0, 0), float3(0, 0, -1), float3(0, 1, 0)},
      {float3(0, -1, 0), float3(0, 0, -1), float3(1, 0, 0)},
  };
  for (const BasisCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z.x << "," << c.z.y << "," << c.z.z);
    float3x3 basis;
    basis.generateOrthonormalBasisFromZ(c.z);
    expectNear(c.x, basis.getColumn(0));
    expectNear(c.y, basis.getColumn(1));
    // Compared exactly, because z is stored as given and not recomputed.
    EXPECT_EQ(c.z, basis.getColumn(2));
  }
}

TEST(Float3x3Test, BasisTriesUpThenTheFixedCandidates) {
  float3x3 basis;
  // (1, 0, 0) as up is parallel to z, and so is the (1, 0, 0) candidate: (0, 0, 1) is next.
  basis.generateOrthonormalBasisFromZ(float3(1, 0, 0), float3(1, 0, 0));
  // (0, 0, 1) cross (1, 0, 0) is (0, 1, 0).
  expectNear(float3(0, 1, 0), basis.getColumn(0));
  expectNear(float3(0, 0, 1), basis.getColumn(1));
  // z is kept as given, not normalised.
  basis.generateOrthonormalBasisFromZ(float3(0, 0, 3));
  expectNear(float3(1, 0, 0), basis.getColumn(0));
  // The length of 3 carries over from z into y, while x is brought to unit length; a caller that
  // needs an orthonormal basis must pass a unit z.
  expectNear(float3(0, 3, 0), basis.getColumn(1));
  // No candidate fits a zero z: the basis is zero rather than undefined.
  basis.generateOrthonormalBasisFromZ(float3(0, 0, 0));
  EXPECT_EQ(float3(), basis.getColumn(0));
  EXPECT_EQ(float3(), basis.getColumn(1));
}

TEST(Float3x4Test, TransformAndRotate) {
  const float3 v(1, 2, 3);
  float3 out;
  float3x4(1).transform(v, &out);
  EXPECT_EQ(v, out);

  float3x4 m(float3x3(float3(0, 0, 1), lang::Math::PI * 0.5f), float3(10, 20, 30));
  EXPECT_EQ(float3(10, 20, 30), m.getColumn(3));
  // The turn comes first and the translation second: (1, 0, 5) -> (0, 1, 5) -> (10, 21, 35).
  m.transform(float3(1, 0, 5), &out);
  expectNear(float3(10, 21, 35), out);
  expectNear(float3(0, 1, 5), m.rotate(float3(1, 0, 5)));  // column 3 ignored
  // The scalar goes on the diagonal alone, so the translation column stays zero.
  EXPECT_EQ(2.f, float3x4(2)(2, 2));
  EXPECT_EQ(0.f, float3x4(2)(2, 3));
}

TEST(Float4x4Test, ConstructorsLayOutRowsAndTranslation) {
  const float4x4 identity(1);
  const float4x4 scaled(3);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(r == c ? 1.f : 0.f, identity(r, c));
      EXPECT_EQ(r == c ? 3.f : 0.f, scaled(r, c));
    }
  }

  float3x3 r;
  r.setColumn(0, float3(1, 4, 7));
  r.setColumn(1, float3(2, 5, 8));
  r.setColumn(2, float3(3, 6, 9));
  const float4x4 m(r, float3(10, 11, 12));
  const float expected[16] = {1, 2, 3, 10, 4, 5, 6, 11, 7, 8, 9, 12, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], m.data()[i]) << i;
  // With x and w set to 1 the result is column 0 plus column 3: 1+10, 4+11, 7+12 and 0+1.
  EXPECT_EQ(float4(11, 15, 19, 1), m * float4(1, 0, 0, 1));
}

TEST(Float4x4Test, ProductIsRowTimesColumn) {
  // Swapping the operands would make element (0, 0) 440 instead of 152.
  const float4x4 p = numbered(0) * numbered(16);
  // (0, 0) = row 0 of A (0, 1, 2, 3) dotted with column 0 of B (16, 20, 24, 28).
  EXPECT_EQ(152.f, p(0, 0));
  // (2, 3) = (8, 9, 10, 11) . (19, 23, 27, 31).
  EXPECT_EQ(970.f, p(2, 3));
  // Both sides are 6; without the transposition the right side would be 9, the element at (2, 1).
  EXPECT_EQ(numbered(0)(1, 2), numbered(0).transpose()(2, 1));
}

TEST(Float4x4Test, ProductIsAssociativeWithVectors) {
  const float4x4 a(float3x3(float3(1, 2, 3), 0.7f), float3(1, -2, 3));
  const float4x4 b(float3x3(float3(0, 1, 0), -1.3f), float3(-4, 5, 0.5f));
  const float4 v(0.5f, -1.5f, 2.5f, 1);
  // The slanted axis and uneven angles give inexact elements, and the two groupings round
  // differently, hence the wider tolerance.
  expectNear(a * (b * v), (a * b) * v, 1e-5f);
  expectNear(a * (b * v), (a * b).transform(v), 1e-5f);
  // Translating after turning differs from turning after translating.
  const float4x4 turn(float3x3(float3(0, 0, 1), lang::Math::PI * 0.5f), float3());
  const float4x4 move(float3x3(float3(0, 0, 1), 0.f), float3(1, 0, 0));
  // Turn, then move: (1, 0, 0) -> (0, 1, 0) -> (1, 1, 0). In the next line the move comes first:
  // (2, 0, 0), which turns into (0, 2, 0).
  expectNear(float4(1, 1, 0, 1), (move * turn) * float4(1, 0, 0, 1));
  expectNear(float4(0, 2, 0, 1), (turn * move) * float4(1, 0, 0, 1));
}

TEST(Float4x4Test, PerspectiveProjection) {
  float4x4 m = numbered(1);  // every element is replaced
  m.setPerspectiveProjection(lang::Math::PI * 0.5f, 1, 100, 1.5f);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The elements a projection may set: the first three on the diagonal, the depth offset at
      // (2, 3) and the copy of z into w at (3, 2). Element (3, 3) must be zero, or w would no
      // longer equal the view depth.
      const bool set = (r == c && r < 3) || (r == 2 && c == 3) || (r == 3 && c == 2);
      if (!set) {
        EXPECT_EQ(0.f, m(r, c)) << r << "," << c;
      }
    }
  }
  // 1 / tan(45 degrees) is 1, and the aspect ratio of 1.5 scales y, not x.
  EXPECT_NEAR(1.f, m(0, 0), EPS);
  EXPECT_NEAR(1.5f, m(1, 1), EPS);
  // far / (far - near) with near 1 and far 100; the offset beside it is that value times -near.
  EXPECT_NEAR(100.f / 99.f, m(2, 2), EPS);
  EXPECT_NEAR(-100.f / 99.f, m(2, 3), EPS);
  EXPECT_EQ(1.f, m(3, 2));

  const float4 nearPoint = m * float4(0, 0, 1, 1);
  const float4 farPoint = m * float4(0, 0, 100, 1);
  EXPECT_EQ(1.f, nearPoint.w);
  EXPECT_EQ(100.f, farPoint.w);
  // Depth runs from 0 to 1 after the division by w: at z = 1 the two terms cancel, and at z = 100
  // they give (10000 - 100) / 99 = 100, divided by a w of 100.
  EXPECT_NEAR(0.f, nearPoint.z / nearPoint.w, EPS);
  EXPECT_NEAR(1.f, farPoint.z / farPoint.w, EPS);
  // A negative field of view gives the same projection.
  float4x4 mirrored;
  mirrored.setPerspectiveProjection(-lang::Math::PI * 0.5f, 1, 100, 1.5f);
  // The tangent of a negative half angle would make this -1 if the sign were kept.
  EXPECT_NEAR(1.f, mirrored(0, 0), EPS);
}

}  // namespace
