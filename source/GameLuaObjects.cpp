// The level's named physics objects: a body with one fixture, a native record and the scripts'
// object table objects.world[name], kept in step; their setters, queries and removal.

#include <GameLua.h>
#include <WorldSettings.h>

#include <game/Resources.h>
#include <game/SpriteSheet.h>
#include <lang/Debug.h>
#include <lang/Format.h>
#include <lang/Integer.h>
#include <lang/Math.h>
#include <lua/LuaException.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

const int MIN_POLYGON_VERTICES = 3;

enum ObjectParameter { DRAW_WITH_BIRDS = 1, BODY_TYPE = 2 };

b2Vec2 pointOf(const math::float2& point) {
  return b2Vec2(point.x, point.y);
}

}  // namespace

// What differs between boxes, circles and polygons when an object is made.
struct GameLua::ObjectShape {
  const char* type;
  const b2Shape& shape;
  float width, height;  // boxes and polygons: only for the object table
  float radius;         // circles; -1 otherwise
  bool collides;
  bool bird;
  bool rolling;
  bool ignoresImmovable;
};

// Box2D ignores these calls on a locked world, or leaves records pointing at freed bodies: a
// collision callback that asks for them gets a script error instead.
void GameLua::checkWorldUnlocked(const char* operation) const {
  if (m_world->IsLocked())
    lang::throwError(lua::LuaException(lang::Format(
        "{0} is not allowed while the physics world steps (from a collision callback)", operation)));
}

GameLua::RenderObjectData* GameLua::findObject(const lang::String& name) const {
  return m_renderObjects.get(name);
}

b2Body* GameLua::getBody(const lang::String& name) const {
  const RenderObjectData* record = findObject(name);
  return record ? record->body : nullptr;
}

void GameLua::createBoxLua(const lang::String& name, const lang::String& sprite, float x, float y,
                           float width, float height, float density, float friction, float restitution,
                           bool collides, bool bird, float zOrder) {
  b2PolygonShape box;
  box.SetAsBox(width * 0.5f, height * 0.5f);
  createObject({"box", box, width, height, -1.0f, collides, bird, false, false}, name, sprite, x, y, density,
               friction, restitution, zOrder);
}

void GameLua::createCircleLua(const lang::String& name, const lang::String& sprite, float x, float y,
                              float radius, float density, float friction, float restitution, bool bird,
                              float zOrder) {
  b2CircleShape circle;
  circle.m_radius = radius;
  const bool ignoresImmovable = lang::Integer::saturate(zOrder) == WorldSettings::LAYER_IGNORING_IMMOVABLE;
  createObject({"circle", circle, 0, 0, radius, true, bird, true, ignoresImmovable}, name, sprite, x, y,
               density, friction, restitution, zOrder);
  if (!bird) return;
  RenderObjectData* record = findObject(name);
  record->body->SetAngularDamping(WorldSettings::BIRD_ANGULAR_DAMPING);
  m_birds.add(record);
}

// The polygon takes the vertex list as it stands; the list stays for the next polygon.
void GameLua::createPolygonLua(const lang::String& name, const lang::String& sprite, float x, float y,
                               float width, float height, float density, float friction, float restitution,
                               bool collides, bool bird, float zOrder) {
  const int count = m_polygonVertices.size();
  if (count < MIN_POLYGON_VERTICES || count > b2_maxPolygonVertices)
    lang::throwError(lua::LuaException(
        lang::Format("createPolygon: a polygon takes 3 to {0} vertices, the vertex list holds {1}",
                     b2_maxPolygonVertices, count)));
  b2Vec2 points[b2_maxPolygonVertices];
  for (int i = 0; i < count; ++i) points[i] = pointOf(m_polygonVertices[i]);
  b2PolygonShape polygon;
  polygon.Set(points, count);
  createObject({"polygon", polygon, width, height, -1.0f, collides, bird, false, false}, name, sprite, x, y,
               density, friction, restitution, zOrder);
  RenderObjectData* record = findObject(name);
  if (sprite.length() && !record->sprite) lang::Debug::printf("Sprite not found: %s\n", sprite.c_str());
  // A bird polygon turns like a bird but stays out of the bird list.
  if (bird) record->body->SetAngularDamping(WorldSettings::BIRD_ANGULAR_DAMPING);
}

// An object made under a name already in use replaces the earlier one, whose body goes first.
void GameLua::createObject(const ObjectShape& shape, const lang::String& name, const lang::String& sprite,
                           float x, float y, float density, float friction, float restitution, float zOrder) {
  checkWorldUnlocked("Creating an object");
  lua::LuaTable world = m_objectsTable.getTable("world");
  if (findObject(name)) {
    destroyObject(name);
    dropPhysicsJointsOf(name);
  }
  RenderObjectData* record = m_objectStore.emplace_back(std::make_unique<RenderObjectData>()).get();
  m_renderObjects[name] = record;
  b2Body* body = createBody(record, shape.shape, x, y, density, friction, restitution);

  lua::LuaTable table(luaState());
  table.setString("name", name);
  table.setString("sprite", sprite);
  table.setString("type", shape.type);
  table.setNumber("x", x);
  table.setNumber("y", y);
  if (shape.radius < 0) {
    table.setNumber("width", shape.width);
    table.setNumber("height", shape.height);
  } else {
    table.setNumber("radius", shape.radius);
  }
  table.setNumber("angle", 0);
  table.setNumber("density", density);
  table.setNumber("friction", friction);
  table.setNumber("restitution", restitution);
  table.setNumber("mass", body->GetMass());
  table.setNumber("xVel", 0);
  table.setNumber("yVel", 0);
  table.setNumber("z_order", zOrder);
  world.setTable(name, table);

  record->name = name;
  record->objectTable = world.getTable(name);
  record->body = body;
  record->spriteName = sprite;
  record->sprite = sprite.length() ? m_resources->getSprite(sprite) : nullptr;
  record->poses[0] = record->poses[1] = {x, y, 0};
  record->x = x;
  record->y = y;
  record->angle = 0;
  record->radius = shape.radius;
  record->zOrder = zOrder;
  record->collides = shape.collides;
  record->bird = shape.bird;
  record->rolling = shape.rolling;
  record->ignoresImmovable = shape.ignoresImmovable;
}

b2Body* GameLua::createBody(RenderObjectData* record, const b2Shape& shape, float x, float y, float density,
                            float friction, float restitution) {
  b2BodyDef bodyDef;
  bodyDef.type = density == 0 ? b2_staticBody : b2_dynamicBody;
  bodyDef.position.Set(x, y);
  bodyDef.angularDamping = WorldSettings::DEFAULT_ANGULAR_DAMPING;
  b2Body* body = m_world->CreateBody(&bodyDef);
  b2FixtureDef fixtureDef;
  fixtureDef.shape = &shape;
  fixtureDef.userData.pointer = record;
  fixtureDef.friction = friction;
  fixtureDef.restitution = restitution;
  fixtureDef.density = density;
  body->CreateFixture(&fixtureDef);
  return body;
}

void GameLua::addVertex(float x, float y) {
  m_polygonVertices.add(math::float2(x, y));
}

void GameLua::clearVertices() {
  m_polygonVertices.clear();
}

void GameLua::setSprite(const lang::String& name, const lang::String& sprite) {
  if (RenderObjectData* record = findObject(name)) record->sprite = m_resources->getSprite(sprite);
}

// A sheet the registry does not hold leaves the object without a texture.
void GameLua::setTexture(const lang::String& name, const lang::String& sheet) {
  RenderObjectData* record = findObject(name);
  if (!record) return;
  const game::SpriteSheet* spriteSheet = m_resources->getSpriteSheet(sheet);
  record->texture = spriteSheet ? spriteSheet->getImage() : nullptr;
}

void GameLua::setMaterial(const lang::String& name, const lang::String& material) {
  RenderObjectData* record = findObject(name);
  if (!record) return;
  const char* const materials[] = {"wood", "rock", "light"};
  for (int i = 0; i < 3; ++i)
    if (material == materials[i]) record->material = i + 1;
}

void GameLua::setObjectParameter(const lang::String& name, float parameter, float value) {
  RenderObjectData* record = findObject(name);
  if (!record) return;
  switch (lang::Integer::saturate(parameter)) {
    case DRAW_WITH_BIRDS:
      record->drawWithBirds = lang::Integer::saturate(value) == 1;
      break;
    case BODY_TYPE:
      record->body->SetType(value == 0 ? b2_staticBody : b2_dynamicBody);
      break;
    default:
      break;
  }
}

// The drawn pose and both stored poses move too, so the next frame does not slide from the old
// place.
void GameLua::setPosition(const lang::String& name, float x, float y) {
  RenderObjectData* record = findObject(name);
  if (!record) return;
  lua::LuaTable table = m_objectsTable.getTable("world").getTable(name);
  record->body->SetTransform(b2Vec2(x, y), record->body->GetAngle());
  table.setNumber("x", x);
  table.setNumber("y", y);
  for (RenderObjectData::Pose& pose : record->poses) {
    pose.x = x;
    pose.y = y;
  }
  record->x = x;
  record->y = y;
}

// The angle is kept in [0, 2 pi).
void GameLua::setRotation(const lang::String& name, float angle) {
  RenderObjectData* record = findObject(name);
  if (!record) return;
  lua::LuaTable table = m_objectsTable.getTable("world").getTable(name);
  const float fullTurn = 2 * lang::Math::PI;
  float wrapped = std::fmod(angle, fullTurn);
  if (wrapped < 0) wrapped += fullTurn;
  record->body->SetTransform(record->body->GetPosition(), wrapped);
  table.setNumber("angle", wrapped);
  for (RenderObjectData::Pose& pose : record->poses) pose.angle = wrapped;
  record->angle = wrapped;
}

void GameLua::setVelocity(const lang::String& name, float vx, float vy) {
  b2Body* body = getBody(name);
  if (body && body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
}

void GameLua::setAngularVelocity(const lang::String& name, float w) {
  b2Body* body = getBody(name);
  if (body && body->GetType() != b2_staticBody) body->SetAngularVelocity(w);
}

void GameLua::setSleeping(const lang::String& name, bool sleeping) {
  if (b2Body* body = getBody(name)) body->SetAwake(!sleeping);
}

void GameLua::applyForce(const lang::String& name, float fx, float fy, float px, float py) {
  if (b2Body* body = getBody(name)) body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

void GameLua::applyImpulse(const lang::String& name, float ix, float iy, float px, float py) {
  if (b2Body* body = getBody(name)) body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

// 0 for a name without an object.
float GameLua::getAngle(const lang::String& name) {
  const RenderObjectData* record = findObject(name);
  return record ? record->angle : 0.0f;
}

// getWorldPoint(name, x, y) and getLocalPoint(name, x, y): (0, 0) for a name without an object.
int GameLua::getWorldPoint(lua::LuaState* state) {
  const b2Body* body = getBody(state->toString(1));
  const b2Vec2 point(state->toNumber(2), state->toNumber(3));
  const b2Vec2 world = body ? body->GetWorldPoint(point) : b2Vec2_zero;
  state->pushNumber(world.x);
  state->pushNumber(world.y);
  return 2;
}

int GameLua::getLocalPoint(lua::LuaState* state) {
  const b2Body* body = getBody(state->toString(1));
  const b2Vec2 point(state->toNumber(2), state->toNumber(3));
  const b2Vec2 local = body ? body->GetLocalPoint(point) : b2Vec2_zero;
  state->pushNumber(local.x);
  state->pushNumber(local.y);
  return 2;
}

// The object's joints go too; removing the first object of a timed joint starts the second one's
// destroy timer. The object table stays for the scripts to remove.
void GameLua::removeObject(const lang::String& name) {
  checkWorldUnlocked("Removing an object");
  destroyObject(name);
  dropTimedJointsOf(name);
  dropPhysicsJointsOf(name);
}

void GameLua::setEditing(bool editing) {
  m_editing = editing;
}

// The body (with its physics joints) and the record go; joint records are left to the caller.
void GameLua::destroyObject(const lang::String& name) {
  RenderObjectData* record = findObject(name);
  if (!record) return;
  if (record->bird) {
    for (int i = m_birds.size() - 1; i >= 0; --i)
      if (m_birds[i]->name == name) m_birds.remove(i);
  }
  m_world->DestroyBody(record->body);
  m_renderObjects.remove(name);
  auto owned =
      std::find_if(m_objectStore.begin(), m_objectStore.end(),
                   [record](const std::unique_ptr<RenderObjectData>& kept) { return kept.get() == record; });
  std::swap(*owned, m_objectStore.back());
  m_objectStore.pop_back();
}

void GameLua::deleteAllObjects() {
  for (const std::unique_ptr<RenderObjectData>& record : m_objectStore) m_world->DestroyBody(record->body);
  m_objectStore.clear();
  m_renderObjects.clear();
}
