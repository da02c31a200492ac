// Script calls into native members through the bridge beside hand-written interpreter functions
// doing the same work, and table handle reads and writes beside raw interpreter table access.
#include "RatioReporter.h"

#include <lang/String.h>
#include <lua/LuaObject.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <io/ByteArrayInputStream.h>

#include <benchmark/benchmark.h>

#include <lauxlib.h>
#include <lua.h>

namespace {

// Both sides of a pair do this many calls per iteration, and countTimePerCall divides by it. It
// stays below 2^24, so every loop index converts to float exactly.
const int CALLS = 1000000;

struct Target {
  float x = 0;
  float y = 0;
  void move(float dx, float dy) {
    x += dx;
    y += dy;
  }
  // Takes the string by value, so the raw side has to build a lang::String per call too.
  float measure(lang::String text) { return static_cast<float>(text.length()); }
};

// The same work written directly against the interpreter: exact type checks, then the member.
float checkedNumber(lua_State* lua, int index) {
  // An exact type test refuses a numeric string such as "2", which lua_tonumber alone would
  // convert. luaL_typerror raises a Lua error and does not return.
  if (lua_type(lua, index) != LUA_TNUMBER) luaL_typerror(lua, index, "number");
  return lua_tonumber(lua, index);
}

// The pointer is the light userdata that publishRaw binds as the closure's first upvalue. Lua does
// not own it, so the Target must outlive every call.
Target* upvalueTarget(lua_State* lua) {
  return static_cast<Target*>(lua_touserdata(lua, lua_upvalueindex(1)));
}

int rawMove(lua_State* lua) {
  upvalueTarget(lua)->move(checkedNumber(lua, 1), checkedNumber(lua, 2));
  return 0;
}

int rawMeasure(lua_State* lua) {
  // The check runs before the lang::String exists, because a Lua error may leave by a long jump
  // that skips destructors.
  if (lua_type(lua, 1) != LUA_TSTRING) luaL_typerror(lua, 1, "string");
  lua_pushnumber(lua, upvalueTarget(lua)->measure(lang::String(lua_tostring(lua, 1))));
  return 1;
}

// The object is built on the state's address, so the state must be declared first; it is then also
// destroyed after the object.
struct Scripts {
  lua::LuaState state;
  lua::LuaObject object{&state};
  Target target;

  Scripts() {
    object.registerMethod("move", &target, &Target::move);
    object.registerMethod("measure", &target, &Target::measure);
    publishRaw("rawMove", &rawMove);
    publishRaw("rawMeasure", &rawMeasure);
    state.globals().setTable("object", object);
    const char code[] =
        "function moveLoop(f, n) for i = 1, n do f(i, 2) end end\n"
        "function measureLoop(f, n) local s = 0 for i = 1, n do s = s + f('projectile') end return s end\n";
    // The size less one leaves out the literal's closing zero byte, so only script text is
    // compiled.
    io::ByteArrayInputStream in(code, sizeof code - 1);
    state.compile(&in, in.available(), "bench", nullptr);
  }

  // The closure takes the light userdata off the stack, which leaves the table at -2 for
  // lua_setfield.
  void publishRaw(const char* name, lua_CFunction function) {
    lua_State* lua = state.interpreter();
    lua::LuaStackRestore guard(lua);
    lua::LuaState::pushTable(lua, &object);
    lua_pushlightuserdata(lua, &target);
    lua_pushcclosure(lua, function, 1);
    lua_setfield(lua, -2, name);
  }

  // The member is looked up once here and passed in as f, so the million calls inside the loop
  // contain no lookup by name. The push order is function, f, n; the call keeps no results, so
  // measureLoop's sum is dropped.
  void loop(const char* loopName, const char* member) {
    lua::LuaStackRestore guard(&state);
    state.globals().pushMember(loopName);
    object.pushMember(member);
    state.pushNumber(CALLS);
    state.call(2, 0);
  }
};

// Every iteration makes CALLS calls: the time per call is what a script pays.
void countTimePerCall(benchmark::State& bench) {
  // The rate is calls times iterations over time, then inverted: 10 iterations in 0.5 s give
  // 20,000,000 calls per second, shown as 50 ns per call.
  bench.counters["cpu_per_call"] =
      benchmark::Counter(CALLS, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void runLoop(benchmark::State& bench, const char* loopName, const char* member) {
  // Built outside the timed loop, so registration and compiling are not measured.
  Scripts scripts;
  for (auto _ : bench) scripts.loop(loopName, member);
  countTimePerCall(bench);
}

void BM_Bridge_VoidFloatFloat(benchmark::State& bench) {
  runLoop(bench, "moveLoop", "move");
}
void BM_Raw_VoidFloatFloat(benchmark::State& bench) {
  runLoop(bench, "moveLoop", "rawMove");
}
void BM_Bridge_FloatString(benchmark::State& bench) {
  runLoop(bench, "measureLoop", "measure");
}
void BM_Raw_FloatString(benchmark::State& bench) {
  runLoop(bench, "measureLoop", "rawMeasure");
}

void BM_Bridge_TableGetSet(benchmark::State& bench) {
  lua::LuaState state;
  lua::LuaTable table(&state);
  float sum = 0;
  for (auto _ : bench) {
    for (int i = 0; i < CALLS; ++i) {
      table.setNumber("score", static_cast<float>(i));
      sum += table.getNumber("score");
    }
  }
  // Keeps the sum observable, so the compiler cannot discard the reads.
  benchmark::DoNotOptimize(sum);
  countTimePerCall(bench);
}

// The table stays on the stack: the cheapest raw access there is.
void BM_Raw_TableGetSet(benchmark::State& bench) {
  lua::LuaState state;
  lua::LuaTable table(&state);
  lua_State* lua = state.interpreter();
  lua::LuaStackRestore guard(lua);
  lua::LuaState::pushTable(lua, &table);
  float sum = 0;
  for (auto _ : bench) {
    for (int i = 0; i < CALLS; ++i) {
      lua_pushstring(lua, "score");
      lua_pushnumber(lua, static_cast<float>(i));
      // With key and value pushed the table sits at -3. lua_rawset pops both, lua_rawget swaps the
      // key for its value, and the final pop leaves the table on top for the next pass.
      lua_rawset(lua, -3);
      lua_pushstring(lua, "score");
      lua_rawget(lua, -2);
      sum += lua_tonumber(lua, -1);
      lua_pop(lua, 1);
    }
  }
  benchmark::DoNotOptimize(sum);
  countTimePerCall(bench);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("VoidFloatFloat", BM_Bridge_VoidFloatFloat, BM_Raw_VoidFloatFloat);
  bench::RatioReporter::registerPair("FloatString", BM_Bridge_FloatString, BM_Raw_FloatString);
  bench::RatioReporter::registerPair("TableGetSet", BM_Bridge_TableGetSet, BM_Raw_TableGetSet);
  // One thread that never waits: CPU time leaves out the moments a busy machine gives the processor
  // to others.
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
