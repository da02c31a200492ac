#ifndef LEVELWORLD_H
#define LEVELWORLD_H

#include <game/HeldSprite.h>
#include <lang/Hashtable.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <math/float2.h>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

class b2Body;
class b2Contact;
class b2Fixture;
class b2Joint;
class b2World;

namespace gr {
class Image;
}  // namespace gr

// One named physics object: what drawing and the scripts' side read of it, and what the world's
// user keeps with it. Its physics (the body, whose one fixture's user data points here, the poses
// of the last two steps, a queued velocity, the destroy timer) belong to the LevelWorld, which
// alone changes them.
class WorldObject {
 public:
  // Where a physics step left the body.
  struct Pose {
    float x, y, angle;
  };
  // What the world's user keeps with an object; it goes with the object.
  struct Attachment {
    virtual ~Attachment() = default;
  };

  // Kept for the world's user: how the object is drawn and sounds, and its attachment.
  lang::String spriteName;
  game::HeldSprite sprite;
  lang::Ptr<gr::Image> texture;  // held like the sprite: it outlives a released sheet
  int material = 0;              // 0 none, 1 wood, 2 rock, 3 light: picks the rolling sound
  bool drawWithBirds = false;
  std::unique_ptr<Attachment> attachment;

  const lang::String& name() const { return m_name; }
  // The drawn pose, between the last two steps.
  float x() const { return m_x; }
  float y() const { return m_y; }
  float angle() const { return m_angle; }
  float radius() const { return m_radius; }  // -1 for boxes and polygons
  float zOrder() const { return m_zOrder; }
  bool isBird() const { return m_bird; }
  bool ignoresImmovable() const { return m_ignoresImmovable; }
  // The body's mass (0 for a static body) and linear velocity.
  float mass() const;
  math::float2 velocity() const;

 private:
  friend class LevelWorld;
  friend struct LevelWorldProbe;  // the tests' look inside

  lang::String m_name;
  b2Body* m_body = nullptr;
  Pose m_poses[2] = {};
  float m_x = 0, m_y = 0, m_angle = 0;
  float m_radius = -1;
  float m_zOrder = 0;
  math::float2 m_queuedVelocity;
  bool m_velocityQueued = false;
  bool m_wasAwake = false;
  bool m_collides = false;
  bool m_bird = false;
  bool m_rolling = false;
  bool m_ignoresImmovable = false;
  bool m_destroyTimerRunning = false;
  float m_destroyTimer = 0;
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
    math::float2 axis;   // prismatic
    float frequency;     // distance
    float dampingRatio;  // distance
  };

  lang::String name;
  lang::String end1;
  lang::String end2;
  Type type = TIMED;
  int coordType = BODY_ORIGINS;
  float frequency = 0;
  float dampingRatio = 0;

 private:
  friend class LevelWorld;
  b2Joint* m_joint = nullptr;  // null for a timed joint
};

// The level's physics: the Box2D world, which owns the bodies and physics joints, the records of
// the named objects and joints, the fixed-rate step with the drawn poses between the last two
// steps, and the collisions, which it hands to its listener. It knows nothing of scripts, and
// nothing outside it touches a body or a physics joint.
class LevelWorld {
 public:
  // A bird meeting a block, as the world measured it at the contact.
  class BirdHit {
   public:
    WorldObject& bird;
    WorldObject& block;
    math::float2 velocity;  // the bird's
    float mass;             // the bird's
    float damage;           // momentum damage, before the block's material changes it

   private:
    friend class LevelWorld;
    BirdHit(WorldObject& bird, WorldObject& block, b2Contact& contact, math::float2 velocity, float mass,
            float damage);
    b2Contact& m_contact;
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

  // The outline of a new object and how it behaves: made by box, circle or polygon.
  struct Shape {
    enum Kind { BOX, CIRCLE, POLYGON };
    Kind kind;
    float width, height;           // boxes
    float radius;                  // circles; -1 otherwise
    const math::float2* vertices;  // polygons: their outline, in order, in the object's frame
    int vertexCount;
    bool collides;
    bool bird;
    bool rolling;
    bool ignoresImmovable;

    static Shape box(float width, float height, bool collides, bool bird);
    // Circles always collide, and roll.
    static Shape circle(float radius, bool bird, bool ignoresImmovable);
    // vertexCount from 3 to MAX_POLYGON_VERTICES; the vertices are read when the object is made.
    static Shape polygon(const math::float2* vertices, int vertexCount, bool collides, bool bird);
  };
  // The most vertices a polygon can have.
  static constexpr int MAX_POLYGON_VERTICES = 8;

  // listener must outlive the world.
  explicit LevelWorld(Listener& listener);
  ~LevelWorld();
  LevelWorld(const LevelWorld&) = delete;
  LevelWorld& operator=(const LevelWorld&) = delete;

  // True while the world steps: nothing may be created or removed then.
  bool isLocked() const;

  // Objects. A new object under a name in use replaces the old one (see destroyObject). A density
  // of 0 makes a static body, which no velocity moves.
  WorldObject& createObject(const Shape& shape, const lang::String& name, float x, float y, float density,
                            float friction, float restitution, float zOrder);
  WorldObject* find(const lang::String& name) const { return m_objects.get(name); }
  // Every object by name, in the order the level is drawn.
  const lang::Hashtable<lang::String, WorldObject*>& objects() const { return m_objects; }
  // Moves the body and both stored poses, so the next frame does not slide from the old place.
  void setPosition(WorldObject& object, float x, float y);
  // The angle is kept in [0, 2 pi); answers it.
  float setRotation(WorldObject& object, float angle);
  void setStatic(WorldObject& object, bool isStatic);
  // A static body keeps still: it takes no velocity.
  void setVelocity(WorldObject& object, math::float2 velocity);
  void setAngularVelocity(WorldObject& object, float velocity);
  void setSleeping(WorldObject& object, bool sleeping);
  // A force or impulse at a world point; either wakes the body.
  void applyForce(WorldObject& object, math::float2 force, math::float2 point);
  void applyImpulse(WorldObject& object, math::float2 impulse, math::float2 point);
  // A point in the object's frame in world coordinates, and back.
  math::float2 worldPoint(const WorldObject& object, math::float2 local) const;
  math::float2 localPoint(const WorldObject& object, math::float2 world) const;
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
  // Where a physics joint's anchors are now, in world coordinates.
  WorldJoint::Anchors worldAnchors(const WorldJoint& joint) const;
  // For revolute and prismatic joints; others stay as they are.
  void changeDrive(WorldJoint& joint, const WorldJoint::DriveChange& change);
  // For distance joints.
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
  friend struct LevelWorldProbe;  // the tests' look inside
  // Box2D's contact listener and filter, handing the calls on to the world.
  class Contacts;

  std::unique_ptr<Contacts> m_contacts;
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

  // The body of the named object, or null.
  b2Body* body(const lang::String& name) const;
  b2Body* createBody(WorldObject& object, const Shape& shape, float x, float y, float density, float friction,
                     float restitution);
  void deleteAllObjects();
  std::vector<WorldJoint> takeJoints(std::vector<WorldJoint>& list, const lang::String& name);

  void stepOnce();
  void applyQueuedVelocities();
  void capturePoses();
  void interpolatePoses(float alpha, float dt);
  Motion measureMotion();

  bool shouldCollide(b2Fixture* a, b2Fixture* b);
  void beginContact(b2Contact* contact);
  bool ignores(const WorldObject& object, const WorldObject& other);
  void birdHitsBird(WorldObject& a, WorldObject& b);
  void birdHitsBlock(WorldObject& bird, WorldObject& block, b2Contact& contact);
  void blockHitsBlock(WorldObject& a, WorldObject& b);
  template <class Work>
  void keepFailureInStep(Work work);
};

#endif
