// The table of native functions as a whole: GameLua registers them in the table's order, and every
// one it publishes is called somewhere, by the sample game's scripts or by the scripts the tests
// run. Both are read from the sources: the order of registration leaves no trace a script can see.

#include "GameTestSupport.h"
#include "ScriptFunctionTable.h"

#include <dirent.h>

#include <regex>
#include <set>

namespace {

// The names passed to the register calls of GameLua::publishScriptFunctions, in source order.
std::vector<std::string> registeredNames() {
  const std::string source = gametest::readFile(VE_SOURCE_DIR "/source/GameLua.cpp");
  const size_t begin = source.find("void GameLua::publishScriptFunctions()");
  const size_t end = source.find("\n}\n", begin);
  EXPECT_NE(begin, std::string::npos);
  const std::string body = source.substr(begin, end - begin);
  const std::regex call("register\\w*\\(\\s*\"(\\w+)\"");
  std::vector<std::string> names;
  for (std::sregex_iterator it(body.begin(), body.end(), call), last; it != last; ++it)
    names.push_back((*it)[1]);
  return names;
}

// The files below folder whose names end in one of the suffixes, at any depth.
void collectFiles(const std::string& folder, const std::vector<std::string>& suffixes,
                  std::vector<std::string>* files) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    if (entry->d_type == DT_DIR) {
      collectFiles(path, suffixes, files);
      continue;
    }
    for (const std::string& suffix : suffixes) {
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        files->push_back(path);
    }
  }
  closedir(dir);
}

// Script text that calls name: anywhere in a Lua file, and inside a string literal in a C++ test
// (where the scripts the tests run are written), so that a C++ call of the member does not count.
bool calls(const std::string& text, const std::string& name, bool insideStrings) {
  const std::regex pattern(insideStrings ? "\"[^\"\\n]*\\b" + name + "\\s*\\(" : "\\b" + name + "\\s*\\(");
  return std::regex_search(text, pattern);
}

TEST(ScriptFunctionTableTest, GameLuaRegistersTheFunctionsInTheTablesOrder) {
  const std::vector<std::string> expected(gametest::SCRIPT_FUNCTIONS.begin(),
                                          gametest::SCRIPT_FUNCTIONS.end());
  EXPECT_EQ(registeredNames(), expected);
}

TEST(ScriptFunctionTableTest, EveryFunctionIsCalledByTheSampleOrTheTests) {
  std::vector<std::string> scripts, tests;
  collectFiles(VE_SAMPLE_DIR, {".lua"}, &scripts);
  collectFiles(VE_SOURCE_DIR "/tests", {".cpp"}, &tests);
  std::string scriptText, testText;
  for (const std::string& file : scripts) scriptText += gametest::readFile(file);
  for (const std::string& file : tests) testText += gametest::readFile(file);
  ASSERT_FALSE(scriptText.empty());
  std::string neverCalled;
  for (const char* name : gametest::SCRIPT_FUNCTIONS) {
    if (!calls(scriptText, name, false) && !calls(testText, name, true))
      neverCalled += std::string(" ") + name;
  }
  EXPECT_EQ(neverCalled, "") << "native functions that nothing calls";
}

}  // namespace
