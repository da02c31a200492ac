/*
 * Checks the random point functions against the very draws they consume, and the domain class that
 * samples a shape according to its type. The expected points are computed from draws recorded
 * beforehand, after which the generator is seeded again so that the function under test repeats
 * them. This depends on the global state of std::rand: one more draw between the seeding and the
 * tested call, or a different order of draws inside it, changes the result. Where single draws do
 * not matter, many points are sampled and checked against bounds.
 */
#include <math/Domain.h>
#include <math/RandomUtil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using math::Domain;
using math::float2;
using math::float3;
using math::RandomUtil;

namespace {

// The next n values of RandomUtil::random() after seeding; the generator is seeded again, so the
// function under test sees the same values.
std::vector<float> upcomingDraws(unsigned seed, int n) {
  std::srand(seed);
  std::vector<float> draws;
  for (int i = 0; i < n; ++i) draws.push_back(RandomUtil::random());
  std::srand(seed);
  return draws;
}

// A seed whose first two draws sum to at least 1 (fold) or below 1 (no fold).
unsigned seedWithSumOfTwo(bool atLeastOne) {
  // The search has no upper limit and ends at the first seed that fits; uniform draws meet either
  // condition about half the time.
  for (unsigned seed = 1;; ++seed) {
    const std::vector<float> u = upcomingDraws(seed, 2);
    if ((u[0] + u[1] >= 1.f) == atLeastOne) return seed;
  }
}

TEST(RandomUtilTest, RandomStaysWithinZeroAndOne) {
  std::srand(7);
  // The extremes start at the opposite ends, so the first draw replaces them.
  float lowest = 1.f, highest = 0.f;
  for (int i = 0; i < 100000; ++i) {
    const float u = RandomUtil::random();
    lowest = std::min(lowest, u);
    highest = std::max(highest, u);
  }
  EXPECT_GE(lowest, 0.f);
  // Among 100000 uniform draws, about 100 fall within 0.001 of each end, so a range that stops
  // short of 0 or 1 is noticed.
  EXPECT_LT(lowest, 0.001f);
  EXPECT_LE(highest, 1.f);
  EXPECT_GT(highest, 0.999f);
}

TEST(RandomUtilTest, LineBoxAndRectangleUseTheirDrawsInOrder) {
  std::vector<float> u = upcomingDraws(11, 3);
  const float3 box = RandomUtil::getPointInBox(float3(0, 10, 20), float3(1, 12, 24));
  EXPECT_FLOAT_EQ(u[0], box.x);
  // Each axis scales its own draw by the side of the box: 12 - 10 = 2 here and 24 - 20 = 4 for z.
  EXPECT_FLOAT_EQ(10 + 2 * u[1], box.y);
  EXPECT_FLOAT_EQ(20 + 4 * u[2], box.z);

  u = upcomingDraws(12, 2);
  // The arguments are a corner and two edge vectors, not two corners, and each edge has its own
  // draw.
  const float2 rect = RandomUtil::getPointOnRectangle(float2(1, 1), float2(2, 0), float2(0, 3));
  EXPECT_FLOAT_EQ(1 + 2 * u[0], rect.x);
  EXPECT_FLOAT_EQ(1 + 3 * u[1], rect.y);

  u = upcomingDraws(13, 1);
  // One draw moves both coordinates together: 0.5 would give the midpoint (0, 2).
  const float2 line = RandomUtil::getPointOnLine(float2(-1, 0), float2(1, 4));
  EXPECT_FLOAT_EQ(-1 + 2 * u[0], line.x);
  EXPECT_FLOAT_EQ(4 * u[0], line.y);
}

TEST(RandomUtilTest, TriangleFoldsDrawsThatSumToOneOrMore) {
  for (bool fold : {true, false}) {
    std::vector<float> u = upcomingDraws(seedWithSumOfTwo(fold), 2);
    // A pair summing to 1 or more lies beyond the diagonal of the unit square and is mirrored
    // back: 0.75 and 0.5 become 0.25 and 0.5. With these corners the point equals the pair itself.
    if (fold) u = {1 - u[0], 1 - u[1]};
    const float2 p = RandomUtil::getPointOnTriangle(float2(0, 0), float2(1, 0), float2(0, 1));
    EXPECT_FLOAT_EQ(u[0], p.x);
    EXPECT_FLOAT_EQ(u[1], p.y);
    EXPECT_LE(p.x + p.y, 1.f);
  }
}

TEST(RandomUtilTest, DiskRadiusRunsFromR2ToR1WithTheSquaredDraw) {
  std::srand(3);
  for (int i = 0; i < 100; ++i) {
    float x, y;
    // Equal radii leave the draw no influence, so every point must lie at distance 1.
    RandomUtil::getPointOnDisk(1, 1, &x, &y);
    EXPECT_NEAR(1.f, std::hypot(x, y), 1e-5f);
  }
  const std::vector<float> u = upcomingDraws(5, 2);
  const float2 p = RandomUtil::getPointOnDisk(float2(10, 20), 3, 1);
  // The first draw sets the radius and the second the angle. With r1 = 3 and r2 = 1, a draw of 0.5
  // gives 1 + 2 * 0.25 = 1.5.
  const float radius = 1 + 2 * u[0] * u[0];
  const float angle = u[1] * 6.2831855f;
  EXPECT_NEAR(10 + radius * std::cos(angle), p.x, 1e-5f);
  EXPECT_NEAR(20 + radius * std::sin(angle), p.y, 1e-5f);
}

TEST(RandomUtilTest, SphereRadiusRunsFromR2ToR1WithTheCubedDraw) {
  std::srand(4);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(1.f, math::length(RandomUtil::getPointInSphere(1, 1)), 1e-5f);
  const std::vector<float> u = upcomingDraws(6, 3);
  // The radius uses the third draw, after two for the direction: 0.5 would give 2 * 0.125 = 0.25.
  EXPECT_NEAR(2 * u[2] * u[2] * u[2], math::length(RandomUtil::getPointInSphere(2, 0)), 1e-5f);
}

TEST(RandomUtilTest, CylinderPointsLieBetweenItsEndsAtTheRingRadius) {
  std::srand(8);
  for (int i = 0; i < 100; ++i) {
    const float3 p = RandomUtil::getPointInCylinder(float3(1, 2, 0), float3(1, 2, 5), 2, 2);
    // The axis runs along z through (1, 2), so the distance from it needs x and y alone.
    EXPECT_NEAR(2.f, std::hypot(p.x - 1, p.y - 2), 1e-5f);
    EXPECT_GE(p.z, 0.f);
    EXPECT_LE(p.z, 5.f);
  }
}

TEST(DomainTest, KeywordsAndParameterCounts) {
  const struct {
    const char* keyword;
    Domain::DomainType type;
    int parameters;
  } cases[] = {
      {"NONE", Domain::NONE, 0},
      {"CONSTANT", Domain::CONSTANT, 1},
      {"SPHERE", Domain::SPHERE, 5},
      {"DISK", Domain::DISK, 8},
      {"TRIANGLE", Domain::TRIANGLE, 9},
      {"BOX_2D", Domain::BOX_2D, 4},
      {"TRIANGLE_2D", Domain::TRIANGLE_2D, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type, Domain::toDomainType(c.keyword)) << c.keyword;
    EXPECT_EQ(c.parameters, Domain::getParameterCount(c.type)) << c.keyword;
  }
  EXPECT_EQ(14, Domain::toDomainType("BOX_2D"));
  // Text that matches no keyword gives 17, a type that takes no parameters.
  EXPECT_EQ(17, Domain::toDomainType("box"));
  EXPECT_EQ(17, Domain::toDomainType(""));
  EXPECT_EQ(0, Domain::getParameterCount(static_cast<Domain::DomainType>(17)));
}

TEST(DomainTest, SamplesItsShape) {
  Domain unknown;
  unknown.setType(static_cast<Domain::DomainType>(17));
  unknown.setParameter(0, 3);
  // An unknown type ignores its parameters and samples the origin, as a default domain does.
  EXPECT_EQ(float2(0, 0), unknown.getRandomFloat2());
  EXPECT_EQ(float2(0, 0), Domain().getRandomFloat2());

  Domain constant;
  constant.setType(Domain::CONSTANT);
  constant.setParameter(0, 5);
  EXPECT_EQ(float2(5, 0), constant.getRandomFloat2());

  Domain range;
  range.setType(Domain::RANGE);
  range.setParameter(0, 2);
  range.setParameter(1, 4);
  std::srand(9);
  for (int i = 0; i < 1000; ++i) {
    const float v = range.getRandomFloat();
    EXPECT_GE(v, 2.f);
    EXPECT_LE(v, 4.f);
  }
}

TEST(DomainTest, DiskDomainGivesXAndYOfPointsInItsPlane) {
  Domain disk;
  disk.setType(Domain::DISK);
  const float parameters[] = {1, 2, 3, 0, 0, 1, 2, 2};  // centre, normal, r1, r2
  for (int i = 0; i < 8; ++i) disk.setParameter(i, parameters[i]);
  // Called for its seeding; the draws are not needed. Seeding before each sample lets the direct
  // call and both domain calls start from the same state, so their results compare exactly.
  upcomingDraws(10, 2);
  const float3 p = RandomUtil::getPointOnDisk(float3(1, 2, 3), float3(0, 0, 1), 2, 2);
  EXPECT_FLOAT_EQ(3.f, p.z);
  EXPECT_NEAR(2.f, std::hypot(p.x - 1, p.y - 2), 1e-5f);
  upcomingDraws(10, 2);
  EXPECT_EQ(float2(p.x, p.y), disk.getRandomFloat2());
  upcomingDraws(10, 2);
  EXPECT_EQ(p, disk.getRandomFloat3());
}

TEST(DomainTest, SamplesInSpaceAreWholeFor3DShapesAndFlatForTheOthers) {
  Domain point;
  point.setType(Domain::POINT);
  // The parameters 1, 2, 3 stay in place while the type changes, and each type reads as many as it
  // needs and leaves the other coordinates 0.
  for (int i = 0; i < 3; ++i) point.setParameter(i, float(i + 1));
  EXPECT_EQ(float3(1, 2, 3), point.getRandomFloat3());
  point.setType(Domain::POINT_2D);
  EXPECT_EQ(float3(1, 2, 0), point.getRandomFloat3());
  point.setType(Domain::CONSTANT);
  EXPECT_EQ(float3(1, 0, 0), point.getRandomFloat3());
  EXPECT_EQ(float3(0, 0, 0), Domain().getRandomFloat3());
}

}  // namespace
