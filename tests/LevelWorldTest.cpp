// The level's physics on its own, without scripts: the fixed step, collisions measured and handed
// to the listener, a bird passing through, and a listener's failure inside a step.

#include "LevelWorldProbe.h"

#include <LevelWorld.h>
#include <WorldSettings.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Callbacks append short tokens to one string, so a test can compare which of them ran and in what
// order. The fixture joins this listener to a new world for each test; a test places objects by
// name, calls advance() or a removal, then checks the string and the world. Two optional hooks let
// a test act from inside a step.
class RecordingListener : public LevelWorld::Listener {
 public:
  std::string events;
  float birdDamage = 0;
  math::float2 birdVelocity;
  std::function<void(LevelWorld::BirdHit&)> onBirdHit;
  std::function<void()> onBlocks;

  bool isImmovable(const WorldObject&) override { return false; }
  void birdsCollide(WorldObject&, WorldObject&, float) override { events += "birds;"; }
  void birdHitsBlock(LevelWorld::BirdHit& hit) override {
    events += "bird:" + std::string(hit.bird.name().c_str()) + "," + hit.block.name().c_str() + ";";
    // Copied before the hook runs, so the tests see the measured values even if the hook changes
    // the hit.
    birdDamage = hit.damage;
    birdVelocity = hit.velocity;
    if (onBirdHit) onBirdHit(hit);
  }
  void blocksCollide(WorldObject&, WorldObject&, float) override {
    events += "blocks;";
    if (onBlocks) onBlocks();
  }
  void stepped() override { events += "step;"; }
  void destroyTimerEnded(WorldObject& object) override {
    events += "timer:" + std::string(object.name().c_str()) + ";";
  }
  void objectMoved(WorldObject&, bool) override {}
};

class LevelWorldTest : public ::testing::Test {
 protected:
  // Must stay declared before the world, which is built with a reference to it and is destroyed
  // first.
  RecordingListener listener;
  LevelWorld world{listener};

  WorldObject& box(const char* name, float x, float density) {
    return world.createObject(LevelWorld::Shape::box(1, 4, true, false), name, x, 0, density, 0, 0, 1);
  }
  WorldObject& bird(const char* name, float x) {
    return world.createObject(LevelWorld::Shape::circle(0.5f, true, false), name, x, 0, 1, 0, 0, 1);
  }
};

TEST_F(LevelWorldTest, StepsOnlyWholeStepsOfTheTimeSoFar) {
  box("block", 0, 1);
  // 0.02 is short of a step and is kept; the next call makes 0.04, enough for one step but not
  // two. These numbers need STEP above 0.02 and at most 0.04.
  world.advance(0.02f);
  EXPECT_EQ(listener.events, "");
  world.advance(0.02f);
  EXPECT_EQ(listener.events, "step;");
  world.advance(2 * WorldSettings::STEP);
  EXPECT_EQ(listener.events, "step;step;step;");
}

TEST_F(LevelWorldTest, ABirdHitIsMeasuredAndTheBirdPassesThroughAtTheStepsEnd) {
  // The bird's circle of radius 0.5 at x 0 already overlaps this block, so the first step reports
  // the hit.
  box("block", 0.5f, 1);
  WorldObject& pebble = bird("pebble", 0);
  world.setVelocity(pebble, {12, 0});
  const float mass = pebble.mass();
  listener.onBirdHit = [&](LevelWorld::BirdHit& hit) {
    world.passThrough(hit, 0.5f, false);
    // Queued: the step goes on with the bird's own velocity.
    EXPECT_FLOAT_EQ(hit.bird.velocity().x, 12);
  };
  world.advance(WorldSettings::STEP);
  EXPECT_EQ(listener.events, "bird:pebble,block;step;");
  EXPECT_FLOAT_EQ(listener.birdDamage, 12 * mass * WorldSettings::DAMAGE_PER_MOMENTUM);
  EXPECT_NEAR(pebble.velocity().x, 0.5f * listener.birdVelocity.x, 1e-4f);
  EXPECT_FALSE(LevelWorldProbe::velocityQueued(pebble));
}

TEST_F(LevelWorldTest, AListenersFailureIsRaisedOnceTheStepIsOver) {
  world.setVelocity(box("a", 0, 1), {5, 0});
  box("b", 0.9f, 1);
  listener.onBlocks = [] { throw std::runtime_error("broken listener"); };
  EXPECT_THROW(world.advance(WorldSettings::STEP), std::runtime_error);
  EXPECT_FALSE(world.isLocked());
  listener.onBlocks = nullptr;
  // Cleared so that the "step;" searched for below can only come from the second advance.
  listener.events.clear();
  EXPECT_NO_THROW(world.advance(WorldSettings::STEP));
  EXPECT_NE(listener.events.find("step;"), std::string::npos) << listener.events;
}

TEST_F(LevelWorldTest, RemovingAnObjectHandsBackItsJoints) {
  box("a", 0, 1);
  box("b", 3, 1);
  box("c", 6, 1);
  WorldJoint::Description weld{};
  weld.type = WorldJoint::WELD;
  weld.name = "weld";
  weld.end1 = "a";
  weld.end2 = "b";
  world.createJoint(weld);
  WorldJoint::Description timed = weld;
  timed.type = WorldJoint::TIMED;
  timed.name = "timer";
  world.createJoint(timed);
  weld.name = "other";
  weld.end1 = "c";
  world.createJoint(weld);

  // Only the weld comes back here: the timed joint between the same ends is kept apart until
  // takeTimedJointsOf, which still finds it by the removed object's name.
  const std::vector<WorldJoint> physics = world.destroyObject("a");
  ASSERT_EQ(physics.size(), 1u);
  EXPECT_STREQ(physics[0].name.c_str(), "weld");
  EXPECT_EQ(world.find("a"), nullptr);
  EXPECT_EQ(world.joints().size(), 1u);
  const std::vector<WorldJoint> timedJoints = world.takeTimedJointsOf("a");
  ASSERT_EQ(timedJoints.size(), 1u);
  EXPECT_STREQ(timedJoints[0].name.c_str(), "timer");
  EXPECT_FALSE(world.destroyJoint("timer"));
  EXPECT_TRUE(world.destroyJoint("other"));
  // "b" was an end of both welds, so an empty list shows they left the physics body too, not just
  // the world's records.
  EXPECT_EQ(LevelWorldProbe::body(world, "b")->GetJointList(), nullptr);
}

}  // namespace
