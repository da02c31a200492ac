#ifndef OBJECTSBINDING_H
#define OBJECTSBINDING_H

#include <LevelWorld.h>
#include <ScriptFunctions.h>

#include <lang/Array.h>
#include <lang/String.h>
#include <lua/LuaTable.h>
#include <math/float2.h>

namespace game {
class Resources;
}
namespace lua {
class LuaState;
}

// The scripts' side of the level's named physics objects: each has a record in the LevelWorld and
// the scripts' object table objects.world[name], kept in step; their creation, setters, queries and
// removal. Creating and removing objects is refused with lua::LuaException while the world steps
// (from the collision callbacks).
class ObjectsBinding {
 public:
  // objects is the scripts' table objects; world and resources must outlive the object.
  ObjectsBinding(LevelWorld& world, const lua::LuaTable& objects, game::Resources* resources);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  LevelWorld& m_world;
  lua::LuaTable m_objectsTable;
  game::Resources* m_resources;
  lang::Array<math::float2> m_polygonVertices;
  bool m_editing;

  void createBoxLua(const lang::String& name, const lang::String& sprite, float x, float y, float width,
                    float height, float density, float friction, float restitution, bool collides, bool bird,
                    float zOrder);
  void createCircleLua(const lang::String& name, const lang::String& sprite, float x, float y, float radius,
                       float density, float friction, float restitution, bool bird, float zOrder);
  void createPolygonLua(const lang::String& name, const lang::String& sprite, float x, float y, float width,
                        float height, float density, float friction, float restitution, bool collides,
                        bool bird, float zOrder);
  void clearVertices();
  void addVertex(float x, float y);
  void applyImpulse(const lang::String& name, float ix, float iy, float px, float py);
  void applyForce(const lang::String& name, float fx, float fy, float px, float py);
  void setPosition(const lang::String& name, float x, float y);
  void setRotation(const lang::String& name, float angle);
  void setVelocity(const lang::String& name, float vx, float vy);
  void setAngularVelocity(const lang::String& name, float w);
  void removeObject(const lang::String& name);
  void setEditing(bool editing);
  void setSprite(const lang::String& name, const lang::String& sprite);
  void setMaterial(const lang::String& name, const lang::String& material);
  void setTexture(const lang::String& name, const lang::String& sheet);
  void setSleeping(const lang::String& name, bool sleeping);
  void setObjectParameter(const lang::String& name, float parameter, float value);
  float getAngle(const lang::String& name);
  int getWorldPoint(lua::LuaState* state);
  int getLocalPoint(lua::LuaState* state);

  using PointConversion = math::float2 (LevelWorld::*)(const WorldObject&, math::float2) const;
  int pushPoint(lua::LuaState* state, PointConversion convert);
  const WorldObject& createObject(const LevelWorld::Shape& shape, const char* type, float width, float height,
                                  const lang::String& name, const lang::String& sprite, float x, float y,
                                  float density, float friction, float restitution, float zOrder);
};

#endif
