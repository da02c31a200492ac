// One update of 10,000 live particles (ten emissions of a thousand) through hgr::ParticleSystem, beside a
// plain struct-of-arrays loop doing the same work: ageing with the death check, gravity and wind, motion,
// size, colour, alpha and rotation changes, and the looping texture frame.
#include "GlTestSurface.h"
#include "RatioReporter.h"
#include "TestImages.h"

#include <gr/ogles/EGL_Context.h>
#include <hgr/DefaultResourceManager.h>
#include <hgr/Globals.h>
#include <hgr/ParticleSystem.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times one step of the same particle load in two ways and registers the two timings as a pair.
// The engine side loads a description file written at run time, spends one untimed update on the
// births, then times further updates of the full population. The baseline fills ParticleArrays to
// the same count and times its update loop, passing the surviving count from one step to the next.
// Both report 10,000 items per iteration whatever happens, so each also checks that its population
// is whole.
const int kEmissions = 10;
const int kParticlesPerEmission = 1000;
const int kParticles = kEmissions * kParticlesPerEmission;
const float kStep = 1.0f / 60;
const float kGravity = -9.5f;
const float kWind[3] = {1.0f, 0.0f, -2.0f};
const float kFrameRate = 10.0f;
const int kFrames = 16;

// Every emission begins in the first update and gives birth to all its particles in it; they live on.
// Written beside its texture; answers its path.
std::string writeDescription() {
  // The path must contain a slash: for "/tmp/x/spark.png" the folder is "/tmp/x", and the
  // texturename line below skips the slash to write "spark.png".
  const std::string texture = testimages::writePng("spark.png", 4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
  const std::string folder = texture.substr(0, texture.rfind('/'));
  const std::string path = folder + "/sparks.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned. The rates leave ample room for the limits: 100000 x 0.001 is 100 against 10
  // emissions, and 10000000 x 0.001 is 10,000 against 1,000 particles.
  std::ofstream(path) << "systemmaxemissions=" << kEmissions << "\n"
                      << "systemrate=CONSTANT 100000\n"
                         "systemstoptime=CONSTANT 0.001\n"
                         "systemlifetime=CONSTANT 0\n"
                         "systemlimitkill=NONE\n"
                      << "emissionmaxparticles=" << kParticlesPerEmission << "\n"
                      << "emissionrate=CONSTANT 10000000\n"
                         "emissionstoptime=CONSTANT 0.001\n"
                         "emissionlifetime=CONSTANT 0\n"
                         "emissionposition=BOX -1 -1 -1 1 1 1\n"
                         "emissionlimitkill=NONE\n"
                         "particlelifetime=CONSTANT 100000\n"
                         "particlestartvelocity=SPHERE 0 0 0 1 0.5\n"
                         "particlestartposition=NONE\n"
                         "particlestartsize=RANGE 1 2\n"
                         "particleendsize=CONSTANT 0\n"
                         "particlestartalpha=CONSTANT 1\n"
                         "particleendalpha=CONSTANT 0\n"
                         "particlestartcolor=CONSTANT 1\n"
                         "particleendcolor=POINT 1 0.5 0\n"
                         "particlespriteelasticity=CONSTANT 0\n"
                         "particlespriterotation=RANGE 0 1\n"
                         "particlespritestartrotationspeed=RANGE 1 2\n"
                         "particlespriteendrotationspeed=RANGE -1 1\n"
                      << "gravity=" << kGravity << "\n"
                      << "wind=" << kWind[0] << " " << kWind[1] << " " << kWind[2] << "\n"
                      << "textureframerate=" << kFrameRate << "\n"
                      << "textureframes=" << kFrames << "\n"
                      << "textureanimation=LOOP\n"
                         "textureview=CAMERAUP\n"
                         "particleupdatealways=true\n"
                      << "texturename=" << texture.substr(folder.size() + 1) << "\n"
                      << "shadername=sprite-alpha\n";
  return path;
}

void BM_ParticleSystem(benchmark::State& state) {
  GlTestSurface surface(64, 64);
  lang::Ptr<gr::Context> context = gr::EGL_createContext(64, 64, gr::Context::ORIENTATION_0, nullptr);
  lang::Ptr<hgr::ResourceManager> resources = new hgr::DefaultResourceManager(context);
  // The path string is a temporary that lives until the constructor returns, so its pointer is
  // good only during that call.
  lang::Ptr<hgr::ParticleSystem> system =
      new hgr::ParticleSystem(context, writeDescription().c_str(), resources, "", "");
  // The births happen here, outside the timing, which leaves the loop below with nothing but the
  // steady work on living particles.
  system->update(kStep);
  int live = 0;
  for (const hgr::ParticleSystem::Emission& emission : system->emissions()) live += emission.particles.size();
  // An error set before the loop makes the loop run no iterations, so a short population yields no
  // misleading time.
  if (live != kParticles) state.SkipWithError("the particles did not all come alive");
  for (auto _ : state) {
    system->update(kStep);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
  // The system goes first, then the resource manager, then the globals, all while the context and
  // its surface still exist; those two are destroyed on return, context first.
  system = nullptr;
  resources = nullptr;
  hgr::Globals::cleanup();
}

// The same particles' state, one array per value.
struct ParticleArrays {
  std::vector<float> age, lifeTime, rotation, size, sizeSpeed, alpha, alphaSpeed, rotationSpeed,
      rotationAcceleration;
  std::vector<float> color[3], colorSpeed[3], velocity[3], position[3];
  std::vector<int> frame;

  // The speeds spread a change over the 100,000 second lifetime: alpha falls from 1 to 0, so -1 /
  // 100000 = -1e-5 per second. A lifetime that long takes about six million steps of 1/60 to run
  // out.
  explicit ParticleArrays(int count)
      : age(count),
        lifeTime(count, 100000.0f),
        rotation(count),
        size(count),
        sizeSpeed(count),
        alpha(count, 1.0f),
        alphaSpeed(count, -1e-5f),
        rotationSpeed(count),
        rotationAcceleration(count, -1e-5f),
        frame(count) {
    for (int axis = 0; axis < 3; ++axis) {
      color[axis].assign(count, 1.0f);
      colorSpeed[axis].assign(count, -5e-6f);
      velocity[axis].resize(count);
      position[axis].resize(count);
    }
    for (int i = 0; i < count; ++i) {
      size[i] = 1.0f + float(std::rand()) / RAND_MAX;
      rotationSpeed[i] = 1.0f + float(std::rand()) / RAND_MAX;
      for (int axis = 0; axis < 3; ++axis) {
        velocity[axis][i] = float(std::rand()) / RAND_MAX - 0.5f;
        position[axis][i] = 2.0f * float(std::rand()) / RAND_MAX - 1.0f;
      }
    }
  }

  // Moves the living on by dt and keeps them in order; answers how many live.
  int update(int count, float dt) {
    const float acceleration[3] = {kWind[0] * dt, (kGravity + kWind[1]) * dt, kWind[2] * dt};
    // Survivors are packed towards the front in their old order. As kept never exceeds i, a move
    // overwrites only a slot already handled. With four particles and the second dying, 2 moves to
    // 1, 3 moves to 2, and 3 is returned.
    int kept = 0;
    for (int i = 0; i < count; ++i) {
      age[i] += dt;
      // A lifetime of zero or less means the particle never dies of age.
      if (lifeTime[i] > 0.0f && age[i] >= lifeTime[i]) continue;
      for (int axis = 0; axis < 3; ++axis) {
        // The velocity changes before it is used, so the position moves by this step's new
        // velocity; rotation below uses its speed from before the change.
        velocity[axis][i] += acceleration[axis];
        position[axis][i] += velocity[axis][i] * dt;
        color[axis][i] += colorSpeed[axis][i] * dt;
      }
      size[i] += sizeSpeed[i] * dt;
      alpha[i] += alphaSpeed[i] * dt;
      rotation[i] += rotationSpeed[i] * dt;
      rotationSpeed[i] += rotationAcceleration[i] * dt;
      // The remainder makes the animation loop: at age 1.65 the product is 16.5, which wraps to
      // 0.5 and gives frame 0.
      frame[i] = int(std::fmod(age[i] * kFrameRate, float(kFrames)));
      if (kept != i) moveParticle(i, kept);
      ++kept;
    }
    return kept;
  }

  void moveParticle(int from, int to) {
    for (std::vector<float>* values : {&age, &lifeTime, &rotation, &size, &sizeSpeed, &alpha, &alphaSpeed,
                                       &rotationSpeed, &rotationAcceleration})
      (*values)[to] = (*values)[from];
    // Each name here decays to a pointer to the first of its three vectors, so values[axis] picks
    // the vector for that axis.
    for (int axis = 0; axis < 3; ++axis)
      for (std::vector<float>* values : {color, colorSpeed, velocity, position})
        values[axis][to] = values[axis][from];
    frame[to] = frame[from];
  }
};

void BM_StructOfArrays(benchmark::State& state) {
  ParticleArrays particles(kParticles);
  int live = kParticles;
  for (auto _ : state) {
    live = particles.update(live, kStep);
    benchmark::ClobberMemory();
  }
  // A death would shrink the work of later iterations while the item count below stayed at the
  // full number.
  if (live != kParticles) state.SkipWithError("particles died");
  state.SetItemsProcessed(state.iterations() * kParticles);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("ParticleUpdate_10000", BM_ParticleSystem, BM_StructOfArrays);
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
