// The resource registry's script face on an offscreen 480 x 320 screen: 5,000 sprites drawn by name
// with res.drawSprite and 2,000 glyphs drawn as localized strings with res.drawString, each from a
// Lua loop (the engine side), beside the same draws issued to game::Resources from C++ (the
// baseline). Reports CPU time per item and the ratio script / native for each.
#include "BenchSupport.h"
#include "RatioReporter.h"
#include "UniformTga.h"
#include "ve3d_writer.h"

#include <game/Anchor.h>
#include <game/LuaResources.h>
#include <game/Resources.h>
#include <io/ByteArrayInputStream.h>
#include <lang/String.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::SCREEN_HEIGHT;
using bench::SCREEN_WIDTH;

// Draws the same scattered sprites and strings from Lua and from C++ and registers each kind as a
// pair of timings. A single Scene, built on first use, writes the resource files, loads them
// through the script interface and publishes the placements as Lua tables. The script benchmarks
// call Lua functions that loop over those tables, while the native ones walk the C++ lists the
// tables were made from. Both sides therefore draw the same names at the same places in the same
// order, through the same loaded resources.
const int SPRITES = 5000;
const int STRINGS = 100;
const int GLYPHS_PER_STRING = 20;
const int SHEET_SIDE = 256;
const int CELL = 16;
const int TEXT_IDS = 10;

struct Placement {
  std::string name;
  float x;
  float y;
};

std::vector<Placement> scatter(int count, const std::vector<std::string>& names) {
  // A fixed seed repeats the same placements on every run. The names must not be empty, since
  // their count is the divisor below.
  std::mt19937 random(42);
  std::vector<Placement> placements;
  for (int i = 0; i < count; ++i)
    placements.push_back(
        {names[random() % names.size()], float(random() % SCREEN_WIDTH), float(random() % SCREEN_HEIGHT)});
  return placements;
}

// Counts from zero: prefix "s" and count 3 give s0, s1 and s2.
std::vector<std::string> numbered(const char* prefix, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

// The sheet (a sprite per 16 x 16 cell), a font of the printable ASCII characters in 8 x 12 cells,
// and a text set of TEXT_IDS lines of GLYPHS_PER_STRING letters, in a folder of this process.
struct Files {
  // The process id keeps two runs at the same time from writing to, or deleting, each other's
  // files.
  std::string folder =
      (std::filesystem::temp_directory_path() / ("ve-res-draw-" + std::to_string(::getpid()))).string();

  Files() {
    std::filesystem::create_directories(folder);
    write("sheet.tga", bench::uniformTga(SHEET_SIDE, SHEET_SIDE));
    write("font.tga", bench::uniformTga(128, 128));

    ve3dpack::SpriteSheetData sheet;
    sheet.image = "sheet.tga";
    const std::vector<std::string> names = numbered("s", (SHEET_SIDE / CELL) * (SHEET_SIDE / CELL));
    // Cells are numbered row by row, 16 to a row: sprite s17 is in column 1 of row 1, so its
    // corner is at 16, 16.
    for (size_t i = 0; i < names.size(); ++i)
      sheet.sprites.push_back(
          {names[i], int(i % 16) * CELL, int(i / 16) * CELL, CELL, CELL, CELL / 2, CELL / 2});
    write("sheet.dat", ve3dpack::spriteSheetFile(sheet));

    ve3dpack::FontData font;
    font.image = "font.tga";
    font.tracking = 1;
    // Glyphs also lie 16 to a row, starting at the space: 'A' is code 65, so index 33 is column 1
    // of row 2, at 8, 24. The last, code 126, ends at y = 72, inside the 128 pixel image.
    for (unsigned code = 32; code < 127; ++code)
      font.glyphs.push_back({code, int(code - 32) % 16 * 8, int(code - 32) / 16 * 12, 8, 12, 10});
    write("font.dat", ve3dpack::fontFile(font));

    ve3dpack::TextTable texts;
    texts.locales = {"en_EN"};
    texts.ids = numbered("line", TEXT_IDS);
    // One list for the one locale, filled in the order of the ids: line0 is twenty times 'A',
    // line3 twenty times 'D'. The letters must be among the font's glyphs.
    texts.texts.emplace_back();
    for (int i = 0; i < TEXT_IDS; ++i)
      texts.texts[0].push_back(std::string(GLYPHS_PER_STRING, char('A' + i)));
    write("texts.dat", ve3dpack::textFile(texts));
  }

  ~Files() { std::filesystem::remove_all(folder); }

  void write(const std::string& name, const ve3dpack::Bytes& bytes) {
    ve3dpack::writeFile(folder + "/" + name, bytes);
  }
};

// The screen, the interpreter with res, and the loaded resources: made once, shared by all runs.
struct Scene {
  // The order of these members matters. The files exist before anything loads them, and res is
  // built from the state and the screen's context, so both must come before it. Destruction runs
  // backwards, which removes the folder last.
  Files files;
  bench::OffscreenScreen screen;
  lua::LuaState state;
  game::LuaResources res{&state, screen.context};
  game::Resources* resources = res.getResources();
  // The 256 names must match the sprites that Files puts in the sheet, 16 x 16 cells of them.
  const std::vector<Placement> sprites = scatter(SPRITES, numbered("s", 256));
  const std::vector<Placement> strings = scatter(STRINGS, numbered("line", TEXT_IDS));

  Scene() {
    // The folder has to be a global before the script below reads it. That script then refers to
    // the font and text set by their file names without the extension.
    state.globals().setString("folder", files.folder.c_str());
    run("res.setPath(folder)\n"
        "res.createSpriteSheet('sheet.dat')\n"
        "res.createBitmapFont('font.dat') res.useFont('font')\n"
        "res.createTextGroupSet('texts.dat') res.loadLocale('texts', 'en_EN')\n");
    publish("sprites", sprites);
    publish("strings", strings);
    run("function drawSprites()\n"
        "  for i = 1, #sprites do local s = sprites[i] res.drawSprite(s[1], s[2], s[3]) end\n"
        "end\n"
        "function drawStrings()\n"
        "  for i = 1, #strings do local s = strings[i] res.drawString('texts', s[1], s[2], s[3]) end\n"
        "end\n");
  }

  // The script benchmarks come through here once per frame, so their time includes compiling the
  // one-line call as well as the drawing loop.
  void run(const std::string& code) {
    io::ByteArrayInputStream in(code.data(), int(code.size()));
    state.compile(&in, in.available(), "bench", nullptr);
  }

  // globals[name] = {{name, x, y}, ...}
  void publish(const char* name, const std::vector<Placement>& placements) {
    lua::LuaTable list(&state);
    for (size_t i = 0; i < placements.size(); ++i) {
      lua::LuaTable entry(&state);
      entry.setString(1, placements[i].name.c_str());
      entry.setNumber(2, placements[i].x);
      entry.setNumber(3, placements[i].y);
      // Lua lists count from 1, so placement 0 becomes entry 1, and the drawing functions read its
      // name, x and y as s[1], s[2] and s[3].
      list.setTable(int(i) + 1, entry);
    }
    state.globals().setTable(name, list);
  }

  static Scene& get() {
    // The benchmarks ask for the scene before their timed loops, so building it is not counted.
    static Scene scene;
    return scene;
  }
};

// Names as native game code keeps them: made once.
std::vector<lang::String> namesOf(const std::vector<Placement>& placements) {
  std::vector<lang::String> names;
  for (const Placement& p : placements) names.push_back(p.name.c_str());
  return names;
}

void perItem(benchmark::State& state, int items) {
  state.counters["cpu_per_item"] = bench::cpuPerItem(items);
}

void BM_ScriptSprites(benchmark::State& state) {
  Scene& scene = Scene::get();
  for (auto _ : state) bench::frame(scene.screen.context, [&] { scene.run("drawSprites()"); });
  perItem(state, SPRITES);
}

void BM_NativeSprites(benchmark::State& state) {
  Scene& scene = Scene::get();
  // Built before the loop, so the timing holds the lookups and draws but not the making of the
  // strings.
  const std::vector<lang::String> names = namesOf(scene.sprites);
  const game::Anchor pivot(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
  for (auto _ : state)
    bench::frame(scene.screen.context, [&] {
      for (size_t i = 0; i < names.size(); ++i)
        scene.resources->drawSprite(names[i], scene.sprites[i].x, scene.sprites[i].y, pivot);
    });
  perItem(state, SPRITES);
}

void BM_ScriptStrings(benchmark::State& state) {
  Scene& scene = Scene::get();
  for (auto _ : state) bench::frame(scene.screen.context, [&] { scene.run("drawStrings()"); });
  // Counted per glyph, not per string: 100 strings of 20 letters are 2,000 items.
  perItem(state, STRINGS * GLYPHS_PER_STRING);
}

void BM_NativeStrings(benchmark::State& state) {
  Scene& scene = Scene::get();
  const std::vector<lang::String> ids = namesOf(scene.strings);
  const lang::String set = "texts";
  const game::Anchor topLeft(game::Anchor::TOP, game::Anchor::LEFT);
  for (auto _ : state)
    bench::frame(scene.screen.context, [&] {
      for (size_t i = 0; i < ids.size(); ++i)
        scene.resources->drawString(set, ids[i], scene.strings[i].x, scene.strings[i].y, topLeft);
    });
  perItem(state, STRINGS * GLYPHS_PER_STRING);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("res.drawSprite", BM_ScriptSprites, BM_NativeSprites);
  bench::RatioReporter::registerPair("res.drawString", BM_ScriptStrings, BM_NativeStrings);
  return bench::runBenchmarks(argc, argv, bench::Clock::CPU_TIME);
}
