// The table of native functions as a whole: the game publishes its bindings' lists joined in the
// table's order, and every function it publishes is called somewhere, by the sample game's scripts
// or by the scripts the tests run. The order of publishing leaves no trace a script can see: it is
// read from the joined list.

#include "GameTestSupport.h"
#include "ScriptFunctionTable.h"

#include <ScriptFunctions.h>

#include <dirent.h>

#include <regex>
#include <set>

namespace {

class ScriptFunctionTableTest : public gametest::GameFixture {};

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
bool calledIn(const std::string& text, const std::string& name, bool insideStrings) {
  const std::regex pattern(insideStrings ? "\"[^\"\\n]*\\b" + name + "\\s*\\(" : "\\b" + name + "\\s*\\(");
  return std::regex_search(text, pattern);
}

TEST_F(ScriptFunctionTableTest, TheBindingsListsJoinInTheTablesOrder) {
  writeGameLogic("");
  start();
  std::vector<std::string> published;
  for (const ScriptFunction& function : scripts().scriptFunctions()) published.push_back(function.name());
  const std::vector<std::string> expected(gametest::SCRIPT_FUNCTIONS.begin(),
                                          gametest::SCRIPT_FUNCTIONS.end());
  EXPECT_EQ(published, expected);
}

// Lists made of the table's names, each name in one of two lists in turn; changed, the join refuses
// them, naming the function.
TEST_F(ScriptFunctionTableTest, ListsOutOfTheTablesOrderOrWithFunctionsBeyondItAreRefused) {
  struct Binding {
    void nothing() {}
  } binding;
  using Names = std::vector<const char*>;
  auto listsOf = [&binding](const Names& names) {
    std::vector<ScriptFunctionList> lists(2);
    for (size_t i = 0; i < names.size(); ++i)
      lists[i % 2].emplace_back(names[i], &binding, &Binding::nothing);
    return lists;
  };
  const Names table(gametest::SCRIPT_FUNCTIONS.begin(), gametest::SCRIPT_FUNCTIONS.end());
  const ScriptFunctionList joined = joinInTableOrder(listsOf(table));
  ASSERT_EQ(joined.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) EXPECT_STREQ(joined[i].name(), table[i]);

  const struct {
    Names names;
    const char* message;
  } cases[] = {
      {Names(table.begin() + 1, table.end()), "The script function requestExit is next in no binding's list"},
      {[&] {
         Names swapped = table;
         std::swap(swapped[0], swapped[2]);  // within one list
         return swapped;
       }(),
       "The script function requestExit is next in no binding's list"},
      {[&] {
         Names extra = table;
         extra.push_back("noSuchFunction");
         return extra;
       }(),
       "The script function noSuchFunction has no place in the table"},
  };
  for (const auto& c : cases) {
    std::string message;
    try {
      joinInTableOrder(listsOf(c.names));
    } catch (const lang::Exception& e) {
      message = e.getMessage().format().c_str();
    }
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(ScriptFunctionTableTest, EveryFunctionIsCalledByTheSampleOrTheTests) {
  std::vector<std::string> scripts, tests;
  collectFiles(VE_SAMPLE_DIR, {".lua"}, &scripts);
  collectFiles(VE_SOURCE_DIR "/tests", {".cpp"}, &tests);
  std::string scriptText, testText;
  for (const std::string& file : scripts) scriptText += gametest::readFile(file);
  for (const std::string& file : tests) testText += gametest::readFile(file);
  ASSERT_FALSE(scriptText.empty());
  std::string neverCalled;
  for (const char* name : gametest::SCRIPT_FUNCTIONS) {
    if (!calledIn(scriptText, name, false) && !calledIn(testText, name, true))
      neverCalled += std::string(" ") + name;
  }
  EXPECT_EQ(neverCalled, "") << "native functions that nothing calls";
}

}  // namespace
