#ifndef LEVELTABLES_H
#define LEVELTABLES_H

// The scripts' tables of the level's objects and joints, as the bindings share them: each object's
// table objects.world[name] is kept with its record, as its attachment, and goes with it; the joint
// tables are objects.joints[name].

#include <LevelWorld.h>

#include <lua/LuaTable.h>

#include <memory>
#include <vector>

struct ObjectTable : WorldObject::Attachment {
  explicit ObjectTable(const lua::LuaTable& table) : table(table) {}
  lua::LuaTable table;
};

inline void attachTable(WorldObject& object, const lua::LuaTable& table) {
  object.attachment = std::make_unique<ObjectTable>(table);
}

// The table of an object that a binding made.
inline lua::LuaTable& tableOf(const WorldObject& object) {
  return static_cast<ObjectTable&>(*object.attachment).table;
}

// objects is the scripts' table objects.
inline lua::LuaTable jointsTable(const lua::LuaTable& objects) {
  return objects.getTable("joints");
}

// The tables of joints whose records went.
inline void forgetJointTables(const lua::LuaTable& objects, const std::vector<WorldJoint>& joints) {
  for (const WorldJoint& joint : joints) jointsTable(objects).remove(joint.name);
}

#endif
