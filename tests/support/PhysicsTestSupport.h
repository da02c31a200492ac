#ifndef TESTS_PHYSICSTESTSUPPORT_H
#define TESTS_PHYSICSTESTSUPPORT_H

// The game with a level loaded: the scripts' level tables, callbacks that record the collisions
// they receive, and the native records behind the objects.

#include "GameTestSupport.h"
#include "LevelWorldProbe.h"

#include <string>

namespace gametest {

// Collision callbacks append "name,name,number,number-or-boolean;" to the global hits.
const char* const RECORDING_COLLISIONS =
    "hits = ''\n"
    "removeBlocksCalls = 0\n"
    "function removeBlocks() removeBlocksCalls = removeBlocksCalls + 1 end\n"
    "function describe(...) local text = '' for i = 1, _G.select('#', ...) do\n"
    "  local value = _G.select(i, ...)\n"
    "  if _G.type(value) == 'number' then value = _G.string.format('%.3f', value) end\n"
    "  text = text .. (i > 1 and ',' or '') .. _G.tostring(value) end return text end\n"
    "function birdCollision(...) hits = hits .. 'bird:' .. describe(...) .. ';' end\n"
    "function blockCollision(...) hits = hits .. 'block:' .. describe(...) .. ';' end\n"
    "function freshLevel(name)\n"
    "  objects.world = {} objects.joints = {} deadBlocks = {} hits = '' removeBlocksCalls = 0\n"
    "  scoreTable = { blocks = { score = 0 } }\n"
    "  loadLevel(name or 'levels/empty') end\n";

class PhysicsFixture : public GameFixture {
 protected:
  void SetUp() override {
    writeGameLogic(RECORDING_COLLISIONS);
    writeDataFile("scripts/blocks.lua",
                  "damageFactors = { pebble = { damageMultiplier = { wood = 2 }, velocityMultiplier = { wood "
                  "= 0.5 } } }");
    writeDataFile("scripts/particles.lua", "splinters = {}");
    writeDataFile("levels/empty.lua", "filename = 'empty.lua'");
    start();
    run("freshLevel() setPhysicsEnabled(true)");
  }

  // The body of the named object, or null.
  b2Body* body(const char* name) { return LevelWorldProbe::body(scripts().world(), name); }
  // The record behind an object, found the way the physics world finds it.
  WorldObject* record(const char* name) {
    b2Body* found = body(name);
    return found ? static_cast<WorldObject*>(found->GetFixtureList()->GetUserData().pointer) : nullptr;
  }
  lua::LuaTable object(const char* name) {
    return scripts().getTable("objects").getTable("world").getTable(name);
  }
  float number(const std::string& expression) {
    run("probe = " + expression);
    return scripts().getNumber("probe");
  }
  std::string text(const std::string& expression) {
    run("probe = " + expression);
    return scripts().getString("probe").c_str();
  }
  int bodyCount() { return LevelWorldProbe::physics(scripts().world()).GetBodyCount(); }
};

}  // namespace gametest

#endif
