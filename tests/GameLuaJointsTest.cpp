// Joints between named objects: each type with its defaults, driven and limited, destroyed, and
// dropped with their objects.

#include "PhysicsTestSupport.h"

#include <cmath>

namespace {

using gametest::PhysicsFixture;

// Drives joints through Lua commands and compares two views of each one: the Box2D joint hanging
// on a body and the record the scripts keep under objects.joints. Every test starts from the same
// two boxes, 'a' and 'b', creates joints between them or between boxes of its own, then changes,
// steps or destroys them. The Box2D joint is reached through a body's joint list and cast to the
// type just created, so the order of creation and destruction within a test matters.
class GameLuaJointsTest : public PhysicsFixture {
 protected:
  // The base set-up has to come first, since run() needs the scripts it prepares. The boxes stand
  // at (0, 0) and (3, 4), so their centres are exactly 5 apart.
  void SetUp() override {
    PhysicsFixture::SetUp();
    run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
        "createBox('b', '', 3, 4, 1, 1, 1, 0, 0, true, false, 1)");
  }
  // Walks down from the scripts' globals on each call, so a joint created again under the same
  // name is read from its current record.
  lua::LuaTable joint(const char* name) {
    return scripts().getTable("objects").getTable("joints").getTable(name);
  }
  // Box2D puts a new joint at the head of the body's list, so this is the newest joint on 'a'. The
  // list must not be empty, and the caller's static_cast must match the type of that newest joint.
  b2Joint* physicsJoint() { return body("a")->GetJointList()->joint; }
};

TEST_F(GameLuaJointsTest, DistanceJointsTakeTheirAnchorsByCoordType) {
  run("createJoint({ name = 'd', type = 1, end1 = 'a', end2 = 'b', collideConnected = true })");
  auto* distance = static_cast<b2DistanceJoint*>(physicsJoint());
  EXPECT_NEAR(distance->GetLength(), 5.0f, 1e-5f);
  EXPECT_GT(distance->GetStiffness(), 0.0f);  // a 4 Hz spring by default
  EXPECT_EQ(joint("d").getNumber("frequency"), 4.0f);
  EXPECT_EQ(joint("d").getNumber("dampingRatio"), 0.5f);
  EXPECT_EQ(joint("d").getNumber("x2"), 3.0f);
  EXPECT_EQ(joint("d").getNumber("y2"), 4.0f);
  // The script passed true, but this record holds the number 1, not a boolean.
  EXPECT_TRUE(joint("d").isNumber("collideConnected"));
  EXPECT_EQ(joint("d").getNumber("collideConnected"), 1.0f);
  run("destroyJoint('d')");

  // World points from stack slots 6 to 9, before the table.
  run("createJoint(nil, nil, nil, nil, nil, 1, 0, 3, 3, { name = 'w', type = 1, end1 = 'a', end2 = 'b', "
      "coordType = 0.5, frequency = 0 })");
  distance = static_cast<b2DistanceJoint*>(physicsJoint());
  // World points become body offsets: (1, 0) less a's position (0, 0) is (1, 0), and (3, 3) less
  // b's (3, 4) is (0, -1). The length is then the distance from (1, 0) to (3, 3), the root of 4 +
  // 9.
  EXPECT_EQ(distance->GetLocalAnchorA(), b2Vec2(1, 0));
  EXPECT_EQ(distance->GetLocalAnchorB(), b2Vec2(0, -1));
  EXPECT_NEAR(distance->GetLength(), std::sqrt(13.0f), 1e-5f);
  EXPECT_EQ(distance->GetMinLength(), distance->GetMaxLength());  // frequency 0: rigid
  // The given 0.5 is stored rounded, as 1.
  EXPECT_EQ(joint("w").getNumber("coordType"), 1.0f);
  EXPECT_EQ(joint("w").getNumber("y2"), 3.0f);
  // The 'x' sits in slot 8, one of the four that hold world points, so it is refused although the
  // table itself is well formed.
  EXPECT_NE(
      errorOf("createJoint(1, 2, 3, 4, 5, 6, 7, 'x', 9, { name = 'e', type = 1, end1 = 'a', end2 = 'b', "
              "coordType = 1 })")
          .find("Excepted type"),
      std::string::npos);
  run("destroyJoint('w')");

  // Body points: anchors on the bodies, kept in the table as given while the bodies move.
  run("setRotation('b', 1.5707964) createJoint({ name = 'p', type = 1, end1 = 'a', end2 = 'b', coordType = "
      "2.49, "
      "x1 = 0.5, y1 = 0, x2 = 1, y2 = 0 })");
  distance = static_cast<b2DistanceJoint*>(physicsJoint());
  // The quarter turn carries b's offset (1, 0) to (0, 1), which puts that anchor at (3, 5). From
  // (0.5, 0) this is 2.5 across and 5 up. It also shows that 2.49 rounds down to body points.
  EXPECT_NEAR(distance->GetLength(), std::sqrt(2.5f * 2.5f + 5.0f * 5.0f), 1e-4f);
  scripts().update(0.1f);
  EXPECT_EQ(joint("p").getNumber("x1"), 0.5f);

  // Halves round upwards, so -0.5 gives 0; a numeric string counts as its number and anything else
  // as 0. Type 5 is used because it is accepted without any ends.
  struct Case {
    const char* coordType;
    float stored;
  } cases[] = {{"-0.5", 0}, {"'x'", 0}, {"nil", 0}, {"'1.6'", 2}};
  for (const Case& c : cases) {
    run(std::string("createJoint({ name = 'c', type = 5, coordType = ") + c.coordType + " })");
    EXPECT_EQ(joint("c").getNumber("coordType"), c.stored) << c.coordType;
  }
}

TEST_F(GameLuaJointsTest, WeldRevolutePrismaticAndTimedJointsTakeTheirDefaults) {
  run("createJoint({ name = 'weld', type = 2, end1 = 'a', end2 = 'b', x1 = 1, y1 = 0, x2 = -1, y2 = 0 })");
  auto* weld = static_cast<b2WeldJoint*>(physicsJoint());
  EXPECT_NEAR(weld->GetAnchorA().x, 1.5f, 1e-5f);  // midway between (1, 0) and (2, 4)
  EXPECT_NEAR(weld->GetAnchorA().y, 2.0f, 1e-5f);
  EXPECT_TRUE(joint("weld").isBoolean("collideConnected"));
  run("destroyJoint('weld') createJoint({ name = 'hinge', type = 3, end1 = 'a', end2 = 'b' })");
  auto* hinge = static_cast<b2RevoluteJoint*>(physicsJoint());
  // The limit range is filled in even though the limit itself is off.
  EXPECT_FLOAT_EQ(hinge->GetUpperLimit(), float(M_PI));
  EXPECT_FALSE(hinge->IsMotorEnabled());
  EXPECT_FALSE(hinge->IsLimitEnabled());
  EXPECT_EQ(hinge->GetMaxMotorTorque(), 10000.0f);
  EXPECT_FALSE(joint("hinge").getBoolean("backAndForth"));
  run("destroyJoint('hinge') createJoint({ name = 'slide', type = 4, end1 = 'a', end2 = 'b', limit = 'yes' "
      "})");
  auto* slide = static_cast<b2PrismaticJoint*>(physicsJoint());
  EXPECT_TRUE(slide->IsLimitEnabled());  // not a boolean: the default
  // Unlike the hinge above, a prismatic joint has its motor, limit and backAndForth on by default.
  EXPECT_TRUE(slide->IsMotorEnabled());
  EXPECT_EQ(slide->GetUpperLimit(), 5.0f);
  EXPECT_EQ(slide->GetMaxMotorForce(), 10000.0f);
  EXPECT_TRUE(joint("slide").getBoolean("backAndForth"));
  EXPECT_EQ(joint("slide").getNumber("worldAxisX"), 0.0f);
  // A timed joint is recorded even when neither end exists; the other types need both objects.
  run("createJoint({ name = 'later', type = 5, end1 = 'nobody', end2 = 'nothing' })");
  EXPECT_EQ(joint("later").getNumber("destroyTimer"), 1.0f);
}

TEST_F(GameLuaJointsTest, JointsThatCannotBeMadeAreRefusedWithoutARecord) {
  struct Case {
    const char* description;
    const char* error;
  } cases[] = {
      {"{ name = 'j', type = 0, end1 = 'a', end2 = 'b' }", "type other than 1 to 5"},
      {"{ name = 'j', type = 6, end1 = 'a', end2 = 'b' }", "type other than 1 to 5"},
      {"{ name = 'j', type = 1.5, end1 = 'a', end2 = 'b' }", "type other than 1 to 5"},
      {"{ name = 'j', type = 3, end1 = 'a', end2 = 'ghost' }", "does not exist"},
      {"{ name = 'j', type = 2, end1 = 'a', end2 = 'a' }", "same object at both ends"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(errorOf(std::string("createJoint(") + c.description + ")").find(c.error), std::string::npos)
        << c.description;
    // All cases share the name 'j', so the record is looked up after each one to tie a leftover to
    // its description.
    EXPECT_FALSE(scripts().getTable("objects").getTable("joints").isTable("j")) << c.description;
  }
  EXPECT_EQ(body("a")->GetJointList(), nullptr);
  scripts().update(0.1f);  // no record without a joint for the frame to reach
  EXPECT_NE(errorOf("createJoint('not a table')").find("Excepted type"), std::string::npos);
}

// Anchors at the bodies' origins follow the bodies into the joint's table after each frame.
TEST_F(GameLuaJointsTest, JointTablesFollowTheirAnchors) {
  run("createJoint({ name = 'd', type = 1, end1 = 'a', end2 = 'b' }) setVelocity('b', 2, 0)");
  scripts().update(0.1f);
  const b2Vec2 a = body("a")->GetPosition(), b = body("b")->GetPosition();
  // Makes sure that b has really moved; otherwise the comparisons below could pass on the values
  // stored at creation.
  EXPECT_GT(b.x, 3.0f);
  EXPECT_FLOAT_EQ(joint("d").getNumber("x1"), a.x);
  EXPECT_FLOAT_EQ(joint("d").getNumber("y1"), a.y);
  EXPECT_FLOAT_EQ(joint("d").getNumber("x2"), b.x);
  EXPECT_FLOAT_EQ(joint("d").getNumber("y2"), b.y);
}

TEST_F(GameLuaJointsTest, MotorsTurnBackAtTheirLimits) {
  run("createBox('base', '', 10, 0, 1, 1, 0, 0, 0, true, false, 1)\n"
      "createBox('arm', '', 11, 0, 2, 0.2, 1, 0, 0, true, false, 1)\n"
      "createJoint({ name = 'hinge', type = 3, end1 = 'base', end2 = 'arm', x1 = 1, motor = true, motorSpeed "
      "= 2,"
      " limit = true, lowerLimit = -0.2, upperLimit = 0.3 })");
  auto* hinge = static_cast<b2RevoluteJoint*>(body("base")->GetJointList()->joint);
  // The limit is tested right after each step, so the loop ends before another check can run and
  // the call below it meets the joint at its limit. At 2 radians a second, 0.3 takes about 0.15 s,
  // roughly five frames, well within the 20.
  for (int frame = 0; frame < 20 && hinge->GetJointAngle() < hinge->GetUpperLimit(); ++frame) {
    run("checkJointLimits('hinge')");
    scripts().update(1.0f / 30);
  }
  run("checkJointLimits('hinge')");
  EXPECT_EQ(hinge->GetMotorSpeed(), -2.0f);
  // Turning back changes only the Box2D joint; the record keeps the speed the script asked for.
  EXPECT_EQ(joint("hinge").getNumber("motorSpeed"), 2.0f);
  // Only the upper limit changes; the lower one stays.
  run("setJointParameters({ name = 'hinge', upperLimit = 0.6, maxTorque = 50, motor = 'no' })");
  EXPECT_FLOAT_EQ(hinge->GetLowerLimit(), -0.2f);
  EXPECT_FLOAT_EQ(hinge->GetUpperLimit(), 0.6f);
  EXPECT_EQ(hinge->GetMaxMotorTorque(), 50.0f);
  // 'no' is not a boolean, so the motor stays as it was.
  EXPECT_TRUE(hinge->IsMotorEnabled());
  EXPECT_FLOAT_EQ(joint("hinge").getNumber("upperLimit"), 0.6f);

  // A prismatic joint turns back at its lower limit even with its motor off; a revolute one does
  // not.
  run("createJoint({ name = 'slide', type = 4, end1 = 'a', end2 = 'b', worldAxisX = 1, motor = false, "
      "motorSpeed = -1, lowerLimit = 0 })\n"
      "setJointParameters({ name = 'hinge', motor = false, motorSpeed = -1, lowerLimit = 5, upperLimit = 6 "
      "})\n"
      "checkJointLimits('slide') checkJointLimits('hinge')");
  auto* slide = static_cast<b2PrismaticJoint*>(physicsJoint());
  EXPECT_EQ(slide->GetMotorSpeed(), 1.0f);
  // The hinge's angle, near 0.3, is far below its new lower limit of 5, so only the motor being
  // off keeps the speed at -1.
  EXPECT_EQ(hinge->GetMotorSpeed(), -1.0f);
  run("setJointParameters({ name = 'slide', motorSpeed = 3, upperLimit = 2 })");
  EXPECT_EQ(slide->GetMotorSpeed(), 3.0f);
  EXPECT_FLOAT_EQ(slide->GetUpperLimit(), 2.0f);
  EXPECT_EQ(joint("slide").getNumber("motorSpeed"), 3.0f);
  // A distance spring's frequency changes the joint's stiffness; 0 makes it rigid.
  run("createJoint({ name = 'spring', type = 1, end1 = 'arm', end2 = 'b' })");
  // The hinge is also on 'arm', but the spring was made later and so heads the list.
  auto* spring = static_cast<b2DistanceJoint*>(body("arm")->GetJointList()->joint);
  const float stiffness = spring->GetStiffness();
  run("setJointParameters({ name = 'spring', frequency = 8 })");
  // Stiffness grows with the square of the frequency: from the default 4 to 8 is twice the
  // frequency and four times the stiffness.
  EXPECT_NEAR(spring->GetStiffness(), 4 * stiffness, stiffness * 1e-4f);
  EXPECT_EQ(joint("spring").getNumber("frequency"), 8.0f);
  run("setJointParameters({ name = 'spring', frequency = 0 })");
  EXPECT_EQ(spring->GetMinLength(), spring->GetMaxLength());
}

TEST_F(GameLuaJointsTest, JointsGoWhenDestroyedOrWithTheirObjects) {
  run("createJoint({ name = 'twin', type = 2, end1 = 'a', end2 = 'b' })\n"
      "createJoint({ name = 'twin', type = 5, end1 = 'a', end2 = 'b' })\n"
      "destroyJoint('twin')");
  EXPECT_EQ(body("a")->GetJointList(), nullptr);
  // The nil test is made in Lua and its result handed back through a global.
  run("timedLeft = objects.joints.twin == nil");
  EXPECT_TRUE(scripts().getBoolean("timedLeft"));  // the table went with the physics joint's name
  run("destroyJoint('twin') destroyJoint('twin')");

  // Removing the second object of a timed joint starts no timer; the physics joints of an object
  // go with it.
  run("createBox('c', '', 6, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
      "createJoint({ name = 'link', type = 5, end1 = 'a', end2 = 'b', destroyTimer = 0.2 })\n"
      "createJoint({ name = 'rope', type = 1, end1 = 'c', end2 = 'b' })\n"
      "createJoint({ name = 'hold', type = 3, end1 = 'a', end2 = 'c' })\n"
      "removeObject('b')");
  // The timed joint 'link' named 'b' as its second end, so a's timer must stay still.
  EXPECT_FALSE(LevelWorldProbe::destroyTimerRunning(*record("a")));
  // 'link' and 'rope' both name 'b' and go with it, while 'hold' joins 'a' to 'c' and stays.
  run("gone = objects.joints.link == nil and objects.joints.rope == nil and objects.joints.hold ~= nil");
  EXPECT_TRUE(scripts().getBoolean("gone"));
  scripts().update(0.1f);  // anchors of the joint left
  EXPECT_NEAR(joint("hold").getNumber("x1"), 0.0f, 0.1f);
  // A name without an object still drops the joints that name it.
  run("createJoint({ name = 'orphan', type = 5, end1 = 'nobody', end2 = 'a' }) removeObject('nobody')");
  // No body called 'nobody' ever existed, so the record can only be found by the name in its ends.
  run("gone = objects.joints.orphan == nil");
  EXPECT_TRUE(scripts().getBoolean("gone"));
}

}  // namespace
