// Data files into the scripts' world, persistent files with their key fallbacks, saving, and the
// file names scripts may not use.

#include "FailingReads.h"
#include "GameTestSupport.h"
#include "IoTestSupport.h"
#include "UniqueID.h"

#include <GameFiles.h>

#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

using gametest::byteArray;
using gametest::bytesText;
using gametest::GameFixture;

class GameLuaFilesTest : public GameFixture {
 protected:
  void SetUp() override {
    writeGameLogic(
        "function calculatePlaytime() settings.playtime = (settings.playtime or 0) + 1 "
        "  settings.locale = _G.res.getLocale() end\n");
  }

  // What loadLuaFile prints for the file.
  std::string loadPrinting(const std::string& file, const std::string& global) {
    testing::internal::CaptureStdout();
    scripts().files().loadLuaFile(file.c_str(), global.c_str());
    return testing::internal::GetCapturedStdout();
  }
  std::string enciphered(const std::string& text, const lang::Array<unsigned char>& key) {
    lang::Array<unsigned char> out;
    EXPECT_TRUE(encrypt(key, byteArray(text), out));
    return bytesText(out);
  }
  std::string deciphered(const std::string& bytes, const lang::Array<unsigned char>& key) {
    lang::Array<unsigned char> out;
    EXPECT_TRUE(decrypt(key, byteArray(bytes), out));
    return bytesText(out);
  }
  lang::Array<unsigned char> deviceKey() { return deviceKeyOf(getUniqueID()); }
  lang::Array<unsigned char> deviceKeyOf(const lang::String& id) {
    lang::Array<unsigned char> key;
    key.resize(32, 0);
    for (int i = 0; i < std::min(id.length(), 32); ++i)
      key[i] = static_cast<unsigned char>(id[i]) ^ contentKey[i];
    return key;
  }
  // Starts the game while reading failing fails with error, has the scripts change and save the
  // player's file name (in the documents folder, holding bytes), and ends the game: the file still
  // holds bytes and nothing is set aside. Answers what the game said on standard error.
  std::string saveOverAFailedRead(const std::string& name, const std::string& failing, int error,
                                  const std::string& bytes) {
    const std::string path = documents + "/" + name + ".lua";
    testing::internal::CaptureStderr();
    {
      iotest::FailingReads failingReads(failing, error);
      start();
      EXPECT_EQ(scripts().getTable(name.c_str()).size(), 0);
      run(name + ".kept = 1 saveLuaFile('" + name + ".lua', '" + name + "', true)");
      app.reset();
      EXPECT_GT(failingReads.failures(), 0);
    }
    EXPECT_EQ(gametest::readFile(path), bytes);
    for (const auto& entry : std::filesystem::directory_iterator(documents))
      EXPECT_EQ(entry.path().string().find(".damaged"), std::string::npos) << entry.path();
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(GameLuaFilesTest, DataFileLoadsIntoAGlobalOrIntoTheGlobalTable) {
  start();
  writeDataFile("scripts/table.lua", "a = 1\nb = 'two'");
  run("named = {old = true}");
  EXPECT_EQ(loadPrinting("scripts/table.lua", "named"), "");
  EXPECT_EQ(scripts().getTable("named").getNumber("a"), 1.0f);
  EXPECT_FALSE(scripts().getTable("named").isBoolean("old"));  // replaced, not merged
  EXPECT_EQ(loadPrinting("scripts/table.lua", ""), "");
  EXPECT_STREQ(scripts().getString("b").c_str(), "two");
  EXPECT_TRUE(scripts().isTable("named"));  // the rest of the globals stay

  // The files run in the scripts' world: an unnamed one reads what an earlier one set, a named one
  // fills its own table and reads its own fields.
  writeDataFile("scripts/order.lua", "order = {'a', 'b'}");
  writeDataFile("scripts/count.lua", "count = #order");
  writeDataFile("scripts/own.lua", "first = 2 second = first * 3");
  EXPECT_EQ(loadPrinting("scripts/order.lua", ""), "");
  EXPECT_EQ(loadPrinting("scripts/count.lua", ""), "");
  EXPECT_EQ(scripts().getNumber("count"), 2.0f);
  EXPECT_EQ(loadPrinting("scripts/own.lua", "own"), "");
  EXPECT_EQ(scripts().getTable("own").getNumber("second"), 6.0f);
}

TEST_F(GameLuaFilesTest, FilesThatDoNotLoadAreReportedAndTheGameGoesOn) {
  start();
  writeDataFile("scripts/good.lua", std::string(200, ' ') + "a = 1");
  const std::string good = gametest::readFile(data + "/scripts/good.lua");
  gametest::writeFile(data + "/scripts/truncated.lua", good.substr(0, good.size() - 5));
  gametest::writeFile(data + "/scripts/cut.lua", good.substr(0, good.size() - 16));
  writeDataFile("scripts/wrongkey.lua", "a = 1", gametest::keyOf(0x33));
  gametest::writeFile(data + "/scripts/not7z.lua", enciphered("a = 1 -- not an archive", contentKey));
  writeDataFile("scripts/broken.lua", "a = = 1");
  struct Case {
    const char* file;
    const char* exception;  // the text after "EXCEPTION: "
  } cases[] = {
      {"scripts/missing.lua", "Failed to open "},
      {"scripts/truncated.lua", ""},  // the data path, then the reason (below)
      {"scripts/cut.lua", ""},
      {"scripts/wrongkey.lua", ""},
      {"scripts/not7z.lua", "Error opening 7zip file. Error 17"},
      {"scripts/broken.lua", "Error while compiling Lua: "},
  };
  for (const Case& c : cases) {
    run("named = {old = true}");
    const std::string printed = loadPrinting(c.file, "named");
    EXPECT_EQ(printed.rfind(std::string("EXCEPTION: ") + c.exception, 0), 0u) << c.file << ": " << printed;
    EXPECT_TRUE(scripts().getTable("named").getBoolean("old")) << c.file;
  }
  // A file that does not decipher (a length that is no multiple of the block size never does) is
  // named by its path with the reason.
  const std::string undeciphered = "EXCEPTION: " + std::string(app->path("scripts/truncated.lua").c_str()) +
                                   " does not decipher: it is damaged or made "
                                   "with another key\n";
  EXPECT_EQ(loadPrinting("scripts/truncated.lua", "named"), undeciphered);
  // A data file with a name of its own: target[key] is its table, which also sees the globals'
  // table as gamelua.
  run("holder = {}");
  EXPECT_EQ(errorOf("loadLuaFileToObject('scripts/good.lua', holder, 'loaded')"), "");
  EXPECT_EQ(errorOf("if holder.loaded.a ~= 1 or holder.loaded.gamelua ~= this then error('not loaded') end"),
            "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(errorOf("loadLuaFileToObject('scripts/truncated.lua', holder, 'loaded')"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), undeciphered);
  EXPECT_EQ(errorOf("if holder.loaded.a ~= 1 then error('replaced') end"), "");
  EXPECT_NE(errorOf("loadLuaFileToObject('scripts/good.lua', 'holder', 'loaded')").find("Excepted type"),
            std::string::npos);
}

// An object file reads what its table holds: itself as this, the scripts' table as gamelua and the
// interpreter's globals as _G, also from the functions it defines, which the scripts call later. A
// player's file fills a table that holds none of these, and reaches nothing of the game.
TEST_F(GameLuaFilesTest, AnObjectFileReadsItsTableAndAPlayersFileReachesNothing) {
  gametest::writeFile(
      documents + "/highscores.lua",
      "reached = _G ~= nil or this ~= nil or gamelua ~= nil or print ~= nil or settings ~= nil\n"
      "level = 4\n");
  start();
  {
    // Let go of the table before its interpreter ends with the game.
    const lua::LuaTable highscores = scripts().getTable("highscores");
    EXPECT_TRUE(highscores.isBoolean("reached"));
    EXPECT_FALSE(highscores.getBoolean("reached"));
    EXPECT_EQ(highscores.getNumber("level"), 4.0f);
  }

  writeDataFile(
      "scripts/crate.lua",
      "size = 3\n"
      "function describe() return _G.tostring(this.size * gamelua.marker) .. ' ' .. _G.type(tostring) end\n");
  run("marker = 7 holder = {} loadLuaFileToObject('scripts/crate.lua', holder, 'crate')");
  EXPECT_EQ(errorOf("described = holder.crate.describe()"), "");
  EXPECT_STREQ(scripts().getString("described").c_str(), "21 nil");
}

TEST_F(GameLuaFilesTest, CheckForLuaFileOnlyOpensTheFile) {
  start();
  gametest::writeFile(data + "/scripts/junk.lua", "not enciphered at all");
  EXPECT_EQ(
      errorOf("found = checkForLuaFile('scripts/junk.lua') missing = checkForLuaFile('scripts/none.lua')"
              " dir = checkDirectory('scripts') createDirectory('made')"),
      "");
  EXPECT_TRUE(scripts().getBoolean("found"));
  EXPECT_TRUE(scripts().isBoolean("missing"));
  EXPECT_FALSE(scripts().getBoolean("missing"));
  EXPECT_TRUE(scripts().isBoolean("dir"));
  EXPECT_FALSE(scripts().getBoolean("dir"));
  struct stat info;
  EXPECT_NE(stat((data + "/made").c_str(), &info), 0);
  EXPECT_NE(errorOf("checkForLuaFile(5)").find("Excepted type"), std::string::npos);
}

TEST_F(GameLuaFilesTest, ScriptFileNamesLeavingTheirFolderAreRefused) {
  start();
  gametest::writeFile(folder + "/outside.lua", "x");
  run("t = {a = 1} holder = {}");
  const char* names[] = {"/etc/passwd", "../outside.lua", "scripts/../../outside.lua",
                         "..",          "a\\..\\b",       "\\outside.lua"};
  const char* calls[] = {"saveLuaFile('{}', 't', true)", "saveLuaFile('{}', 't', false)",
                         "checkForLuaFile('{}')", "loadLuaFileToObject('{}', holder, 'x')"};
  for (const char* name : names) {
    for (std::string call : calls) {
      std::string escaped = name;
      for (size_t at = escaped.find('\\'); at != std::string::npos; at = escaped.find('\\', at + 2))
        escaped.insert(at, "\\");
      call.replace(call.find("{}"), 2, escaped);
      EXPECT_NE(errorOf(call).find("Refused file name"), std::string::npos) << call;
    }
  }
  EXPECT_EQ(gametest::readFile(folder + "/outside.lua"), "x");
  EXPECT_EQ(errorOf("if holder.x ~= nil then error('loaded') end"), "");
  // Dots inside a name are not a parent folder.
  EXPECT_EQ(errorOf("checkForLuaFile('scripts/a..b.lua') saveLuaFile('v1..2.lua', 't', true)"), "");
  EXPECT_NE(gametest::readFile(documents + "/v1..2.lua"), "");
}

// Every attempt reads into the same table: a text that fails partway keeps what it assigned before.
// A file that reads in no way whole is reported on the standard error and kept aside as it was.
TEST_F(GameLuaFilesTest, PersistentFilesReadWithSaveKeyThenDeviceKeyThenPlain) {
  const std::string text = "level = 4\nname = \"x\"\n";
  const std::string highscores = documents + "/highscores.lua";
  struct Case {
    const char* label;
    std::string bytes;
    int fields;  // level and name, or none
    bool damaged;
  } cases[] = {
      {"save key", enciphered(text, saveKey), 2, false},
      {"device key", enciphered(text, deviceKey()), 2, false},
      {"plain", text, 2, false},
      {"plain, failing partway", text + "error('late')\nlost = 1\n", 2, true},
      {"save key, failing partway", enciphered(text + "error('late')", saveKey), 2, true},
      {"content key", enciphered(text, contentKey), 0, true},
      {"not a table", "level = = 4", 0, true},
      {"empty", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    gametest::writeFile(highscores, c.bytes);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    start();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("highscores"), std::string::npos);
    const std::string report = testing::internal::GetCapturedStderr();
    {
      // Let go of the table before its interpreter ends with the game.
      const lua::LuaTable read = scripts().getTable("highscores");
      EXPECT_EQ(read.getNumber("level"), c.fields ? 4.0f : 0.0f);
      EXPECT_EQ(read.size(), c.fields);
    }
    app.reset();
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
      if (entry.path().filename().string().rfind("highscores.lua.damaged-", 0) != 0) continue;
      kept.push_back(entry.path().string());
      EXPECT_EQ(gametest::readFile(entry.path().string()), c.bytes);
      std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(kept.size(), c.damaged ? 1u : 0u);
    EXPECT_EQ(report.find(highscores + " is damaged") != std::string::npos, c.damaged) << report;
    EXPECT_EQ(report.find(c.fields ? "going on with what it held" : "starting afresh") != std::string::npos,
              c.damaged)
        << report;
  }
  // Missing files give empty tables.
  remove((documents + "/highscores.lua").c_str());
  remove((documents + "/settings.lua").c_str());
  start();
  EXPECT_EQ(scripts().getTable("highscores").size(), 0);
  EXPECT_EQ(scripts().getTable("lumenAchStatus").size(), 0);
}

// A FIFO in place of a player's file would block the start for good, and a huge one would cost
// seconds and hundreds of megabytes to read whole: each is reported, set aside unread, and the game
// starts afresh.
TEST_F(GameLuaFilesTest, PlayerFilesThatAreNoRegularFilesOrTooLargeAreSetAsideUnread) {
  // Plain table text, one byte past the bound.
  const std::string tooLarge = "level = 4\n--" + std::string((1 << 20) - 11, '-');
  const struct {
    const char* name;
    const char* text;  // none: a FIFO
    const char* reason;
  } cases[] = {
      {"/highscores.lua", nullptr, "not a regular file"},
      {"/settings.lua", nullptr, "not a regular file"},
      {"/highscores.lua", tooLarge.c_str(), "larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    const std::string path = documents + c.name;
    SCOPED_TRACE(path);
    std::filesystem::remove(path);  // what the last case's game saved
    if (c.text)
      gametest::writeFile(path, c.text);
    else
      iotest::makeFifo(path);
    testing::internal::CaptureStderr();
    start();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scripts().getTable("highscores").size(), 0);
    app.reset();
    EXPECT_NE(said.find(path + " is damaged (" + c.reason + "); kept as " + path + ".damaged-"),
              std::string::npos)
        << said;
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
      if (entry.path().string().rfind(path + ".damaged-", 0) != 0) continue;
      ++kept;
      EXPECT_EQ(entry.is_fifo(), !c.text);
      if (c.text) {
        EXPECT_EQ(gametest::readFile(entry.path().string()), c.text);
      }
      std::filesystem::remove(entry.path());
    }
    EXPECT_EQ(kept, 1);
  }
}

// A player's file whose read fails (too many open files, a failing disk) is whole: it stays as it
// is, said in one line, and the game goes on without it, saving nothing over it: neither a script's
// save nor the settings' save at the end. Once it reads again, the player's progress is there.
TEST_F(GameLuaFilesTest, APlayersFileWhoseReadFailsIsLeftAsItIsAndNotSavedOver) {
  for (const char* name : {"highscores", "settings"}) {
    const std::string path = documents + "/" + name + ".lua", bytes = enciphered("kept = 7\n", saveKey);
    SCOPED_TRACE(path);
    gametest::writeFile(path, bytes);
    const std::string said = saveOverAFailedRead(name, path, EMFILE, bytes);
    const std::string line = "host: player's files: cannot read " + path + " (" + std::strerror(EMFILE) +
                             "); left as it is and not written over until it reads";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(path), said.rfind(path)) << "one line: " << said;
    start();
    EXPECT_EQ(scripts().getTable(name).getNumber("kept"), 7.0f);
    app.reset();
    std::filesystem::remove(path);
  }
}

// A file kept under the device key reads under no key while the device's identifier does not read
// (the run's key is made from an identifier of its own): it may be whole, and is kept as it is.
TEST_F(GameLuaFilesTest, AFileUnderTheDeviceKeyIsLeftAsItIsWhileTheIdentifierDoesNotRead) {
  const std::string identifier(40, 'c'), identifierFile = folder + "/user/device-identifier";
  gametest::writeFile(identifierFile, identifier + "\n");
  const std::string path = documents + "/highscores.lua",
                    bytes = enciphered("kept = 7\n", deviceKeyOf(identifier.c_str()));
  gametest::writeFile(path, bytes);
  const std::string said = saveOverAFailedRead("highscores", identifierFile, EIO, bytes);
  EXPECT_NE(said.find("cannot read " + path + " ("), std::string::npos) << said;
  EXPECT_NE(
      said.find(
          "and the device's identifier did not read); left as it is and not written over until it reads"),
      std::string::npos)
      << said;
}

TEST_F(GameLuaFilesTest, SavesAreEncipheredUnderTheSaveKeyAndReadBack) {
  start();
  run("scores = {best = 120, name = 'Ann', sub = {1, 2}} saveLuaFile('scores.lua', 'scores', true)");
  const std::string saved = gametest::readFile(documents + "/scores.lua");
  EXPECT_EQ(saved.find("best"), std::string::npos);
  EXPECT_NE(deciphered(saved, saveKey).find("best = 120"), std::string::npos);
  const lua::LuaTable back = scripts().files().loadPersistentFile("scores.lua");
  EXPECT_EQ(back.getNumber("best"), 120.0f);
  EXPECT_STREQ(back.getString("name").c_str(), "Ann");
  EXPECT_EQ(back.getTable("sub").getNumber(2), 2.0f);

  // Not enciphered: plain text under the data path, never read as a persistent file.
  run("saveLuaFile('plain.lua', 'scores', false)");
  EXPECT_NE(gametest::readFile(data + "/plain.lua").find("best = 120"), std::string::npos);
  EXPECT_EQ(scripts().files().loadPersistentFile("plain.lua").size(), 0);

  // A global that is no table: nothing written, no error.
  EXPECT_EQ(
      errorOf(
          "notATable = 5 saveLuaFile('none.lua', 'notATable', true) saveLuaFile('none.lua', 'absent', true)"),
      "");
  struct stat info;
  EXPECT_NE(stat((documents + "/none.lua").c_str(), &info), 0);
}

TEST_F(GameLuaFilesTest, AFailedSaveKeepsThePreviousFile) {
  start();
  run("scores = {best = 1} saveLuaFile('scores.lua', 'scores', true)");
  const std::string previous = gametest::readFile(documents + "/scores.lua");
  // Text that cannot be written (the streams keep the old file on any failure: io::AtomicFile).
  EXPECT_NE(errorOf("scores.self = scores saveLuaFile('scores.lua', 'scores', true)"), "");
  EXPECT_EQ(gametest::readFile(documents + "/scores.lua"), previous);
  run("scores.self = nil scores.best = 2 saveLuaFile('scores.lua', 'scores', true)");
  EXPECT_EQ(scripts().files().loadPersistentFile("scores.lua").getNumber("best"), 2.0f);
  struct stat info;
  EXPECT_NE(stat((documents + "/scores.lua.tmp").c_str(), &info), 0);
}

// Text that would not read back is never written: the save is a script error and the old file, the
// player's progress in it, stays; so does the save at the end of the game.
TEST_F(GameLuaFilesTest, ATableThatWouldNotReadBackIsNotSaved) {
  const struct {
    const char* change;
    const char* error;
  } cases[] = {
      {"local c = settings for i = 1, 250 do c.deeper = {} c = c.deeper end",
       "Cannot write tables nested more than 100 levels"},
      {"settings.text = _G.string.rep('x', 2^20)",
       "Cannot save settings.lua: it would be larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    start();
    run("settings.taps = 777 saveLuaFile('settings.lua', 'settings', true)");
    const std::string previous = gametest::readFile(documents + "/settings.lua");
    run(std::string(c.change) + " settings.taps = 0");
    const std::string error = errorOf("saveLuaFile('settings.lua', 'settings', true)");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(gametest::readFile(documents + "/settings.lua"), previous);
    testing::internal::CaptureStdout();
    app.reset();
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string("EXCEPTION: ") + c.error),
              std::string::npos);
    start();
    EXPECT_EQ(scripts().getTable("settings").getNumber("taps"), 777.0f);
    app.reset();
  }
}

TEST_F(GameLuaFilesTest, EndingTheGameSavesSettingsAfterThePlaytimeCallback) {
  start();
  run("settings.volume = 0.25");
  // Freed memory is overwritten, so that a callback reaching released resources shows.
  mallopt(M_PERTURB, 0xA5);
  app.reset();
  mallopt(M_PERTURB, 0);
  const std::string saved = deciphered(gametest::readFile(documents + "/settings.lua"), saveKey);
  EXPECT_NE(saved.find("playtime = 1"), std::string::npos);
  EXPECT_NE(saved.find("locale = \"en_EN\""), std::string::npos) << saved;
  start();
  EXPECT_EQ(scripts().getTable("settings").getNumber("volume"), 0.25f);
  EXPECT_EQ(scripts().getTable("settings").getNumber("playtime"), 1.0f);
}

TEST_F(GameLuaFilesTest, AFailingOrMissingPlaytimeCallbackStillSavesSettings) {
  for (const char* playtime :
       {"function calculatePlaytime() error('playtime failed') end", "calculatePlaytime = nil"}) {
    start();
    run(std::string(playtime) + " settings.volume = 0.5");
    testing::internal::CaptureStdout();
    app.reset();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("EXCEPTION: "), std::string::npos) << playtime;
    start();
    EXPECT_EQ(scripts().getTable("settings").getNumber("volume"), 0.5f) << playtime;
    app.reset();
    remove((documents + "/settings.lua").c_str());
  }
}

}  // namespace
