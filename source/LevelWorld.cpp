// The level's physics objects and its step: fixed steps with an accumulator, the drawn poses
// interpolated between the last two steps, destroy timers, the frame's motion summary; and the
// collisions, measured here and handed to the listener from inside a step.

#include <LevelWorld.h>
#include <WorldSettings.h>

#include <box2d/box2d.h>

#include <lang/Debug.h>
#include <lang/Math.h>

#include <algorithm>
#include <cmath>
#include <utility>

// The physics world's largest move of a body in one step, and its square; the solver reads both.
float b2_maxTranslation = WorldSettings::DEFAULT_MAX_TRANSLATION;
// Initialized after the value above, which it needs. Later changes have to go through
// setMaxTranslation, which keeps the two in step.
float b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;

namespace {

// Undoes what createBody stores in the fixture's user data. The collision callbacks check the
// result for null before they use it.
WorldObject* objectOf(b2Fixture* fixture) {
  return static_cast<WorldObject*>(fixture->GetUserData().pointer);
}

// The angle of the body's rotation, in (-pi, pi].
float angleOf(const b2Body* body) {
  // Box2D's own body angle goes on counting full turns. Reading the rotation instead keeps
  // captured angles within one turn, which interpolatePoses needs because it corrects by a single
  // turn at most.
  return body->GetTransform().q.GetAngle();
}

b2Vec2 vectorOf(math::float2 vector) {
  return b2Vec2(vector.x, vector.y);
}

math::float2 floatsOf(b2Vec2 vector) {
  return math::float2(vector.x, vector.y);
}

}  // namespace

// Outline copies vertices into an array of Box2D's size, so a differing limit has to stop the
// build.
static_assert(LevelWorld::MAX_POLYGON_VERTICES == b2_maxPolygonVertices);

// Passes Box2D's callbacks on to the world. One object serves as both listener and filter, and
// being nested it can reach the world's private members.
class LevelWorld::Contacts : public b2ContactListener, public b2ContactFilter {
 public:
  explicit Contacts(LevelWorld& world) : m_world(world) {}
  // Overriding this replaces Box2D's default filter, so the fixtures' categories, masks and groups
  // play no part.
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return m_world.shouldCollide(a, b); }
  void BeginContact(b2Contact* contact) override { m_world.beginContact(contact); }

 private:
  LevelWorld& m_world;
};

// Box2D gives static bodies a mass of 0, and the level drawing tells static objects by that.
float WorldObject::mass() const {
  return m_body->GetMass();
}

math::float2 WorldObject::velocity() const {
  return floatsOf(m_body->GetLinearVelocity());
}

// Velocity, mass and damage are the bird's as the contact begins. The hit refers to Box2D's
// contact, so it must not be kept after the callback.
LevelWorld::BirdHit::BirdHit(WorldObject& bird, WorldObject& block, b2Contact& contact, math::float2 velocity,
                             float mass, float damage)
    : bird(bird), block(block), velocity(velocity), mass(mass), damage(damage), m_contact(contact) {}

// Only circles carry a real radius; boxes and polygons get -1. They are not marked as rolling
// either, so measureMotion never uses that value.
LevelWorld::Shape LevelWorld::Shape::box(float width, float height, bool collides, bool bird) {
  return {BOX, width, height, -1, nullptr, 0, collides, bird, false, false};
}

// Circles always collide and are the only shapes marked as rolling, and the only ones that can
// ignore immovable objects.
LevelWorld::Shape LevelWorld::Shape::circle(float radius, bool bird, bool ignoresImmovable) {
  return {CIRCLE, 0, 0, radius, nullptr, 0, true, bird, true, ignoresImmovable};
}

// Keeps only the pointer to the vertices, so the caller's array has to live until createObject has
// returned.
LevelWorld::Shape LevelWorld::Shape::polygon(const math::float2* vertices, int vertexCount, bool collides,
                                             bool bird) {
  return {POLYGON, 0, 0, -1, vertices, vertexCount, collides, bird, false, false};
}

LevelWorld::LevelWorld(Listener& listener)
    : m_contacts(std::make_unique<Contacts>(*this)),
      m_world(std::make_unique<b2World>(b2Vec2(WorldSettings::GRAVITY_X, WorldSettings::GRAVITY_Y))),
      m_listener(listener) {
  m_world->SetAllowSleeping(true);
  // Box2D keeps bare pointers to the listener and the filter, so m_contacts has to stay alive for
  // as long as the world can step.
  m_world->SetContactListener(m_contacts.get());
  m_world->SetContactFilter(m_contacts.get());
}

LevelWorld::~LevelWorld() {
  deleteAllObjects();
}

// True while a step runs, which includes the collision callbacks. Box2D cannot create or destroy
// bodies and joints then.
bool LevelWorld::isLocked() const {
  return m_world->IsLocked();
}

b2Body* LevelWorld::body(const lang::String& name) const {
  const WorldObject* object = find(name);
  return object ? object->m_body : nullptr;
}

WorldObject& LevelWorld::createObject(const Shape& shape, const lang::String& name, float x, float y,
                                      float density, float friction, float restitution, float zOrder) {
  // The store owns each object on the heap, so its address stays the same when the store grows or
  // is reordered. The name map, the bird list and the fixture's user data all hold that bare
  // address.
  WorldObject& object = *m_objectStore.emplace_back(std::make_unique<WorldObject>());
  m_objects[name] = &object;
  object.m_name = name;
  object.m_body = createBody(object, shape, x, y, density, friction, restitution);
  // Both poses start alike, so the object is drawn in place until steps have been captured,
  // whichever pose counts as the newer.
  object.m_poses[0] = object.m_poses[1] = {x, y, 0};
  object.m_x = x;
  object.m_y = y;
  object.m_radius = shape.radius;
  object.m_zOrder = zOrder;
  object.m_collides = shape.collides;
  object.m_bird = shape.bird;
  object.m_rolling = shape.rolling;
  object.m_ignoresImmovable = shape.ignoresImmovable;
  // Bird circles are the birds; a bird polygon turns like one but stays out of the bird list, and a
  // bird box is made as any box.
  if (shape.bird && shape.kind != Shape::BOX)
    object.m_body->SetAngularDamping(WorldSettings::BIRD_ANGULAR_DAMPING);
  if (shape.bird && shape.kind == Shape::CIRCLE) m_birds.push_back(&object);
  return object;
}

namespace {

// Box2D's outline of a new object's shape; the body's fixture copies it.
class Outline {
 public:
  explicit Outline(const LevelWorld::Shape& shape) : m_isCircle(shape.kind == LevelWorld::Shape::CIRCLE) {
    switch (shape.kind) {
      case LevelWorld::Shape::BOX:
        // Box2D takes half extents: a box 4 wide and 2 high is passed as 2 and 1.
        m_polygon.SetAsBox(shape.width * 0.5f, shape.height * 0.5f);
        break;
      case LevelWorld::Shape::CIRCLE:
        m_circle.m_radius = shape.radius;
        break;
      case LevelWorld::Shape::POLYGON: {
        b2Vec2 points[b2_maxPolygonVertices];
        // vertexCount may be at most MAX_POLYGON_VERTICES, the size of this array.
        for (int i = 0; i < shape.vertexCount; ++i) points[i] = vectorOf(shape.vertices[i]);
        m_polygon.Set(points, shape.vertexCount);
        break;
      }
    }
  }
  // The reference points into this object, so the outline has to live until the fixture is made.
  const b2Shape& shape() const {
    if (m_isCircle) return m_circle;
    return m_polygon;
  }

 private:
  bool m_isCircle;
  b2PolygonShape m_polygon;
  b2CircleShape m_circle;
};

}  // namespace

b2Body* LevelWorld::createBody(WorldObject& object, const Shape& shape, float x, float y, float density,
                               float friction, float restitution) {
  b2BodyDef bodyDef;
  // A density of exactly 0 makes the body static; any other makes it dynamic.
  bodyDef.type = density == 0 ? b2_staticBody : b2_dynamicBody;
  bodyDef.position.Set(x, y);
  bodyDef.angularDamping = WorldSettings::DEFAULT_ANGULAR_DAMPING;
  b2Body* body = m_world->CreateBody(&bodyDef);
  const Outline outline(shape);
  b2FixtureDef fixtureDef;
  fixtureDef.shape = &outline.shape();
  // This is how the collision callbacks find their way from a fixture back to the object.
  fixtureDef.userData.pointer = &object;
  fixtureDef.friction = friction;
  fixtureDef.restitution = restitution;
  fixtureDef.density = density;
  body->CreateFixture(&fixtureDef);
  return body;
}

// Moves the body, both poses and the drawn position together. With the old poses left in place,
// the next frames would draw the object sliding over from where it was, and a sleeping object
// would not be redrawn at all.
void LevelWorld::setPosition(WorldObject& object, float x, float y) {
  object.m_body->SetTransform(b2Vec2(x, y), object.m_body->GetAngle());
  for (WorldObject::Pose& pose : object.m_poses) {
    pose.x = x;
    pose.y = y;
  }
  object.m_x = x;
  object.m_y = y;
}

// Wraps the angle into one turn from 0 upwards: 5 pi becomes pi, and -pi/2 becomes 3 pi/2, since
// fmod keeps the sign of its argument. The wrapped angle is returned. Captured poses run from -pi
// to pi instead; interpolatePoses bridges the two ranges.
float LevelWorld::setRotation(WorldObject& object, float angle) {
  const float fullTurn = 2 * lang::Math::PI;
  float wrapped = std::fmod(angle, fullTurn);
  if (wrapped < 0) wrapped += fullTurn;
  object.m_body->SetTransform(object.m_body->GetPosition(), wrapped);
  for (WorldObject::Pose& pose : object.m_poses) pose.angle = wrapped;
  object.m_angle = wrapped;
  return wrapped;
}

// Box2D recomputes the mass with the type: a body made static has mass 0 and loses its velocity.
void LevelWorld::setStatic(WorldObject& object, bool isStatic) {
  object.m_body->SetType(isStatic ? b2_staticBody : b2_dynamicBody);
}

void LevelWorld::setVelocity(WorldObject& object, math::float2 velocity) {
  object.m_body->SetLinearVelocity(vectorOf(velocity));
}

void LevelWorld::setAngularVelocity(WorldObject& object, float velocity) {
  object.m_body->SetAngularVelocity(velocity);
}

// Putting a body to sleep also clears its velocities and forces in Box2D.
void LevelWorld::setSleeping(WorldObject& object, bool sleeping) {
  object.m_body->SetAwake(!sleeping);
}

// The point is in world coordinates, and a force off the centre of mass also turns the body. The
// last argument wakes a sleeping body.
void LevelWorld::applyForce(WorldObject& object, math::float2 force, math::float2 point) {
  object.m_body->ApplyForce(vectorOf(force), vectorOf(point), true);
}

// Changes the velocity at once, where a force acts through the next step.
void LevelWorld::applyImpulse(WorldObject& object, math::float2 impulse, math::float2 point) {
  object.m_body->ApplyLinearImpulse(vectorOf(impulse), vectorOf(point), true);
}

// Uses the body's physics pose, not the interpolated one that is drawn; localPoint is the inverse.
math::float2 LevelWorld::worldPoint(const WorldObject& object, math::float2 local) const {
  return floatsOf(object.m_body->GetWorldPoint(vectorOf(local)));
}

math::float2 LevelWorld::localPoint(const WorldObject& object, math::float2 world) const {
  return floatsOf(object.m_body->GetLocalPoint(vectorOf(world)));
}

// Returns the removed joint records so that the caller can drop their script tables. Timed joints
// are kept in a list of their own and are left to takeTimedJointsOf.
std::vector<WorldJoint> LevelWorld::destroyObject(const lang::String& name) {
  WorldObject* object = find(name);
  if (!object) return {};
  if (object->m_bird) m_birds.erase(std::remove(m_birds.begin(), m_birds.end(), object), m_birds.end());
  // Box2D destroys the joints attached to a body along with it, which is why their records are
  // taken out below.
  m_world->DestroyBody(object->m_body);
  m_objects.remove(name);
  auto owned =
      std::find_if(m_objectStore.begin(), m_objectStore.end(),
                   [object](const std::unique_ptr<WorldObject>& kept) { return kept.get() == object; });
  // Swapping with the last entry avoids moving the rest of the store, whose order does not matter.
  std::swap(*owned, m_objectStore.back());
  m_objectStore.pop_back();
  return takeJoints(m_joints, name);
}

std::vector<WorldJoint> LevelWorld::takeTimedJointsOf(const lang::String& name) {
  return takeJoints(m_timedJoints, name);
}

// The records of the list with the object at either end, in the list's order.
std::vector<WorldJoint> LevelWorld::takeJoints(std::vector<WorldJoint>& list, const lang::String& name) {
  std::vector<WorldJoint> taken;
  // With joints A, B, C, D, of which B and D touch the object, the list becomes A, C and the
  // result is B, D. The stable partition keeps both in order.
  auto kept = std::stable_partition(list.begin(), list.end(), [&name](const WorldJoint& joint) {
    return !(joint.end1 == name || joint.end2 == name);
  });
  std::move(kept, list.end(), std::back_inserter(taken));
  list.erase(kept, list.end());
  return taken;
}

// Starting again replaces the time left. The countdown runs in interpolatePoses on frame time, not
// on steps.
void LevelWorld::startDestroyTimer(WorldObject& object, float seconds) {
  object.m_destroyTimerRunning = true;
  object.m_destroyTimer = seconds;
}

void LevelWorld::deleteAllObjects() {
  // Bodies go before their objects, which hold the only pointers to them used here. The joint
  // records are not touched; clear drops those.
  for (const std::unique_ptr<WorldObject>& object : m_objectStore) m_world->DestroyBody(object->m_body);
  m_objectStore.clear();
  m_objects.clear();
  m_birds.clear();
}

void LevelWorld::clear() {
  setMaxTranslation(WorldSettings::DEFAULT_MAX_TRANSLATION);
  deleteAllObjects();
  m_joints.clear();
  m_timedJoints.clear();
  // Without this, time left over from the old level would count towards the first step of the new
  // one.
  m_accumulator = 0;
}

void LevelWorld::setLevelLimits(int left, int right) {
  m_levelLeft = left;
  m_levelRight = right;
}

void LevelWorld::setMaxTranslation(float value) {
  b2_maxTranslation = value;
  b2_maxTranslationSquared = value * value;
}

// Every accumulated step runs; the frame's dt is already limited by the shell.
LevelWorld::Motion LevelWorld::advance(float dt) {
  // Time that does not fill a step is carried over: with 2.5 steps accumulated, two run and half a
  // step stays for the next frame.
  m_accumulator += dt;
  while (m_accumulator >= WorldSettings::STEP) {
    stepOnce();
    m_accumulator -= WorldSettings::STEP;
    // The world is unlocked here, so the listener may change it. Queued velocities come afterwards
    // and override what it set for those birds.
    m_listener.stepped();
    applyQueuedVelocities();
    // Drawing needs only the two latest poses, so steps with too much time still to run are not
    // captured.
    if (m_accumulator <= WorldSettings::CAPTURE_LIMIT) capturePoses();
  }
  // Runs every frame, even one without a step, so no force carries over to the next frame.
  m_world->ClearForces();
  interpolatePoses(m_accumulator * WorldSettings::STEPS_PER_SECOND, dt);
  return measureMotion();
}

// A callback's failure waits until the world is unlocked again, then goes on to the caller.
void LevelWorld::stepOnce() {
  m_world->Step(WorldSettings::STEP, WorldSettings::VELOCITY_ITERATIONS, WorldSettings::POSITION_ITERATIONS);
  // The stored failure is emptied before it is raised; otherwise the next step would skip its
  // collisions and raise it again.
  if (m_stepFailure) std::rethrow_exception(std::exchange(m_stepFailure, nullptr));
}

// Velocities that collisions queued for birds breaking through blocks.
void LevelWorld::applyQueuedVelocities() {
  for (WorldObject* bird : m_birds) {
    if (!bird->m_velocityQueued) continue;
    lang::Debug::printf("Bird %s new velocity is x: %f, y: %f", bird->m_name.c_str(),
                        double(bird->m_queuedVelocity.x), double(bird->m_queuedVelocity.y));
    bird->m_body->SetLinearVelocity(vectorOf(bird->m_queuedVelocity));
    bird->m_velocityQueued = false;
  }
}

void LevelWorld::capturePoses() {
  // The two poses take turns: the older one is overwritten and becomes the newer.
  m_stateIndex = 1 - m_stateIndex;
  for (auto& entry : m_objects) {
    WorldObject* object = entry.value;
    b2Body* body = object->m_body;
    if (!body->IsAwake()) continue;
    object->m_poses[m_stateIndex] = {body->GetPosition().x, body->GetPosition().y, angleOf(body)};
    // As a bullet, a fast bird is also checked along its path against other dynamic bodies, so it
    // does not jump through a block within one step.
    if (object->m_bird && body->GetMass() != 0) body->SetBullet(true);
  }
}

// The angle turns the short way across the +-pi seam.
void LevelWorld::interpolatePoses(float alpha, float dt) {
  const float fullTurn = 2 * lang::Math::PI;
  for (auto& entry : m_objects) {
    WorldObject* object = entry.value;
    if (object->m_body->IsAwake()) {
      const WorldObject::Pose& newer = object->m_poses[m_stateIndex];
      WorldObject::Pose older = object->m_poses[1 - m_stateIndex];
      // For an older angle of 3.1 and a newer one of -3.1, the difference of 6.2 exceeds pi, so
      // older becomes about -3.18. Halfway is then about -3.14, where plain blending would give 0
      // and spin the object round.
      if (std::fabs(newer.angle - older.angle) >= lang::Math::PI)
        older.angle += newer.angle > older.angle ? fullTurn : -fullTurn;
      // With alpha 0.25, an x that went from 2 to 6 is drawn at 3.
      object->m_x = alpha * newer.x + (1 - alpha) * older.x;
      object->m_y = alpha * newer.y + (1 - alpha) * older.y;
      object->m_angle = alpha * newer.angle + (1 - alpha) * older.angle;
    }
    // Outside the awake test, so timers run for sleeping objects too.
    if (object->m_destroyTimerRunning) {
      object->m_destroyTimer -= dt;
      if (object->m_destroyTimer <= 0) {
        // The listener must not remove the object here: the loop is still going through m_objects,
        // and the flag is cleared afterwards.
        m_listener.destroyTimerEnded(*object);
        object->m_destroyTimerRunning = false;
      }
    }
  }
}

LevelWorld::Motion LevelWorld::measureMotion() {
  Motion motion;
  for (auto& entry : m_objects) {
    WorldObject* object = entry.value;
    const b2Body* body = object->m_body;
    // An object that has just fallen asleep is reported once more, so the listener gets its
    // resting pose.
    if (object->m_wasAwake || body->IsAwake()) {
      const float mass = body->GetMass();
      // Static objects never count as frozen. The drawn position decides, not the body's.
      const bool frozen = mass > 0 && (object->m_y > WorldSettings::FROZEN_BELOW_Y ||
                                       object->m_x < m_levelLeft || object->m_x > m_levelRight);
      m_listener.objectMoved(*object, frozen);
      const b2Vec2 velocity = body->GetLinearVelocity();
      const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y;
      const float spin = body->GetAngularVelocity();
      const bool jointless = body->GetJointList() == nullptr;
      // Birds and objects on joints do not count towards aboveTolerance, while the linear speed
      // test for moving below takes in both.
      if (speedSquared > WorldSettings::TOLERANCE_SPEED_SQUARED && !object->m_bird && jointless)
        motion.aboveTolerance = true;
      if (speedSquared > WorldSettings::MOVING_SPEED_SQUARED ||
          (spin > WorldSettings::MOVING_SPIN && jointless))
        motion.moving = true;
      if (!object->m_bird && object->m_rolling && object->material >= 1 && object->material <= 3) {
        const float volume =
            std::min(object->m_radius * mass * WorldSettings::ROLLING_VOLUME_FACTOR * std::fabs(spin), 1.0f);
        // Materials 1 to 3 map to entries 0 to 2. Each entry keeps its loudest roller, capped at
        // 1, so many rolling objects do not add up.
        float& loudest = motion.rollingVolumes[object->material - 1];
        loudest = std::max(loudest, volume);
      }
      motion.awake = true;
    }
    object->m_wasAwake = body->IsAwake();
  }
  return motion;
}

// Box2D's step must not be unwound: a failure is kept, the step finishes and stepOnce raises it.
// Once one is kept, the step's later collisions are left alone.
template <class Work>
void LevelWorld::keepFailureInStep(Work work) {
  if (m_stepFailure) return;
  try {
    work();
  } catch (...) {
    m_stepFailure = std::current_exception();
  }
}

// Looks one way only, so shouldCollide asks it for both orders.
bool LevelWorld::ignores(const WorldObject& object, const WorldObject& other) {
  return object.m_ignoresImmovable && m_listener.isImmovable(other);
}

bool LevelWorld::shouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  // Stays true when a fixture has no object or when the check fails, so such a pair collides as
  // usual.
  bool collide = true;
  keepFailureInStep([&] {
    const WorldObject* a = objectOf(fixtureA);
    const WorldObject* b = objectOf(fixtureB);
    if (a && b) collide = a->m_collides && b->m_collides && !ignores(*a, *b) && !ignores(*b, *a);
  });
  return collide;
}

// Runs inside the step as two fixtures start to touch, before Box2D resolves the contact, so the
// velocities read are those of the impact. The bird is passed first to birdHitsBlock, whichever
// fixture it was.
void LevelWorld::beginContact(b2Contact* contact) {
  keepFailureInStep([&] {
    WorldObject* a = objectOf(contact->GetFixtureA());
    WorldObject* b = objectOf(contact->GetFixtureB());
    if (!a || !b) return;
    if (a->m_bird && b->m_bird)
      birdHitsBird(*a, *b);
    else if (a->m_bird)
      birdHitsBlock(*a, *b, *contact);
    else if (b->m_bird)
      birdHitsBlock(*b, *a, *contact);
    else
      blockHitsBlock(*a, *b);
  });
}

// The faster bird (the second on a tie) deals the damage.
void LevelWorld::birdHitsBird(WorldObject& a, WorldObject& b) {
  const b2Vec2 velocityA = a.m_body->GetLinearVelocity(), velocityB = b.m_body->GetLinearVelocity();
  const WorldObject& faster = velocityA.LengthSquared() > velocityB.LengthSquared() ? a : b;
  const float damage = faster.m_body->GetLinearVelocity().Length() * faster.m_body->GetMass() *
                       WorldSettings::DAMAGE_PER_MOMENTUM;
  m_listener.birdsCollide(a, b, damage);
}

void LevelWorld::birdHitsBlock(WorldObject& bird, WorldObject& block, b2Contact& contact) {
  const b2Vec2 velocity = bird.m_body->GetLinearVelocity();
  const float mass = bird.m_body->GetMass();
  BirdHit hit(bird, block, contact, floatsOf(velocity), mass,
              velocity.Length() * mass * WorldSettings::DAMAGE_PER_MOMENTUM);
  m_listener.birdHitsBlock(hit);
}

// Both blocks take the difference of their momenta.
void LevelWorld::blockHitsBlock(WorldObject& a, WorldObject& b) {
  // The momenta are subtracted as vectors: 2 at speed 3 against 1 at speed 4 head-on gives 6 + 4 =
  // 10, while blocks moving along with equal momenta give 0.
  const b2Vec2 momentum = a.m_body->GetMass() * a.m_body->GetLinearVelocity() -
                          b.m_body->GetMass() * b.m_body->GetLinearVelocity();
  m_listener.blocksCollide(a, b, momentum.Length() * WorldSettings::DAMAGE_PER_MOMENTUM);
}

// For the listener to call during birdHitsBlock. The factor scales the velocity from before the
// impact; without now, the result waits until the step is over.
void LevelWorld::passThrough(BirdHit& hit, float speedFactor, bool now) {
  const b2Vec2 velocity = speedFactor * vectorOf(hit.velocity);
  if (now) {
    hit.bird.m_body->SetLinearVelocity(velocity);
  } else {
    hit.bird.m_queuedVelocity = floatsOf(velocity);
    hit.bird.m_velocityQueued = true;
  }
  // Box2D enables the contact again at its next update, so this spares the bird the collision
  // response in the current step only.
  hit.m_contact.SetEnabled(false);
}
