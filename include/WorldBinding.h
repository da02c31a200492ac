#ifndef WORLDBINDING_H
#define WORLDBINDING_H

#include <LevelLoading.h>
#include <LevelWorld.h>
#include <ScriptFunctions.h>
#include <Scripts.h>

#include <lua/LuaTable.h>

#include <unordered_map>
#include <utility>

namespace game {
class Resources;
}

// The scripts' side of the world step: the level's LevelWorld and its step, the poses, flags and
// joint anchors it publishes into the scripts' tables, the rolling sounds; and the collisions,
// which deal the damage the scripts' tables say and reach the scripts' birdCollision and
// blockCollision from inside a step. A level's load switches the collisions off while it runs and
// hands over the level's tables (LevelLoading).
class WorldBinding final : private LevelWorld::Listener, public LevelLoading {
 public:
  // objects is the scripts' table objects; resources must outlive the object.
  WorldBinding(const Scripts& scripts, const lua::LuaTable& objects, game::Resources* resources);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

  // The level's physics objects and joints.
  LevelWorld& world() { return m_world; }
  bool isPhysicsEnabled();

  // One frame's step, while physics is enabled; the rolling sounds stop while it is not.
  void stepWorld(float dt);
  void stopRollingSounds();

  // A level's load (the damage multipliers read from blockTable are forgotten with its tables).
  void startLevelLoad() override;
  void takeLevelTables(const lua::LuaTable& world, const lua::LuaTable& deadBlocks,
                       const lua::LuaTable& blocks) override;
  void endLevelLoad() override;
  // blockTable as the start-up assets read it.
  void takeBlockTable(const lua::LuaTable& blocks);

 private:
  Scripts m_scripts;
  lua::LuaTable m_objectsTable;
  game::Resources* m_resources;
  LevelWorld m_world;
  int m_rollingSounds[3];
  bool m_physicsEnabled;
  bool m_loadingLevel;
  lua::LuaTable m_worldTable;
  lua::LuaTable m_deadBlocksTable;
  lua::LuaTable m_blockTable;
  // The damage multipliers of blockTable.damageFactors by factor table and material, kept for the
  // level (see damageFactors). The keys are the scripts' interned strings, which
  // m_damageFactorNames holds so that each stays alive, and so the only string of its text.
  struct DamageFactors {
    float damageMultiplier;
    float velocityMultiplier;
  };
  using DamageFactorsKey = std::pair<const char*, const char*>;
  struct DamageFactorsKeyHash {
    size_t operator()(const DamageFactorsKey& key) const;
  };
  std::unordered_map<DamageFactorsKey, DamageFactors, DamageFactorsKeyHash> m_damageFactors;
  lua::LuaTable m_damageFactorNames;

  void setPhysicsEnabled(bool enabled);
  void setMaxTranslation(float value);
  void publishJointAnchors();
  void playRollingSounds(const float volumes[3]);
  bool isImmovable(const WorldObject& object) override;
  void birdsCollide(WorldObject& a, WorldObject& b, float damage) override;
  void birdHitsBlock(LevelWorld::BirdHit& hit) override;
  void blocksCollide(WorldObject& a, WorldObject& b, float impact) override;
  void stepped() override;
  void destroyTimerEnded(WorldObject& object) override;
  void objectMoved(WorldObject& object, bool frozen) override;
  bool collisionsCount() const;
  bool bothInWorld(const WorldObject& a, const WorldObject& b) const;
  const DamageFactors& damageFactors(const char* factors, const char* material);
  void forgetDamageFactors();
  bool takeImpact(WorldObject& block, float impact, float& damage);
};

#endif
