// The fixed world step with interpolated poses, the flags the scripts wait on, collision damage
// through the scripts' callbacks, and failures inside a step.

#include "AudioTestSupport.h"
#include "PhysicsTestSupport.h"

#include <cmath>

namespace {

using gametest::PhysicsFixture;

// Each test builds a small level through script calls, sets velocities, advances the game with
// scripts().update(dt) and reads the outcome from the scripts' own tables or from the native
// records and bodies. An update of 0 refreshes flags, poses and sounds without stepping, so set
// velocities stay exact, while 1/30 runs one physics step and lets contacts happen. Hits come back
// as text that the fixture's script callbacks append to the global hits, which is why tests that
// loop over cases clear it or start a fresh level.
class GameLuaWorldTest : public PhysicsFixture {
 protected:
  // A bird of mass m at (x, 0) moving right so that it deals damage (speed x mass x 0.1 x 2 for
  // wood) to the wooden block it overlaps.
  void birdIntoBlock(float damage, const std::string& blockSetup) {
    // The order matters. The block setup runs after the default material, so a caller can replace
    // 'wood', and before the bird exists, so it cannot touch the bird directly. The bird comes
    // last because its speed is worked out from the mass the game gave it: for damage 20 it is 100
    // / mass, and 100 / mass x mass x 0.1 x 2 gives 20 back whatever the mass.
    run("createBox('block', '', 0.5, 0, 1, 4, 1, 0, 0, true, false, 1)\n"
        "objects.world.block.material = 'wood'\n" +
        blockSetup +
        "\ncreateCircle('bird', '', 0, 0, 0.5, 10, 0, 0, true, 1)\n"
        "objects.world.bird.damageFactors = 'pebble'\n"
        "setVelocity('bird', " +
        std::to_string(damage) + " / (objects.world.bird.mass * 0.2), 0)");
  }
};

// The step is 1/30 s and time that does not fill a step is carried to the next update. For frames
// of 0.02 and 0.02 the sum 0.04 pays for one step and leaves 0.0067, a fifth of a step, so the
// slider is drawn a fifth of the way from 0 to 1/3.
TEST_F(GameLuaWorldTest, StepsAtAFixedRateAndDrawsBetweenTheLastTwoSteps) {
  // A body moving at 10 units a second along x, where gravity does not reach: after k steps it is
  // 10 k / 30 further on.
  struct Case {
    std::vector<float> frames;
    int steps;
    float drawnOffset;  // alpha x newest + (1 - alpha) x previous
  } cases[] = {
      {{0.02f}, 0, 0.0f},           {{0.02f, 0.02f}, 1, 0.2f / 3},  // 0.0067 left: alpha 0.2
      {{0.05f}, 1, 0.5f / 3},                                       // alpha 0.5
      {{0.1f}, 2, 2.0f / 3},         // 0.033333328 left is below a step: alpha just under 1
      {{0.1f, 0.02f}, 3, 2.6f / 3},  // third step captured, 0.02 left: alpha 0.6
  };
  for (const Case& c : cases) {
    // The expected counts hold only if a fresh level also drops the carried time and the step
    // count: the first case leaves 0.02 s behind, which would move the second case's alpha from
    // 0.2 to 0.8.
    run("freshLevel()\n"
        "createBox('slider', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('slider', 10, 0)");
    for (float dt : c.frames) scripts().update(dt);
    // The scripts' counter stands for the steps taken, as it goes up once per physics step and not
    // once per frame: one frame of 0.1 s counts 2.
    EXPECT_EQ(scripts().getNumber("removeBlocksCalls"), float(c.steps))
        << c.frames.size() << " " << c.frames[0];
    EXPECT_NEAR(record("slider")->x(), c.drawnOffset, 1e-4f) << c.frames.size() << " " << c.frames[0];
    // The scripts' table must hold the same interpolated position as the native record, not the
    // newest stepped one.
    EXPECT_EQ(object("slider").getNumber("x"), record("slider")->x());
  }
  // Physics off: nothing steps and no time piles up.
  run("freshLevel() setPhysicsEnabled(false)");
  scripts().update(0.1f);
  run("setPhysicsEnabled(true)");
  // Had the 0.1 s spent with physics off been kept, this frame would bring the total to 0.12 s and
  // run three steps instead of none.
  scripts().update(0.02f);
  EXPECT_EQ(scripts().getNumber("removeBlocksCalls"), 0.0f);
}

// One step adds 6 / 30 = 0.2 to 3.1, giving 3.3, which wraps to about -2.98. The frame of 0.05 s
// leaves half a step over, so alpha is 0.5. A plain average of the two stored angles would be
// about 0.06, pointing the opposite way; the short way gives 3.2, which is about -3.08.
TEST_F(GameLuaWorldTest, TheDrawnAngleTurnsTheShortWayAcrossTheSeam) {
  run("createCircle('spinner', '', 0, 0, 0.5, 1, 0, 0, false, 1) setRotation('spinner', 3.1)"
      " setAngularVelocity('spinner', 6)");
  scripts().update(0.05f);  // one step: 3.1 becomes about -2.98
  const WorldObject* spinner = record("spinner");
  // Opposite signs prove that the two stored poses really lie on both sides of the seam; without
  // that the checks below would pass or fail for another reason.
  EXPECT_LT(LevelWorldProbe::storedPose(*spinner, 0).angle * LevelWorldProbe::storedPose(*spinner, 1).angle,
            0.0f);
  // Halfway from 3.1 to about -2.98 the short way is near -pi, not near 0 nor past +pi.
  EXPECT_LT(spinner->angle(), -3.0f);
  EXPECT_GT(spinner->angle(), -float(M_PI));
}

// The three flags use different rules. Spin counts as moving by its signed value, so 5 sets the
// flag and -5 does not, and spin alone leaves the tolerance flag clear. A speed of 1 passes the
// tolerance without counting as moving, while about 3 does both. A bird at speed 1 sets neither,
// though it still counts as awake.
TEST_F(GameLuaWorldTest, FlagsTellWhatMovesWhatIsAwakeAndWhatIsFrozen) {
  struct Case {
    const char* setup;
    bool moving, aboveTolerance, awake;
  } cases[] = {
      {"createBox('b', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setAngularVelocity('b', -5)", false, false,
       true},
      {"createBox('b', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setAngularVelocity('b', 5)", true, false,
       true},
      {"createCircle('b', '', 0, 0, 0.5, 1, 0, 0, true, 1) setVelocity('b', 1, 0)", false, false, true},
      {"createBox('b', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('b', 1, 0)", false, true, true},
      {"createBox('b', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('b', 3, 0.1)", true, true, true},
      {"createBox('b', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)", false, false, false},
  };
  for (const Case& c : cases) {
    // A fresh level for each case lets the name 'b' be used again and keeps the previous body out
    // of the flags, which cover the whole level.
    run(std::string("freshLevel() ") + c.setup);
    scripts().update(0.0f);  // no step: the velocities stand as set
    EXPECT_EQ(scripts().getBoolean("hasMovingObjects"), c.moving) << c.setup;
    EXPECT_EQ(scripts().getBoolean("hasMovingObjectsAboveTolerance"), c.aboveTolerance) << c.setup;
    EXPECT_EQ(scripts().getBoolean("hasAwakeObjects"), c.awake) << c.setup;
  }
  // Birds publish their motion.
  run("freshLevel() createCircle('b', '', 0, 0, 0.5, 1, 0, 0, true, 1)"
      " setVelocity('b', 1, 2)");
  scripts().update(0.0f);
  EXPECT_EQ(object("b").getNumber("yVel"), 2.0f);
  // Below y = 20 or outside the level's x limits, bodies with mass freeze; static ones never do.
  run("freshLevel() setLevelLimits(-10, 0, 10, 0)\n"
      "createBox('deep', '', 0, 21, 1, 1, 1, 0, 0, true, false, 1)\n"
      "createBox('east', '', 11, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
      "createBox('inside', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
      "createBox('still', '', 0, 30, 1, 1, 0, 0, 0, true, false, 1) setObjectParameter('still', 2, 0)");
  scripts().update(0.0f);
  EXPECT_TRUE(object("deep").getBoolean("frozen"));
  EXPECT_TRUE(object("east").getBoolean("frozen"));
  // isBoolean asks whether the key holds a boolean at all, so this demands that frozen was never
  // written, which is stricter than finding it false.
  EXPECT_FALSE(object("inside").isBoolean("frozen"));
  EXPECT_FALSE(object("still").isBoolean("frozen"));
}

// Damage is what is left after defence. With 20 against strength 10 and defence 2, 18 gets through
// and strength ends at 10 - 18 = -8, so it is not clamped at zero. With defence 25.5 nothing gets
// through and strength stays 10. A block without strength is hit and reported but does not die.
TEST_F(GameLuaWorldTest, BirdDamageFollowsStrengthDefenceAndTheCollisionPath) {
  struct Case {
    const char* name;
    float damage;
    const char* block;
    const char* hits;
    float strengthLeft;
    bool dead;
    // In the broken through case the bird keeps (20 - 10) / 20 x 0.5 = 0.25 of its speed. The
    // value is compared only for blocks that died, and the legacy case computes its own share from
    // the bird's mass.
    float birdSpeedShare;  // of its speed before the hit, after the frame
  } cases[] = {
      {"defence above damage", 20, "objects.world.block.strength = 10 objects.world.block.defence = 25.5",
       "bird:bird,block,20.000,-6.000;", 10, false, 0},
      {"broken through", 20, "objects.world.block.strength = 10 objects.world.block.defence = 2",
       "bird:bird,block,20.000,10.000;", -8, true, (20.0f - 10) / 20 * 0.5f},
      {"legacy rule", 20,
       "objects.world.block.strength = 10 objects.world.block.defence = 2 "
       "function legacy() objects.world.bird.useLegacyCollisionPath = false end",
       "bird:bird,block,20.000,10.000;", -8, true, 0},
      {"no strength", 20, "", "bird:bird,block,20.000,0.000;", 0, false, 0},
  };
  for (const Case& c : cases) {
    // The global legacy is cleared by hand so that the function defined by one case does not run
    // in the next.
    run("freshLevel() legacy = nil");
    birdIntoBlock(c.damage, c.block);
    // The legacy switch is a field of the bird, which does not exist yet while the block setup
    // runs. The setup therefore only defines a function, called here once the bird is made.
    run("if legacy then legacy() end");
    // Speed and mass have to be read before the update, since the hit changes the velocity that
    // the shares below are measured against.
    const float speed = record("bird")->velocity().x;
    const float mass = record("bird")->mass();
    scripts().update(1.0f / 30);
    EXPECT_STREQ(scripts().getString("hits").c_str(), c.hits) << c.name;
    EXPECT_EQ(object("block").getNumber("strength"), c.strengthLeft) << c.name;
    EXPECT_EQ(scripts().getTable("deadBlocks").isTable("block"), c.dead) << c.name;
    const float after = record("bird")->velocity().x;
    // This case is tested first because its block dies too and would otherwise be compared with
    // its unused share of 0. The leftover 8 is the amount by which the damage overshot the
    // strength, and min keeps the bird from leaving faster than it came.
    if (std::string(c.name) == "legacy rule") {
      EXPECT_NEAR(after, std::min(8.0f / (20 * mass) * 17.5f, 1.0f) * speed, 1e-3f) << c.name;
    } else if (c.dead) {
      EXPECT_NEAR(after, c.birdSpeedShare * speed, 1e-3f) << c.name;
    }
  }
}

// The loop deliberately never starts a fresh level, so what is remembered at the first hit carries
// from row to row. After the wood multiplier is changed from 2 to 4, a fresh lookup would give 40,
// yet both later wood rows still expect 20. Stone and the non-string material 3 fall back to a
// multiplier of 1, hence 10.
TEST_F(GameLuaWorldTest, DamageMultipliersAreKeptForTheLevelByFactorTableAndMaterial) {
  struct Case {
    const char* before;  // run before the bird is made again and hits
    const char* hits;
  } cases[] = {
      {"", "bird:bird,block,20.000,0.000;"},
      // The level's multipliers stay what they were at the level's first hit of the pair.
      {"blockTable.damageFactors.pebble.damageMultiplier.wood = 4", "bird:bird,block,20.000,0.000;"},
      // Another material of the same factor table has its own: pebbles name none for stone.
      {"material = 'stone'", "bird:bird,block,10.000,0.000;"},
      {"material = 3", "bird:bird,block,10.000,0.000;"},
      {"material = 'wood'", "bird:bird,block,20.000,0.000;"},
  };
  // The first case changes nothing beforehand, so the material global that the block setup reads
  // must already be set.
  run("material = 'wood'");
  for (const Case& c : cases) {
    run(std::string(c.before) + " hits = ''");
    birdIntoBlock(20, "objects.world.block.material = material");
    scripts().update(1.0f / 30);
    EXPECT_STREQ(scripts().getString("hits").c_str(), c.hits) << c.before;
  }
}

// The second round shows that a failed lookup is not remembered as a usable result: the same
// missing factor table raises the error again, and the world still takes new objects after the
// first error.
TEST_F(GameLuaWorldTest, ABirdWithoutItsDamageFactorsFailsAtEveryHit) {
  for (int hit = 0; hit < 2; ++hit) {
    birdIntoBlock(20, "");
    // This has to follow birdIntoBlock, which gives the new bird the 'pebble' factors.
    run("objects.world.bird.damageFactors = 'feather'");
    try {
      scripts().update(1.0f / 30);
      ADD_FAILURE() << "no error at hit " << hit;
    } catch (const lua::LuaException& e) {
      EXPECT_NE(std::string(e.getMessage().format().c_str()).find("feather"), std::string::npos)
          << e.getMessage().format().c_str();
    }
  }
}

// In the last case block a loses 4 - 1 = 3, while b, with strength 2 and no defence, would lose 4
// but counts only the 2 it had, so the score is (3 + 2) x 10 = 50. The callback's flag is false
// only in the first case, where the defence of both blocks exceeds the impact of 4.
TEST_F(GameLuaWorldTest, BlocksShareTheImpactAndTheScoreGrowsByTheDamage) {
  // Two unit boxes of mass 1 meeting at 20 units a second each: impact |20 - (-20)| x 0.1 = 4.
  const std::string meeting =
      "createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('a', 20, 0)\n"
      "createBox('b', '', 0.9, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('b', -20, 0)\n";
  struct Case {
    const char* tables;
    const char* hits;
    float score;
  } cases[] = {
      {"objects.world.a.strength = 10 objects.world.a.defence = 5 objects.world.b.strength = 3 "
       "objects.world.b.defence = 6",
       "4.000,false;", 0},
      {"objects.world.b.strength = 3 objects.world.b.defence = 6", "4.000,true;", 0},
      // An impact equal to the defence is not absorbed, though it does no damage.
      {"objects.world.a.strength = 10 objects.world.a.defence = 4 objects.world.b.strength = 3 "
       "objects.world.b.defence = 6",
       "4.000,true;", 0},
      {"objects.world.a.strength = 10 objects.world.a.defence = 1 objects.world.b.strength = 2",
       "4.000,true;", (3 + 2) * 10},
  };
  for (const Case& c : cases) {
    run("freshLevel() " + meeting + c.tables);
    // Which block comes first is the physics world's choice.
    run("function blockCollision(a, b, ...) hits = hits .. describe(...) .. ';' scoreTable.blocks.score = 99 "
        "end");
    scripts().update(1.0f / 30);
    EXPECT_STREQ(scripts().getString("hits").c_str(), c.hits) << c.tables;
    // The callback sets the score to 99. Without damage that value survives; with damage the
    // result is 50 and not 149, so the game writes the score after the callback, from a value that
    // does not include the 99.
    EXPECT_EQ(number("scoreTable.blocks.score"), c.score == 0 ? 99.0f : c.score) << c.tables;
  }
  EXPECT_TRUE(scripts().getTable("deadBlocks").isTable("b"));
}

// The damage comes from the faster bird's own speed of 10, not from the closing speed of 11, and
// is reported as speed x mass x 0.1 with no material multiplier.
TEST_F(GameLuaWorldTest, TwoBirdsTheFasterDealsTheDamage) {
  run("createCircle('slow', '', 0, 0, 0.5, 1, 0, 0, true, 1) setVelocity('slow', 1, 0)\n"
      "createCircle('fast', '', 0.9, 0, 0.5, 1, 0, 0, true, 1) setVelocity('fast', -10, 0)");
  const float mass = record("fast")->mass();
  scripts().update(1.0f / 30);
  char expected[64];
  std::snprintf(expected, sizeof expected, "bird:slow,fast,%.3f,0.000;", 10 * mass * 0.1f);
  EXPECT_STREQ(scripts().getString("hits").c_str(), expected);
}

// Switched-off collision on either body is enough to refuse the pair. The passer goes through
// 'immovable' but not 'Immovable', so the material is compared with case, and an ordinary block
// still collides with the same rock.
TEST_F(GameLuaWorldTest, ShouldCollideFollowsTheFlagsAndImmovableMaterial) {
  run("createBox('solid', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
      "createBox('ghost', '', 5, 0, 1, 1, 1, 0, 0, false, false, 1)\n"
      "createCircle('passer', '', 10, 0, 0.5, 1, 0, 0, true, 999)\n"
      "createBox('rock', '', 15, 0, 1, 1, 0, 0, 0, true, false, 1) objects.world.rock.material = "
      "'immovable'\n"
      "createBox('Rock', '', 20, 0, 1, 1, 0, 0, 0, true, false, 1) objects.world.Rock.material = "
      "'Immovable'");
  // Asking the filter that the physics world itself uses tests the decision directly, with no step
  // and no overlapping bodies needed.
  b2ContactFilter* filter = body("solid")->GetWorld()->GetContactManager().m_contactFilter;
  auto collide = [&](const char* a, const char* b) {
    return filter->ShouldCollide(body(a)->GetFixtureList(), body(b)->GetFixtureList());
  };
  EXPECT_TRUE(collide("solid", "passer"));
  EXPECT_FALSE(collide("solid", "ghost"));
  EXPECT_FALSE(collide("passer", "rock"));
  // Box2D may hand the two fixtures over in either order, so the answer must not depend on which
  // comes first.
  EXPECT_FALSE(collide("rock", "passer"));
  EXPECT_TRUE(collide("passer", "Rock"));
  EXPECT_TRUE(collide("solid", "rock"));
}

// Removing end1 arms a countdown of 0.1 s on end2. After 0.06 s the arch still stands; at 0.12 s
// the time has run out, its strength drops to 0 and it is listed as dead. The countdown must then
// be stopped, or the block would be destroyed again.
TEST_F(GameLuaWorldTest, ARemovedFirstEndStartsTheDestroyTimerOfTheSecond) {
  run("createBox('keystone', '', 0, 0, 1, 1, 0, 0, 0, true, false, 1)\n"
      "createBox('arch', '', 3, 0, 1, 1, 0, 0, 0, true, false, 1) objects.world.arch.strength = 50\n"
      "createJoint({ name = 'link', type = 5, end1 = 'keystone', end2 = 'arch', destroyTimer = 0.1 })\n"
      "removeObject('keystone')");
  scripts().update(0.06f);
  EXPECT_FALSE(scripts().getTable("deadBlocks").isTable("arch"));
  scripts().update(0.06f);
  EXPECT_EQ(object("arch").getNumber("strength"), 0.0f);
  EXPECT_TRUE(scripts().getTable("deadBlocks").isTable("arch"));
  EXPECT_FALSE(LevelWorldProbe::destroyTimerRunning(*record("arch")));
}

TEST_F(GameLuaWorldTest, SpinningCirclesPlayTheRollingSoundOfTheirMaterial) {
  using namespace audiotest;
  // The file is one second of mono 16-bit sound, long enough that the quick updates below find it
  // still playing.
  gametest::writeFile(data + "/audio/roll.wav",
                      riffWave(chunk("fmt ", fmtBody(1, 1, 22050, 16)) +
                               chunk("data", pcm16(std::vector<int16_t>(22050, 1000)))));
  run("_G.res.createAudio('audio/roll.wav', 'wood_rolling', false) settings.audioEnabled = true");
  app->activateAudio(true);
  auto rolling = [&] { return text("_G.tostring(_G.res.isAudioPlaying('wood_rolling'))"); };
  run("createCircle('wheel', '', 0, 0, 1, 1, 0, 0, false, 1) setMaterial('wheel', 'wood')"
      " setAngularVelocity('wheel', 10)");
  scripts().update(0.0f);
  EXPECT_EQ(rolling(), "true");
  scripts().update(0.0f);  // playing on: its volume follows
  EXPECT_EQ(rolling(), "true");
  run("setAngularVelocity('wheel', 0)");
  scripts().update(0.0f);
  EXPECT_EQ(rolling(), "false");
  // Birds and other materials make no wood sound; physics off stops it.
  run("setMaterial('wheel', 'rock') setAngularVelocity('wheel', 10)");
  scripts().update(0.0f);
  EXPECT_EQ(rolling(), "false");
  // The sound is started again so that switching physics off has something to stop; after the rock
  // case it was already silent.
  run("setMaterial('wheel', 'wood') setAngularVelocity('wheel', 10)");
  scripts().update(0.0f);
  EXPECT_EQ(rolling(), "true");
  run("setPhysicsEnabled(false)");
  scripts().update(0.0f);
  EXPECT_EQ(rolling(), "false");
}

// Box2D is locked while it steps, and an exception thrown straight through the step would leave it
// so, refusing new bodies from then on. The error must therefore be held until the step returns,
// which the unlocked world and the successful createBox confirm.
TEST_F(GameLuaWorldTest, ACallbackFailureWaitsForTheEndOfTheStep) {
  run("createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('a', 5, 0)\n"
      "createBox('b', '', 0.9, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
      "function blockCollision() _G.error('broken callback') end");
  try {
    scripts().update(1.0f / 30);
    FAIL() << "no error";
  } catch (const lua::LuaException& e) {
    EXPECT_NE(std::string(e.getMessage().format().c_str()).find("broken callback"), std::string::npos)
        << e.getMessage().format().c_str();
  }
  EXPECT_FALSE(body("a")->GetWorld()->IsLocked());
  EXPECT_EQ(errorOf("createBox('c', '', 9, 0, 1, 1, 1, 0, 0, true, false, 1)"), "");
}

// Each call is made from a collision callback, where the world is in the middle of its step. It
// must fail with a message naming the reason and change nothing: block a is still there after the
// refused removal and the refused level load, and c was not made.
TEST_F(GameLuaWorldTest, TheWorldCannotChangeFromInsideAStep) {
  const char* changes[] = {
      "createBox('c', '', 9, 0, 1, 1, 1, 0, 0, true, false, 1)",
      "removeObject('a')",
      "createJoint({ name = 'j', type = 2, end1 = 'a', end2 = 'b' })",
      "loadLevel('levels/empty')",
  };
  for (const char* change : changes) {
    run("freshLevel()\n"
        "createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('a', 5, 0)\n"
        "createBox('b', '', 0.9, 0, 1, 1, 1, 0, 0, true, false, 1)\n"
        "function blockCollision() " +
        std::string(change) + " end");
    try {
      scripts().update(1.0f / 30);
      ADD_FAILURE() << change;
    } catch (const lua::LuaException& e) {
      EXPECT_NE(std::string(e.getMessage().format().c_str()).find("while the physics world steps"),
                std::string::npos)
          << change;
    }
    EXPECT_NE(body("a"), nullptr) << change;
    EXPECT_EQ(body("c"), nullptr) << change;
  }
}

TEST_F(GameLuaWorldTest, ContactsCountAgainAfterALevelThatFailedToLoad) {
  run("freshLevel('levels/missing')\n"
      "createBox('a', '', 0, 0, 1, 1, 1, 0, 0, true, false, 1) setVelocity('a', 5, 0)\n"
      "createBox('b', '', 0.9, 0, 1, 1, 1, 0, 0, true, false, 1)");
  scripts().update(1.0f / 30);
  // Block a arrives at speed 5 against a resting b, so the impact is 5 x 0.1 = 0.5. Seeing it
  // reported proves that contacts are handled again although the level load before it failed.
  EXPECT_NE(std::string(scripts().getString("hits").c_str()).find(",0.500,true;"), std::string::npos);
}

TEST_F(GameLuaWorldTest, SwitchesAndActivation) {
  run("setPhysicsSimulationScale(2) setMaxTranslation(3) enabled = isPhysicsEnabled()");
  EXPECT_TRUE(scripts().getBoolean("enabled"));
  EXPECT_EQ(b2_maxTranslation, 3.0f);
  // Box2D compares squared movement with the squared limit and then scales by the plain one, so
  // both globals have to change together.
  EXPECT_EQ(b2_maxTranslationSquared, 9.0f);
  run("loadLevel('levels/empty')");
  // These limits are globals that outlive a level, so loading one must put back 2 and 4, or one
  // level's setting would carry into the next.
  EXPECT_EQ(b2_maxTranslation, 2.0f);
  EXPECT_EQ(b2_maxTranslationSquared, 4.0f);
}

}  // namespace
