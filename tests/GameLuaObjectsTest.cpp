// Physics objects as the scripts make and change them: the body, the native record and the object
// table kept in step.

#include "PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>

namespace {

using gametest::PhysicsFixture;

// Creates, changes and removes objects through script calls, then compares the three places that
// describe each one: the Box2D body, the native record and the table in objects.world. The lookups
// body(), record() and object() take the same name, so a test can check that the three agree.
// Creation fills them all, transform setters update them together, and replacing a name drops the
// old body along with its joints. Polygons also depend on earlier calls, because their vertices
// come from a shared list that lasts until it is cleared.
class GameLuaObjectsTest : public PhysicsFixture {};

TEST_F(GameLuaObjectsTest, CreationBuildsBodyRecordAndObjectTable) {
  // The objects differ in what decides their treatment: shape, the sign of the density, the bird
  // flag and the layer. The fractional layers 999.7 and 998.9 lie on either side of the special
  // layer 999.
  run("createBox('crate', '', 1, 2, 4, 2, 0.5, 0.3, 0.1, true, false, 3)\n"
      "createCircle('pebble', '', 5, 6, 0.5, 2, 0.6, 0.2, true, 999.7)\n"
      "createCircle('wheel', '', 8, 6, 1, 2, 0.6, 0.2, false, 998.9)\n"
      "createBox('wall', '', 0, 10, 1, 1, 0, 0.3, 0.1, false, false, 1)\n"
      "createBox('odd', '', 0, 20, 1, 1, -2, 0.3, 0.1, true, true, 1)\n"
      "clearVertices() addVertex(0, -1) addVertex(1, 1) addVertex(-1, 1)\n"
      "createPolygon('roof', 'no-such-sprite', 3, 4, 7, 8, 1, 0.5, 0, true, true, 2)");
  const lua::LuaTable crate = object("crate");
  EXPECT_STREQ(crate.getString("type").c_str(), "box");
  EXPECT_EQ(crate.getNumber("width"), 4.0f);
  EXPECT_FALSE(crate.isNumber("radius"));
  EXPECT_NEAR(crate.getNumber("mass"), 4.0f, 1e-5f);  // 4 x 2 at density 0.5
  EXPECT_EQ(crate.getNumber("z_order"), 3.0f);
  EXPECT_EQ(object("pebble").getNumber("radius"), 0.5f);
  EXPECT_FALSE(object("pebble").isNumber("width"));
  EXPECT_STREQ(object("roof").getString("type").c_str(), "polygon");
  EXPECT_EQ(object("roof").getNumber("height"), 8.0f);  // only for the table

  // Density 0 is static with mass 0; a negative density is still dynamic.
  EXPECT_EQ(body("wall")->GetType(), b2_staticBody);
  EXPECT_EQ(object("wall").getNumber("mass"), 0.0f);
  EXPECT_EQ(body("odd")->GetType(), b2_dynamicBody);

  // Circles always collide and roll; layer 999 passes through immovable objects.
  EXPECT_TRUE(record("pebble")->ignoresImmovable());
  // 998.9 is not rounded up to 999, while the pebble's 999.7 still counts as that layer.
  EXPECT_FALSE(record("wheel")->ignoresImmovable());
  EXPECT_TRUE(LevelWorldProbe::rolls(*record("wheel")) && LevelWorldProbe::collides(*record("wheel")));
  EXPECT_FALSE(LevelWorldProbe::collides(*record("wall")));
  // A box's record marks the absent radius with -1, whereas its script table has no radius key at
  // all.
  EXPECT_EQ(record("crate")->radius(), -1.0f);
  // Bird circles and bird polygons turn like birds; bird boxes do not.
  EXPECT_EQ(body("pebble")->GetAngularDamping(), 2.0f);
  EXPECT_EQ(body("roof")->GetAngularDamping(), 2.0f);
  EXPECT_EQ(body("odd")->GetAngularDamping(), 1.0f);
  EXPECT_TRUE(record("roof")->isBird());
  // An unknown sprite does not stop creation: the pointer stays null and the requested name is
  // kept.
  EXPECT_EQ(record("roof")->sprite.get(), nullptr);
  EXPECT_STREQ(record("roof")->spriteName.c_str(), "no-such-sprite");
  // The fixture's user data is the record; the body's stays empty.
  EXPECT_EQ(body("crate")->GetUserData().pointer, nullptr);
  EXPECT_STREQ(record("crate")->name().c_str(), "crate");
}

TEST_F(GameLuaObjectsTest, PolygonsTakeThreeToEightVerticesFromTheSharedList) {
  run("clearVertices() addVertex(0, 0) addVertex(1, 0)");
  // Two points are one too few; the call must fail without leaving a body behind.
  EXPECT_NE(errorOf("createPolygon('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)").find("3 to 8 vertices"),
            std::string::npos);
  EXPECT_EQ(body("p"), nullptr);
  // The failed call left its two points in the list, so one more is enough for a triangle.
  run("addVertex(0, 1) createPolygon('p', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)");
  // The list stays: a second polygon takes it with what was added since.
  run("addVertex(-1, 0.5) createPolygon('q', '', 0, 5, 1, 1, 1, 0, 0, true, false, 1)");
  const auto* first = static_cast<b2PolygonShape*>(body("p")->GetFixtureList()->GetShape());
  const auto* second = static_cast<b2PolygonShape*>(body("q")->GetFixtureList()->GetShape());
  EXPECT_EQ(first->m_count, 3);
  // Box2D keeps only the convex hull of the points it is given. All four are corners here; a point
  // inside the outline would have lowered the count.
  EXPECT_EQ(second->m_count, 4);
  // The body's outline is made of the listed points (in the library's own order).
  for (const b2Vec2& listed : {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1), b2Vec2(-1, 0.5f)}) {
    // Exact comparison works because the corners are stored as they were given, only reordered.
    const b2Vec2* end = second->m_vertices + second->m_count;
    EXPECT_NE(std::find(second->m_vertices, end, listed), end) << listed.x << "," << listed.y;
  }
  // Four points are in the list already, so five more make 9, one above the limit.
  run("for i = 1, 5 do addVertex(i, i * i) end");  // nine vertices
  EXPECT_NE(errorOf("createPolygon('r', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)").find("holds 9"),
            std::string::npos);
  EXPECT_EQ(body("r"), nullptr);
}

TEST_F(GameLuaObjectsTest, ANameInUseIsReplacedWithItsOldBodyAndJointsGone) {
  run("createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)\n"
      "createCircle('ball', '', 3, 0, 0.5, 1, 0, 0, true, 1)\n"
      "createJoint({ name = 'rope', type = 1, end1 = 'anchor', end2 = 'ball' })");
  // Replacing takes one body away and adds one, so the count has to come out the same.
  const int bodies = bodyCount();
  run("createBox('ball', '', 9, 9, 1, 1, 1, 0, 0, true, false, 1)");
  EXPECT_EQ(bodyCount(), bodies);
  EXPECT_EQ(object("ball").getNumber("x"), 9.0f);
  // Box2D destroys a body's joints along with it, which empties the other end's list. The script's
  // joints table is separate and has to lose its entry too.
  EXPECT_EQ(body("anchor")->GetJointList(), nullptr);
  EXPECT_FALSE(scripts().getTable("objects").getTable("joints").isTable("rope"));
  // The old bird left the bird list: a frame touches no freed record.
  EXPECT_EQ(errorOf("setVelocity('ball', 1, 0)"), "");
  scripts().update(0.1f);
}

TEST_F(GameLuaObjectsTest, TransformSettersMoveBodyTableAndDrawnPoseAtOnce) {
  run("createBox('crate', '', 1, 2, 1, 1, 1, 0, 0, true, false, 1)");
  // Angles are stored within one turn from 0: -pi/2 + 2 pi is 4.712389, 7 - 2 pi is 0.716815, and
  // 1 is already in range.
  struct Case {
    float angle, stored;
  } cases[] = {{float(-M_PI / 2), 4.712389f}, {7.0f, 0.716815f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    // std::to_string writes six decimals, so the script's angle may be off by half a millionth,
    // well inside the tolerance below.
    run("setRotation('crate', " + std::to_string(c.angle) + ")");
    EXPECT_NEAR(body("crate")->GetAngle(), c.stored, 1e-5f) << c.angle;
    EXPECT_NEAR(object("crate").getNumber("angle"), c.stored, 1e-5f);
    EXPECT_NEAR(number("getAngle('crate')"), c.stored, 1e-5f);
  }
  run("setPosition('crate', 5, 6)");
  EXPECT_EQ(record("crate")->x(), 5.0f);
  // Both stored poses must take the new place. If one kept the old (1, 2), a pose drawn between
  // the two would lie away from the body.
  EXPECT_EQ(LevelWorldProbe::storedPose(*record("crate"), 0).y, 6.0f);
  EXPECT_EQ(LevelWorldProbe::storedPose(*record("crate"), 1).x, 5.0f);
  EXPECT_EQ(object("crate").getNumber("y"), 6.0f);
  // Without rotation only the position counts: local (0, 0) is world (5, 6), and world (7, 10) is
  // local (2, 4), whose y is 4.
  run("setRotation('crate', 0)");
  EXPECT_NEAR(number("_G.select(1, getWorldPoint('crate', 0, 0))"), 5.0f, 1e-6f);
  EXPECT_NEAR(number("_G.select(2, getLocalPoint('crate', 7, 10))"), 4.0f, 1e-6f);
  // The world point gives two values and the angle of an unknown name gives one, so 2 + 1 = 3; had
  // the unknown name returned nothing, the sum would be 2.
  EXPECT_EQ(number("_G.select('#', getWorldPoint('crate', 0, 0)) + _G.select('#', getAngle('none'))"), 3.0f);
  // For an unknown name both the angle and the local y are 0; the y of 4 that was passed in is not
  // handed back.
  EXPECT_EQ(number("getAngle('none') + _G.select(2, getLocalPoint('none', 3, 4))"), 0.0f);
  EXPECT_NE(errorOf("setPosition('crate', '1', 2)").find("Excepted type"), std::string::npos);
  // Without the object's table, the setter is a script error.
  run("objects.world.crate = nil");
  EXPECT_NE(errorOf("setPosition('crate', 1, 2)").find("Tried to get value"), std::string::npos);
}

TEST_F(GameLuaObjectsTest, ParameterMaterialAndMotionSettersFollowTheirRules) {
  run("createBox('crate', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
      "createBox('wall', '', 5, 0, 1, 1, 0, 0, 0, true, false, 1)");
  // The pointers stay valid through the test because the setters change the object in place.
  // Creating another object under this name would leave them dangling.
  WorldObject* crate = record("crate");
  b2Body* crateBody = body("crate");
  run("setObjectParameter('crate', 1, 1.9)");
  EXPECT_TRUE(crate->drawWithBirds);
  // 0.5 switches the flag off although it is not zero, while 1.9 above switched it on.
  run("setObjectParameter('crate', 1, 0.5)");
  EXPECT_FALSE(crate->drawWithBirds);
  run("setObjectParameter('crate', 2, 0)");
  EXPECT_EQ(crateBody->GetType(), b2_staticBody);
  // A negative value makes the body dynamic just as a negative density does, and the call with
  // parameter 3 leaves the type alone.
  run("setObjectParameter('crate', 2, -3) setObjectParameter('crate', 3, 1)");
  EXPECT_EQ(crateBody->GetType(), b2_dynamicBody);
  // Names match by exact case, so Wood gives the same 2 as rock and immovable. The list ends on
  // wood after light, so its 1 is a real change from 3.
  for (const auto& [material, value] : std::vector<std::pair<const char*, int>>{
           {"rock", 2}, {"Wood", 2}, {"immovable", 2}, {"light", 3}, {"wood", 1}}) {
    run(std::string("setMaterial('crate', '") + material + "')");
    EXPECT_EQ(crate->material, value) << material;
  }
  // The material number lives in the record only; the script table gains no such key.
  EXPECT_FALSE(object("crate").isString("material"));

  run("setVelocity('crate', 3, 4) setAngularVelocity('crate', 2) setVelocity('wall', 1, 1)");
  EXPECT_EQ(crateBody->GetLinearVelocity(), b2Vec2(3, 4));
  EXPECT_EQ(crateBody->GetAngularVelocity(), 2.0f);
  // Box2D ignores a velocity set on a static body.
  EXPECT_EQ(body("wall")->GetLinearVelocity(), b2Vec2(0, 0));
  // Putting a Box2D body to sleep also zeroes its velocities, so the impulse that follows starts
  // from rest.
  run("setSleeping('crate', true)");
  EXPECT_FALSE(crateBody->IsAwake());
  EXPECT_EQ(crateBody->GetLinearVelocity(), b2Vec2(0, 0));
  run("applyImpulse('crate', 2, 0, 0, 1)");  // below the centre: turns it as well
  EXPECT_TRUE(crateBody->IsAwake());
  // The box is 1 x 1 at density 1, so its mass is 1 and an impulse of 2 gives a speed of 2.
  EXPECT_NEAR(crateBody->GetLinearVelocity().x, 2.0f, 1e-5f);
  // The turning part is the cross product of the offset (0, 1) and the impulse (2, 0): 0 x 0 - 1 x
  // 2 = -2, hence the negative sign.
  EXPECT_LT(crateBody->GetAngularVelocity(), 0.0f);
  // A force changes the velocity only during a step, so waking up is the effect that can be seen
  // at once.
  run("setSleeping('crate', true) applyForce('crate', 0, 10, 1, 0) setEditing(true)");
  EXPECT_TRUE(crateBody->IsAwake());
  // Names without an object change nothing.
  EXPECT_EQ(errorOf("setVelocity('none', 1, 1) setSprite('none', 'x') setTexture('none', 'x') "
                    "setMaterial('none', 'wood') applyForce('none', 1, 1, 0, 0) removeObject('none')"),
            "");
}

TEST_F(GameLuaObjectsTest, WithoutTheWorldTableNothingIsCreated) {
  run("createBox('anchor', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)");
  const int bodies = bodyCount();
  run("objects.world = nil");
  // A body without a table would be out of the scripts' reach, so the failed call must leave
  // neither a named object nor an extra body.
  EXPECT_NE(errorOf("createBox('crate', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)").find("Tried to get value"),
            std::string::npos);
  EXPECT_EQ(body("crate"), nullptr);
  EXPECT_EQ(bodyCount(), bodies);
}

}  // namespace
