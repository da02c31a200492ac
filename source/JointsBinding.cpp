// The scripts' side of the level's joints: each has a record in the LevelWorld and the scripts'
// joint table objects.joints[name], which shows what it was made with.

#include <JointsBinding.h>
#include <WorldSettings.h>

#include <lang/Format.h>
#include <lang/Math.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include "LevelTables.h"
#include "ScriptTableReads.h"
#include "WorldLock.h"

#include <cmath>

namespace {

using Anchors = WorldJoint::Anchors;
using Drive = WorldJoint::Drive;

// Stack slots of the world points a distance joint of WORLD_POINTS takes: x1, y1, x2, y2.
const int FIRST_WORLD_POINT_SLOT = 6;

// The anchors shown are the ones the world returns from createJoint, which need not be the numbers
// the description gave.
void writeAnchors(lua::LuaTable& table, const Anchors& anchors) {
  table.setNumber("x1", anchors.x1);
  table.setNumber("x2", anchors.x2);
  table.setNumber("y1", anchors.y1);
  table.setNumber("y2", anchors.y2);
}

// Prismatic joints have the motor and the limit on by default.
Drive readDrive(const lua::LuaTable& table, bool prismatic) {
  // The values fill Drive by position, so their order has to follow its fields. An empty
  // description gives a revolute joint no motor, no limit and an upper limit of pi; a prismatic
  // one gets both switched on and its own upper limit.
  return {booleanOr(table, "motor", prismatic),
          numberOr(table, "motorSpeed", 0),
          numberOr(table, "maxTorque", WorldSettings::DEFAULT_MAX_TORQUE),
          booleanOr(table, "limit", prismatic),
          numberOr(table, "lowerLimit", 0),
          numberOr(table, "upperLimit",
                   prismatic ? WorldSettings::DEFAULT_PRISMATIC_UPPER_LIMIT : lang::Math::PI),
          booleanOr(table, "backAndForth", prismatic)};
}

// Writes the whole drive for a new joint, under the keys readDrive reads. Later changes go through
// writeDriveChange, which touches only the given parts.
void writeDrive(lua::LuaTable& table, const Drive& drive) {
  table.setBoolean("motor", drive.motor);
  table.setNumber("motorSpeed", drive.motorSpeed);
  table.setNumber("maxTorque", drive.maxTorque);
  table.setBoolean("limit", drive.limit);
  table.setNumber("lowerLimit", drive.lowerLimit);
  table.setNumber("upperLimit", drive.upperLimit);
  table.setBoolean("backAndForth", drive.backAndForth);
}

// Calls read only when the value is given, so a getter never runs on a key that is missing or has
// another type. Value has to be named at the call, as it cannot be deduced.
template <class Value, class Read>
std::optional<Value> optionalOf(bool given, Read read) {
  return given ? std::optional<Value>(read()) : std::nullopt;
}

// The parts of a drive the changes give.
WorldJoint::DriveChange readDriveChange(const lua::LuaTable& changes) {
  // A key of the wrong type counts as not given: motor = 1 leaves the motor as it is.
  auto flag = [&changes](const char* key) {
    return optionalOf<bool>(changes.isBoolean(key), [&] { return changes.getBoolean(key); });
  };
  auto number = [&changes](const char* key) {
    return optionalOf<float>(changes.isNumber(key), [&] { return changes.getNumber(key); });
  };
  // Filled by position, like the drive in readDrive. backAndForth is not among the changes, so it
  // stays as the joint was created.
  return {flag("motor"), number("motorSpeed"), number("maxTorque"),
          flag("limit"), number("lowerLimit"), number("upperLimit")};
}

// The changed parts, as the joint's table shows them.
void writeDriveChange(lua::LuaTable& table, const WorldJoint::DriveChange& change) {
  // Each test asks whether the part was given, not what it holds, so motor = false is still
  // written.
  if (change.motor) table.setBoolean("motor", *change.motor);
  if (change.motorSpeed) table.setNumber("motorSpeed", *change.motorSpeed);
  if (change.maxTorque) table.setNumber("maxTorque", *change.maxTorque);
  if (change.limit) table.setBoolean("limit", *change.limit);
  if (change.lowerLimit) table.setNumber("lowerLimit", *change.lowerLimit);
  if (change.upperLimit) table.setNumber("upperLimit", *change.upperLimit);
}

// Ends readJoint with a script error that names the joint. As it does not return, the checks in
// readJoint need no else branch.
[[noreturn]] void refuseJoint(const lang::String& name, const char* reason) {
  lang::throwError(lua::LuaException(lang::Format("createJoint: joint \"{0}\" {1}", name, reason)));
}

}  // namespace

// The world is held by reference and has to outlive the binding.
JointsBinding::JointsBinding(LevelWorld& world, const lua::LuaTable& objects)
    : m_world(world), m_objectsTable(objects) {}

// The first two functions read the Lua stack themselves, while checkJointLimits and destroyJoint
// get the joint's name as a ready argument.
ScriptFunctionList JointsBinding::scriptFunctions() {
  return {{"createJoint", this, &JointsBinding::createJointLua},
          {"setJointParameters", this, &JointsBinding::setJointParameters},
          {"checkJointLimits", this, &JointsBinding::checkJointLimits},
          {"destroyJoint", this, &JointsBinding::destroyJointLua}};
}

// createJoint(..., t): t, the topmost value, describes the joint. A physics joint needs two
// different objects; a type outside 1 to 5 makes nothing.
int JointsBinding::createJointLua(lua::LuaState* state) {
  const lua::LuaTable description = state->toTable(state->top());
  // Joints cannot be made while Box2D is inside a step, so this is checked before the description
  // is even read.
  checkWorldUnlocked(m_world, "Creating a joint");
  const WorldJoint::Description joint = readJoint(state, description);
  // Taken before the world makes the joint, so a missing joints table fails here and leaves no
  // joint that the scripts cannot see.
  lua::LuaTable joints = jointsTable(m_objectsTable);
  const Anchors shown = m_world.createJoint(joint);

  lua::LuaTable table(state);
  table.setString("name", joint.name);
  table.setString("end1", joint.end1);
  table.setString("end2", joint.end2);
  table.setNumber("type", float(joint.type));
  table.setNumber("coordType", float(joint.coordType));
  switch (joint.type) {
    case WorldJoint::DISTANCE:
      writeAnchors(table, shown);
      table.setNumber("frequency", joint.frequency);
      table.setNumber("dampingRatio", joint.dampingRatio);
      // A distance joint shows this flag as the number 1 or 0; weld, revolute and prismatic joints
      // show a boolean.
      table.setNumber("collideConnected", joint.collideConnected ? 1.0f : 0.0f);
      break;
    case WorldJoint::WELD:
      writeAnchors(table, shown);
      table.setBoolean("collideConnected", joint.collideConnected);
      break;
    case WorldJoint::REVOLUTE:
      writeDrive(table, joint.drive);
      writeAnchors(table, shown);
      table.setBoolean("collideConnected", joint.collideConnected);
      break;
    case WorldJoint::PRISMATIC:
      writeDrive(table, joint.drive);
      writeAnchors(table, shown);
      table.setNumber("worldAxisX", joint.axis.x);
      table.setNumber("worldAxisY", joint.axis.y);
      table.setBoolean("collideConnected", joint.collideConnected);
      break;
    case WorldJoint::TIMED:
      writeAnchors(table, shown);
      // readJoint does not put the timer in the joint's description, so it is read here straight
      // from the script's table and goes only into the table shown.
      table.setNumber("destroyTimer",
                      numberOr(description, "destroyTimer", WorldSettings::DEFAULT_DESTROY_TIMER));
      break;
  }
  // Entries are keyed by name alone, so a second joint of the same name takes over the entry.
  joints.setTable(joint.name, table);
  return 0;
}

// The joint a description asks for, refused when the world cannot make it.
WorldJoint::Description JointsBinding::readJoint(lua::LuaState* state, const lua::LuaTable& description) {
  // Kept as a float until it is checked: 2.5 matches none of the types and is refused, where a
  // cast first would have made it 2. A missing type becomes 0 and is refused too.
  const float type = numberOr(description, "type", 0);
  WorldJoint::Description joint{};
  joint.name = description.getString("name");
  joint.end1 = description.getString("end1");
  joint.end2 = description.getString("end2");
  // Rounds to the nearest whole number, halves upwards: 0.6 and 1.4 both give 1, and 1.5 gives 2.
  // A missing coordType is 0.
  joint.coordType =
      description.isNumber("coordType") ? int(std::floor(description.getNumber("coordType") + 0.5f)) : 0;
  if (!(type == WorldJoint::DISTANCE || type == WorldJoint::WELD || type == WorldJoint::REVOLUTE ||
        type == WorldJoint::PRISMATIC || type == WorldJoint::TIMED))
    refuseJoint(joint.name, "has a type other than 1 to 5");
  joint.type = WorldJoint::Type(type);
  // A timed joint skips these checks, so its ends may name objects that do not exist, or the same
  // one twice.
  if (joint.type != WorldJoint::TIMED) {
    const WorldObject* first = m_world.find(joint.end1);
    const WorldObject* second = m_world.find(joint.end2);
    if (!first || !second) refuseJoint(joint.name, "names an object that does not exist");
    // Comparing the records is enough, since both lookups go through the same world by name.
    if (first == second) refuseJoint(joint.name, "has the same object at both ends");
  }
  joint.given = {numberOr(description, "x1", 0), numberOr(description, "y1", 0),
                 numberOr(description, "x2", 0), numberOr(description, "y2", 0)};
  joint.collideConnected = booleanOr(description, "collideConnected", false);
  switch (joint.type) {
    case WorldJoint::DISTANCE:
      // Only this combination reads the points from the call's own arguments, slots 6 to 9;
      // otherwise the anchors come from x1 to y2 of the description.
      if (joint.coordType == WorldJoint::WORLD_POINTS)
        joint.worldPoints = {
            state->toNumber(FIRST_WORLD_POINT_SLOT), state->toNumber(FIRST_WORLD_POINT_SLOT + 1),
            state->toNumber(FIRST_WORLD_POINT_SLOT + 2), state->toNumber(FIRST_WORLD_POINT_SLOT + 3)};
      joint.frequency = numberOr(description, "frequency", WorldSettings::DEFAULT_FREQUENCY);
      joint.dampingRatio = numberOr(description, "dampingRatio", WorldSettings::DEFAULT_DAMPING_RATIO);
      break;
    case WorldJoint::REVOLUTE:
    case WorldJoint::PRISMATIC:
      joint.drive = readDrive(description, joint.type == WorldJoint::PRISMATIC);
      if (joint.type == WorldJoint::PRISMATIC)
        joint.axis = {numberOr(description, "worldAxisX", 0), numberOr(description, "worldAxisY", 0)};
      break;
    // Weld and timed joints need nothing more; the fields of the other types keep the values
    // joint{} gave them.
    default:
      break;
  }
  return joint;
}

// setJointParameters(..., t): changes the motor, limits or spring of the first joint named t.name.
int JointsBinding::setJointParameters(lua::LuaState* state) {
  const lua::LuaTable changes = state->toTable(state->top());
  const lang::String name = changes.getString("name");
  WorldJoint* joint = m_world.findJoint(name);
  // An unknown name is ignored without an error, unlike the refusals of createJoint.
  if (!joint) return 0;
  // Fetched before the joint is changed, so a failure to get it leaves the world untouched.
  lua::LuaTable table = jointsTable(m_objectsTable).getTable(name);
  switch (joint->type) {
    case WorldJoint::REVOLUTE:
    case WorldJoint::PRISMATIC: {
      // Read once and used twice, so the world and the script table get the same parts.
      const WorldJoint::DriveChange change = readDriveChange(changes);
      m_world.changeDrive(*joint, change);
      writeDriveChange(table, change);
      break;
    }
    case WorldJoint::DISTANCE:
      // A value the script leaves out is passed as the joint's present one, so tuning the
      // frequency alone keeps the damping ratio.
      m_world.tuneSpring(*joint, numberOr(changes, "frequency", joint->frequency),
                         numberOr(changes, "dampingRatio", joint->dampingRatio));
      // Taken from the joint after the tuning rather than from the changes, and only for the keys
      // the script gave.
      if (changes.isNumber("frequency")) table.setNumber("frequency", joint->frequency);
      if (changes.isNumber("dampingRatio")) table.setNumber("dampingRatio", joint->dampingRatio);
      break;
    default:
      break;
  }
  return 0;
}

// Sends a motor that reached a limit back the other way; the joint table's speed stays.
void JointsBinding::checkJointLimits(const lang::String& name) {
  m_world.reverseMotorsAtLimits(name);
}

void JointsBinding::destroyJointLua(const lang::String& name) {
  checkWorldUnlocked(m_world, "Destroying a joint");
  // The table entry goes only if the world did destroy a joint, so an unknown name changes
  // nothing.
  if (m_world.destroyJoint(name)) jointsTable(m_objectsTable).remove(name);
}
