#ifndef JOINTSBINDING_H
#define JOINTSBINDING_H

#include <LevelWorld.h>
#include <ScriptFunctions.h>

#include <lang/String.h>
#include <lua/LuaTable.h>

namespace lua {
class LuaState;
}

// The scripts' side of the level's joints: each has a record in the LevelWorld and the scripts'
// joint table objects.joints[name], which shows what it was made with. Creating and destroying a
// joint is refused with lua::LuaException while the world steps (from the collision callbacks).
class JointsBinding {
 public:
  // objects is the scripts' table objects; world must outlive the object.
  JointsBinding(LevelWorld& world, const lua::LuaTable& objects);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  LevelWorld& m_world;
  lua::LuaTable m_objectsTable;

  int createJointLua(lua::LuaState* state);
  int setJointParameters(lua::LuaState* state);
  void checkJointLimits(const lang::String& name);
  void destroyJointLua(const lang::String& name);
  WorldJoint::Description readJoint(lua::LuaState* state, const lua::LuaTable& description);
};

#endif
