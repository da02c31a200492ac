/*
 * Steps particle systems through fixed time steps and compares the emissions and particles they
 * hold with values worked out by hand. A test takes steadyKeys() or oneEmissionKeys() and
 * overrides some keys; load() writes the merged keys as a description and builds the system from
 * it. The test then calls update() and looks at emissions(), time() and finished(). The base keys
 * switch off forces, lifetimes and kills, so an effect seen in a test comes from the keys that
 * test changes.
 */
#include "ParticleTestSupport.h"

#include <hgr/ParticleSystem.h>
#include <hgr/ParticleSystemDescription.h>
#include <math/float3x4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using hgr::ParticleSystem;
using lang::Ptr;
using math::float3;
using Keys = std::map<std::string, std::string>;

const int PLATFORM_GLES2 = 5;

// Rates and times that are exact in binary fractions, limits high enough not to matter, nothing
// that ends by itself, and no forces.
Keys steadyKeys() {
  // A stop time or lifetime of 0 means no limit. With both kill types NONE, births beyond the
  // maxima of 10 and 100 are left out instead of replacing anyone. Updating is set to always
  // because these tests rarely draw; otherwise a system would stand still after its first step.
  return {{"systemmaxemissions", "10"},
          {"systemrate", "CONSTANT 4"},
          {"systemstoptime", "CONSTANT 0"},
          {"systemlifetime", "CONSTANT 0"},
          {"emissionmaxparticles", "100"},
          {"emissionrate", "CONSTANT 8"},
          {"emissionstoptime", "CONSTANT 0"},
          {"emissionlifetime", "CONSTANT 0"},
          {"particlelifetime", "CONSTANT 0"},
          {"particlestartvelocity", "NONE"},
          {"gravity", "0"},
          {"wind", "0 0 0"},
          {"emissionlimitkill", "NONE"},
          {"systemlimitkill", "NONE"},
          {"particleupdatealways", "true"}};
}

// One emission only.
Keys oneEmissionKeys() {
  Keys keys = steadyKeys();
  keys["systemmaxemissions"] = "1";
  // This lies between the first emission, due at 0, and the second, due at 1/4. The maximum of 1
  // holds only while the first emission lives; the stop time keeps a successor from being born
  // after it, so the system can finish.
  keys["systemstoptime"] = "CONSTANT 0.1";
  return keys;
}

class ParticleSimulationTest : public particletest::ParticleTest {
 protected:
  ParticleSimulationTest() : ParticleTest(PLATFORM_GLES2) {}

  Ptr<ParticleSystem> load(const Keys& keys, const Keys& changes = {}) {
    Keys all = keys;
    // A change replaces the base value of the same key. The map compares keys as written, so a
    // change must use the lower-case spelling, or both spellings end up in the description.
    for (const auto& [key, value] : changes) all[key] = value;
    // The string returned by writeDescription() lives until the end of the full expression, so the
    // pointer from c_str() stays valid while the constructor runs.
    return new ParticleSystem(context, particletest::writeDescription("fx/fire.txt", all).c_str(), resources,
                              "", "");
  }

  static void run(ParticleSystem& system, float dt, int steps) {
    for (int i = 0; i < steps; ++i) system.update(dt);
  }

  // The ages of the emission's particles, in their order.
  static std::vector<float> particleAges(const ParticleSystem::Emission& emission) {
    std::vector<float> ages;
    for (const ParticleSystem::Particle& particle : emission.particles) ages.push_back(particle.age);
    return ages;
  }

  static std::vector<float> emissionAges(const ParticleSystem& system) {
    std::vector<float> ages;
    for (const ParticleSystem::Emission& emission : system.emissions()) ages.push_back(emission.age);
    return ages;
  }
};

// Emissions are due at 0, 1/4, 1/2 ... before the stop time; each gives birth at 0, 1/8, 1/4 ...
// from its own start, and every one counts from the moment it was due.
TEST_F(ParticleSimulationTest, EmissionsAndBirthsFollowTheirRatesUntilTheStopTime) {
  Ptr<ParticleSystem> system = load(steadyKeys(), {{"systemstoptime", "CONSTANT 1"}});
  // One emission is due at 0 and one at each step end, which gives 2, 3 and 4 at times 0.25, 0.5
  // and 0.75. The stop time itself is excluded: nothing is born at 1, and the count stays at 4.
  const int emissions[] = {2, 3, 4, 4, 4};
  for (int step = 1; step <= 5; ++step) {
    system->update(0.25f);
    const float time = 0.25f * step;
    EXPECT_EQ(system->emissions().size(), emissions[step - 1]) << time;
    EXPECT_FLOAT_EQ(system->time(), time);
    const ParticleSystem::Emission& first = system->emissions()[0];
    EXPECT_FLOAT_EQ(first.age, time);
    // At 0.25 the births at 0, 1/8 and 1/4 have happened: 1 + 8 * 0.25 = 3. Particles have no
    // lifetime here, so the count only grows, to 11 at 1.25.
    EXPECT_EQ(first.particles.size(), 1 + static_cast<int>(8 * time)) << time;
    EXPECT_FLOAT_EQ(emissionAges(*system).back(), time - 0.25f * (emissions[step - 1] - 1));
  }
  EXPECT_FALSE(system->finished());
}

TEST_F(ParticleSimulationTest, ParticlesDieAtTheirLifetimeOldestFirst) {
  Ptr<ParticleSystem> system = load(oneEmissionKeys(), {{"particlelifetime", "CONSTANT 0.5"}});
  for (int step = 1; step <= 12; ++step) {
    system->update(0.125f);
    const std::vector<float> ages = particleAges(system->emissions()[0]);
    // Step 4 ends at 0.5 with five births due, but the first particle has then reached its
    // lifetime and is removed. From there on a step adds one and removes one, which leaves the
    // ages 0.375, 0.25, 0.125 and 0.
    EXPECT_EQ(ages.size(), step < 4 ? step + 1 : 4u) << step;
    for (size_t i = 0; i < ages.size(); ++i) {
      EXPECT_LT(ages[i], 0.5f);
      // Neighbours are one birth interval apart, the older one first. A removal that moved the
      // last particle into the gap would break this order.
      if (i > 0) {
        EXPECT_FLOAT_EQ(ages[i - 1] - ages[i], 0.125f);
      }
    }
  }
}

TEST_F(ParticleSimulationTest, LifetimesAndStopTimesEndEmissionsAndTheSystem) {
  struct Case {
    const char* what;
    Keys changes;
    float endsAt;  // the system is finished from this time on
  };
  // In the second case the particle due at 0.375 outlives the stop time and dies at 0.625, and
  // 0.75 is the first step end after that. The third case sets the stop time back to 0, so only
  // the system's lifetime can end it.
  const Case cases[] = {
      {"emission lifetime", {{"emissionlifetime", "CONSTANT 1"}}, 1.0f},
      {"emission stop time, then the particles' lifetime",
       {{"emissionstoptime", "CONSTANT 0.5"}, {"particlelifetime", "CONSTANT 0.25"}},
       0.75f},
      {"system lifetime", {{"systemstoptime", "CONSTANT 0"}, {"systemlifetime", "CONSTANT 1.5"}}, 1.5f},
  };
  for (const Case& c : cases) {
    Ptr<ParticleSystem> system = load(oneEmissionKeys(), c.changes);
    for (int step = 1; step <= 8; ++step) {
      system->update(0.25f);
      // An emission that is over must leave the list in the same step in which finished() turns
      // true. The times are exact multiples of 0.25, so the comparison needs no tolerance.
      const bool ended = system->time() >= c.endsAt;
      EXPECT_EQ(system->finished(), ended) << c.what << " at " << system->time();
      EXPECT_EQ(system->emissions().isEmpty(), ended) << c.what << " at " << system->time();
    }
  }
}

// One particle born at the start, followed through half a second in one step.
TEST_F(ParticleSimulationTest, ParticlesMoveAndChangeFromTheirStartToTheirEndValues) {
  // With room for one particle and kill type NONE, the births due from 1/8 on are left out, so
  // particles[0] is the one born at time 0.
  Ptr<ParticleSystem> system = load(oneEmissionKeys(), {{"emissionmaxparticles", "1"},
                                                        {"emissionposition", "POINT 0 1 0"},
                                                        {"particlestartposition", "POINT 0 0 2"},
                                                        {"particlestartvelocity", "POINT 1 0 0"},
                                                        {"gravity", "-2"},
                                                        {"wind", "0 0 1"},
                                                        {"particlelifetime", "CONSTANT 2"},
                                                        {"particlestartsize", "CONSTANT 1"},
                                                        {"particleendsize", "CONSTANT 3"},
                                                        {"particlestartalpha", "CONSTANT 1"},
                                                        {"particleendalpha", "CONSTANT 0"},
                                                        {"particlestartcolor", "CONSTANT 1"},
                                                        {"particleendcolor", "POINT 0 0.5 1"},
                                                        {"particlespriteelasticity", "CONSTANT 0.5"},
                                                        {"particlespriterotation", "CONSTANT 0"},
                                                        {"particlespritestartrotationspeed", "CONSTANT 0"},
                                                        {"particlespriteendrotationspeed", "CONSTANT 4"},
                                                        {"particlealignedtousernormal", "false"},
                                                        {"particleusernormal", "1 0 0"}});
  math::float3x4 placement(1.0f);
  placement.setColumn(3, float3(10, 0, 0));
  // Set before the update that gives birth, so that the placement goes into the particle's
  // position: (10, 0, 0) + (0, 1, 0) + (0, 0, 2) makes a start at (10, 1, 2).
  system->setTransform(placement);
  system->update(0.5f);
  const ParticleSystem::Particle& p = system->emissions()[0].particles[0];
  EXPECT_FLOAT_EQ(p.age, 0.5f);
  // The velocity takes gravity and wind first, then carries the particle.
  EXPECT_EQ(p.velocity, float3(1, -1, 0.5f));
  // The new velocity (1, -1, 0.5) carries the particle for 0.5 from (10, 1, 2). With the velocity
  // it was born with it would end at (10.5, 1, 2) instead.
  EXPECT_EQ(p.position, float3(10.5f, 0.5f, 2.25f));
  // Age 0.5 of a lifetime of 2 is a quarter of the way, and the values are blended linearly: size
  // 1 + 0.25 * 2 = 1.5, green 1 - 0.25 * 0.5 = 0.875, rotation speed 0.25 * 4 = 1.
  EXPECT_FLOAT_EQ(p.size, 1.5f);
  EXPECT_FLOAT_EQ(p.alpha, 0.75f);
  EXPECT_EQ(p.color, float3(0.75f, 0.875f, 1.0f));
  EXPECT_FLOAT_EQ(p.elasticity, 0.5f);
  EXPECT_FLOAT_EQ(p.rotationSpeed, 1.0f);
  EXPECT_FLOAT_EQ(p.rotation, 0.0f);  // the speed it had at the step's start
  EXPECT_EQ(p.basis.getColumn(2), float3(1, 0, 0));
}

TEST_F(ParticleSimulationTest, TextureFramesFollowTheAnimationType) {
  struct Case {
    const char* animation;
    const char* lifeTime;
    float age;
    int frame;
  };
  // 4 frames at 10 a second.
  const Case cases[] = {
      {"LOOP", "CONSTANT 0", 0.25f, 2}, {"LOOP", "CONSTANT 0", 0.5f, 1},   {"LIFE", "CONSTANT 2", 1.0f, 2},
      {"LIFE", "CONSTANT 2", 1.75f, 3}, {"LIFE", "CONSTANT 0", 0.875f, 0},
  };
  for (const Case& c : cases) {
    Ptr<ParticleSystem> system = load(oneEmissionKeys(), {{"emissionmaxparticles", "1"},
                                                          {"textureanimation", c.animation},
                                                          {"textureframes", "4"},
                                                          {"textureframerate", "10"},
                                                          {"particlelifetime", c.lifeTime}});
    run(*system, 0.125f, static_cast<int>(c.age / 0.125f));
    EXPECT_EQ(system->emissions()[0].particles[0].frame, c.frame) << c.animation << " " << c.age;
  }
}

// RANDOM starts each particle on a random frame and draws a new one at each tick of the frame rate.
TEST_F(ParticleSimulationTest, RandomFramesChangeOnlyAtTheFrameRate) {
  std::srand(3);
  const auto frames = [](const ParticleSystem& system) {
    std::vector<int> shown;
    for (const ParticleSystem::Particle& particle : system.emissions()[0].particles)
      shown.push_back(particle.frame);
    return shown;
  };
  for (const char* rate : {"0", "10"}) {
    // 64 particles born in the first step.
    Ptr<ParticleSystem> system = load(oneEmissionKeys(), {{"emissionrate", "CONSTANT 2048"},
                                                          {"emissionmaxparticles", "64"},
                                                          {"textureanimation", "RANDOM"},
                                                          {"textureframes", "9"},
                                                          {"textureframerate", rate}});
    // By 1/32, 2048 / 32 + 1 = 65 births are due and 64 fit. No particle is older than 1/32, which
    // is less than a tick of 1/10, so these are still the frames drawn at birth.
    system->update(1.0f / 32);
    const std::vector<int> first = frames(*system);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 4u) << rate;
    EXPECT_LT(*std::max_element(first.begin(), first.end()), 9) << rate;
    system->update(0.25f);
    const std::vector<int> later = frames(*system);
    int changed = 0;
    for (size_t i = 0; i < later.size(); ++i) changed += later[i] != first[i];
    // The emission is full and kills no one, so index i is the same particle in both lists. At
    // rate 10 each has passed two ticks and shows its old frame again by chance about once in
    // nine, so some 57 of the 64 should change; 32 leaves wide room.
    EXPECT_TRUE(std::string(rate) == "0" ? changed == 0 : changed > 32) << rate << ": " << changed;
  }
}

// Nine particles due, room for four; and five emissions due, room for two.
TEST_F(ParticleSimulationTest, KillTypesDecideWhoGoesAtTheLimits) {
  struct Case {
    const char* kill;
    std::vector<float> particleAges;  // empty: any four, the newest among them
    std::vector<float> emissionAges;
  };
  // NONE turns newcomers away, so the first four particles stay, with ages from 1 down to 0.625.
  // OLDEST removes the head of the list for each newcomer, which leaves the last four births.
  const Case cases[] = {
      {"NONE", {1.0f, 0.875f, 0.75f, 0.625f}, {1.0f, 0.75f}},
      {"OLDEST", {0.375f, 0.25f, 0.125f, 0.0f}, {0.25f, 0.0f}},
      {"RANDOM", {}, {}},
  };
  for (const Case& c : cases) {
    std::srand(5);
    Ptr<ParticleSystem> particles =
        load(oneEmissionKeys(), {{"emissionmaxparticles", "4"}, {"emissionlimitkill", c.kill}});
    run(*particles, 0.125f, 8);
    const std::vector<float> ages = particleAges(particles->emissions()[0]);
    Ptr<ParticleSystem> emissions =
        load(steadyKeys(), {{"systemmaxemissions", "2"}, {"systemlimitkill", c.kill}});
    run(*emissions, 0.25f, 4);
    if (!c.particleAges.empty()) {
      EXPECT_EQ(ages, c.particleAges) << c.kill;
      EXPECT_EQ(emissionAges(*emissions), c.emissionAges) << c.kill;
      continue;
    }
    EXPECT_EQ(ages.size(), 4u);
    // Which of the older ones remain depends on the draws, but the last birth falls exactly on the
    // final step end and must be there with age 0.
    EXPECT_EQ(*std::min_element(ages.begin(), ages.end()), 0.0f);
    const std::vector<float> emissionAgesLeft = emissionAges(*emissions);
    EXPECT_EQ(emissionAgesLeft.size(), 2u);
    EXPECT_EQ(*std::min_element(emissionAgesLeft.begin(), emissionAgesLeft.end()), 0.0f);
  }
}

// Births and deaths, kills and ended emissions all reuse the storage that loading reserved.
TEST_F(ParticleSimulationTest, UpdatesStayInTheReservedStorage) {
  Ptr<ParticleSystem> system = load(steadyKeys(), {{"systemmaxemissions", "3"},
                                                   {"systemlimitkill", "OLDEST"},
                                                   {"emissionmaxparticles", "5"},
                                                   {"emissionlimitkill", "RANDOM"},
                                                   {"emissionlifetime", "RANGE 0.5 2"},
                                                   {"particlelifetime", "RANGE 0.1 1"}});
  lang::Array<ParticleSystem::Emission>& emissions = system->emissions();
  const auto storage = [&] {
    const int live = emissions.size();
    // Slots past the live count keep their particle arrays, so growing to 3 for a moment brings
    // them into view. The live count has to be put back, or the next update would take ended
    // emissions for live ones.
    emissions.resize(3);
    // A set, because emissions may change slots when others end or are killed; the same three
    // arrays must be there in whatever order.
    std::set<const ParticleSystem::Particle*> particleStorage;
    for (const ParticleSystem::Emission& emission : emissions)
      particleStorage.insert(emission.particles.data());
    emissions.resize(live);
    return std::make_pair(emissions.data(), particleStorage);
  };
  const auto reserved = storage();
  EXPECT_EQ(reserved.second.size(), 3u);
  for (int step = 0; step < 40; ++step) {
    system->update(0.1f);
    ASSERT_EQ(storage(), reserved) << step;
    for (const ParticleSystem::Emission& emission : emissions) ASSERT_LE(emission.particles.size(), 5);
  }
}

TEST_F(ParticleSimulationTest, RestartBeginsAgainAndACopyRunsOnItsOwn) {
  Ptr<ParticleSystem> system = load(steadyKeys());
  run(*system, 0.25f, 3);
  Ptr<ParticleSystem> copy = static_cast<ParticleSystem*>(system->clone());
  // The source holds four emissions at this point, but the copy starts empty and its first step
  // yields two, as a newly loaded system's does.
  EXPECT_TRUE(copy->emissions().isEmpty());
  copy->update(0.25f);
  EXPECT_EQ(copy->emissions().size(), 2);
  EXPECT_EQ(system->emissions().size(), 4);

  system->restart();
  EXPECT_TRUE(system->emissions().isEmpty());
  EXPECT_EQ(system->time(), 0.0f);
  system->update(0.25f);
  // The ages of a first step: restart() resets the emission schedule too, not just the clock and
  // the list.
  EXPECT_EQ(emissionAges(*system), (std::vector<float>{0.25f, 0.0f}));
}

// Without particleUpdateAlways a system is updated while its owner draws it, and before it has
// anything to draw.
TEST_F(ParticleSimulationTest, UpdatesWaitForTheSystemToBeDrawnUnlessAlways) {
  for (const char* always : {"false", "true"}) {
    Ptr<ParticleSystem> system = load(steadyKeys(), {{"particleupdatealways", always}});
    system->update(0.25f);
    system->update(0.25f);
    // The first update runs in both cases, since there is nothing to draw yet. The second finds
    // emissions that nobody has drawn, and only "true" lets it through.
    const float notDrawn = std::string(always) == "true" ? 0.5f : 0.25f;
    EXPECT_EQ(system->time(), notDrawn) << always;
    system->render(context, &camera, 0);
    EXPECT_EQ(system->renderMark(), 0.0f);
    // Drawing set the mark to 0, so this step runs in both cases and adds its 0.25 to the mark.
    // With "false" the next step, with no draw in between, is skipped.
    system->update(0.25f);
    EXPECT_EQ(system->time(), notDrawn + 0.25f) << always;
    EXPECT_EQ(system->renderMark(), 0.25f);
    system->update(0.25f);
    EXPECT_EQ(system->time(), notDrawn + (std::string(always) == "true" ? 0.5f : 0.25f)) << always;
  }
}

TEST_F(ParticleSimulationTest, StepsThatAreNoTimeAndRatesBeyondReasonAreHarmless) {
  Ptr<ParticleSystem> system = load(steadyKeys());
  for (float dt :
       {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    system->update(dt);
  EXPECT_EQ(system->time(), 0.0f);
  // Not even the emission due at 0 is born, so such a step is dropped as a whole. A single
  // infinite or NaN step added to the clock could not be undone by later ones.
  EXPECT_TRUE(system->emissions().isEmpty());

  Ptr<ParticleSystem> flood = load(steadyKeys(), {{"systemrate", "CONSTANT 1e30"},
                                                  {"emissionrate", "CONSTANT 1e30"},
                                                  {"systemmaxemissions", "3"},
                                                  {"emissionmaxparticles", "7"}});
  // Some 1e33 births are due in a step, more than an int can count or a loop can visit, so the
  // work has to be bounded by the limits and not by the number due.
  run(*flood, 1000.0f, 3);
  EXPECT_EQ(flood->emissions().size(), 3);
  for (const ParticleSystem::Emission& emission : flood->emissions()) EXPECT_EQ(emission.particles.size(), 7);

  // Ages beyond what a frame tick can count still show a frame of the texture.
  Ptr<ParticleSystem> old = load(oneEmissionKeys(), {{"textureframerate", "100"}, {"textureframes", "4"}});
  // The step is finite and so accepted, but times the frame rate it overflows a float, and the
  // second step takes the age itself to infinity. Converting such a value to int is undefined in
  // C++, so the frame must be bounded first.
  run(*old, 3e38f, 2);
  for (const ParticleSystem::Particle& particle : old->emissions()[0].particles) {
    EXPECT_GE(particle.frame, 0);
    EXPECT_LT(particle.frame, 4);
  }

  Ptr<ParticleSystem> idle = load(steadyKeys(), {{"systemrate", "CONSTANT 0"}});
  idle->update(1.0f);
  EXPECT_EQ(idle->emissions().size(), 1);  // the first emission is due at the start
  EXPECT_FALSE(idle->finished());
}

}  // namespace
