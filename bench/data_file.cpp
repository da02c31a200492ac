// Loading a game data file of 1 MiB of Lua table text (read, decipher, extract, run as a table)
// through DataFile::open and lua::LuaTable::read, beside the same work done with OpenSSL's EVP
// interface, libarchive reading from memory and luaL_loadbuffer/lua_pcall into a plain table.
#include "RatioReporter.h"

#include <DataFile.h>
#include <GameSettings.h>
#include <data_packer.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::vector<unsigned char> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> decipher(const std::vector<unsigned char>& in, const unsigned char* key) {
  const unsigned char iv[16] = {};
  std::vector<unsigned char> out(in.size() + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int updated = 0, finished = 0;
  const bool done =
      EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
      EVP_DecryptUpdate(context, out.data(), &updated, in.data(), static_cast<int>(in.size())) == 1 &&
      EVP_DecryptFinal_ex(context, out.data() + updated, &finished) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!done) throw std::runtime_error("decipher");
  out.resize(updated + finished);
  return out;
}

std::string firstEntry(const std::vector<unsigned char>& archiveBytes) {
  archive* reader = archive_read_new();
  archive_read_support_format_7zip(reader);
  archive_entry* entry;
  if (archive_read_open_memory(reader, archiveBytes.data(), archiveBytes.size()) != ARCHIVE_OK ||
      archive_read_next_header(reader, &entry) != ARCHIVE_OK)
    throw std::runtime_error("archive");
  std::string text(archive_entry_size(entry), '\0');
  if (archive_read_data(reader, text.data(), text.size()) != static_cast<la_ssize_t>(text.size()))
    throw std::runtime_error("extract");
  archive_read_free(reader);
  return text;
}

void BM_RawLoad(benchmark::State& state) {
  lua_State* lua = luaL_newstate();
  for (auto _ : state) {
    const std::string text = firstEntry(decipher(readWhole(fixture().path), fixture().key.data()));
    lua_newtable(lua);
    if (luaL_loadbuffer(lua, text.data(), text.size(), "bench.lua") != 0) throw std::runtime_error("load");
    lua_pushvalue(lua, -2);
    lua_setfenv(lua, -2);
    if (lua_pcall(lua, 0, 0, 0) != 0) throw std::runtime_error("run");
    lua_getfield(lua, -1, "world");
    if (!lua_istable(lua, -1)) throw std::runtime_error("no world");
    lua_pop(lua, 2);
  }
  lua_close(lua);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("data_file_1MiB_table", BM_DataFileLoad, BM_RawLoad);
  benchmark::Initialize(&argc, argv);
  std::printf("data file: %zu bytes of table text, %zu bytes packed and enciphered\n", TEXT_SIZE,
              fixture().packedSize);
  bench::RatioReporter reporter(bench::Clock::REAL_TIME);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
