// Named joints between two named objects: distance, weld, revolute and prismatic joints in the
// physics world, and timed joints, which only link the objects.

#include <LevelWorld.h>

#include <box2d/box2d.h>

#include <algorithm>

namespace {

using Anchors = WorldJoint::Anchors;

// A frequency of 0 makes the joint rigid at its length; any other makes it a spring. The library
// takes a stiffness and damping, made here from the frequency and damping ratio.
void tuneDistanceJoint(b2DistanceJoint* joint, float frequency, float dampingRatio) {
  // Both stay 0 in the rigid case, where equal minimum and maximum lengths hold the joint. They
  // are set on the joint in either case, so one that turns from spring to rigid loses its old
  // spring.
  float stiffness = 0, damping = 0;
  if (frequency > 0) {
    // The conversion uses the masses of the two bodies, so one frequency gives a heavier pair a
    // stiffer spring. After a change of mass the joint must be tuned again to keep its frequency.
    b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
    joint->SetMaxLength(b2_maxFloat);
    joint->SetMinLength(0);
  } else {
    // GetLength() is the rest length, not the present distance, and the spring branch leaves it
    // alone. A joint made 5 long, turned into a spring and then given frequency 0, is held at 5
    // again.
    joint->SetMinLength(joint->GetLength());
    joint->SetMaxLength(joint->GetLength());
  }
  joint->SetStiffness(stiffness);
  joint->SetDamping(damping);
}

// Serves revolute and prismatic joints, whose setters share their names except the one for the
// motor's strength, which therefore comes in as a member pointer. A field the change leaves unset
// keeps the joint's present value.
template <class Joint, class SetMaxMotorTorque>
void changeJointDrive(Joint* joint, const WorldJoint::DriveChange& change, SetMaxMotorTorque setMax) {
  if (change.motor) joint->EnableMotor(*change.motor);
  if (change.motorSpeed) joint->SetMotorSpeed(*change.motorSpeed);
  if (change.maxTorque) (joint->*setMax)(*change.maxTorque);
  if (change.limit) joint->EnableLimit(*change.limit);
  if (change.lowerLimit) joint->SetLimits(*change.lowerLimit, joint->GetUpperLimit());
  if (change.upperLimit) joint->SetLimits(joint->GetLowerLimit(), *change.upperLimit);
}

// Turns the motor round once the joint has reached the limit it is driving towards. With an upper
// limit of 1.5, speed 2 at angle 1.5 becomes -2; the next call finds a negative speed and looks at
// the lower limit, so the motor does not flip back while the angle is still 1.5.
void reverseMotorAtLimit(b2RevoluteJoint* joint) {
  const float speed = joint->GetMotorSpeed();
  if (!joint->IsLimitEnabled() || !joint->IsMotorEnabled()) return;
  const float angle = joint->GetJointAngle();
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

// A distance joint's anchors and length, by what its points mean.
Anchors placeDistanceJoint(b2DistanceJointDef& def, const WorldJoint::Description& description) {
  const b2Body* bodyA = def.bodyA;
  const b2Body* bodyB = def.bodyB;
  const Anchors& given = description.given;
  switch (description.coordType) {
    case WorldJoint::BODY_ORIGINS:
      // The local anchors keep the definition's default of (0, 0), which is each body's origin.
      // Bodies at (0, 0) and (3, 4) give a length of 5, and the caller gets the two positions
      // instead of the given points.
      def.length = (bodyB->GetPosition() - bodyA->GetPosition()).Length();
      return {bodyA->GetPosition().x, bodyA->GetPosition().y, bodyB->GetPosition().x, bodyB->GetPosition().y};
    case WorldJoint::WORLD_POINTS: {
      const Anchors& points = description.worldPoints;
      const b2Vec2 pointA(points.x1, points.y1), pointB(points.x2, points.y2);
      def.localAnchorA = pointA - bodyA->GetPosition();
      def.localAnchorB = pointB - bodyB->GetPosition();
      def.length = (pointB - pointA).Length();
      return points;
    }
    case WorldJoint::BODY_POINTS:
      def.localAnchorA.Set(given.x1, given.y1);
      def.localAnchorB.Set(given.x2, given.y2);
      // The given points are local to their bodies, so they go through each body's position and
      // rotation before the distance is measured.
      def.length = (bodyB->GetWorldPoint(def.localAnchorB) - bodyA->GetWorldPoint(def.localAnchorA)).Length();
      return given;
    default:
      // Any other coordinate type joins the body origins at a fixed length of 1, however far apart
      // the bodies are.
      def.length = 1.0f;
      return given;
  }
}

}  // namespace

// Makes the physics joint, if the type has one, and files a record of it under its name. Each type
// but TIMED needs a body at both ends, since the bodies are used unchecked, and a world that is
// not in the middle of a step, when the library refuses new joints. The name is not checked for an
// earlier use.
WorldJoint::Anchors LevelWorld::createJoint(const WorldJoint::Description& description) {
  WorldJoint record;
  record.name = description.name;
  record.end1 = description.end1;
  record.end2 = description.end2;
  record.type = description.type;
  record.coordType = description.coordType;
  b2Body* bodyA = body(description.end1);
  b2Body* bodyB = body(description.end2);
  const Anchors& given = description.given;
  // The anchors to return: the given ones, unless a distance joint works out its own in placed.
  // They are returned by value, so pointing at a local is enough.
  const Anchors* shown = &given;
  Anchors placed{};
  switch (description.type) {
    case WorldJoint::DISTANCE: {
      b2DistanceJointDef def;
      def.bodyA = bodyA;
      def.bodyB = bodyB;
      def.collideConnected = description.collideConnected;
      placed = placeDistanceJoint(def, description);
      shown = &placed;
      // The joint starts out rigid; tuneDistanceJoint() opens the range afterwards if the
      // frequency asks for a spring.
      def.minLength = def.maxLength = def.length;
      record.frequency = description.frequency;
      record.dampingRatio = description.dampingRatio;
      b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_world->CreateJoint(&def));
      tuneDistanceJoint(joint, record.frequency, record.dampingRatio);
      record.m_joint = joint;
      break;
    }
    case WorldJoint::WELD: {
      const b2Vec2 pointA = bodyA->GetWorldPoint(b2Vec2(given.x1, given.y1));
      const b2Vec2 pointB = bodyB->GetWorldPoint(b2Vec2(given.x2, given.y2));
      b2WeldJointDef def;
      // The bodies are welded at the midpoint of the two anchors in the world: (2, 0) and (4, 2)
      // give (3, 1). Initialize() also takes the bodies' present relative angle as the one to
      // hold.
      def.Initialize(bodyA, bodyB, pointA + 0.5f * (pointB - pointA));
      def.collideConnected = description.collideConnected;
      record.m_joint = m_world->CreateJoint(&def);
      break;
    }
    case WorldJoint::REVOLUTE: {
      const WorldJoint::Drive& drive = description.drive;
      b2RevoluteJointDef def;
      // The first given point, local to the first body, is the hinge; the second is not used. The
      // present pose counts as angle 0, so the limits are measured from it.
      def.Initialize(bodyA, bodyB, bodyA->GetWorldPoint(b2Vec2(given.x1, given.y1)));
      def.enableMotor = drive.motor;
      def.motorSpeed = drive.motorSpeed;
      def.maxMotorTorque = drive.maxTorque;
      def.enableLimit = drive.limit;
      def.lowerAngle = drive.lowerLimit;
      def.upperAngle = drive.upperLimit;
      def.collideConnected = description.collideConnected;
      record.m_joint = m_world->CreateJoint(&def);
      break;
    }
    case WorldJoint::PRISMATIC: {
      const WorldJoint::Drive& drive = description.drive;
      b2PrismaticJointDef def;
      // The axis is a direction in the world, which Initialize() turns into the first body's
      // frame. The present pose is translation 0, from which the limits count.
      def.Initialize(bodyA, bodyB, bodyA->GetWorldPoint(b2Vec2(given.x1, given.y1)),
                     b2Vec2(description.axis.x, description.axis.y));
      def.enableLimit = drive.limit;
      def.lowerTranslation = drive.lowerLimit;
      def.upperTranslation = drive.upperLimit;
      def.enableMotor = drive.motor;
      def.motorSpeed = drive.motorSpeed;
      def.maxMotorForce = drive.maxTorque;
      def.collideConnected = description.collideConnected;
      record.m_joint = m_world->CreateJoint(&def);
      break;
    }
    // No bodies are joined: the record alone links the two names, and it goes into a list of its
    // own.
    case WorldJoint::TIMED:
      break;
  }
  (description.type == WorldJoint::TIMED ? m_timedJoints : m_joints).push_back(record);
  return *shown;
}

// Reads the anchors from the bodies' present poses. The record must have a physics joint, so a
// timed one must not come here.
WorldJoint::Anchors LevelWorld::worldAnchors(const WorldJoint& joint) const {
  const b2Vec2 anchorA = joint.m_joint->GetAnchorA();
  const b2Vec2 anchorB = joint.m_joint->GetAnchorB();
  return {anchorA.x, anchorA.y, anchorB.x, anchorB.y};
}

// Timed joints are not searched, so a timed joint's name gives null. The pointer leads to the
// record itself and is dead once destroyJoint() erases that record.
WorldJoint* LevelWorld::findJoint(const lang::String& name) {
  for (WorldJoint& joint : m_joints)
    if (joint.name == name) return &joint;
  return nullptr;
}

// The physics joint's own type picks the cast; a joint without a motor, such as a weld, is left as
// it is.
void LevelWorld::changeDrive(WorldJoint& joint, const WorldJoint::DriveChange& change) {
  if (joint.m_joint->GetType() == e_revoluteJoint)
    changeJointDrive(static_cast<b2RevoluteJoint*>(joint.m_joint), change,
                     &b2RevoluteJoint::SetMaxMotorTorque);
  else if (joint.m_joint->GetType() == e_prismaticJoint)
    changeJointDrive(static_cast<b2PrismaticJoint*>(joint.m_joint), change,
                     &b2PrismaticJoint::SetMaxMotorForce);
}

// The record keeps the new values alongside the joint. The cast is unchecked, so the joint must be
// a distance joint.
void LevelWorld::tuneSpring(WorldJoint& joint, float frequency, float dampingRatio) {
  joint.frequency = frequency;
  joint.dampingRatio = dampingRatio;
  tuneDistanceJoint(static_cast<b2DistanceJoint*>(joint.m_joint), frequency, dampingRatio);
}

// Goes on after the first match, so joints that share the name are all looked at.
void LevelWorld::reverseMotorsAtLimits(const lang::String& name) {
  for (WorldJoint& joint : m_joints) {
    if (!(joint.name == name)) continue;
    if (joint.m_joint->GetType() == e_revoluteJoint)
      reverseMotorAtLimit(static_cast<b2RevoluteJoint*>(joint.m_joint));
    else if (joint.m_joint->GetType() == e_prismaticJoint)
      reverseMotorAtLimit(static_cast<b2PrismaticJoint*>(joint.m_joint));
  }
}

// Removes one joint per call, and a physics joint before a timed one of the same name. False means
// that neither list holds the name.
bool LevelWorld::destroyJoint(const lang::String& name) {
  auto named = [&name](const WorldJoint& joint) { return joint.name == name; };
  auto physics = std::find_if(m_joints.begin(), m_joints.end(), named);
  if (physics != m_joints.end()) {
    // The world's joint goes first, while the record still holds the pointer to it.
    m_world->DestroyJoint(physics->m_joint);
    m_joints.erase(physics);
    return true;
  }
  auto timed = std::find_if(m_timedJoints.begin(), m_timedJoints.end(), named);
  if (timed == m_timedJoints.end()) return false;
  m_timedJoints.erase(timed);
  return true;
}
