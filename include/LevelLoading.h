#ifndef LEVELLOADING_H
#define LEVELLOADING_H

namespace lua {
class LuaTable;
}

// The world step's part in a level's load, which the level files' binding drives: from start to end
// no collision counts, and the level's tables are handed over once they are read. WorldBinding
// implements it.
class LevelLoading {
 public:
  // Collisions stop counting; the rolling sounds' handles are forgotten.
  virtual void startLevelLoad() = 0;
  // The level's tables objects.world, deadBlocks and blockTable, which the collisions write into.
  virtual void takeLevelTables(const lua::LuaTable& world, const lua::LuaTable& deadBlocks,
                               const lua::LuaTable& blocks) = 0;
  // Collisions count again.
  virtual void endLevelLoad() = 0;

 protected:
  ~LevelLoading() = default;
};

#endif
