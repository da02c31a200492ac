// The game's level drawing and sprite particles against their raw parts:
// - one frame of the scripts' drawGameNative (LevelDrawing) on an offscreen 480 x 320 screen (a
//   level of 300 objects of every drawing class, turned, two trajectories and 1,000 particles, all
//   of one sheet; Mesa's flush and glFinish included) beside the very same quads queued straight
//   into the context's 2D batcher;
// - a forced burst of 5,000 particles advanced for 100 frames by Particles::update beside a plain
//   loop doing the same arithmetic over the same values in a std::vector;
// - one frame in which half of 100,000 particles, every other one, expire, beside the same frame
//   over a std::vector compacted with the erase-remove idiom.
// Reports CPU time per frame and per item, draw calls per frame and the ratio engine / baseline.

#include "BenchSupport.h"
#include "RatioReporter.h"
#include "ScratchGame.h"
#include "UniformTga.h"

#include "ve3d_writer.h"

#include <GameLua.h>
#include <Particles.h>

#include <gr/Image.h>
#include <gr/Primitive.h>
#include <gr/ogles/EGL_RenderBatcher.h>
#include <lang/Exception.h>
#include <math/RandomUtil.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const int SHEET_SIDE = 256;
const int CELL = 16;
const int OBJECTS = 300;
const int PARTICLES_DRAWN = 1000;
const int BURST = 5000;
const int FRAMES = 100;
const int EXPIRING = 50000;
const float STEP = 1.0f / 30;

const char* const GAME_LOGIC = R"(
function updateValues() end
function createStartUpAssets() _G.res.createAudioOutput(2, 16, 22050) end
function update(dt) end
function removeBlocks() end
function calculatePlaytime() end
function birdCollision(bird, block, damage, dealt) end
function blockCollision(first, second, impact, notAbsorbed) end
)";

const char* const PARTICLE_SYSTEMS = R"(
particles = {
  confetti = { sheet = 'sheet', sprites = { 's1', 's2', 's3', 's4' }, lifeTime = 100,
               minVel = -40, maxVel = 40, minAngleVel = -4, maxAngleVel = 4,
               minScaleBegin = 0.5, maxScaleBegin = 1.5, minScaleEnd = 0.2, maxScaleEnd = 0.8 },
  burst = { sheet = 'sheet', sprites = { 's1', 's2', 's3', 's4' }, lifeTime = 10, gravityX = 3, gravityY = 50,
            minVel = -40, maxVel = 40, minAngleVel = -4, maxAngleVel = 4,
            minScaleBegin = 0.5, maxScaleBegin = 1.5, minScaleEnd = 0.2, maxScaleEnd = 0.8 },
  flash = { sheet = 'sheet', sprites = { 's1' }, lifeTime = 0.01, minVel = -40, maxVel = 40 },
}
)";

// Objects of every class (static and dynamic low, birds, high, drawn at double size), turned,
// in a grid over the screen, far enough apart that the step that turns them makes no contact;
// two trajectories of 45 points and 15 puffs.
const char* const LEVEL = R"(
objects.world = {} objects.joints = {} deadBlocks = {} scoreTable = { blocks = { score = 0 } }
loadLevel('levels/bench')
for i = 0, 299 do
  local kind = i % 6
  local x, y = 1 + (i % 20) * 1.15, 1 + _G.math.floor(i / 20)
  local name, sprite = 'o' .. i, 's' .. (i % 200)
  if kind == 5 then createCircle(name, sprite, x, y, 0.3, 1, 0.5, 0.2, true, 1)
  elseif kind == 4 then createCircle(name, sprite, x, y, 0.3, 1, 0.5, 0.2, false, 999)
  else createBox(name, sprite, x, y, 0.6, 0.6, kind == 0 and 0 or 1, 0.5, 0.1, true, false, kind == 3 and 5 or 1) end
  setRotation(name, i * 0.1)
end
for t = 1, 2 do
  startNewTrajectory()
  for j = 1, 45 do addToTrajectory(1 + j % 3, j * 10, 100 + t * 40 + j) end
  for j = 1, 15 do addPuffToTrajectory(1 + j % 3, j * 30, 120 + t * 40) end
end
)";

// 1,000 particles over the screen, emitted after the step: the update drops particles below y = 0.
const char* const PARTICLES = "_G.particles.addParticles('confetti', 1000, 240, 160, 400, 260, 0, true)";

// The game on a scratch bundle, drawing on the offscreen screen, with the level built, one physics
// step taken so that every object stands turned, and the particles.
struct Game : bench::ScratchGame {
  bench::OffscreenScreen screen;

  Game() : ScratchGame("game-drawing") {
    pack("scripts/gamelogic.lua", GAME_LOGIC);
    pack("scripts/blocks.lua", "kind = 'wood'");
    pack("scripts/particles.lua", PARTICLE_SYSTEMS);
    pack("levels/bench.lua", "filename = 'bench.lua'");
    writeSheet();
    start(screen.context.get());
    run("_G.res.setPath('" + (folder / "sheet").string() + "') _G.res.createSpriteSheet('sheet.dat')");
    run(LEVEL);
    run("setPhysicsEnabled(true)");
    scripts().update(STEP);
    run("setPhysicsEnabled(false)");
    run(PARTICLES);
  }

  // A sheet of 16 x 16 cells: s0 to s251, then the trail and puff sprites.
  void writeSheet() {
    const fs::path sheetFolder = folder / "sheet";
    fs::create_directories(sheetFolder);
    ve3dpack::writeFile((sheetFolder / "sheet.tga").string(), bench::uniformTga(SHEET_SIDE, SHEET_SIDE));
    ve3dpack::SpriteSheetData sheet;
    sheet.image = "sheet.tga";
    const char* const special[] = {"TRAIL_WHITE_1", "TRAIL_WHITE_2", "TRAIL_WHITE_3", "BIRD_SPECIAL"};
    const int cells = (SHEET_SIDE / CELL) * (SHEET_SIDE / CELL);
    for (int i = 0; i < cells; ++i) {
      const std::string name = i < cells - 4 ? "s" + std::to_string(i) : special[i - (cells - 4)];
      sheet.sprites.push_back({name, i % 16 * CELL, i / 16 * CELL, CELL, CELL, CELL / 2, CELL / 2});
    }
    ve3dpack::writeFile((sheetFolder / "sheet.dat").string(), ve3dpack::spriteSheetFile(sheet));
  }
  gr::EGL_Context* context() { return screen.context.get(); }
};

// A failure to build the scene is told before the program ends.
Game& game() {
  try {
    static Game instance;
    return instance;
  } catch (const lang::Exception& e) {
    throw std::runtime_error(e.getMessage().format().c_str());
  }
}

// One quad as the level drawing hands it to the batcher.
struct Quad {
  math::float3 positions[4];
  math::float2 uv[4];
};

// The quads of one drawGame, read back from the batch it leaves pending (one sheet: one batch),
// and the sheet image they are drawn from.
std::vector<Quad> capturedQuads(Game& g, lang::Ptr<gr::Image>& image) {
  gr::EGL_Context* context = g.context();
  context->getRenderState2D() = gr::RenderState2D();
  context->clear(0xFF000000, true, false, false);
  context->statistics.reset();
  g.scripts().call("drawGameNative");
  const int quads = context->statistics.renderedImages;
  if (context->statistics.renderedImageFlushes != 0)
    throw std::runtime_error("the level took more than a batch");
  const gr::Primitive* primitive = context->getBatcher()->pendingPrimitive();
  image = context->getBatcher()->getImage();
  std::vector<math::float4> positions(size_t(quads) * 6), uv(size_t(quads) * 6);
  primitive->getVertexPositions(0, positions.data(), quads * 6);
  primitive->getVertexTextureCoordinates(0, 0, uv.data(), quads * 6);
  context->present();
  std::vector<Quad> list(quads);
  // The batch holds each quad as the triangles of corners 0, 1, 2 and 2, 1, 3.
  const int corners[4] = {0, 1, 2, 5};
  for (int q = 0; q < quads; ++q)
    for (int c = 0; c < 4; ++c) {
      const math::float4& p = positions[size_t(q) * 6 + corners[c]];
      const math::float4& t = uv[size_t(q) * 6 + corners[c]];
      list[q].positions[c] = math::float3(p.x, p.y, p.z);
      list[q].uv[c] = math::float2(t.x, t.y);
    }
  return list;
}

void BM_DrawLevel(benchmark::State& state) {
  Game& g = game();
  gr::EGL_Context* context = g.context();
  int quads = 0;
  for (auto _ : state) {
    bench::frame(context, [&] {
      context->getRenderState2D() = gr::RenderState2D();
      context->statistics.reset();
      g.scripts().call("drawGameNative");
      quads = context->statistics.renderedImages;
    });
  }
  state.counters["quads"] = quads;
  state.counters["draw_calls_per_frame"] = context->statistics.renderedPrimitives;
  state.counters["cpu_per_quad"] = bench::cpuPerItem(quads);
}

void BM_QueueQuads(benchmark::State& state) {
  Game& g = game();
  gr::EGL_Context* context = g.context();
  lang::Ptr<gr::Image> image;
  const std::vector<Quad> quads = capturedQuads(g, image);
  gr::Shader* shader = image->getShader();
  gr::EGL_RenderBatcher* batcher = context->getBatcher();
  for (auto _ : state) {
    bench::frame(context, [&] {
      context->getRenderState2D() = gr::RenderState2D();
      context->statistics.reset();
      for (const Quad& quad : quads)
        batcher->render(gr::EGL_RenderBatcher::TEXTURED_QUADS, shader, quad.positions, quad.uv, nullptr,
                        image, 1);
    });
  }
  state.counters["quads"] = double(quads.size());
  state.counters["draw_calls_per_frame"] = context->statistics.renderedPrimitives;
  state.counters["cpu_per_quad"] = bench::cpuPerItem(int(quads.size()));
}

void BM_UpdateBurst(benchmark::State& state) {
  Game& g = game();
  Particles& particles = g.scripts().particles();
  for (auto _ : state) {
    state.PauseTiming();
    particles.clearAll();
    particles.addParticles("burst", BURST, 240, -5000, 400, 200, 0.2f, true);
    state.ResumeTiming();
    for (int frame = 0; frame < FRAMES; ++frame) particles.update(STEP);
    benchmark::DoNotOptimize(particles.liveParticles().data());
  }
  state.counters["live_at_end"] = particles.liveParticles().size();
  state.counters["cpu_per_particle_frame"] = bench::cpuPerItem(BURST * FRAMES);
  particles.clearAll();
}

// The same values and arithmetic without the engine: a vector of plain records, the same tests for
// expiry, the same motion, turn and scale.
struct Plain {
  float x, y, vx, vy, angle, angleVel, scaleBegin, scaleEnd, scale, age, lifeTime;
  bool expired;
};

// The plain side's frame: the same arithmetic, then the expired records dropped in one stable pass.
void plainFrame(std::vector<Plain>& particles, float gravityX, float gravityY) {
  for (Plain& p : particles) {
    p.age += STEP;
    p.expired = p.age > p.lifeTime || p.y > 0;
    if (p.expired) continue;
    p.vx += gravityX * STEP;
    p.vy += gravityY * STEP;
    p.x += p.vx * STEP;
    p.y += p.vy * STEP;
    p.angle += p.angleVel * STEP;
    p.scale = p.scaleBegin + p.age / p.lifeTime * (p.scaleEnd - p.scaleBegin);
  }
  particles.erase(
      std::remove_if(particles.begin(), particles.end(), [](const Plain& p) { return p.expired; }),
      particles.end());
}

void BM_PlainLoop(benchmark::State& state) {
  const float gravityX = 3, gravityY = 50;
  std::vector<Plain> start(BURST);
  std::srand(7);
  for (Plain& p : start) {
    p.x = 240 + (math::RandomUtil::random() - 0.5f) * 400;
    p.y = -5000 + (math::RandomUtil::random() - 0.5f) * 200;
    p.vx = -40 + math::RandomUtil::random() * 80;
    p.vy = -40 + math::RandomUtil::random() * 80;
    p.angle = math::RandomUtil::random() * 6.2831855f;
    p.angleVel = -4 + math::RandomUtil::random() * 8;
    p.scaleBegin = p.scale = 0.5f + math::RandomUtil::random();
    p.scaleEnd = 0.2f + math::RandomUtil::random() * 0.6f;
    p.age = 0;
    p.lifeTime = 10;
    p.expired = false;
  }
  std::vector<Plain> particles;
  for (auto _ : state) {
    state.PauseTiming();
    particles = start;
    state.ResumeTiming();
    for (int frame = 0; frame < FRAMES; ++frame) {
      plainFrame(particles, gravityX, gravityY);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(particles.data());
  }
  state.counters["cpu_per_particle_frame"] = bench::cpuPerItem(BURST * FRAMES);
}

void BM_MassExpiry(benchmark::State& state) {
  Game& g = game();
  Particles& particles = g.scripts().particles();
  for (auto _ : state) {
    state.PauseTiming();
    particles.clearAll();
    for (int i = 0; i < EXPIRING; ++i) {
      particles.addParticles("flash", 1, 240, -5000, 400, 200, 0, true);
      particles.addParticles("burst", 1, 240, -5000, 400, 200, 0, true);
    }
    state.ResumeTiming();
    particles.update(STEP);
    benchmark::DoNotOptimize(particles.liveParticles().data());
  }
  state.counters["live_at_end"] = particles.liveParticles().size();
  particles.clearAll();
}

void BM_PlainEraseRemove(benchmark::State& state) {
  std::vector<Plain> start(2 * EXPIRING);
  for (size_t i = 0; i < start.size(); ++i) {
    start[i] = {240, -5000, 10, -10, 0, 1, 1, 0.5f, 1, 0, i % 2 ? 10.0f : 0.01f, false};
  }
  std::vector<Plain> particles;
  for (auto _ : state) {
    state.PauseTiming();
    particles = start;
    state.ResumeTiming();
    plainFrame(particles, 3, 50);
    benchmark::DoNotOptimize(particles.data());
  }
  state.counters["live_at_end"] = double(particles.size());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("ALSOFT_DRIVERS", "null", 0);  // the start-up assets make an audio output
  bench::RatioReporter::registerPair("draw_level_300_objects_1000_particles", BM_DrawLevel, BM_QueueQuads);
  bench::RatioReporter::registerPair("update_5000_particles_100_frames", BM_UpdateBurst, BM_PlainLoop);
  bench::RatioReporter::registerPair("expire_50000_of_100000_particles", BM_MassExpiry, BM_PlainEraseRemove);
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
