// Loading a game data file of 1 MiB of Lua table text (read, decipher, extract, run as a table)
// through DataFile::open and lua::LuaTable::read, beside the same work done with OpenSSL's EVP
// interface, libarchive reading from memory and luaL_loadbuffer/lua_pcall into a plain table.
#include "RatioReporter.h"
#include "RawDataFile.h"

#include <DataFile.h>
#include <GameSettings.h>
#include <data_packer.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <lauxlib.h>
#include <lua.h>

namespace {

const size_t TEXT_SIZE = 1024 * 1024;

// Level-like table text: a file name and a world of named blocks with their poses and looks.
std::string makeTableText() {
  static const char* const materials[] = {"wood", "stone", "ice"};
  std::mt19937 random(14);
  std::string text = "filename = \"bench.lua\"\nworld = {\n";
  char line[256];
  for (int i = 0; text.size() < TEXT_SIZE - 200; ++i) {
    std::snprintf(line, sizeof(line),
                  "  block_%d = { x = %.2f, y = %.2f, angle = %d, material = \"%s\", sprite = \"BLOCK_%d\","
                  " width = %.1f, height = %.1f, static = %s },\n",
                  i, (random() % 100000) / 100.0, (random() % 30000) / 100.0,
                  static_cast<int>(random() % 360), materials[random() % 3], static_cast<int>(random() % 40),
                  0.5 + random() % 8 / 2.0, 0.5 + random() % 4 / 2.0, random() % 7 == 0 ? "true" : "false");
    text += line;
  }
  text += "}\n";
  return text;
}

struct Fixture {
  std::filesystem::path dir;
  std::string path;
  size_t packedSize = 0;
  lang::Array<unsigned char> key = GameSettings().contentKey();

  Fixture() {
    char pattern[] = "/tmp/ve-bench-data-file-XXXXXX";
    dir = mkdtemp(pattern);
    path = (dir / "bench.lua").string();
    const datapack::Bytes packed = datapack::pack("bench.lua", makeTableText(), key);
    packedSize = packed.size();
    datapack::writeFileAtomically(path, packed);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_DataFileLoad(benchmark::State& state) {
  lua::LuaState lua;
  for (auto _ : state) {
    lang::Ptr<io::InputStream> entry = DataFile::open(fixture().path.c_str(), fixture().key);
    lua::LuaTable table(&lua);
    table.read(entry);
    if (!table.isTable("world")) throw std::runtime_error("no world");
  }
}

void BM_RawLoad(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    bench::loadRawDataFile(lua, fixture().path, fixture().key.data());
    lua_getfield(lua, -1, "world");
    if (!lua_istable(lua, -1)) throw std::runtime_error("no world");
    lua_pop(lua, 2);
  }
  lua_close(lua);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("data_file_1MiB_table", BM_DataFileLoad, BM_RawLoad);
  std::printf("data file: %zu bytes of table text, %zu bytes packed and enciphered\n", TEXT_SIZE,
              fixture().packedSize);
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
