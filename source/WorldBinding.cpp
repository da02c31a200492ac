// The scripts' side of the world step: the frame's step of the LevelWorld, the poses, flags and
// joint anchors it publishes into the scripts' tables, the rolling sounds; and the collisions,
// which deal the damage the scripts' tables say and reach the scripts' birdCollision and
// blockCollision from inside a step.

#include <WorldBinding.h>

#include <WorldSettings.h>

#include "LevelTables.h"
#include "ScriptTableReads.h"

#include <audio/AudioOutput.h>
#include <game/Resources.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>

#include <lua.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace {

// The pairs of factor table and material whose multipliers are kept at most.
const size_t MAX_KEPT_DAMAGE_FACTORS = 256;

// By material: 1 wood, 2 rock, 3 light.
const char* const ROLLING_SOUNDS[] = {"wood_rolling", "rock_rolling", "light_rolling"};

// The multiplier of the material in the factor table's list, 1 when it gives none.
float multiplierOf(const lua::LuaTable& factors, const char* list, const lang::String& material) {
  return numberOr(factors.getTable(list), material, 1.0f);
}

// Raw reads for one collision, on the interpreter's stack: each table is pushed once and its
// entries read from there, with no table handle each. The stack is as before when it goes.
class StackReads {
 public:
  explicit StackReads(lua::LuaState* state) : m_state(state), m_lua(state->interpreter()), m_guard(m_lua) {}

  // Each answers the slot of the value it pushed (nil for an empty handle or a missing entry).
  int push(const lua::LuaTable& table) {
    lua::LuaState::pushTable(m_lua, &table);
    return lua_gettop(m_lua);
  }
  int entry(int table, const char* key) {
    m_state->pushKey(key);
    return rawGet(table);
  }
  int push(const lang::String& text) {
    lua::LuaState::pushString(m_lua, text);
    return lua_gettop(m_lua);
  }
  // The key is a value on the stack.
  int entry(int table, int keySlot) {
    lua_pushvalue(m_lua, keySlot);
    return rawGet(table);
  }

  // The script function object[name] with the values of the slots, then the numbers.
  void call(const lua::LuaTable& table, const char* name, std::initializer_list<int> slots, float first,
            float second) {
    table.pushMember(name);
    for (int slot : slots) lua_pushvalue(m_lua, slot);
    lua_pushnumber(m_lua, first);
    lua_pushnumber(m_lua, second);
    m_state->call(int(slots.size()) + 2, 0);
  }

  bool isTable(int slot) const { return lua_type(m_lua, slot) == LUA_TTABLE; }
  bool isBoolean(int slot) const { return lua_type(m_lua, slot) == LUA_TBOOLEAN; }
  bool isNumber(int slot) const { return lua_isnumber(m_lua, slot) != 0; }
  float number(int slot) const { return float(lua_tonumber(m_lua, slot)); }
  float numberOr(int slot, float otherwise) const { return isNumber(slot) ? number(slot) : otherwise; }
  // "" for a value that is neither a string nor a number; the text lives as long as the slot.
  const char* text(int slot) const {
    const char* text = lua_tostring(m_lua, slot);
    return text ? text : "";
  }

 private:
  lua::LuaState* m_state;
  lua_State* m_lua;
  lua::LuaStackRestore m_guard;

  int rawGet(int table) {
    lua_rawget(m_lua, table);
    return lua_gettop(m_lua);
  }
};

}  // namespace

WorldBinding::WorldBinding(const Scripts& scripts, const lua::LuaTable& objects, game::Resources* resources)
    : m_scripts(scripts),
      m_objectsTable(objects),
      m_resources(resources),
      m_world(static_cast<LevelWorld::Listener&>(*this)),
      m_rollingSounds{-1, -1, -1},
      m_physicsEnabled(false),
      m_loadingLevel(false) {}

ScriptFunctionList WorldBinding::scriptFunctions() {
  return {{"setPhysicsEnabled", this, &WorldBinding::setPhysicsEnabled},
          {"isPhysicsEnabled", this, &WorldBinding::isPhysicsEnabled},
          {"setMaxTranslation", this, &WorldBinding::setMaxTranslation}};
}

void WorldBinding::setPhysicsEnabled(bool enabled) {
  m_physicsEnabled = enabled;
}

bool WorldBinding::isPhysicsEnabled() {
  return m_physicsEnabled;
}

void WorldBinding::setMaxTranslation(float value) {
  LevelWorld::setMaxTranslation(value);
}

void WorldBinding::stepWorld(float dt) {
  const LevelWorld::Motion motion = m_world.advance(dt);
  m_scripts.setBoolean("hasMovingObjects", motion.moving);
  m_scripts.setBoolean("hasAwakeObjects", motion.awake);
  m_scripts.setBoolean("hasMovingObjectsAboveTolerance", motion.aboveTolerance);
  publishJointAnchors();
  playRollingSounds(motion.rollingVolumes);
}

void WorldBinding::stepped() {
  m_scripts.call("removeBlocks");
}

void WorldBinding::destroyTimerEnded(WorldObject& object) {
  m_objectsTable.getTable("world").getTable(object.name()).setNumber("strength", 0);
  if (!m_deadBlocksTable.isEmpty()) m_deadBlocksTable.setTable(object.name(), tableOf(object));
}

// The pose of a moving object in its table; a bird's velocity and angle too. Frozen is set here,
// never cleared.
void WorldBinding::objectMoved(WorldObject& object, bool frozen) {
  lua::LuaTable& table = tableOf(object);
  table.setNumber("x", object.x());
  table.setNumber("y", object.y());
  if (frozen) table.setBoolean("frozen", true);
  if (!object.isBird()) return;
  const math::float2 velocity = object.velocity();
  table.setNumber("xVel", velocity.x);
  table.setNumber("yVel", velocity.y);
  table.setNumber("angle", object.angle());
}

// Joint tables whose anchors are body points keep them as the scripts gave them.
void WorldBinding::publishJointAnchors() {
  if (m_world.joints().empty()) return;
  lua::LuaTable joints = jointsTable(m_objectsTable);
  for (const WorldJoint& record : m_world.joints()) {
    if (record.coordType == WorldJoint::BODY_POINTS) continue;
    const WorldJoint::Anchors anchors = m_world.worldAnchors(record);
    lua::LuaTable table = joints.getTable(record.name);
    table.setNumber("x1", anchors.x1);
    table.setNumber("y1", anchors.y1);
    table.setNumber("x2", anchors.x2);
    table.setNumber("y2", anchors.y2);
  }
}

void WorldBinding::playRollingSounds(const float volumes[3]) {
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

void WorldBinding::stopRollingSounds() {
  for (const char* sound : ROLLING_SOUNDS) m_resources->stopAudio(sound);
}

void WorldBinding::startLevelLoad() {
  for (int& sound : m_rollingSounds) sound = -1;
  m_loadingLevel = true;
}

void WorldBinding::endLevelLoad() {
  m_loadingLevel = false;
}

void WorldBinding::takeLevelTables(const lua::LuaTable& world, const lua::LuaTable& deadBlocks,
                                   const lua::LuaTable& blocks) {
  m_worldTable = world;
  m_deadBlocksTable = deadBlocks;
  m_blockTable = blocks;
  forgetDamageFactors();
}

void WorldBinding::takeBlockTable(const lua::LuaTable& blocks) {
  m_blockTable = blocks;
}

bool WorldBinding::isImmovable(const WorldObject& object) {
  return tableOf(object).getString("material") == "immovable";
}

// Collisions count once a level is loaded, between objects that both still have their entry in
// the level's world table.
bool WorldBinding::collisionsCount() const {
  return !m_loadingLevel && !m_worldTable.isEmpty();
}

bool WorldBinding::bothInWorld(const WorldObject& a, const WorldObject& b) const {
  return collisionsCount() && m_worldTable.isTable(a.name()) && m_worldTable.isTable(b.name());
}

void WorldBinding::birdsCollide(WorldObject& a, WorldObject& b, float damage) {
  if (bothInWorld(a, b)) m_scripts.call("birdCollision", a.name(), b.name(), damage, 0.0f);
}

// A block with a strength takes the damage above its defence; a bird that breaks it passes through,
// slowed down. The entries are read once each, on the stack, where the names stay for the call.
void WorldBinding::birdHitsBlock(LevelWorld::BirdHit& hit) {
  if (!collisionsCount()) return;
  StackReads reads(m_scripts.luaState());
  const int world = reads.push(m_worldTable);
  const int birdName = reads.push(hit.bird.name());
  const int blockName = reads.push(hit.block.name());
  const int target = reads.entry(world, blockName);
  if (!reads.isTable(target) || !reads.isTable(reads.entry(world, birdName))) return;
  const int bird = reads.push(tableOf(hit.bird));
  const DamageFactors& factors =
      damageFactors(reads.text(reads.entry(bird, "damageFactors")),
                    reads.text(reads.entry(reads.push(tableOf(hit.block)), "material")));
  // Any boolean selects the older rule, whatever its value.
  const bool legacy = reads.isBoolean(reads.entry(bird, "useLegacyCollisionPath"));
  const float damage = hit.damage * factors.damageMultiplier;
  float dealt = 0;
  const int strengthSlot = reads.entry(target, "strength");
  if (reads.isNumber(strengthSlot)) {
    const float excess = damage - reads.numberOr(reads.entry(target, "defence"), 0);
    dealt = excess;
    if (excess > 0) {
      const float strength = reads.number(strengthSlot);
      const float left = strength - excess;
      lua::LuaTable block = m_worldTable.getTable(hit.block.name());
      block.setNumber("strength", left);
      if (left <= 0) {
        m_deadBlocksTable.setTable(hit.block.name(), block);
        if (legacy)
          m_world.passThrough(
              hit, std::min(-left / (damage * hit.mass) * WorldSettings::LEGACY_SLOW_DOWN, 1.0f), true);
        else
          m_world.passThrough(hit, std::min((damage - strength) / damage * factors.velocityMultiplier, 1.0f),
                              false);
        dealt = strength;
      }
    }
  }
  reads.call(m_scripts, "birdCollision", {birdName, blockName}, damage, std::floor(dealt));
}

size_t WorldBinding::DamageFactorsKeyHash::operator()(const DamageFactorsKey& key) const {
  const std::hash<const void*> hash;
  return hash(key.first) * 31 + hash(key.second);
}

// The multipliers of blockTable.damageFactors[factors] for a material, read on the pair's first
// hit after the level loaded and kept for the level. A missing table fails as it would when read,
// and is read again at the next hit. So many pairs that the scripts must be making up names start
// the keeping over.
const WorldBinding::DamageFactors& WorldBinding::damageFactors(const char* factors, const char* material) {
  const DamageFactorsKey key(factors, material);
  auto kept = m_damageFactors.find(key);
  if (kept != m_damageFactors.end()) return kept->second;
  const lua::LuaTable lists = m_blockTable.getTable("damageFactors").getTable(lang::String(factors));
  const lang::String materialName(material);
  const DamageFactors read{multiplierOf(lists, "damageMultiplier", materialName),
                           multiplierOf(lists, "velocityMultiplier", materialName)};
  if (m_damageFactors.size() >= MAX_KEPT_DAMAGE_FACTORS) forgetDamageFactors();
  m_damageFactorNames.setBoolean(factors, true);
  m_damageFactorNames.setBoolean(material, true);
  return m_damageFactors.emplace(key, read).first->second;
}

void WorldBinding::forgetDamageFactors() {
  m_damageFactors.clear();
  m_damageFactorNames = lua::LuaTable(m_scripts.luaState());
}

// The score grows by the damage done, whatever the callback wrote to it meanwhile.
void WorldBinding::blocksCollide(WorldObject& a, WorldObject& b, float impact) {
  if (!bothInWorld(a, b)) return;
  lua::LuaTable blocks = m_scripts.getTable("scoreTable").getTable("blocks");
  const float score = blocks.getNumber("score");
  float damage = 0;
  const bool absorbedA = takeImpact(a, impact, damage);
  const bool absorbedB = takeImpact(b, impact, damage);
  m_scripts.call("blockCollision", a.name(), b.name(), impact, !(absorbedA && absorbedB));
  if (damage > 0) blocks.setNumber("score", score + std::floor(damage) * WorldSettings::SCORE_PER_DAMAGE);
}

// True when the block's defence absorbs the whole impact; a block without a strength absorbs
// nothing and takes no damage.
bool WorldBinding::takeImpact(WorldObject& block, float impact, float& damage) {
  lua::LuaTable& table = tableOf(block);
  if (!table.isNumber("strength")) return false;
  const float defence = numberOr(table, "defence", 0);
  if (impact < defence) return true;
  const float strength = table.getNumber("strength");
  const float left = strength + defence - impact;
  table.setNumber("strength", left);
  if (left <= 0) {
    m_deadBlocksTable.setTable(block.name(), table);
    damage += strength;
  } else {
    damage += impact - defence;
  }
  return false;
}
