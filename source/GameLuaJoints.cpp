// Named joints between two named objects: distance, weld, revolute and prismatic joints in the
// physics world, and timed joints, which only link the objects. Each has a native record and the
// scripts' joint table objects.joints[name].

#include <GameLua.h>
#include <WorldSettings.h>

#include <lang/Format.h>
#include <lang/Math.h>
#include <lua/LuaException.h>

#include "ScriptTableReads.h"

#include <cmath>

namespace {

// Creates, retunes, checks and removes joints for the scripts, keeping up to three things in step:
// the Box2D joint, a jointData record in m_joints or m_timedJoints, and a table under
// objects.joints. createJointLua reads a description table, fills in defaults, makes the joint and
// registers record and table under one name. Later calls find the record by that name. Removal
// ends in removeJointRecord, which clears record and table; a Box2D joint must be gone by then,
// through destroyJointLua or along with one of its bodies.
enum JointType { DISTANCE = 1, WELD = 2, REVOLUTE = 3, PRISMATIC = 4, TIMED = 5 };
// What a distance joint's x1, y1, x2, y2 mean.
enum CoordType { BODY_ORIGINS = 0, WORLD_POINTS = 1, BODY_POINTS = 2 };
// Stack slots of the world points a distance joint of WORLD_POINTS takes: x1, y1, x2, y2.
const int FIRST_WORLD_POINT_SLOT = 6;

// World coordinates for distance joints of BODY_ORIGINS and WORLD_POINTS; for the other physics
// joints, points relative to each body.
struct Anchors {
  float x1, y1, x2, y2;
};

void writeAnchors(lua::LuaTable& table, const Anchors& anchors) {
  table.setNumber("x1", anchors.x1);
  table.setNumber("x2", anchors.x2);
  table.setNumber("y1", anchors.y1);
  table.setNumber("y2", anchors.y2);
}

// Motor and limit of a revolute or prismatic joint; prismatic joints have both on by default.
struct Drive {
  bool motor;
  float motorSpeed;
  // A torque for revolute joints, a force for prismatic ones.
  float maxTorque;
  bool limit;
  // Both limits are radians for a revolute joint and distances along the axis for a prismatic one,
  // counted from the pose at creation.
  float lowerLimit;
  float upperLimit;
  // Lives in the joint table only; neither joint definition takes it.
  bool backAndForth;
};

// The prismatic flag doubles as the default of the three switches. A revolute description holding
// just limit = true gets the range 0 to pi with its motor off.
Drive readDrive(const lua::LuaTable& table, bool prismatic) {
  return {booleanOr(table, "motor", prismatic),
          numberOr(table, "motorSpeed", 0),
          numberOr(table, "maxTorque", WorldSettings::DEFAULT_MAX_TORQUE),
          booleanOr(table, "limit", prismatic),
          numberOr(table, "lowerLimit", 0),
          numberOr(table, "upperLimit",
                   prismatic ? WorldSettings::DEFAULT_PRISMATIC_UPPER_LIMIT : lang::Math::PI),
          booleanOr(table, "backAndForth", prismatic)};
}

// Writes the resolved values, defaults included, so scripts can read settings they never gave.
void writeDrive(lua::LuaTable& table, const Drive& drive) {
  table.setBoolean("motor", drive.motor);
  table.setNumber("motorSpeed", drive.motorSpeed);
  table.setNumber("maxTorque", drive.maxTorque);
  table.setBoolean("limit", drive.limit);
  table.setNumber("lowerLimit", drive.lowerLimit);
  table.setNumber("upperLimit", drive.upperLimit);
  table.setBoolean("backAndForth", drive.backAndForth);
}

// Changes what the scripts' table holds, on the joint and in its joint table.
template <class Joint, class SetMaxMotorTorque>
void changeDrive(Joint* joint, const lua::LuaTable& changes, lua::LuaTable& table, SetMaxMotorTorque setMax) {
  // A key that is missing or of another kind leaves both the joint and the table as they were.
  if (changes.isBoolean("motor")) {
    joint->EnableMotor(changes.getBoolean("motor"));
    table.setBoolean("motor", changes.getBoolean("motor"));
  }
  if (changes.isNumber("motorSpeed")) {
    joint->SetMotorSpeed(changes.getNumber("motorSpeed"));
    table.setNumber("motorSpeed", changes.getNumber("motorSpeed"));
  }
  // The setter comes in as a member pointer because the two joint classes name it differently:
  // SetMaxMotorTorque and SetMaxMotorForce.
  if (changes.isNumber("maxTorque")) {
    (joint->*setMax)(changes.getNumber("maxTorque"));
    table.setNumber("maxTorque", changes.getNumber("maxTorque"));
  }
  if (changes.isBoolean("limit")) {
    joint->EnableLimit(changes.getBoolean("limit"));
    table.setBoolean("limit", changes.getBoolean("limit"));
  }
  if (changes.isNumber("lowerLimit")) {
    // SetLimits takes both bounds, so the other one is read back from the joint. Going from 0..1
    // to -1..2 in one call passes through -1..1.
    joint->SetLimits(changes.getNumber("lowerLimit"), joint->GetUpperLimit());
    table.setNumber("lowerLimit", changes.getNumber("lowerLimit"));
  }
  if (changes.isNumber("upperLimit")) {
    joint->SetLimits(joint->GetLowerLimit(), changes.getNumber("upperLimit"));
    table.setNumber("upperLimit", changes.getNumber("upperLimit"));
  }
}

// A frequency of 0 makes the joint rigid at its length; any other makes it a spring. The library
// takes a stiffness and damping, made here from the frequency and damping ratio.
void tuneDistanceJoint(b2DistanceJoint* joint, float frequency, float dampingRatio) {
  float stiffness = 0, damping = 0;
  if (frequency > 0) {
    // Box2D works with the bodies' combined mass: two bodies of mass 2 count as 1, so frequency 1
    // and ratio 0.5 give a stiffness of about 39.5 and a damping of about 6.28. The masses are
    // read now; a later change of mass has no effect until the joint is tuned again.
    b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    joint->SetMaxLength(b2_maxFloat);
    joint->SetMinLength(0);
  } else {
    // GetLength is the rest length, not the present distance, so a spring made rigid again returns
    // to the length it was created with. A negative frequency ends up here too.
    joint->SetMinLength(joint->GetLength());
    joint->SetMaxLength(joint->GetLength());
  }
  joint->SetStiffness(stiffness);
  joint->SetDamping(damping);
}

void reverseMotorAtLimit(b2RevoluteJoint* joint) {
  const float speed = joint->GetMotorSpeed();
  if (!joint->IsLimitEnabled() || !joint->IsMotorEnabled()) return;
  const float angle = joint->GetJointAngle();
  // The speed must point at the limit that was reached. With an upper limit of 1, speed 2 at angle
  // 1.01 becomes -2, and the next call leaves it alone even if the angle is still above 1.
  if ((speed > 0 && angle >= joint->GetUpperLimit()) || (speed < 0 && angle <= joint->GetLowerLimit()))
    joint->SetMotorSpeed(-speed);
}

// The way back from the lower limit does not ask for the limit or the motor.
void reverseMotorAtLimit(b2PrismaticJoint* joint) {
  const float speed = joint->GetMotorSpeed();
  const float translation = joint->GetJointTranslation();
  if (speed > 0 && joint->IsLimitEnabled() && joint->IsMotorEnabled() &&
      translation >= joint->GetUpperLimit())
    joint->SetMotorSpeed(-speed);
  else if (speed < 0 && translation <= joint->GetLowerLimit())
    joint->SetMotorSpeed(-speed);
}

// Never returns, so code after a check can rely on it, for instance on both bodies being non-null.
[[noreturn]] void refuseJoint(const lang::String& name, const char* reason) {
  lang::throwError(lua::LuaException(lang::Format("createJoint: joint \"{0}\" {1}", name, reason)));
}

}  // namespace

lua::LuaTable GameLua::jointsTable() {
  return m_objectsTable.getTable("joints");
}

// createJoint(..., t): t, the topmost value, describes the joint. A physics joint needs two
// different objects; a type outside 1 to 5 makes nothing.
int GameLua::createJointLua(lua::LuaState* state) {
  const lua::LuaTable description = state->toTable(state->top());
  // Has to come first: on a locked world CreateJoint gives null, which the distance case would use
  // at once.
  checkWorldUnlocked("Creating a joint");
  const float type = numberOr(description, "type", 0);
  jointData record{
      description.getString("name"),
      description.getString("end1"),
      description.getString("end2"),
      nullptr,
      description.isNumber("coordType") ? int(std::floor(description.getNumber("coordType") + 0.5f)) : 0,
      0,
      0};
  // The comparison is on the unrounded number, so 2.5 or a missing type is refused, and the int
  // conversion in the switch below is exact.
  if (!(type == DISTANCE || type == WELD || type == REVOLUTE || type == PRISMATIC || type == TIMED))
    refuseJoint(record.name, "has a type other than 1 to 5");
  b2Body* bodyA = nullptr;
  b2Body* bodyB = nullptr;
  // Timed joints skip these checks: their ends are plain names that need not belong to objects
  // yet.
  if (type != TIMED) {
    bodyA = getBody(record.end1);
    bodyB = getBody(record.end2);
    if (!bodyA || !bodyB) refuseJoint(record.name, "names an object that does not exist");
    // Box2D requires two different bodies for a joint.
    if (bodyA == bodyB) refuseJoint(record.name, "has the same object at both ends");
  }
  lua::LuaTable joints = jointsTable();

  lua::LuaTable table(state);
  table.setString("name", record.name);
  table.setString("end1", record.end1);
  table.setString("end2", record.end2);
  table.setNumber("type", type);
  table.setNumber("coordType", float(record.coordType));
  const Anchors given{numberOr(description, "x1", 0), numberOr(description, "y1", 0),
                      numberOr(description, "x2", 0), numberOr(description, "y2", 0)};
  const bool collideConnected = booleanOr(description, "collideConnected", false);

  switch (int(type)) {
    case DISTANCE: {
      b2DistanceJointDef def;
      def.bodyA = bodyA;
      def.bodyB = bodyB;
      def.collideConnected = collideConnected;
      Anchors anchors = given;
      switch (record.coordType) {
        case BODY_ORIGINS:
          // The local anchors keep their default of (0, 0), so the joint runs between the body
          // origins: (0, 0) and (3, 4) give length 5.
          def.length = (bodyB->GetPosition() - bodyA->GetPosition()).Length();
          anchors = {bodyA->GetPosition().x, bodyA->GetPosition().y, bodyB->GetPosition().x,
                     bodyB->GetPosition().y};
          break;
        case WORLD_POINTS: {
          anchors = {state->toNumber(FIRST_WORLD_POINT_SLOT), state->toNumber(FIRST_WORLD_POINT_SLOT + 1),
                     state->toNumber(FIRST_WORLD_POINT_SLOT + 2),
                     state->toNumber(FIRST_WORLD_POINT_SLOT + 3)};
          const b2Vec2 pointA(anchors.x1, anchors.y1), pointB(anchors.x2, anchors.y2);
          def.localAnchorA = pointA - bodyA->GetPosition();
          def.localAnchorB = pointB - bodyB->GetPosition();
          def.length = (pointB - pointA).Length();
          break;
        }
        case BODY_POINTS:
          def.localAnchorA.Set(given.x1, given.y1);
          def.localAnchorB.Set(given.x2, given.y2);
          def.length =
              (bodyB->GetWorldPoint(def.localAnchorB) - bodyA->GetWorldPoint(def.localAnchorA)).Length();
          break;
        default:
          // Any other coordType, such as 3, joins the body origins at length 1; the given points
          // only reach the joint table.
          def.length = 1.0f;
          break;
      }
      def.minLength = def.maxLength = def.length;
      // The record keeps these because the joint itself holds only the stiffness and damping
      // derived from them, and setJointParameters needs both values when a script changes just
      // one.
      record.frequency = numberOr(description, "frequency", WorldSettings::DEFAULT_FREQUENCY);
      record.dampingRatio = numberOr(description, "dampingRatio", WorldSettings::DEFAULT_DAMPING_RATIO);
      b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_world->CreateJoint(&def));
      // Tuning needs the finished joint, since it reads the joint's bodies and length.
      tuneDistanceJoint(joint, record.frequency, record.dampingRatio);
      record.joint = joint;
      writeAnchors(table, anchors);
      table.setNumber("frequency", record.frequency);
      table.setNumber("dampingRatio", record.dampingRatio);
      table.setNumber("collideConnected", collideConnected ? 1.0f : 0.0f);
      break;
    }
    case WELD: {
      const b2Vec2 pointA = bodyA->GetWorldPoint(b2Vec2(given.x1, given.y1));
      const b2Vec2 pointB = bodyB->GetWorldPoint(b2Vec2(given.x2, given.y2));
      b2WeldJointDef def;
      // The weld sits halfway between the two world points: (0, 0) and (4, 2) give (2, 1).
      // Initialize also stores the present relative angle, which the joint then holds.
      def.Initialize(bodyA, bodyB, pointA + 0.5f * (pointB - pointA));
      def.collideConnected = collideConnected;
      record.joint = m_world->CreateJoint(&def);
      writeAnchors(table, given);
      table.setBoolean("collideConnected", collideConnected);
      break;
    }
    case REVOLUTE: {
      const Drive drive = readDrive(description, false);
      b2RevoluteJointDef def;
      // One pivot serves both bodies, taken from x1, y1 on the first; x2 and y2 are only recorded.
      // The present pose becomes joint angle 0.
      def.Initialize(bodyA, bodyB, bodyA->GetWorldPoint(b2Vec2(given.x1, given.y1)));
      def.enableMotor = drive.motor;
      def.motorSpeed = drive.motorSpeed;
      def.maxMotorTorque = drive.maxTorque;
      def.enableLimit = drive.limit;
      def.lowerAngle = drive.lowerLimit;
      def.upperAngle = drive.upperLimit;
      def.collideConnected = collideConnected;
      record.joint = m_world->CreateJoint(&def);
      writeDrive(table, drive);
      writeAnchors(table, given);
      table.setBoolean("collideConnected", collideConnected);
      break;
    }
    case PRISMATIC: {
      const Drive drive = readDrive(description, true);
      const b2Vec2 axis(numberOr(description, "worldAxisX", 0), numberOr(description, "worldAxisY", 0));
      b2PrismaticJointDef def;
      // The axis is given in world directions, but Initialize stores it in the first body's frame,
      // so it turns with that body.
      def.Initialize(bodyA, bodyB, bodyA->GetWorldPoint(b2Vec2(given.x1, given.y1)), axis);
      def.enableLimit = drive.limit;
      def.lowerTranslation = drive.lowerLimit;
      def.upperTranslation = drive.upperLimit;
      def.enableMotor = drive.motor;
      def.motorSpeed = drive.motorSpeed;
      def.maxMotorForce = drive.maxTorque;
      def.collideConnected = collideConnected;
      record.joint = m_world->CreateJoint(&def);
      writeDrive(table, drive);
      writeAnchors(table, given);
      table.setNumber("worldAxisX", axis.x);
      table.setNumber("worldAxisY", axis.y);
      table.setBoolean("collideConnected", collideConnected);
      break;
    }
    default:
      // Only timed joints get here. Their delay is kept in the joint table alone, where
      // dropTimedJointsOf reads it, and record.joint stays null.
      writeAnchors(table, given);
      table.setNumber("destroyTimer",
                      numberOr(description, "destroyTimer", WorldSettings::DEFAULT_DESTROY_TIMER));
      break;
  }
  (type == TIMED ? m_timedJoints : m_joints).add(record);
  joints.setTable(record.name, table);
  return 0;
}

// setJointParameters(..., t): changes the motor, limits or spring of the first joint named t.name.
int GameLua::setJointParameters(lua::LuaState* state) {
  const lua::LuaTable changes = state->toTable(state->top());
  const lang::String name = changes.getString("name");
  // Only physics joints are searched; the name of a timed joint, or an unknown one, changes
  // nothing.
  for (jointData& record : m_joints) {
    if (!(record.name == name)) continue;
    lua::LuaTable table = jointsTable().getTable(name);
    switch (record.joint->GetType()) {
      case e_revoluteJoint:
        changeDrive(static_cast<b2RevoluteJoint*>(record.joint), changes, table,
                    &b2RevoluteJoint::SetMaxMotorTorque);
        break;
      case e_prismaticJoint:
        changeDrive(static_cast<b2PrismaticJoint*>(record.joint), changes, table,
                    &b2PrismaticJoint::SetMaxMotorForce);
        break;
      case e_distanceJoint:
        // A value not given falls back to the record: with 4 and 0.5 stored, a change of frequency
        // to 2 tunes with 2 and 0.5.
        record.frequency = numberOr(changes, "frequency", record.frequency);
        record.dampingRatio = numberOr(changes, "dampingRatio", record.dampingRatio);
        tuneDistanceJoint(static_cast<b2DistanceJoint*>(record.joint), record.frequency, record.dampingRatio);
        if (changes.isNumber("frequency")) table.setNumber("frequency", record.frequency);
        if (changes.isNumber("dampingRatio")) table.setNumber("dampingRatio", record.dampingRatio);
        break;
      default:
        break;
    }
    break;
  }
  return 0;
}

// Sends a motor that reached a limit back the other way; the joint table's speed stays.
void GameLua::checkJointLimits(const lang::String& name) {
  // Does not stop at the first match: each physics joint of this name is checked.
  for (jointData& record : m_joints) {
    if (!(record.name == name)) continue;
    if (record.joint->GetType() == e_revoluteJoint)
      reverseMotorAtLimit(static_cast<b2RevoluteJoint*>(record.joint));
    else if (record.joint->GetType() == e_prismaticJoint)
      reverseMotorAtLimit(static_cast<b2PrismaticJoint*>(record.joint));
  }
}

// The first physics joint of the name goes; only when there is none, the first timed joint.
void GameLua::destroyJointLua(const lang::String& name) {
  checkWorldUnlocked("Destroying a joint");
  for (int i = 0; i < m_joints.size(); ++i) {
    if (!(m_joints[i].name == name)) continue;
    // The joint goes before its record, which holds the pointer to it.
    m_world->DestroyJoint(m_joints[i].joint);
    removeJointRecord(m_joints, i);
    return;
  }
  for (int i = 0; i < m_timedJoints.size(); ++i) {
    if (!(m_timedJoints[i].name == name)) continue;
    removeJointRecord(m_timedJoints, i);
    return;
  }
}

void GameLua::removeJointRecord(lang::Array<jointData>& list, int index) {
  // The table entry goes first, because the name is read from the record that the next line
  // removes.
  jointsTable().remove(list[index].name);
  list.remove(index);
}

// The object's timed joints go; where it was the first object, the second one's destroy timer
// starts.
void GameLua::dropTimedJointsOf(const lang::String& name) {
  for (int i = 0; i < m_timedJoints.size();) {
    const jointData& record = m_timedJoints[i];
    if (record.end1 == name) {
      // The second object may itself be gone already; then no timer starts.
      if (RenderObjectData* second = findObject(record.end2)) {
        second->destroyTimerRunning = true;
        // Must be read before removeJointRecord takes the joint table away.
        second->destroyTimer = jointsTable().getTable(record.name).getNumber("destroyTimer");
      }
      removeJointRecord(m_timedJoints, i);
    } else if (record.end2 == name) {
      removeJointRecord(m_timedJoints, i);
    } else {
      ++i;
    }
  }
}

// The records of joints that went with the object's body.
void GameLua::dropPhysicsJointsOf(const lang::String& name) {
  // Call this after the body is destroyed. Box2D frees the attached joints with the body, so
  // record.joint is dangling here and must not be passed to DestroyJoint. The index stays put
  // after a removal because another record has moved into that place.
  for (int i = 0; i < m_joints.size();) {
    if (m_joints[i].end1 == name || m_joints[i].end2 == name)
      removeJointRecord(m_joints, i);
    else
      ++i;
  }
}
