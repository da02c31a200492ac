#ifndef TESTS_LEVELWORLDPROBE_H
#define TESTS_LEVELWORLDPROBE_H

// What tests and benchmarks look at inside a LevelWorld that the game never reaches: the Box2D
// world, the bodies behind the records and a record's stored poses.

#include <LevelWorld.h>

#include <box2d/box2d.h>

struct LevelWorldProbe {
  // The body of the named object, or null.
  static b2Body* body(const LevelWorld& world, const lang::String& name) { return world.body(name); }
  static b2World& physics(const LevelWorld& world) { return *world.m_world; }
  // The pose of one of the last two steps (index 0 or 1).
  static const WorldObject::Pose& storedPose(const WorldObject& object, int index) {
    return object.m_poses[index];
  }
  static bool collides(const WorldObject& object) { return object.m_collides; }
  static bool rolls(const WorldObject& object) { return object.m_rolling; }
  static bool destroyTimerRunning(const WorldObject& object) { return object.m_destroyTimerRunning; }
  static bool velocityQueued(const WorldObject& object) { return object.m_velocityQueued; }
};

#endif
