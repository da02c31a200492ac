// A save written as Lua table text through io::FileOutputStream, killed at every step: the
// file is always one whole save, which reads back.

#include "KillDuringSave.h"
#include "LuaTestSupport.h"

#include <io/FileInputStream.h>
#include <io/FileOutputStream.h>

#include <filesystem>
#include <string>

using luatest::LuaFixture;

namespace {

struct LuaTableSaveTest : LuaFixture {};

TEST_F(LuaTableSaveTest, AKilledSaveLeavesTheOldOrTheNewText) {
  if (!savetest::childrenCanBeTraced()) GTEST_SKIP() << savetest::UNTRACEABLE;
  // Two saves of many entries: the writer hands the stream one small piece at a time.
  run("first, second = {}, {}\n"
      "for i = 1, 400 do first['level' .. i] = {stars = i % 4, name = 'first'} end\n"
      "for i = 1, 600 do second['level' .. i] = {stars = i % 3, best = i * 10} end");
  const std::string versions[2] = {text(global("first")), text(global("second"))};
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/LuaTableSaveTest";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/save.lua";

  savetest::expectOldOrNewWhole(
      savetest::killDuringRewrites(path, versions, [&](const std::string& path, const std::string& text) {
        io::FileOutputStream out(path.c_str());
        global(text == versions[0] ? "first" : "second").write(&out, 0, false);
        out.close();
      }));

  lua::LuaTable back(&state);
  io::FileInputStream in(path.c_str());
  back.read(&in);
  EXPECT_TRUE(back.size() == 400 || back.size() == 600) << back.size();
}

}  // namespace
