// The scripts' side of the level's named physics objects: each has a record in the LevelWorld and
// the scripts' object table objects.world[name], kept in step; their setters, queries and removal.

#include <ObjectsBinding.h>

#include <WorldSettings.h>

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <lang/Debug.h>
#include <lang/Format.h>
#include <lang/Integer.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include "LevelTables.h"
#include "WorldLock.h"

namespace {

const int MIN_POLYGON_VERTICES = 3;

// The numbers by which scripts name a parameter in setObjectParameter().
enum ObjectParameter { DRAW_WITH_BIRDS = 1, BODY_TYPE = 2 };

}  // namespace

ObjectsBinding::ObjectsBinding(LevelWorld& world, const lua::LuaTable& objects, game::Resources* resources)
    : m_world(world), m_objectsTable(objects), m_resources(resources), m_editing(false) {}

// Most entries take plain arguments. getWorldPoint and getLocalPoint work on the Lua state itself,
// because they return two values.
ScriptFunctionList ObjectsBinding::scriptFunctions() {
  return {{"createBox", this, &ObjectsBinding::createBoxLua},
          {"createCircle", this, &ObjectsBinding::createCircleLua},
          {"createPolygon", this, &ObjectsBinding::createPolygonLua},
          {"clearVertices", this, &ObjectsBinding::clearVertices},
          {"addVertex", this, &ObjectsBinding::addVertex},
          {"applyImpulse", this, &ObjectsBinding::applyImpulse},
          {"applyForce", this, &ObjectsBinding::applyForce},
          {"setPosition", this, &ObjectsBinding::setPosition},
          {"setRotation", this, &ObjectsBinding::setRotation},
          {"setVelocity", this, &ObjectsBinding::setVelocity},
          {"setAngularVelocity", this, &ObjectsBinding::setAngularVelocity},
          {"removeObject", this, &ObjectsBinding::removeObject},
          {"setEditing", this, &ObjectsBinding::setEditing},
          {"setSprite", this, &ObjectsBinding::setSprite},
          {"setMaterial", this, &ObjectsBinding::setMaterial},
          {"setTexture", this, &ObjectsBinding::setTexture},
          {"setSleeping", this, &ObjectsBinding::setSleeping},
          {"setObjectParameter", this, &ObjectsBinding::setObjectParameter},
          {"getAngle", this, &ObjectsBinding::getAngle},
          {"getWorldPoint", this, &ObjectsBinding::getWorldPoint},
          {"getLocalPoint", this, &ObjectsBinding::getLocalPoint}};
}

void ObjectsBinding::createBoxLua(const lang::String& name, const lang::String& sprite, float x, float y,
                                  float width, float height, float density, float friction, float restitution,
                                  bool collides, bool bird, float zOrder) {
  createObject(LevelWorld::Shape::box(width, height, collides, bird), "box", width, height, name, sprite, x,
               y, density, friction, restitution, zOrder);
}

void ObjectsBinding::createCircleLua(const lang::String& name, const lang::String& sprite, float x, float y,
                                     float radius, float density, float friction, float restitution,
                                     bool bird, float zOrder) {
  // A circle on this one layer is made to ignore immovable objects. This is settled here from the
  // z order, at creation.
  const bool ignoresImmovable = lang::Integer::saturate(zOrder) == WorldSettings::LAYER_IGNORING_IMMOVABLE;
  // The zeros stand for width and height, which createObject() does not write for a circle.
  createObject(LevelWorld::Shape::circle(radius, bird, ignoresImmovable), "circle", 0, 0, name, sprite, x, y,
               density, friction, restitution, zOrder);
}

// The polygon takes the vertex list as it stands; the list stays for the next polygon.
void ObjectsBinding::createPolygonLua(const lang::String& name, const lang::String& sprite, float x, float y,
                                      float width, float height, float density, float friction,
                                      float restitution, bool collides, bool bird, float zOrder) {
  const int count = m_polygonVertices.size();
  // The check comes before anything is made, so a refused polygon leaves an earlier object of that
  // name in place. Three vertices pass, two throw.
  if (count < MIN_POLYGON_VERTICES || count > LevelWorld::MAX_POLYGON_VERTICES)
    lang::throwError(lua::LuaException(
        lang::Format("createPolygon: a polygon takes 3 to {0} vertices, the vertex list holds {1}",
                     LevelWorld::MAX_POLYGON_VERTICES, count)));
  const WorldObject& object =
      createObject(LevelWorld::Shape::polygon(m_polygonVertices.data(), count, collides, bird), "polygon",
                   width, height, name, sprite, x, y, density, friction, restitution, zOrder);
  // A sprite that is not found is only reported; the polygon exists all the same, without a
  // sprite.
  if (sprite.length() && !object.sprite) lang::Debug::printf("Sprite not found: %s\n", sprite.c_str());
}

// An object made under a name already in use replaces the earlier one, whose body goes first.
// Boxes and polygons show their width and height in their table, circles their radius.
const WorldObject& ObjectsBinding::createObject(const LevelWorld::Shape& shape, const char* type, float width,
                                                float height, const lang::String& name,
                                                const lang::String& sprite, float x, float y, float density,
                                                float friction, float restitution, float zOrder) {
  // The lock is checked before the first change, since both the removal of an earlier object and
  // the new body alter the world.
  checkWorldUnlocked(m_world, "Creating an object");
  lua::LuaTable world = m_objectsTable.getTable("world");
  // destroyObject() hands back the physics joints that went with the old body, and their tables
  // are dropped to match. Timed joints link objects by name and are not taken here, as they are in
  // removeObject().
  if (m_world.find(name)) forgetJointTables(m_objectsTable, m_world.destroyObject(name));
  lua::LuaTable table(m_objectsTable.luaState());
  WorldObject& object = m_world.createObject(shape, name, x, y, density, friction, restitution, zOrder);
  attachTable(object, table);
  table.setString("name", name);
  table.setString("sprite", sprite);
  table.setString("type", type);
  table.setNumber("x", x);
  table.setNumber("y", y);
  // A negative radius marks a shape that is not a circle.
  if (shape.radius < 0) {
    table.setNumber("width", width);
    table.setNumber("height", height);
  } else {
    table.setNumber("radius", shape.radius);
  }
  table.setNumber("angle", 0);
  table.setNumber("density", density);
  table.setNumber("friction", friction);
  table.setNumber("restitution", restitution);
  // The mass is asked of the finished object, not passed in by the script, so it can be read only
  // after the body has been made.
  table.setNumber("mass", object.mass());
  table.setNumber("xVel", 0);
  table.setNumber("yVel", 0);
  table.setNumber("z_order", zOrder);
  // The table goes in under the object's name once its fields are filled, taking the place of an
  // earlier object's table.
  world.setTable(name, table);

  object.spriteName = sprite;
  object.sprite = sprite.length() ? m_resources->getSprite(sprite) : nullptr;
  return object;
}

// Vertices add up in call order until clearVertices(). Four for one polygon and three more without
// clearing make the next polygon one of seven.
void ObjectsBinding::addVertex(float x, float y) {
  m_polygonVertices.add(math::float2(x, y));
}

void ObjectsBinding::clearVertices() {
  m_polygonVertices.clear();
}

// Changes the sprite the object holds; its spriteName and the table's sprite field keep the name
// given at creation. As in the setters below, a name without an object does nothing.
void ObjectsBinding::setSprite(const lang::String& name, const lang::String& sprite) {
  if (WorldObject* object = m_world.find(name)) object->sprite = m_resources->getSprite(sprite);
}

// A sheet the registry does not hold leaves the object without a texture.
void ObjectsBinding::setTexture(const lang::String& name, const lang::String& sheet) {
  WorldObject* object = m_world.find(name);
  if (!object) return;
  const game::SpriteSheet* spriteSheet = m_resources->getSpriteSheet(sheet);
  // The texture is the image of the whole sheet, not of one sprite in it.
  object->texture = spriteSheet ? spriteSheet->getImage() : nullptr;
}

void ObjectsBinding::setMaterial(const lang::String& name, const lang::String& material) {
  WorldObject* object = m_world.find(name);
  if (!object) return;
  const char* const materials[] = {"wood", "rock", "light"};
  // The stored number is the place in the list plus one: wood is 1, rock 2 and light 3. A name
  // that is not in the list leaves the material as it was.
  for (int i = 0; i < 3; ++i)
    if (material == materials[i]) object->material = i + 1;
}

void ObjectsBinding::setObjectParameter(const lang::String& name, float parameter, float value) {
  WorldObject* object = m_world.find(name);
  if (!object) return;
  // The scripts pass numbers as floats, so the parameter is made an integer before the cases are
  // compared; an unknown one is ignored.
  switch (lang::Integer::saturate(parameter)) {
    case DRAW_WITH_BIRDS:
      object->drawWithBirds = lang::Integer::saturate(value) == 1;
      break;
    case BODY_TYPE:
      // Value 0 makes the body static and any other value makes it not static, so parameter 2 with
      // value 0 pins the object.
      m_world.setStatic(*object, value == 0);
      break;
    default:
      break;
  }
}

// Moves the body and writes the same place to the table, so scripts that read the table straight
// afterwards see the new position.
void ObjectsBinding::setPosition(const lang::String& name, float x, float y) {
  WorldObject* object = m_world.find(name);
  if (!object) return;
  lua::LuaTable table = m_objectsTable.getTable("world").getTable(name);
  m_world.setPosition(*object, x, y);
  table.setNumber("x", x);
  table.setNumber("y", y);
}

void ObjectsBinding::setRotation(const lang::String& name, float angle) {
  WorldObject* object = m_world.find(name);
  if (!object) return;
  lua::LuaTable table = m_objectsTable.getTable("world").getTable(name);
  // The table gets the angle the world returns, not the argument, so the two agree even if the
  // world stores it in another form.
  table.setNumber("angle", m_world.setRotation(*object, angle));
}

// Goes to the world alone; the table's xVel and yVel are not written here.
void ObjectsBinding::setVelocity(const lang::String& name, float vx, float vy) {
  if (WorldObject* object = m_world.find(name)) m_world.setVelocity(*object, {vx, vy});
}

void ObjectsBinding::setAngularVelocity(const lang::String& name, float w) {
  if (WorldObject* object = m_world.find(name)) m_world.setAngularVelocity(*object, w);
}

void ObjectsBinding::setSleeping(const lang::String& name, bool sleeping) {
  if (WorldObject* object = m_world.find(name)) m_world.setSleeping(*object, sleeping);
}

// The first pair is the force and the second the point it acts on, in the same order as for
// applyImpulse().
void ObjectsBinding::applyForce(const lang::String& name, float fx, float fy, float px, float py) {
  if (WorldObject* object = m_world.find(name)) m_world.applyForce(*object, {fx, fy}, {px, py});
}

void ObjectsBinding::applyImpulse(const lang::String& name, float ix, float iy, float px, float py) {
  if (WorldObject* object = m_world.find(name)) m_world.applyImpulse(*object, {ix, iy}, {px, py});
}

// 0 for a name without an object.
float ObjectsBinding::getAngle(const lang::String& name) {
  const WorldObject* object = m_world.find(name);
  return object ? object->angle() : 0.0f;
}

// getWorldPoint(name, x, y) and getLocalPoint(name, x, y): (0, 0) for a name without an object.
int ObjectsBinding::getWorldPoint(lua::LuaState* state) {
  // Both conversions share pushPoint() and differ only in the LevelWorld method they hand it.
  return pushPoint(state, &LevelWorld::worldPoint);
}

int ObjectsBinding::getLocalPoint(lua::LuaState* state) {
  return pushPoint(state, &LevelWorld::localPoint);
}

// The named object's point (arguments 2 and 3) carried through convert.
int ObjectsBinding::pushPoint(lua::LuaState* state, PointConversion convert) {
  // Argument 1 is the object's name. Without an object the conversion is skipped, but two numbers
  // are still pushed, so a script can always take two results.
  const WorldObject* object = m_world.find(state->toString(1));
  const math::float2 point(state->toNumber(2), state->toNumber(3));
  const math::float2 converted = object ? (m_world.*convert)(*object, point) : math::float2();
  state->pushNumber(converted.x);
  state->pushNumber(converted.y);
  // The count of values pushed, which tells Lua how many results the call has; x was pushed first.
  return 2;
}

// The object's joints go too; removing the first object of a timed joint starts the second one's
// destroy timer, as the joint's table says. The object table stays for the scripts to remove.
void ObjectsBinding::removeObject(const lang::String& name) {
  checkWorldUnlocked(m_world, "Removing an object");
  // The object goes first, so a timed joint that names it at both ends finds no second object
  // below. The physics joints are kept until their tables are dropped at the end.
  const std::vector<WorldJoint> physicsJoints = m_world.destroyObject(name);
  for (const WorldJoint& joint : m_world.takeTimedJointsOf(name)) {
    // Only the first end sets off the timer. For a joint from a to b with destroyTimer 2, removing
    // a starts b's timer at 2, while removing b just drops the joint.
    if (joint.end1 == name) {
      if (WorldObject* second = m_world.find(joint.end2))
        m_world.startDestroyTimer(*second,
                                  jointsTable(m_objectsTable).getTable(joint.name).getNumber("destroyTimer"));
    }
    // The joint's table must go after the timer has been read from it.
    jointsTable(m_objectsTable).remove(joint.name);
  }
  forgetJointTables(m_objectsTable, physicsJoints);
}

void ObjectsBinding::setEditing(bool editing) {
  m_editing = editing;
}
