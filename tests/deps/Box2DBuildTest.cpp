// Box2D is built with the game's settings and a maximum translation the game owns.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

// Box2D's solver compares squared lengths with one and scales by the other, so the two must change
// together.
float b2_maxTranslation = 2.0f;
float b2_maxTranslationSquared = 4.0f;

namespace {

float distanceInOneStep(float maxTranslation) {
  b2_maxTranslation = maxTranslation;
  b2_maxTranslationSquared = maxTranslation * maxTranslation;
  b2World world(b2Vec2(0.0f, 0.0f));
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.linearVelocity.Set(300.0f, 0.0f);
  b2Body* body = world.CreateBody(&def);
  b2CircleShape circle;
  circle.m_radius = 0.5f;
  body->CreateFixture(&circle, 1.0f);
  // Uncapped, 300 units/s over 1/30 s moves the body 10 units: a maximum of 2 shortens that to 2,
  // one of 20 leaves it alone.
  world.Step(1.0f / 30.0f, 10, 10);
  return body->GetPosition().x;
}

TEST(Box2DBuild, MaxTranslationIsARuntimeSetting) {
  EXPECT_NEAR(2.0f, distanceInOneStep(2.0f), 1e-4f);
  EXPECT_NEAR(10.0f, distanceInOneStep(20.0f), 1e-4f);
  // These globals outlive the test, so the starting values are put back.
  b2_maxTranslation = 2.0f;
  b2_maxTranslationSquared = 4.0f;
}

TEST(Box2DBuild, GameSettings) {
  EXPECT_FLOAT_EQ(0.05f, b2_linearSlop);
  EXPECT_FLOAT_EQ(0.1f, b2_polygonRadius);
  EXPECT_FLOAT_EQ(0.1f, b2_linearSleepTolerance);
  EXPECT_FLOAT_EQ(0.25f, b2_timeToSleep);
}

}  // namespace
