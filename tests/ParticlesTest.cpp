// Sprite particles: definitions read once from particleTable, bursts under the soft and hard
// limits, the frame's motion, scaling, animation and expiry, and the level load's reset.

#include "PhysicsTestSupport.h"

#include <Particles.h>
#include <WorldSettings.h>

#include <lang/Math.h>
#include <lang/OutOfMemoryException.h>
#include <math/RandomUtil.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using gametest::GameFixture;

const char* const SYSTEMS = R"(
particles = {
  dust = { sheet = 'sheet', sprites = { 'a', 'b', 'c', 'd' }, lifeTime = 2, animation = 'lifeTime',
           randomizeBirthPosition = false, minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 1, maxScaleEnd = 1,
           angleMinEmitter = 0, angleMaxEmitter = 0 },
  fixed = { sheet = 'sheet', sprites = { 'a' }, lifeTime = 1, randomizeBirthPosition = false,
            minVel = 10, maxVel = 10, gravityX = 2, gravityY = 4, minAngleVel = 1, maxAngleVel = 1,
            minScaleBegin = 1, maxScaleBegin = 1, minScaleEnd = 3, maxScaleEnd = 3,
            angleMinEmitter = 0, angleMaxEmitter = 0 },
  still = { sprites = { 'a' }, lifeTime = 10, randomizeBirthPosition = false },
  short = { sprites = { 'a' }, lifeTime = 0.5, randomizeBirthPosition = false },
  long = { sprites = { 'a' }, lifeTime = 5, randomizeBirthPosition = false },
  spread = { sheet = 'sheet', sprites = { 'a', 'b', 'c' }, lifeTime = 1, minVel = -5, maxVel = 5,
             minAngleVel = -1, maxAngleVel = 2, minScaleBegin = 0.5, maxScaleBegin = 1.5,
             minScaleEnd = 2, maxScaleEnd = 3 },
  oneAngle = { sprites = { 'a' }, lifeTime = 1, angleMinEmitter = 10 },
  bothAngles = { sprites = { 'a' }, lifeTime = 1, angleMinEmitter = 10, angleMaxEmitter = 20 },
  textAngles = { sprites = { 'a' }, lifeTime = 1, angleMinEmitter = '10', angleMaxEmitter = 'x' },
  empty = { sprites = {} },
  spriteless = { lifeTime = 1 },
  odd = { sprites = { 'a', 'b', [5] = 'e' }, sheet = 7, animation = 'lifetime', lifeTime = '3',
          randomizeBirthPosition = 'no' },
}
)";

class ParticlesTest : public GameFixture {
 protected:
  void SetUp() override {
    writeGameLogic(gametest::RECORDING_COLLISIONS);
    writeDataFile("scripts/particles.lua", SYSTEMS);
    writeDataFile("levels/empty.lua", "filename = 'empty.lua'");
    start();
    run("freshLevel()");
  }

  Particles& particles() { return scripts().particles(); }
  const std::vector<Particles::ParticleData>& live() { return particles().liveParticles(); }
  int liveCount() { return live().size(); }
  // particles.addParticles(name, count, x, y, width, height, angle, force) with the arguments given.
  void add(const std::string& arguments) { run("_G.particles.addParticles(" + arguments + ")"); }
  // count particles of the still system, forced, at (0, -10).
  void fill(int count) { add("'still', " + std::to_string(count) + ", 0, -10, 0, 0, 0, true"); }
};

TEST_F(ParticlesTest, ScriptsFindTheGlobalParticlesWithItsThreeFunctions) {
  for (const char* function : {"addParticles", "setSoftLimit", "setHardLimit"})
    EXPECT_EQ(errorOf(std::string("_G.assert(_G.type(_G.particles.") + function + ") == 'function')"), "")
        << function;
  EXPECT_EQ(particles().softLimit(), 40);
  EXPECT_EQ(particles().softLimitRatio(), 0.5f);
  EXPECT_EQ(particles().hardLimit(), 125);
}

// Bursts above the soft limit are halved, then cut at the hard limit; forced ones are whole.
TEST_F(ParticlesTest, LimitsScaleAndCutBurstsUnlessForced) {
  struct Case {
    int live;
    const char* count;
    bool force;
    int emitted;
  } cases[] = {
      {30, "20", false, 10}, {120, "20", false, 5}, {125, "20", false, 0}, {130, "20", false, 0},
      {30, "20", true, 20},  {120, "20", true, 20}, {130, "20", true, 20}, {39, "3", false, 2},
      {0, "0", false, 0},    {0, "-5", false, 0},   {0, "0", true, 0},     {0, "2.5", true, 3},
      {0, "3", true, 3},     {0, "0/0", false, 0},  {0, "0/0", true, 0},   {0, "40", false, 40},
      {0, "41", false, 21},  {100, "30", true, 30}, {124, "1", false, 1},
  };
  for (const Case& c : cases) {
    particles().clearAll();
    fill(c.live);
    add(std::string("'still', ") + c.count + ", 0, -10, 0, 0, 0, " + (c.force ? "true" : "false"));
    EXPECT_EQ(liveCount() - c.live, c.emitted)
        << c.live << " live, " << c.count << (c.force ? " forced" : "");
  }
}

TEST_F(ParticlesTest, LimitsAreTruncatedCountsAndTheRatioAsGiven) {
  struct Case {
    const char* call;
    int soft, hard;
    float ratio;
  } cases[] = {
      {"setSoftLimit(10.9, 0.25)", 10, 125, 0.25f},
      {"setSoftLimit(-3.5, 2)", -3, 125, 2.0f},
      {"setHardLimit(60.99)", 40, 60, 0.5f},
      {"setHardLimit(0/0)", 40, 0, 0.5f},         // NaN truncates to 0
      {"setHardLimit(1e30)", 40, INT_MAX, 0.5f},  // saturated
      {"setSoftLimit(-1e30, 1)", INT_MIN, 125, 1.0f},
  };
  for (const Case& c : cases) {
    run(std::string("_G.particles.setSoftLimit(40, 0.5) _G.particles.setHardLimit(125) _G.particles.") +
        c.call);
    EXPECT_EQ(particles().softLimit(), c.soft) << c.call;
    EXPECT_EQ(particles().hardLimit(), c.hard) << c.call;
    EXPECT_EQ(particles().softLimitRatio(), c.ratio) << c.call;
  }
  // New limits at work: above 10 bursts are quartered, and nothing passes 12.
  run("_G.particles.setSoftLimit(10, 0.25) _G.particles.setHardLimit(12)");
  add("'still', 8, 0, -10, 0, 0, 0, false");
  EXPECT_EQ(liveCount(), 8);
  add("'still', 8, 0, -10, 0, 0, 0, false");  // 16 > 10: 2
  EXPECT_EQ(liveCount(), 10);
  add("'still', 40, 0, -10, 0, 0, 0, false");  // 10 after the ratio, then cut to 2
  EXPECT_EQ(liveCount(), 12);
  EXPECT_NE(errorOf("_G.particles.setSoftLimit(1)").find("Excepted type"), std::string::npos);
  EXPECT_NE(errorOf("_G.particles.setHardLimit('5')").find("Excepted type"), std::string::npos);
  EXPECT_EQ(particles().hardLimit(), 12);
}

// A level load empties the list and restores the limits; definitions stay as first read.
TEST_F(ParticlesTest, LevelLoadEmptiesTheListAndResetsTheLimitsButKeepsDefinitions) {
  add("'fixed', 3, 0, -10, 0, 0, 0, true");
  run("_G.particles.setSoftLimit(5, 0.1) _G.particles.setHardLimit(7)");
  run("particleTable.particles.fixed.lifeTime = 99");
  particles().clearAll();
  EXPECT_EQ(liveCount(), 0);
  EXPECT_EQ(particles().softLimit(), 5);  // clearAll leaves the limits
  EXPECT_EQ(particles().hardLimit(), 7);
  add("'fixed', 3, 0, -10, 0, 0, 0, true");
  run("freshLevel()");
  EXPECT_EQ(liveCount(), 0);
  EXPECT_EQ(particles().softLimit(), 40);
  EXPECT_EQ(particles().softLimitRatio(), 0.5f);
  EXPECT_EQ(particles().hardLimit(), 125);
  add("'fixed', 1, 0, -10, 0, 0, 0, false");
  ASSERT_EQ(liveCount(), 1);
  EXPECT_EQ(particles().systemOf(live()[0]).lifeTime, 1.0f);  // read once, before the change and the reload
}

TEST_F(ParticlesTest, DefinitionsAreReadFieldByField) {
  add("'odd', 1, 0, -10, 0, 0, 0, true");
  const Particles::ParticleSystemData* odd = particles().system("odd");
  ASSERT_NE(odd, nullptr);
  EXPECT_STREQ(odd->name.c_str(), "odd");
  EXPECT_STREQ(odd->sheet.c_str(), "7");     // a number reads as its text
  EXPECT_FALSE(odd->animateOverLifeTime);    // only "lifeTime" exactly
  EXPECT_TRUE(odd->randomizeBirthPosition);  // not a boolean: true
  EXPECT_EQ(odd->lifeTime, 3.0f);            // a numeric string is a number
  EXPECT_EQ(odd->minVel, 0.0f);              // missing: 0
  // Indices 1 to the number of entries (3): the hole at 3 reads as the empty name.
  ASSERT_EQ(odd->sprites.size(), 3);
  EXPECT_STREQ(odd->sprites[2].c_str(), "");
  const Particles::ParticleSystemData* dust = nullptr;
  add("'dust', 1, 0, -10, 0, 0, 0, true");
  dust = particles().system("dust");
  ASSERT_NE(dust, nullptr);
  EXPECT_TRUE(dust->animateOverLifeTime);
  EXPECT_FALSE(dust->randomizeBirthPosition);
  EXPECT_EQ(particles().system("fixed"), nullptr);  // not emitted yet
}

TEST_F(ParticlesTest, DefinitionsThatCannotBeReadRaiseAndAreReadAgainNextTime) {
  struct Case {
    const char* chunk;
    const char* name;
    const char* message;
  } cases[] = {
      {"", "ghost", "Tried to get value ghost from table, but type was NIL instead of TABLE"},
      {"", "spriteless", "Tried to get value sprites from table, but type was NIL instead of TABLE"},
      {"particleTable.particles.bad = 5", "bad",
       "Tried to get value bad from table, but type was NUMBER instead "
       "of TABLE"},
      {"particleTable.particles = nil", "still",
       "Tried to get value particles from table, but type was NIL "
       "instead of TABLE"},
      {"particleTable = 'x'", "still",
       "Tried to get value particleTable from table, but type was STRING instead "
       "of TABLE"},
  };
  for (const Case& c : cases) {
    run("freshLevel()");
    run(c.chunk);
    EXPECT_EQ(errorOf(std::string("_G.particles.addParticles('") + c.name + "', 2, 0, -10, 0, 0, 0, true)"),
              c.message);
    EXPECT_EQ(liveCount(), 0) << c.name;
    EXPECT_EQ(particles().system(c.name), nullptr) << c.name;
  }
  // Once the table is right, the name is read again.
  run("freshLevel() particleTable.particles.ghost = { sprites = { 'a' }, lifeTime = 4 }");
  add("'ghost', 2, 0, -10, 0, 0, 0, true");
  EXPECT_EQ(liveCount(), 2);
  // Arguments are read strictly, before anything is emitted.
  for (const char* call : {"'ghost', 1, 0, 0, 0, 0, 0", "'ghost', '1', 0, 0, 0, 0, 0, true",
                           "5, 1, 0, 0, 0, 0, 0, true", "'ghost', 1, 0, 0, 0, 0, 0, 1"})
    EXPECT_NE(errorOf(std::string("_G.particles.addParticles(") + call + ")").find("Excepted type"),
              std::string::npos)
        << call;
  EXPECT_EQ(liveCount(), 2);
}

// Our choice for a definition with nothing to show: an empty list emits nothing, without an error;
// sprites whose sheet or names are not loaded make particles that live but are not drawn.
TEST_F(ParticlesTest, DefinitionsWithoutSpritesToShowEmitNothingOrInvisibleParticles) {
  EXPECT_EQ(errorOf("_G.particles.addParticles('empty', 5, 0, -10, 0, 0, 0, true)"), "");
  EXPECT_EQ(liveCount(), 0);
  ASSERT_NE(particles().system("empty"), nullptr);
  EXPECT_EQ(particles().system("empty")->sprites.size(), 0);
  add("'spread', 5, 0, -10, 0, 0, 0, true");  // its sheet is not loaded
  ASSERT_EQ(liveCount(), 5);
  for (const Particles::ParticleData& p : live()) EXPECT_EQ(particles().spriteOf(p), nullptr);
  scripts().update(0.1f);  // physics is off: nothing moves
  run("setPhysicsEnabled(true)");
  scripts().update(0.1f);
  run("drawParticlesNative() drawGameNative()");  // on the null context: drawn without a sprite to use
  EXPECT_EQ(liveCount(), 5);
}

// Velocity first, then the position with the new velocity; angle, scale over the lifetime.
TEST_F(ParticlesTest, UpdateMovesTurnsAndScales) {
  add("'fixed', 1, 3, -100, 50, 50, 1, true");
  ASSERT_EQ(liveCount(), 1);
  const Particles::ParticleData& p = live()[0];
  EXPECT_EQ(p.x, 3.0f);  // not randomized: exactly at the emitter, whatever its size and angle
  EXPECT_EQ(p.y, -100.0f);
  EXPECT_EQ(p.vx, 10.0f);
  EXPECT_EQ(p.angle, 0.0f);
  EXPECT_EQ(p.scale, 1.0f);
  EXPECT_EQ(particles().frameOf(p), 1);
  EXPECT_STREQ(particles().systemOf(p).name.c_str(), "fixed");
  EXPECT_STREQ(particles().spriteNameOf(p).c_str(), "a");
  particles().update(0.5f);
  EXPECT_FLOAT_EQ(p.vx, 11.0f);
  EXPECT_FLOAT_EQ(p.vy, 12.0f);
  EXPECT_FLOAT_EQ(p.x, 3.0f + 5.5f);
  EXPECT_FLOAT_EQ(p.y, -100.0f + 6.0f);
  EXPECT_FLOAT_EQ(p.angle, 0.5f);
  EXPECT_FLOAT_EQ(p.scale, 2.0f);
  EXPECT_FLOAT_EQ(p.age, 0.5f);
}

// Lifetime 2 s over four sprites: each shows for 0.5 s, its end included; at 2.25 s it is gone.
TEST_F(ParticlesTest, AnimatedParticlesStepThroughTheirSpritesOverTheirLifetime) {
  add("'dust', 1, 0, -10, 0, 0, 0, false");
  const char* expected[] = {"a", "a", "b", "b", "c", "c", "d", "d"};
  EXPECT_STREQ(particles().spriteNameOf(live()[0]).c_str(), "a");
  for (int step = 0; step < 8; ++step) {
    particles().update(0.25f);
    ASSERT_EQ(liveCount(), 1) << step;
    EXPECT_STREQ(particles().spriteNameOf(live()[0]).c_str(), expected[step]) << "age " << 0.25f * (step + 1);
    EXPECT_EQ(particles().frameOf(live()[0]), expected[step][0] - 'a' + 1);
  }
  particles().update(0.25f);
  EXPECT_EQ(liveCount(), 0);
}

// What gone particles showed is let go of and reused: later particles show their own system and
// sprite, whatever came and went before them.
TEST_F(ParticlesTest, WhatGoneParticlesShowedIsReusedForOthers) {
  add("'short', 1, 0, -10, 0, 0, 0, true");
  particles().update(1.0f);
  ASSERT_EQ(liveCount(), 0);
  add("'dust', 1, 0, -10, 0, 0, 0, true");
  add("'long', 1, 0, -10, 0, 0, 0, true");
  particles().update(0.75f);  // the dust shows its second sprite
  ASSERT_EQ(liveCount(), 2);
  add("'dust', 1, 0, -10, 0, 0, 0, true");
  add("'short', 1, 0, -10, 0, 0, 0, true");
  const char* const expected[][2] = {{"dust", "b"}, {"long", "a"}, {"dust", "a"}, {"short", "a"}};
  ASSERT_EQ(liveCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(particles().systemOf(live()[i]).name.c_str(), expected[i][0]) << i;
    EXPECT_STREQ(particles().spriteNameOf(live()[i]).c_str(), expected[i][1]) << i;
  }
}

TEST_F(ParticlesTest, ParticlesBelowTheGroundLineAreDroppedByTheirLastPosition) {
  add("'still', 1, 0, 0, 0, 0, 0, true");
  add("'still', 1, 0, 0.001, 0, 0, 0, true");
  add("'fixed', 1, 0, -1, 0, 0, 0, true");  // will fall below 0 during this update, dropped at the next
  particles().update(0.1f);
  ASSERT_EQ(liveCount(), 2);
  EXPECT_EQ(live()[0].y, 0.0f);
  EXPECT_GT(live()[1].y, 0.0f);
  particles().update(0.1f);
  EXPECT_EQ(liveCount(), 1);
  EXPECT_STREQ(particles().systemOf(live()[0]).name.c_str(), "still");
}

// The particles that stay keep their order, however many go in one frame.
TEST_F(ParticlesTest, ExpiredParticlesGoAndTheOthersKeepTheirOrder) {
  for (int i = 0; i < 40; ++i)
    add(std::string(i % 3 == 0 ? "'long'" : "'short'") + ", 1, " + std::to_string(i) +
        ", -10, 0, 0, 0, true");
  particles().update(1.0f);
  ASSERT_EQ(liveCount(), 14);
  for (int i = 0; i < liveCount(); ++i) {
    EXPECT_EQ(live()[i].x, float(3 * i));
    EXPECT_STREQ(particles().systemOf(live()[i]).name.c_str(), "long");
  }
}

// Half of a large burst expiring at once at the front of the list: the other half stays whole and
// in order (bench-game_drawing measures what the pass costs).
TEST_F(ParticlesTest, AMassExpiryKeepsTheRestInOrder) {
  add("'short', 5000, 0, -10, 0, 0, 0, true");
  for (int i = 0; i < 3; ++i) add("'long', 1, " + std::to_string(i) + ", -10, 0, 0, 0, true");
  add("'short', 5000, 0, -10, 0, 0, 0, true");
  particles().update(1.0f);
  ASSERT_EQ(liveCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(live()[i].x, float(i));
}

TEST_F(ParticlesTest, ARunawayForcedBurstStopsAtTheListsLimit) {
  fill(10);
  EXPECT_THROW(add("'still', 1/0, 0, -10, 0, 0, 0, true"), lang::OutOfMemoryException);
  EXPECT_EQ(liveCount(), WorldSettings::MAX_LIVE_PARTICLES);  // the ones emitted before stay
  particles().clearAll();
  EXPECT_EQ(liveCount(), 0);
}

// Randomized birth points lie in the width x height rectangle turned by the angle; emitter angles
// need both bounds to be numbers, else 0 to 360 degrees.
TEST_F(ParticlesTest, RandomValuesLieInTheirRanges) {
  add("'spread', 500, 100, -100, 40, 10, 0, true");
  add("'spread', 500, 100, -100, 40, 10, " + std::to_string(lang::Math::PI / 2) + ", true");
  ASSERT_EQ(liveCount(), 1000);
  for (int i = 0; i < 1000; ++i) {
    const Particles::ParticleData& p = live()[i];
    const float along = i < 500 ? p.x - 100 : p.y + 100, across = i < 500 ? p.y + 100 : 100 - p.x;
    EXPECT_LE(std::fabs(along), 20.0001f) << i;
    EXPECT_LE(std::fabs(across), 5.0001f) << i;
    EXPECT_GE(p.vx, -5.0f);
    EXPECT_LE(p.vy, 5.0f);
    EXPECT_GE(p.angleVel, -1.0f);
    EXPECT_LE(p.angleVel, 2.0f);
    EXPECT_GE(p.scaleBegin, 0.5f);
    EXPECT_LE(p.scaleEnd, 3.0f);
    EXPECT_EQ(p.scale, p.scaleBegin);
    EXPECT_GE(p.angle, 0.0f);
    EXPECT_LE(p.angle, 2 * lang::Math::PI + 1e-5f);
  }
  struct Case {
    const char* name;
    float low, high;  // degrees
  } cases[] = {{"oneAngle", 0, 360}, {"bothAngles", 10, 20}, {"textAngles", 0, 360}, {"spread", 0, 360}};
  for (const Case& c : cases) {
    particles().clearAll();
    add(std::string("'") + c.name + "', 300, 0, -10, 0, 0, 0, true");
    float lowest = 1e9f, highest = -1e9f;
    for (const Particles::ParticleData& p : live()) {
      lowest = std::min(lowest, p.angle * 180 / lang::Math::PI);
      highest = std::max(highest, p.angle * 180 / lang::Math::PI);
    }
    EXPECT_GE(lowest, c.low - 0.001f) << c.name;
    EXPECT_LE(highest, c.high + 0.001f) << c.name;
    EXPECT_GT(highest - lowest, (c.high - c.low) * 0.9f) << c.name;
  }
}

// The draws, in order: birth position (2), velocity (2), rotation, angular velocity, scales (2),
// sprite (1, when not animated).
TEST_F(ParticlesTest, RandomNumbersAreDrawnInTheSpecifiedOrder) {
  std::srand(1234);
  add("'spread', 1, 100, -100, 40, 10, 0.5, true");
  std::srand(1234);
  std::vector<float> r(9);
  for (float& value : r) value = math::RandomUtil::random();
  ASSERT_EQ(liveCount(), 1);
  const Particles::ParticleData& p = live()[0];
  const float dx = (r[0] - 0.5f) * 40, dy = (r[1] - 0.5f) * 10;
  EXPECT_FLOAT_EQ(p.x, 100 + dx * std::cos(0.5f) - dy * std::sin(0.5f));
  EXPECT_FLOAT_EQ(p.y, -100 + dx * std::sin(0.5f) + dy * std::cos(0.5f));
  EXPECT_FLOAT_EQ(p.vx, -5 + r[2] * 10);
  EXPECT_FLOAT_EQ(p.vy, -5 + r[3] * 10);
  EXPECT_FLOAT_EQ(p.angle, r[4] * 360 * lang::Math::PI / 180);
  EXPECT_FLOAT_EQ(p.angleVel, -1 + r[5] * 3);
  EXPECT_FLOAT_EQ(p.scaleBegin, 0.5f + r[6]);
  EXPECT_FLOAT_EQ(p.scaleEnd, 2 + r[7]);
  EXPECT_EQ(particles().spriteIndexOf(p), int(r[8] * 3));
  EXPECT_EQ(particles().frameOf(p), 1);
  // An animated particle draws no number for its sprite, which is the first.
  std::srand(99);
  add("'dust', 1, 0, -10, 0, 0, 0, true");
  EXPECT_STREQ(particles().spriteNameOf(live()[1]).c_str(), "a");
  std::srand(99);
  for (int i = 0; i < 6; ++i) math::RandomUtil::random();
  const float next = math::RandomUtil::random();
  std::srand(99);
  add("'dust', 1, 0, -10, 0, 0, 0, true");
  EXPECT_EQ(math::RandomUtil::random(), next);
}

// In the frame, the particles advance after the scripts' update and only while physics is on.
TEST_F(ParticlesTest, TheFrameAdvancesParticlesAfterTheScriptsWhilePhysicsIsOn) {
  run("function update(dt) if emit then _G.particles.addParticles('still', 1, 0, -10, 0, 0, 0, true) end "
      "end");
  run("emit = true");
  scripts().update(0.1f);
  ASSERT_EQ(liveCount(), 1);
  EXPECT_EQ(live()[0].age, 0.0f);  // physics off: emitted, not advanced
  run("setPhysicsEnabled(true)");
  scripts().update(0.1f);
  ASSERT_EQ(liveCount(), 2);
  EXPECT_FLOAT_EQ(live()[0].age, 0.1f);
  EXPECT_FLOAT_EQ(live()[1].age, 0.1f);  // emitted in this frame's update, then advanced
  run("emit = false function update(dt) setPhysicsEnabled(false) end");
  scripts().update(0.1f);  // switched off by the scripts: the flag is read after them
  EXPECT_FLOAT_EQ(live()[1].age, 0.1f);
}

}  // namespace
