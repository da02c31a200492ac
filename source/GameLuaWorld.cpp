// The physics half of a frame: fixed steps with an accumulator, the drawn poses interpolated
// between the last two steps, destroy timers, the flags the scripts wait on, joint anchors and
// rolling sounds; and the collisions, which deal damage and reach the scripts from inside a step.

#include <GameLua.h>
#include <WorldSettings.h>

#include "ScriptTableReads.h"

#include <audio/AudioOutput.h>
#include <game/Resources.h>
#include <lang/Debug.h>
#include <lang/Math.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// By material: 1 wood, 2 rock, 3 light.
const char* const ROLLING_SOUNDS[] = {"wood_rolling", "rock_rolling", "light_rolling"};

GameLua::RenderObjectData* recordOf(b2Fixture* fixture) {
  return static_cast<GameLua::RenderObjectData*>(fixture->GetUserData().pointer);
}

// The angle of the body's rotation, in (-pi, pi].
float angleOf(const b2Body* body) {
  return body->GetTransform().q.GetAngle();
}

bool ignores(const GameLua::RenderObjectData* object, const GameLua::RenderObjectData* other) {
  return object->ignoresImmovable && other->objectTable.getString("material") == "immovable";
}

// The multiplier of the material in the factor table's list, 1 when it gives none.
float multiplierOf(const lua::LuaTable& factors, const char* list, const lang::String& material) {
  return numberOr(factors.getTable(list), material, 1.0f);
}

}  // namespace

void GameLua::setPhysicsEnabled(bool enabled) {
  m_physicsEnabled = enabled;
}

bool GameLua::isPhysicsEnabled() {
  return m_physicsEnabled;
}

void GameLua::setPhysicsSimulationScale(float scale) {
  m_physicsScale = scale;
}

void GameLua::setMaxTranslation(float value) {
  b2_maxTranslation = value;
  b2_maxTranslationSquared = value * value;
}

// Every accumulated step runs; the frame's dt is already limited by the shell.
void GameLua::stepWorld(float dt) {
  m_accumulator += dt;
  while (m_accumulator >= WorldSettings::STEP) {
    stepOnce();
    m_accumulator -= WorldSettings::STEP;
    call("removeBlocks");
    applyQueuedVelocities();
    if (m_accumulator <= WorldSettings::CAPTURE_LIMIT) capturePoses();
  }
  m_world->ClearForces();
  interpolatePoses(m_accumulator * WorldSettings::STEPS_PER_SECOND, dt);
  float rollingVolumes[3] = {0, 0, 0};
  publishObjectFlags(rollingVolumes);
  publishJointAnchors();
  playRollingSounds(rollingVolumes);
}

// A callback's failure waits until the world is unlocked again, then goes on to the caller.
void GameLua::stepOnce() {
  m_world->Step(WorldSettings::STEP, WorldSettings::VELOCITY_ITERATIONS, WorldSettings::POSITION_ITERATIONS);
  if (m_stepFailure) std::rethrow_exception(std::exchange(m_stepFailure, nullptr));
}

// Velocities that collisions queued for birds breaking through blocks.
void GameLua::applyQueuedVelocities() {
  for (RenderObjectData* bird : m_birds) {
    if (!bird->velocityQueued) continue;
    lang::Debug::printf("Bird %s new velocity is x: %f, y: %f", bird->name.c_str(),
                        double(bird->queuedVelocity.x), double(bird->queuedVelocity.y));
    if (bird->body->GetType() != b2_staticBody) bird->body->SetLinearVelocity(bird->queuedVelocity);
    bird->velocityQueued = false;
  }
}

void GameLua::capturePoses() {
  m_stateIndex = 1 - m_stateIndex;
  for (auto& entry : m_renderObjects) {
    RenderObjectData* record = entry.value;
    b2Body* body = record->body;
    if (!body->IsAwake()) continue;
    record->poses[m_stateIndex] = {body->GetPosition().x, body->GetPosition().y, angleOf(body)};
    if (record->bird && body->GetMass() != 0) body->SetBullet(true);
  }
}

// The angle turns the short way across the +-pi seam.
void GameLua::interpolatePoses(float alpha, float dt) {
  const float fullTurn = 2 * lang::Math::PI;
  for (auto& entry : m_renderObjects) {
    RenderObjectData* record = entry.value;
    if (record->body->IsAwake()) {
      const RenderObjectData::Pose& newer = record->poses[m_stateIndex];
      RenderObjectData::Pose older = record->poses[1 - m_stateIndex];
      if (std::fabs(newer.angle - older.angle) >= lang::Math::PI)
        older.angle += newer.angle > older.angle ? fullTurn : -fullTurn;
      record->x = alpha * newer.x + (1 - alpha) * older.x;
      record->y = alpha * newer.y + (1 - alpha) * older.y;
      record->angle = alpha * newer.angle + (1 - alpha) * older.angle;
    }
    if (record->destroyTimerRunning) {
      record->destroyTimer -= dt;
      if (record->destroyTimer <= 0) {
        m_objectsTable.getTable("world").getTable(record->name).setNumber("strength", 0);
        if (!m_deadBlocksTable.isEmpty()) m_deadBlocksTable.setTable(record->name, record->objectTable);
        record->destroyTimerRunning = false;
      }
    }
  }
}

// The flags the scripts wait on before the next shot, the poses of moving objects in their tables,
// and the loudest rolling object of each material.
void GameLua::publishObjectFlags(float rollingVolumes[3]) {
  bool moving = false, aboveTolerance = false, awake = false;
  for (auto& entry : m_renderObjects) {
    RenderObjectData* record = entry.value;
    const b2Body* body = record->body;
    if (record->wasAwake || body->IsAwake()) {
      lua::LuaTable& table = record->objectTable;
      table.setNumber("x", record->x);
      table.setNumber("y", record->y);
      const float mass = body->GetMass();
      if (mass > 0) {
        // Set here, never cleared.
        if (record->y > WorldSettings::FROZEN_BELOW_Y) table.setBoolean("frozen", true);
        if (record->x < m_levelLeft) table.setBoolean("frozen", true);
        if (record->x > m_levelRight) table.setBoolean("frozen", true);
      }
      const b2Vec2 velocity = body->GetLinearVelocity();
      const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y;
      const float spin = body->GetAngularVelocity();
      const bool jointless = body->GetJointList() == nullptr;
      if (speedSquared > WorldSettings::TOLERANCE_SPEED_SQUARED && !record->bird && jointless)
        aboveTolerance = true;
      if (speedSquared > WorldSettings::MOVING_SPEED_SQUARED ||
          (spin > WorldSettings::MOVING_SPIN && jointless))
        moving = true;
      if (record->bird) {
        table.setNumber("xVel", velocity.x);
        table.setNumber("yVel", velocity.y);
        table.setNumber("angle", record->angle);
      } else if (record->rolling && record->material >= 1 && record->material <= 3) {
        const float volume =
            std::min(record->radius * mass * WorldSettings::ROLLING_VOLUME_FACTOR * std::fabs(spin), 1.0f);
        float& loudest = rollingVolumes[record->material - 1];
        loudest = std::max(loudest, volume);
      }
      awake = true;
    }
    record->wasAwake = body->IsAwake();
  }
  setBoolean("hasMovingObjects", moving);
  setBoolean("hasAwakeObjects", awake);
  setBoolean("hasMovingObjectsAboveTolerance", aboveTolerance);
}

// Joint tables whose anchors are body points keep them as the scripts gave them.
void GameLua::publishJointAnchors() {
  if (m_joints.isEmpty()) return;
  lua::LuaTable joints = jointsTable();
  for (const jointData& record : m_joints) {
    const b2Vec2 anchorA = record.joint->GetAnchorA();
    const b2Vec2 anchorB = record.joint->GetAnchorB();
    if (record.coordType == 2) continue;
    lua::LuaTable table = joints.getTable(record.name);
    table.setNumber("x1", anchorA.x);
    table.setNumber("y1", anchorA.y);
    table.setNumber("x2", anchorB.x);
    table.setNumber("y2", anchorB.y);
  }
}

void GameLua::playRollingSounds(const float volumes[3]) {
  for (int i = 0; i < 3; ++i) {
    const char* sound = ROLLING_SOUNDS[i];
    if (volumes[i] <= 0) {
      m_resources->stopAudio(sound);
    } else if (m_resources->isAudioPlaying(sound)) {
      m_resources->getAudioOutput()->setClipVolume(m_rollingSounds[i], volumes[i]);
    } else {
      m_rollingSounds[i] = m_resources->playAudio(sound, volumes[i], true, WorldSettings::ROLLING_TRACK);
    }
  }
}

void GameLua::stopRollingSounds() {
  for (const char* sound : ROLLING_SOUNDS) m_resources->stopAudio(sound);
}

// Box2D's step must not be unwound: a failure is kept, the step finishes and stepOnce raises it.
// Once one is kept, the step's later collisions are left alone.
template <class Work>
void GameLua::keepFailureInStep(Work work) {
  if (m_stepFailure) return;
  try {
    work();
  } catch (...) {
    m_stepFailure = std::current_exception();
  }
}

bool GameLua::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) {
  bool collide = true;
  keepFailureInStep([&] {
    const RenderObjectData* a = recordOf(fixtureA);
    const RenderObjectData* b = recordOf(fixtureB);
    if (a && b) collide = a->collides && b->collides && !ignores(a, b) && !ignores(b, a);
  });
  return collide;
}

void GameLua::BeginContact(b2Contact* contact) {
  keepFailureInStep([&] {
    RenderObjectData* a = recordOf(contact->GetFixtureA());
    RenderObjectData* b = recordOf(contact->GetFixtureB());
    // Without a loaded level there is no world table to take the damage.
    if (m_loadingLevel || !a || !b || m_worldTable.isEmpty()) return;
    if (!m_worldTable.isTable(a->name) || !m_worldTable.isTable(b->name)) return;
    if (a->bird && b->bird)
      birdHitsBird(a, b);
    else if (a->bird)
      birdHitsBlock(a, b, contact);
    else if (b->bird)
      birdHitsBlock(b, a, contact);
    else
      blockHitsBlock(a, b);
  });
}

// The faster bird (the second on a tie) deals the damage.
void GameLua::birdHitsBird(RenderObjectData* a, RenderObjectData* b) {
  const b2Vec2 velocityA = a->body->GetLinearVelocity(), velocityB = b->body->GetLinearVelocity();
  const RenderObjectData* faster = velocityA.LengthSquared() > velocityB.LengthSquared() ? a : b;
  const float damage = faster->body->GetLinearVelocity().Length() * faster->body->GetMass() *
                       WorldSettings::DAMAGE_PER_MOMENTUM;
  call("birdCollision", a->name, b->name, damage, 0.0f);
}

// A block with a strength takes the damage above its defence; a bird that breaks it passes through,
// slowed down.
void GameLua::birdHitsBlock(RenderObjectData* bird, RenderObjectData* block, b2Contact* contact) {
  const lang::String material = block->objectTable.getString("material");
  const lua::LuaTable factors =
      m_blockTable.getTable("damageFactors").getTable(bird->objectTable.getString("damageFactors"));
  const float damageMultiplier = multiplierOf(factors, "damageMultiplier", material);
  const float velocityMultiplier = multiplierOf(factors, "velocityMultiplier", material);
  // Any boolean selects the older rule, whatever its value.
  const bool legacy = bird->objectTable.isBoolean("useLegacyCollisionPath");
  const b2Vec2 velocity = bird->body->GetLinearVelocity();
  const float mass = bird->body->GetMass();
  const float damage = velocity.Length() * mass * WorldSettings::DAMAGE_PER_MOMENTUM * damageMultiplier;

  float dealt = 0;
  lua::LuaTable target = m_worldTable.getTable(block->name);
  if (target.isNumber("strength")) {
    const float excess = damage - numberOr(target, "defence", 0);
    dealt = excess;
    if (excess > 0) {
      const float strength = target.getNumber("strength");
      const float left = strength - excess;
      target.setNumber("strength", left);
      if (left <= 0) {
        m_deadBlocksTable.setTable(block->name, target);
        if (legacy) {
          const float factor = std::min(-left / (damage * mass) * WorldSettings::LEGACY_SLOW_DOWN, 1.0f);
          b2Body* body = getBody(bird->name);
          if (body->GetType() != b2_staticBody) body->SetLinearVelocity(factor * velocity);
        } else {
          const float factor = std::min((damage - strength) / damage * velocityMultiplier, 1.0f);
          bird->queuedVelocity = factor * velocity;
          bird->velocityQueued = true;
        }
        contact->SetEnabled(false);
        dealt = strength;
      }
    }
  }
  call("birdCollision", bird->name, block->name, damage, std::floor(dealt));
}

// Both blocks take the difference of their momenta; the score grows by the damage done, whatever
// the callback wrote to it meanwhile.
void GameLua::blockHitsBlock(RenderObjectData* a, RenderObjectData* b) {
  const b2Vec2 momentum =
      a->body->GetMass() * a->body->GetLinearVelocity() - b->body->GetMass() * b->body->GetLinearVelocity();
  const float impact = momentum.Length() * WorldSettings::DAMAGE_PER_MOMENTUM;
  lua::LuaTable blocks = getTable("scoreTable").getTable("blocks");
  const float score = blocks.getNumber("score");
  float damage = 0;
  const bool absorbedA = takeImpact(a, impact, damage);
  const bool absorbedB = takeImpact(b, impact, damage);
  call("blockCollision", a->name, b->name, impact, !(absorbedA && absorbedB));
  if (damage > 0) blocks.setNumber("score", score + std::floor(damage) * WorldSettings::SCORE_PER_DAMAGE);
}

// True when the block's defence absorbs the whole impact; a block without a strength absorbs
// nothing and takes no damage.
bool GameLua::takeImpact(RenderObjectData* block, float impact, float& damage) {
  lua::LuaTable& table = block->objectTable;
  if (!table.isNumber("strength")) return false;
  const float defence = numberOr(table, "defence", 0);
  if (impact < defence) return true;
  const float strength = table.getNumber("strength");
  const float left = strength + defence - impact;
  table.setNumber("strength", left);
  if (left <= 0) {
    m_deadBlocksTable.setTable(block->name, table);
    damage += strength;
  } else {
    damage += impact - defence;
  }
  return false;
}
