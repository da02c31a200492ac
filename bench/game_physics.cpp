// The game's physics world against Box2D and Lua on their own:
// - one GameLua::update frame of 200 live bodies (a step, the scripts' callbacks in Lua, poses,
//   flags) beside b2World::Step of the same bodies in a plain world;
// - loadLevel of the sample level (with the blocks and particle tables it reads again) beside
//   reading the same three data files with OpenSSL, libarchive and the interpreter;
// - a bird hitting a block (the world's contact listener through to the script's birdCollision) beside a
//   plain lua_call of the same script function.

#include "RatioReporter.h"
#include "RawDataFile.h"
#include "ScratchGame.h"

#include "LevelWorldProbe.h"
#include "NullContext.h"

#include <GameLua.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

const int COLUMNS = 10;
const int ROWS = 19;  // with the ground and 9 birds: 200 bodies
const int BIRDS = 9;
// Frames before the pile is built again, so that it never comes to rest.
const int FRAMES_PER_SCENE = 45;
const float STEP = 1.0f / 30;

const char* const GAME_LOGIC = R"(
collisions = 0
function updateValues() end
function createStartUpAssets() _G.res.createAudioOutput(2, 16, 22050) end
function update(dt) end
function removeBlocks() end
function calculatePlaytime() end
function birdCollision(bird, block, damage, dealt) collisions = collisions + 1 end
function blockCollision(first, second, impact, notAbsorbed) collisions = collisions + 1 end
)";

// The pile, the same in the game (through the script functions) and in the plain world.
const char* const BUILD_SCENE = R"(
objects.world = {} objects.joints = {} deadBlocks = {} scoreTable = { blocks = { score = 0 } }
loadLevel('levels/bench')
createBox('ground', '', 0, 20, 200, 2, 0, 0.8, 0, true, false, 1)
for column = 1, 10 do for row = 1, 19 do
  local name = 'block' .. column .. '_' .. row
  createBox(name, '', column * 1.5, 19 - row * 1.01, 1, 1, 1, 0.6, 0.1, true, false, 1)
  objects.world[name].material = 'wood' objects.world[name].strength = 1000
end end
for bird = 1, 9 do
  local name = 'bird' .. bird
  createCircle(name, '', -2 - bird, 19 - bird * 2, 0.4, 2, 0.5, 0.2, true, 1)
  objects.world[name].damageFactors = 'pebble'
  setVelocity(name, 15, -2)
end
)";

void buildPlainScene(b2World& world) {
  b2BodyDef groundDef;
  groundDef.position.Set(0, 20);
  b2PolygonShape groundShape;
  groundShape.SetAsBox(100, 1);
  world.CreateBody(&groundDef)->CreateFixture(&groundShape, 0)->SetFriction(0.8f);
  for (int column = 1; column <= COLUMNS; ++column) {
    for (int row = 1; row <= ROWS; ++row) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.angularDamping = 1;
      def.position.Set(column * 1.5f, 19 - row * 1.01f);
      b2PolygonShape box;
      box.SetAsBox(0.5f, 0.5f);
      b2FixtureDef fixture;
      fixture.shape = &box;
      fixture.density = 1;
      fixture.friction = 0.6f;
      fixture.restitution = 0.1f;
      world.CreateBody(&def)->CreateFixture(&fixture);
    }
  }
  for (int bird = 1; bird <= BIRDS; ++bird) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.angularDamping = 2;
    def.position.Set(-2.0f - bird, 19.0f - bird * 2);
    def.linearVelocity.Set(15, -2);
    def.bullet = true;  // as the game makes flying birds with mass
    b2CircleShape circle;
    circle.m_radius = 0.4f;
    b2FixtureDef fixture;
    fixture.shape = &circle;
    fixture.density = 2;
    fixture.friction = 0.5f;
    fixture.restitution = 0.2f;
    world.CreateBody(&def)->CreateFixture(&fixture);
  }
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game on a scratch bundle with the sample's level, blocks and particle tables.
struct Game : bench::ScratchGame {
  lang::Ptr<grtest::NullContext> context = new grtest::NullContext(320, 480, gr::Context::ORIENTATION_270);

  Game() : ScratchGame("game-physics") {
    const fs::path sample = VE_SAMPLE_DIR;
    pack("scripts/gamelogic.lua", GAME_LOGIC);
    pack("scripts/blocks.lua", readText(sample / "scripts" / "blocks.lua"));
    pack("scripts/particles.lua", readText(sample / "scripts" / "particles.lua"));
    pack("levels/meadow1.lua", readText(sample / "levels" / "meadow1.lua"));
    pack("levels/bench.lua", "filename = 'bench.lua'");
    start(context.get());
  }
};

Game& game() {
  static Game instance;
  return instance;
}

void BM_GameFrame(benchmark::State& state) {
  Game& g = game();
  g.run("setPhysicsEnabled(true)");
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % FRAMES_PER_SCENE == 0) {
      state.PauseTiming();
      g.run(BUILD_SCENE);
      state.ResumeTiming();
    }
    g.scripts().update(STEP);
  }
  state.counters["bodies"] = float(LevelWorldProbe::physics(g.scripts().world()).GetBodyCount());
}

void BM_PlainStep(benchmark::State& state) {
  std::unique_ptr<b2World> world;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % FRAMES_PER_SCENE == 0) {
      state.PauseTiming();
      world = std::make_unique<b2World>(b2Vec2(0, 20));
      buildPlainScene(*world);
      state.ResumeTiming();
    }
    world->Step(STEP, 10, 10);
  }
  state.counters["bodies"] = float(world->GetBodyCount());
}

void BM_GameLoadLevel(benchmark::State& state) {
  Game& g = game();
  g.run("objects.world = {} objects.joints = {} deadBlocks = {}");
  for (auto _ : state) g.run("loadLevel('levels/meadow1')");
  if (!g.scripts().isTable("loadedObjects")) throw std::runtime_error("no level");
}

void BM_PlainLoadLevel(benchmark::State& state) {
  Game& g = game();
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    for (const char* file : {"scripts/blocks.lua", "scripts/particles.lua", "levels/meadow1.lua"}) {
      bench::loadRawDataFile(lua, (g.data / file).string(), g.key.data());
      lua_pop(lua, 1);
    }
  }
  lua_close(lua);
}

// A pebble resting in a wooden block's contact, ready to be handed to BeginContact again.
b2Contact* birdContact(Game& g) {
  g.run(
      "setPhysicsEnabled(false) objects.world = {} objects.joints = {} deadBlocks = {} "
      "loadLevel('levels/bench')\n"
      "createBox('block', '', 0.5, 0, 1, 4, 1, 0, 0, true, false, 1) objects.world.block.material = 'wood'\n"
      "createCircle('pebble', '', 0, 0, 0.5, 1, 0, 0, true, 1) objects.world.pebble.damageFactors = "
      "'pebble'\n"
      "setVelocity('pebble', 10, 0) setPhysicsEnabled(true)");
  LevelWorldProbe::physics(g.scripts().world()).Step(STEP, 10, 10);
  b2Contact* contact = LevelWorldProbe::physics(g.scripts().world()).GetContactList();
  if (!contact) throw std::runtime_error("no contact");
  return contact;
}

void BM_GameBirdCollision(benchmark::State& state) {
  Game& g = game();
  b2Contact* contact = birdContact(g);
  b2ContactListener* listener =
      LevelWorldProbe::physics(g.scripts().world()).GetContactManager().m_contactListener;
  g.run("collisions = 0");
  for (auto _ : state) listener->BeginContact(contact);
  // Every contact must have reached the script, or the benchmark measured a shortcut.
  if (g.scripts().getNumber("collisions") != float(state.iterations()))
    throw std::runtime_error("a contact did not reach birdCollision");
}

void BM_PlainLuaCall(benchmark::State& state) {
  Game& g = game();
  lua_State* lua = g.scripts().luaState()->interpreter();
  const int reference = g.scripts().reference();
  for (auto _ : state) {
    lua_rawgeti(lua, LUA_REGISTRYINDEX, reference);
    lua_getfield(lua, -1, "birdCollision");
    lua_pushstring(lua, "pebble");
    lua_pushstring(lua, "block");
    lua_pushnumber(lua, 7.5f);
    lua_pushnumber(lua, 0);
    lua_call(lua, 4, 0);
    lua_pop(lua, 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("ALSOFT_DRIVERS", "null", 0);  // the frame plays and stops its rolling sounds on an output
  bench::RatioReporter::registerPair("update_200_bodies", BM_GameFrame, BM_PlainStep);
  bench::RatioReporter::registerPair("load_sample_level", BM_GameLoadLevel, BM_PlainLoadLevel);
  bench::RatioReporter::registerPair("bird_collision_callback", BM_GameBirdCollision, BM_PlainLuaCall);
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
