#ifndef LEVELWORLD_H
#define LEVELWORLD_H

#include <box2d/box2d.h>
#include <game/HeldSprite.h>
#include <lang/Hashtable.h>
#include <lang/Ptr.h>
#include <lang/String.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace gr {
class Image;
}  // namespace gr

// One named physics object: its body (one fixture, whose user data points here), the poses of the
// last two physics steps and the pose drawn between them, and what collisions and drawing need to
// know of it.
struct WorldObject {
  struct Pose {
    float x, y, angle;
  };
  // What the world's user keeps with an object; it goes with the object.
  struct Attachment {
    virtual ~Attachment() = default;
  };

  Pose poses[2] = {};
  int material = 0;  // 0 none, 1 wood, 2 rock, 3 light: picks the rolling sound
  b2Vec2 queuedVelocity = b2Vec2_zero;
  lang::String name;
  lang::String spriteName;
  b2Body* body = nullptr;
  game::HeldSprite sprite;
  lang::Ptr<gr::Image> texture;  // held like the sprite: it outlives a released sheet
  float radius = -1;             // -1 for boxes and polygons
  float x = 0, y = 0, angle = 0;
  float zOrder = 0;
  bool velocityQueued = false;
  bool wasAwake = false;
  bool collides = false;
  bool bird = false;
  bool rolling = false;
  bool drawWithBirds = false;
  bool ignoresImmovable = false;
  bool destroyTimerRunning = false;
  float destroyTimer = 0;
  std::unique_ptr<Attachment> attachment;
};

// One named joint between two objects, found by their names; a timed joint has no physics joint.
// A distance spring keeps its frequency and damping ratio here: the physics joint only holds the
// stiffness and damping made from them.
struct WorldJoint {
  enum Type { DISTANCE = 1, WELD = 2, REVOLUTE = 3, PRISMATIC = 4, TIMED = 5 };
  // What a distance joint's anchors mean.
  enum CoordType { BODY_ORIGINS = 0, WORLD_POINTS = 1, BODY_POINTS = 2 };

  // Two points, as a joint's description gives them and its table shows them.
  struct Anchors {
    float x1, y1, x2, y2;
  };
  // Motor and limit of a revolute or prismatic joint.
  struct Drive {
    bool motor;
    float motorSpeed;
    float maxTorque;
    bool limit;
    float lowerLimit;
    float upperLimit;
    bool backAndForth;
  };
  // The parts of a drive a change names; the others stay.
  struct DriveChange {
    std::optional<bool> motor;
    std::optional<float> motorSpeed;
    std::optional<float> maxTorque;
    std::optional<bool> limit;
    std::optional<float> lowerLimit;
    std::optional<float> upperLimit;
  };
  // Everything a new joint is made from; each type reads its own parts.
  struct Description {
    Type type;
    lang::String name;
    lang::String end1;
    lang::String end2;
    int coordType;
    Anchors given;        // body points (distance joints: per coordType)
    Anchors worldPoints;  // distance joints of WORLD_POINTS
    bool collideConnected;
    Drive drive;         // revolute and prismatic
    b2Vec2 axis;         // prismatic
    float frequency;     // distance
    float dampingRatio;  // distance
  };

  lang::String name;
  lang::String end1;
  lang::String end2;
  b2Joint* joint = nullptr;
  int coordType = BODY_ORIGINS;
  float frequency = 0;
  float dampingRatio = 0;
};

// The level's physics: the Box2D world, which owns the bodies and physics joints, the records of
// the named objects and joints, the fixed-rate step with the drawn poses between the last two
// steps, and the collisions, which it hands to its listener. It knows nothing of scripts.
class LevelWorld : private b2ContactListener, private b2ContactFilter {
 public:
  // A bird meeting a block, as the world measured it at the contact.
  struct BirdHit {
    WorldObject& bird;
    WorldObject& block;
    b2Contact& contact;
    b2Vec2 velocity;  // the bird's
    float mass;       // the bird's
    float damage;     // momentum damage, before the block's material changes it
  };

  // What the world tells and asks while it steps. Collisions arrive from inside a physics step,
  // where nothing may be created or removed; a failure there is raised once the step is over.
  class Listener {
   public:
    // Whether an object counts as immovable, for the circles that pass through those.
    virtual bool isImmovable(const WorldObject& object) = 0;
    virtual void birdsCollide(WorldObject& a, WorldObject& b, float damage) = 0;
    virtual void birdHitsBlock(BirdHit& hit) = 0;
    virtual void blocksCollide(WorldObject& a, WorldObject& b, float impact) = 0;
    // After each physics step, outside it.
    virtual void stepped() = 0;
    virtual void destroyTimerEnded(WorldObject& object) = 0;
    // An object that is awake, or was at the last frame; frozen when it fell out of the level.
    virtual void objectMoved(WorldObject& object, bool frozen) = 0;

   protected:
    ~Listener() = default;
  };

  // The frame's summary: the flags the scripts wait on before the next shot, and the loudest
  // rolling object of each material (1 to 3).
  struct Motion {
    bool moving = false;
    bool awake = false;
    bool aboveTolerance = false;
    float rollingVolumes[3] = {0, 0, 0};
  };

  // What differs between boxes, circles and polygons when an object is made.
  struct Shape {
    enum Kind { BOX, CIRCLE, POLYGON };
    Kind kind;
    const b2Shape& shape;
    float radius;  // circles; -1 otherwise
    bool collides;
    bool bird;
    bool rolling;
    bool ignoresImmovable;
  };

  // listener must outlive the world.
  explicit LevelWorld(Listener& listener);
  ~LevelWorld() override;
  LevelWorld(const LevelWorld&) = delete;
  LevelWorld& operator=(const LevelWorld&) = delete;

  // True while the world steps: nothing may be created or removed then.
  bool isLocked() const { return m_world->IsLocked(); }

  // Objects. A new object under a name in use replaces the old one (see destroyObject).
  WorldObject& createObject(const Shape& shape, const lang::String& name, float x, float y, float density,
                            float friction, float restitution, float zOrder);
  WorldObject* find(const lang::String& name) const { return m_objects.get(name); }
  // The body of the named object, or null.
  b2Body* body(const lang::String& name) const;
  // Every object by name, in the order the level is drawn.
  const lang::Hashtable<lang::String, WorldObject*>& objects() const { return m_objects; }
  // Moves the body and both stored poses, so the next frame does not slide from the old place.
  void setPosition(WorldObject& object, float x, float y);
  // The angle is kept in [0, 2 pi); answers it.
  float setRotation(WorldObject& object, float angle);
  // The object's body goes with its physics joints, whose records are handed back.
  std::vector<WorldJoint> destroyObject(const lang::String& name);
  // The object's timed joints, handed back.
  std::vector<WorldJoint> takeTimedJointsOf(const lang::String& name);
  void startDestroyTimer(WorldObject& object, float seconds);

  // Joints. create answers the anchors the joint's table shows; the ends must be objects (two
  // different ones, for a physics joint).
  WorldJoint::Anchors createJoint(const WorldJoint::Description& description);
  // The first physics joint of the name, or null.
  WorldJoint* findJoint(const lang::String& name);
  const std::vector<WorldJoint>& joints() const { return m_joints; }
  void changeDrive(WorldJoint& joint, const WorldJoint::DriveChange& change);
  void tuneSpring(WorldJoint& joint, float frequency, float dampingRatio);
  // Sends the motors of the joints of the name that reached a limit back the other way.
  void reverseMotorsAtLimits(const lang::String& name);
  // The first physics joint of the name goes, or, only when there is none, the first timed joint;
  // false when there was neither.
  bool destroyJoint(const lang::String& name);

  // Where a bird that broke through a block goes on: slowed down now (the older rule), or at the
  // end of the step; the contact no longer pushes it back.
  void passThrough(BirdHit& hit, float speedFactor, bool now);

  // The step: every whole step of the time so far, then the poses drawn between the last two.
  Motion advance(float dt);
  // Objects beyond these x coordinates, or below the ground line, are frozen.
  void setLevelLimits(int left, int right);
  // The largest move of a body in one step, for every world.
  static void setMaxTranslation(float value);
  // Everything goes for a new level; the clock starts again.
  void clear();

 private:
  std::unique_ptr<b2World> m_world;
  Listener& m_listener;
  // The records, owned here; the table finds them by name and keeps the drawing order.
  std::vector<std::unique_ptr<WorldObject>> m_objectStore;
  lang::Hashtable<lang::String, WorldObject*> m_objects;
  std::vector<WorldObject*> m_birds;
  std::vector<WorldJoint> m_joints;
  std::vector<WorldJoint> m_timedJoints;
  float m_accumulator = 0;
  int m_stateIndex = 0;
  int m_levelLeft = 0;
  int m_levelRight = 0;
  // The first failure of a collision callback during a world step, raised once the step is over.
  std::exception_ptr m_stepFailure;

  b2Body* createBody(WorldObject& object, const b2Shape& shape, float x, float y, float density,
                     float friction, float restitution);
  void deleteAllObjects();
  std::vector<WorldJoint> takeJoints(std::vector<WorldJoint>& list, const lang::String& name);

  void stepOnce();
  void applyQueuedVelocities();
  void capturePoses();
  void interpolatePoses(float alpha, float dt);
  Motion measureMotion();

  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
  void BeginContact(b2Contact* contact) override;
  bool ignores(const WorldObject& object, const WorldObject& other);
  void birdHitsBird(WorldObject& a, WorldObject& b);
  void birdHitsBlock(WorldObject& bird, WorldObject& block, b2Contact& contact);
  void blockHitsBlock(WorldObject& a, WorldObject& b);
  template <class Work>
  void keepFailureInStep(Work work);
};

#endif
