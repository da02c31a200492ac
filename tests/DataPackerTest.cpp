/*
 * Tests the packer in two ways: by running the vepack program and checking its exit status, output
 * and files, and by calling the datapack functions directly. Packed files are read back through
 * DataFile or datapack::unpack, so program and game have to agree on format and key. Expected keys
 * come from a default GameSettings, which keeps the tests valid when the built-in keys change. The
 * tests of failures also compare the folder's file list, to show that nothing extra is left
 * behind.
 */
#include "data_packer.h"

#include "DataFile.h"
#include "DataTestSupport.h"
#include "GameSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "IoTestSupport.h"

using datatest::ProgramRun;

namespace {

const std::string SCRIPT = "-- start-up\nfunction updateValues() print(string.format(\"%d\", 1234567)) end\n";
// Has to differ from the built-in content key: a test below expects unpacking without the settings
// file to fail.
const std::string OTHER_KEY = "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f";

class DataPackerTest : public ::testing::Test {
 protected:
  std::string dir = iotest::freshWorkDir("data-packer");

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // The program's path goes first, then the arguments; it runs with the test's folder as its
  // working directory.
  ProgramRun vepack(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {VE_VEPACK};
    all.insert(all.end(), args.begin(), args.end());
    return datatest::runProgram(all, dir);
  }

  // The files in the folder besides the program's captured output.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name != "program.out" && name != "program.err") names.push_back(name);
    }
    // A directory iterator gives names in no set order; sorted, they can be compared with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DataPackerTest, PacksForTheGameAndUnpacksToTheSameText) {
  // An ordinary script, an empty one and one with bytes beyond ASCII. The last literal is split
  // before its e, which would otherwise be read as a further digit of the escape \x9f.
  for (const std::string& text : {SCRIPT, std::string(),
                                  std::string("t = { name = \"gr\xc3\xbc\xc3\x9f"
                                              "e\" }\n")}) {
    SCOPED_TRACE(text);
    iotest::writeFile(path("gamelogic.lua"), text);
    ASSERT_EQ(0, vepack({path("gamelogic.lua"), path("packed.lua")}).status);

    lang::Ptr<io::InputStream> entry =
        DataFile::open(path("packed.lua").c_str(), GameSettings().contentKey());
    // Sizes are in bytes: the five-letter name in the last text counts as seven. From the second
    // round on, packing also replaces an existing packed.lua.
    EXPECT_EQ(text.size(), static_cast<size_t>(entry->available()));
    const ProgramRun unpacked = vepack({"--unpack", path("packed.lua")});
    EXPECT_EQ(0, unpacked.status) << unpacked.err;
    EXPECT_EQ(text, unpacked.out);
  }
}

TEST_F(DataPackerTest, SettingsFileGivesTheContentKey) {
  iotest::writeFile(path("settings"), "content_key = " + OTHER_KEY + "\n");
  iotest::writeFile(path("in.lua"), SCRIPT);
  ASSERT_EQ(0, vepack({"--settings", path("settings"), path("in.lua"), path("out.lua")}).status);

  EXPECT_EQ(SCRIPT, datapack::unpack(path("out.lua"), datatest::fromHex(OTHER_KEY)));
  // Without the settings file the built-in key is used and must fail, which shows that packing
  // really took the key from the file.
  EXPECT_NE(0, vepack({"--unpack", path("out.lua")}).status);
  EXPECT_EQ(SCRIPT, vepack({"--settings", path("settings"), "--unpack", path("out.lua")}).out);
}

TEST_F(DataPackerTest, WritesTheBuiltInSettingsForTheBuild) {
  ASSERT_EQ(0, vepack({"--write-settings", path("game.properties")}).status);
  const GameSettings written = GameSettings::load(path("game.properties").c_str());
  EXPECT_EQ(datatest::toText(GameSettings().contentKey()), datatest::toText(written.contentKey()));
  EXPECT_EQ(datatest::toText(GameSettings().saveKey()), datatest::toText(written.saveKey()));
}

// A game's few own settings become a whole settings file, the rest as the build ships them.
TEST_F(DataPackerTest, WritesTheBuiltInSettingsOverriddenByAGamesOwn) {
  iotest::writeFile(path("own.properties"), "display_name = Topple Town\n");
  ASSERT_EQ(
      0, vepack({"--settings", path("own.properties"), "--write-settings", path("game.properties")}).status);
  const GameSettings written = GameSettings::load(path("game.properties").c_str());
  EXPECT_EQ("Topple Town", written.displayName());
  // The game's own file names no content key, so the built-in one has to be filled in.
  EXPECT_EQ(datatest::toText(GameSettings().contentKey()), datatest::toText(written.contentKey()));
}

TEST_F(DataPackerTest, FailuresExitNonZeroWithAMessageAndLeaveTheOutputAlone) {
  iotest::writeFile(path("in.lua"), SCRIPT);
  // Known contents, so that a failing run that touches its output file is noticed at the end.
  iotest::writeFile(path("out.lua"), "previous");
  iotest::writeFile(path("damaged.properties"), "content_key = 12\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each message is a part to be found in the error output. The damaged settings hold 2 hex digits
  // where 64 are needed, and in.lua is plain text, so it fails as ciphertext.
  const Case cases[] = {
      {{}, "usage: vepack"},
      {{"--bogus", path("in.lua"), path("out.lua")}, "usage: vepack"},
      {{path("missing.lua"), path("out.lua")}, "cannot open " + path("missing.lua")},
      {{path("in.lua"), path("no-folder/out.lua")}, "cannot write " + path("no-folder/out.lua")},
      {{"--settings", path("none.properties"), path("in.lua"), path("out.lua")}, "no settings file"},
      {{"--settings", path("damaged.properties"), path("in.lua"), path("out.lua")},
       "Damaged settings file " + path("damaged.properties") + ": content_key is not 64 hex digits"},
      {{"--unpack", path("in.lua")}, "does not decipher"},
      {{"--unpack", path("missing.lua")}, "Failed to open " + path("missing.lua")},
  };
  for (const Case& c : cases) {
    const ProgramRun run = vepack(c.args);
    EXPECT_EQ(1, run.status) << c.message;
    EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    // The first and last places of the folder's path are the same when it occurs once, and also
    // when it does not occur, as in the usage message.
    EXPECT_EQ(run.err.find(dir), run.err.rfind(dir)) << "a path named twice: " << run.err;
  }
  EXPECT_EQ("previous", datatest::readFile(path("out.lua")));
  // Also shows that no temporary or half-written file remains after the failures.
  EXPECT_EQ((std::vector<std::string>{"damaged.properties", "in.lua", "out.lua"}), files());
}

TEST_F(DataPackerTest, AtomicWriteReplacesTheFileWhole) {
  // Longer than the new contents: writing over it in place without shortening it would leave a
  // tail after the three new bytes.
  iotest::writeFile(path("target"), "old contents that are longer");
  datapack::writeFileAtomically(path("target"), datapack::Bytes{'n', 'e', 'w'});
  EXPECT_EQ("new", datatest::readFile(path("target")));

  // A folder cannot be replaced by a file, so this write has to fail, keep the folder and leave no
  // other file beside it.
  std::filesystem::create_directory(path("folder"));
  EXPECT_THROW(datapack::writeFileAtomically(path("folder"), datapack::Bytes{'x'}), datapack::PackError);
  EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
  EXPECT_EQ((std::vector<std::string>{"folder", "target"}), files());
}

}  // namespace
