// The level's physics objects and its step: fixed steps with an accumulator, the drawn poses
// interpolated between the last two steps, destroy timers, the frame's motion summary; and the
// collisions, measured here and handed to the listener from inside a step.

#include <LevelWorld.h>
#include <WorldSettings.h>

#include <lang/Debug.h>
#include <lang/Math.h>

#include <algorithm>
#include <cmath>
#include <utility>

// The physics world's largest move of a body in one step, and its square; the solver reads both.
float b2_maxTranslation = WorldSettings::DEFAULT_MAX_TRANSLATION;
float b2_maxTranslationSquared = b2_maxTranslation * b2_maxTranslation;

namespace {

WorldObject* objectOf(b2Fixture* fixture) {
  return static_cast<WorldObject*>(fixture->GetUserData().pointer);
}

// The angle of the body's rotation, in (-pi, pi].
float angleOf(const b2Body* body) {
  return body->GetTransform().q.GetAngle();
}

}  // namespace

LevelWorld::LevelWorld(Listener& listener)
    : m_world(std::make_unique<b2World>(b2Vec2(WorldSettings::GRAVITY_X, WorldSettings::GRAVITY_Y))),
      m_listener(listener) {
  m_world->SetAllowSleeping(true);
  m_world->SetContactListener(this);
  m_world->SetContactFilter(this);
}

LevelWorld::~LevelWorld() {
  deleteAllObjects();
}

b2Body* LevelWorld::body(const lang::String& name) const {
  const WorldObject* object = find(name);
  return object ? object->body : nullptr;
}

WorldObject& LevelWorld::createObject(const Shape& shape, const lang::String& name, float x, float y,
                                      float density, float friction, float restitution, float zOrder) {
  WorldObject& object = *m_objectStore.emplace_back(std::make_unique<WorldObject>());
  m_objects[name] = &object;
  object.name = name;
  object.body = createBody(object, shape.shape, x, y, density, friction, restitution);
  object.poses[0] = object.poses[1] = {x, y, 0};
  object.x = x;
  object.y = y;
  object.radius = shape.radius;
  object.zOrder = zOrder;
  object.collides = shape.collides;
  object.bird = shape.bird;
  object.rolling = shape.rolling;
  object.ignoresImmovable = shape.ignoresImmovable;
  // Bird circles are the birds; a bird polygon turns like one but stays out of the bird list, and a
  // bird box is made as any box.
  if (shape.bird && shape.kind != Shape::BOX)
    object.body->SetAngularDamping(WorldSettings::BIRD_ANGULAR_DAMPING);
  if (shape.bird && shape.kind == Shape::CIRCLE) m_birds.push_back(&object);
  return object;
}

b2Body* LevelWorld::createBody(WorldObject& object, const b2Shape& shape, float x, float y, float density,
                               float friction, float restitution) {
  b2BodyDef bodyDef;
  bodyDef.type = density == 0 ? b2_staticBody : b2_dynamicBody;
  bodyDef.position.Set(x, y);
  bodyDef.angularDamping = WorldSettings::DEFAULT_ANGULAR_DAMPING;
  b2Body* body = m_world->CreateBody(&bodyDef);
  b2FixtureDef fixtureDef;
  fixtureDef.shape = &shape;
  fixtureDef.userData.pointer = &object;
  fixtureDef.friction = friction;
  fixtureDef.restitution = restitution;
  fixtureDef.density = density;
  body->CreateFixture(&fixtureDef);
  return body;
}

void LevelWorld::setPosition(WorldObject& object, float x, float y) {
  object.body->SetTransform(b2Vec2(x, y), object.body->GetAngle());
  for (WorldObject::Pose& pose : object.poses) {
    pose.x = x;
    pose.y = y;
  }
  object.x = x;
  object.y = y;
}

float LevelWorld::setRotation(WorldObject& object, float angle) {
  const float fullTurn = 2 * lang::Math::PI;
  float wrapped = std::fmod(angle, fullTurn);
  if (wrapped < 0) wrapped += fullTurn;
  object.body->SetTransform(object.body->GetPosition(), wrapped);
  for (WorldObject::Pose& pose : object.poses) pose.angle = wrapped;
  object.angle = wrapped;
  return wrapped;
}

std::vector<WorldJoint> LevelWorld::destroyObject(const lang::String& name) {
  WorldObject* object = find(name);
  if (!object) return {};
  if (object->bird) m_birds.erase(std::remove(m_birds.begin(), m_birds.end(), object), m_birds.end());
  m_world->DestroyBody(object->body);
  m_objects.remove(name);
  auto owned =
      std::find_if(m_objectStore.begin(), m_objectStore.end(),
                   [object](const std::unique_ptr<WorldObject>& kept) { return kept.get() == object; });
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
  auto kept = std::stable_partition(list.begin(), list.end(), [&name](const WorldJoint& joint) {
    return !(joint.end1 == name || joint.end2 == name);
  });
  std::move(kept, list.end(), std::back_inserter(taken));
  list.erase(kept, list.end());
  return taken;
}

void LevelWorld::startDestroyTimer(WorldObject& object, float seconds) {
  object.destroyTimerRunning = true;
  object.destroyTimer = seconds;
}

void LevelWorld::deleteAllObjects() {
  for (const std::unique_ptr<WorldObject>& object : m_objectStore) m_world->DestroyBody(object->body);
  m_objectStore.clear();
  m_objects.clear();
  m_birds.clear();
}

void LevelWorld::clear() {
  setMaxTranslation(WorldSettings::DEFAULT_MAX_TRANSLATION);
  deleteAllObjects();
  m_joints.clear();
  m_timedJoints.clear();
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
  m_accumulator += dt;
  while (m_accumulator >= WorldSettings::STEP) {
    stepOnce();
    m_accumulator -= WorldSettings::STEP;
    m_listener.stepped();
    applyQueuedVelocities();
    if (m_accumulator <= WorldSettings::CAPTURE_LIMIT) capturePoses();
  }
  m_world->ClearForces();
  interpolatePoses(m_accumulator * WorldSettings::STEPS_PER_SECOND, dt);
  return measureMotion();
}

// A callback's failure waits until the world is unlocked again, then goes on to the caller.
void LevelWorld::stepOnce() {
  m_world->Step(WorldSettings::STEP, WorldSettings::VELOCITY_ITERATIONS, WorldSettings::POSITION_ITERATIONS);
  if (m_stepFailure) std::rethrow_exception(std::exchange(m_stepFailure, nullptr));
}

// Velocities that collisions queued for birds breaking through blocks.
void LevelWorld::applyQueuedVelocities() {
  for (WorldObject* bird : m_birds) {
    if (!bird->velocityQueued) continue;
    lang::Debug::printf("Bird %s new velocity is x: %f, y: %f", bird->name.c_str(),
                        double(bird->queuedVelocity.x), double(bird->queuedVelocity.y));
    if (bird->body->GetType() != b2_staticBody) bird->body->SetLinearVelocity(bird->queuedVelocity);
    bird->velocityQueued = false;
  }
}

void LevelWorld::capturePoses() {
  m_stateIndex = 1 - m_stateIndex;
  for (auto& entry : m_objects) {
    WorldObject* object = entry.value;
    b2Body* body = object->body;
    if (!body->IsAwake()) continue;
    object->poses[m_stateIndex] = {body->GetPosition().x, body->GetPosition().y, angleOf(body)};
    if (object->bird && body->GetMass() != 0) body->SetBullet(true);
  }
}

// The angle turns the short way across the +-pi seam.
void LevelWorld::interpolatePoses(float alpha, float dt) {
  const float fullTurn = 2 * lang::Math::PI;
  for (auto& entry : m_objects) {
    WorldObject* object = entry.value;
    if (object->body->IsAwake()) {
      const WorldObject::Pose& newer = object->poses[m_stateIndex];
      WorldObject::Pose older = object->poses[1 - m_stateIndex];
      if (std::fabs(newer.angle - older.angle) >= lang::Math::PI)
        older.angle += newer.angle > older.angle ? fullTurn : -fullTurn;
      object->x = alpha * newer.x + (1 - alpha) * older.x;
      object->y = alpha * newer.y + (1 - alpha) * older.y;
      object->angle = alpha * newer.angle + (1 - alpha) * older.angle;
    }
    if (object->destroyTimerRunning) {
      object->destroyTimer -= dt;
      if (object->destroyTimer <= 0) {
        m_listener.destroyTimerEnded(*object);
        object->destroyTimerRunning = false;
      }
    }
  }
}

LevelWorld::Motion LevelWorld::measureMotion() {
  Motion motion;
  for (auto& entry : m_objects) {
    WorldObject* object = entry.value;
    const b2Body* body = object->body;
    if (object->wasAwake || body->IsAwake()) {
      const float mass = body->GetMass();
      const bool frozen = mass > 0 && (object->y > WorldSettings::FROZEN_BELOW_Y || object->x < m_levelLeft ||
                                       object->x > m_levelRight);
      m_listener.objectMoved(*object, frozen);
      const b2Vec2 velocity = body->GetLinearVelocity();
      const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y;
      const float spin = body->GetAngularVelocity();
      const bool jointless = body->GetJointList() == nullptr;
      if (speedSquared > WorldSettings::TOLERANCE_SPEED_SQUARED && !object->bird && jointless)
        motion.aboveTolerance = true;
      if (speedSquared > WorldSettings::MOVING_SPEED_SQUARED ||
          (spin > WorldSettings::MOVING_SPIN && jointless))
        motion.moving = true;
      if (!object->bird && object->rolling && object->material >= 1 && object->material <= 3) {
        const float volume =
            std::min(object->radius * mass * WorldSettings::ROLLING_VOLUME_FACTOR * std::fabs(spin), 1.0f);
        float& loudest = motion.rollingVolumes[object->material - 1];
        loudest = std::max(loudest, volume);
      }
      motion.awake = true;
    }
    object->wasAwake = body->IsAwake();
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

bool LevelWorld::ignores(const WorldObject& object, const WorldObject& other) {
  return object.ignoresImmovable && m_listener.isImmovable(other);
}

bool LevelWorld::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  bool collide = true;
  keepFailureInStep([&] {
    const WorldObject* a = objectOf(fixtureA);
    const WorldObject* b = objectOf(fixtureB);
    if (a && b) collide = a->collides && b->collides && !ignores(*a, *b) && !ignores(*b, *a);
  });
  return collide;
}

void LevelWorld::BeginContact(b2Contact* contact) {
  keepFailureInStep([&] {
    WorldObject* a = objectOf(contact->GetFixtureA());
    WorldObject* b = objectOf(contact->GetFixtureB());
    if (!a || !b) return;
    if (a->bird && b->bird)
      birdHitsBird(*a, *b);
    else if (a->bird)
      birdHitsBlock(*a, *b, *contact);
    else if (b->bird)
      birdHitsBlock(*b, *a, *contact);
    else
      blockHitsBlock(*a, *b);
  });
}

// The faster bird (the second on a tie) deals the damage.
void LevelWorld::birdHitsBird(WorldObject& a, WorldObject& b) {
  const b2Vec2 velocityA = a.body->GetLinearVelocity(), velocityB = b.body->GetLinearVelocity();
  const WorldObject& faster = velocityA.LengthSquared() > velocityB.LengthSquared() ? a : b;
  const float damage =
      faster.body->GetLinearVelocity().Length() * faster.body->GetMass() * WorldSettings::DAMAGE_PER_MOMENTUM;
  m_listener.birdsCollide(a, b, damage);
}

void LevelWorld::birdHitsBlock(WorldObject& bird, WorldObject& block, b2Contact& contact) {
  const b2Vec2 velocity = bird.body->GetLinearVelocity();
  const float mass = bird.body->GetMass();
  BirdHit hit{bird,     block, contact,
              velocity, mass,  velocity.Length() * mass * WorldSettings::DAMAGE_PER_MOMENTUM};
  m_listener.birdHitsBlock(hit);
}

// Both blocks take the difference of their momenta.
void LevelWorld::blockHitsBlock(WorldObject& a, WorldObject& b) {
  const b2Vec2 momentum =
      a.body->GetMass() * a.body->GetLinearVelocity() - b.body->GetMass() * b.body->GetLinearVelocity();
  m_listener.blocksCollide(a, b, momentum.Length() * WorldSettings::DAMAGE_PER_MOMENTUM);
}

void LevelWorld::passThrough(BirdHit& hit, float speedFactor, bool now) {
  if (now) {
    if (hit.bird.body->GetType() != b2_staticBody)
      hit.bird.body->SetLinearVelocity(speedFactor * hit.velocity);
  } else {
    hit.bird.queuedVelocity = speedFactor * hit.velocity;
    hit.bird.velocityQueued = true;
  }
  hit.contact.SetEnabled(false);
}
