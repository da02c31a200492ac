#ifndef TESTS_GAMETESTSUPPORT_H
#define TESTS_GAMETESTSUPPORT_H

// The game on a fake platform: an OS interface and a rendering context that record what the game
// asks of them, a scratch bundle with its own keys and data files, a documents folder, and the
// application object built over them.

#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "NullContext.h"
#include "NullOSInterface.h"
#include "SessionTestSupport.h"

#include <Cipher.h>
#include <GameApp.h>
#include <GameLua.h>
#include <GameLumen.h>
#include <GameSettings.h>
#include <data_packer.h>

#include <host/GameKit.h>
#include <host/Paths.h>
#include <host/UserDefaults.h>
#include <io/AppDataInputStream.h>
#include <io/AppDataOutputStream.h>
#include <io/ByteArrayInputStream.h>
#include <lua/LuaException.h>
#include <lua/LuaState.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace gametest {

// The text without the lines the game writes once for each of the desktop's services it finds
// missing (no NetworkManager, GeoClue2, accelerometer or file chooser portal on a test machine),
// saying how it does without: whether they come before the program ends depends on how fast the
// buses answer.
inline std::string withoutServiceFallbacks(const std::string& text) {
  static const std::regex fallback("host: (location|reachability|accelerometer|file chooser): [^\n]*\n");
  return std::regex_replace(text, fallback, "");
}

// Records orientation and resolution changes, which it applies to the context as the shell does.
class RecordingOS : public grtest::NullOSInterface {
 public:
  gr::Context* context = nullptr;
  bool silent = false;
  std::vector<int> orientations;
  std::vector<std::pair<int, int>> resolutions;
  std::vector<std::string> calls;  // sleep and frame switches

  void setResolution(int width, int height) override { resolutions.emplace_back(width, height); }
  void setOrientation(gr::Context::OrientationType orientation) override {
    orientations.push_back(orientation);
    context->setOrientation(orientation);
  }
  void allowSleep(bool allow) override { calls.push_back(allow ? "allowSleep" : "keepAwake"); }
  bool isSilentProfile() override { return silent; }
  void startUpdate() override { calls.push_back("startUpdate"); }
  void stopUpdate() override { calls.push_back("stopUpdate"); }
};

// The glue's social-network client, fresh, with recording stand-ins for its theme, screens, post
// queue and score buffers, and its public calls written to log (the "--> " lines without the
// prefix); the glue ends, and its client with it, at the end.
class LumenStandIns {
 public:
  lumentest::RecordingTheme theme;
  lumentest::RecordingScreens screens;
  lumentest::RecordingScorePosting scorePosting;
  lumentest::RecordingPostManager* postManager = nullptr;  // owned by the session
  std::vector<std::string> log;

  LumenStandIns() {
    GameLumen::end();
    LMClientSettings settings;
    settings.setServiceHost("lumen.test");
    settings.setAppId("game-app-9");
    settings.setSecretKey("game-secret");
    GameLumen::setClientSettings(settings);
    LMSessionLinks& links = GameLumen::client().sessionLinks();
    links.themeManager = &theme;
    links.makePostManager = [this](LMPrivateSession&) {
      return std::make_unique<lumentest::RecordingPostManager>(&postManager);
    };
    links.scorePosting = &scorePosting;
    links.screens = &screens;
    host::SystemLog::setSink([this](const std::string& line) {
      if (line.rfind("--> ", 0) == 0) log.push_back(line.substr(4));
    });
    host::SystemLog::setPublicApiLogAllowed(true);
  }
  ~LumenStandIns() {
    GameLumen::end();
    host::SystemLog::setSink(nullptr);
  }

  // The client's public calls since the last take, joined by " | ".
  std::string takeLog() {
    std::string text;
    for (const std::string& line : log) text += (text.empty() ? "" : " | ") + line;
    log.clear();
    return text;
  }
};

inline lang::Array<unsigned char> keyOf(unsigned char first) {
  lang::Array<unsigned char> key;
  for (int i = 0; i < 32; ++i) key.add(static_cast<unsigned char>(first + i));
  return key;
}

inline std::string hex(const lang::Array<unsigned char>& key) {
  std::string text;
  for (unsigned char byte : key) {
    const char digits[] = "0123456789abcdef";
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

inline std::string bytesText(const lang::Array<unsigned char>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline lang::Array<unsigned char> byteArray(const std::string& text) {
  lang::Array<unsigned char> bytes;
  for (char c : text) bytes.add(static_cast<unsigned char>(c));
  return bytes;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  host::Paths::makeDirectories(path.substr(0, path.rfind('/')));
  std::ofstream(path, std::ios::binary) << bytes;
}

using iotest::readFile;

// The text of a script that records, in the global list calls, every callback the game makes. Its
// start-up assets are an audio output, which every frame needs.
const char* const RECORDING_CALLBACKS =
    "calls = {}\n"
    "function record(name) calls[#calls + 1] = name end\n"
    "function updateValues() record('updateValues') end\n"
    "function createStartUpAssets() record('createStartUpAssets') _G.res.createAudioOutput(2, 16, 22050) "
    "end\n"
    "function update(dt) record('update') end\n"
    "function gameResumed() record('gameResumed') end\n"
    "function gamePaused() record('gamePaused') end\n"
    "function calculatePlaytime() end\n"
    "for _, name in _G.ipairs({'enableGameCenter', 'disableGameCenter', 'hideLoadingInitGameCenter',\n"
    "    'hideLoadingLeaderboards', 'hideLoadingAchievements', 'setIndicatorPositions',\n"
    "    'postTotalHighScores', 'showAchievementPopUp'}) do this[name] = function() record(name) end end\n";

// A scratch bundle and documents folder with keys of the test's own, and the game built on them.
class GameFixture : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  const std::string bundle = folder + "/bundle";
  const std::string data = bundle + "/data_iphone";
  const std::string documents = folder + "/Documents";
  const lang::Array<unsigned char> contentKey = keyOf(0x10);
  const lang::Array<unsigned char> saveKey = keyOf(0x80);
  RecordingOS os;
  LumenStandIns lumen;
  lang::Ptr<grtest::NullContext> context;  // counted: the game's objects hold it too
  std::unique_ptr<GameApp> app;

  GameFixture() {
    host::Paths::makeDirectories(documents);
    host::Paths::setUserDataDirectory(folder + "/user");
    host::UserDefaults::setStandardFile(folder + "/user/defaults.txt");
    host::GameKit::shared().reset();
    io::AppDataInputStream::setRootPath(documents.c_str());
    io::AppDataOutputStream::setRootPath(documents.c_str());
    writeFile(bundle + "/" + GameSettings::FILE_NAME,
              "content_key = " + hex(contentKey) + "\nsave_key = " + hex(saveKey) + "\n");
    os.dataPath = bundle.c_str();
    setScreen(320, 480);
  }
  ~GameFixture() override {
    app.reset();
    io::AppDataInputStream::setRootPath("");
    io::AppDataOutputStream::setRootPath("");
  }

  // The native size of the screen, in its landscape orientation 3.
  void setScreen(int width, int height) {
    context = new grtest::NullContext(width, height, gr::Context::ORIENTATION_270);
    os.context = context.get();
  }

  // The data file name (relative to the data path) holding chunk, enciphered under key.
  void writeDataFile(const std::string& name, const std::string& chunk) {
    writeDataFile(name, chunk, contentKey);
  }
  void writeDataFile(const std::string& name, const std::string& chunk,
                     const lang::Array<unsigned char>& key) {
    const datapack::Bytes bytes = datapack::pack(name.substr(name.rfind('/') + 1), chunk, key);
    writeFile(data + "/" + name, std::string(bytes.begin(), bytes.end()));
  }
  // The game logic (the recording callbacks, then extra) and a blocks table, which start-up needs.
  void writeGameLogic(const std::string& extra) {
    writeDataFile("scripts/gamelogic.lua", RECORDING_CALLBACKS + extra);
    writeDataFile("scripts/blocks.lua", "kind = 'wood'");
  }

  GameApp* start() { return startOn(context.get()); }
  // The game drawing on screen, which must outlive it.
  GameApp* startOn(gr::Context* screen) {
    framework::App::Configuration config;
    framework::configure(config, os);
    app = std::make_unique<GameApp>(screen, &os);
    return app.get();
  }
  GameLua& scripts() { return *app->getGameLua(); }

  // Runs a chunk in the scripts' global table.
  void run(const std::string& chunk) {
    io::ByteArrayInputStream in(chunk.data(), int(chunk.size()));
    scripts().luaState()->compile(&in, int(chunk.size()), "test", &scripts());
  }
  // The message of the error a chunk raises (a native function's own exception comes out as
  // itself), or "" when it runs.
  std::string errorOf(const std::string& chunk) {
    try {
      run(chunk);
    } catch (const lang::Exception& e) {
      return e.getMessage().format().c_str();
    }
    return "";
  }
  // The recorded callbacks, comma separated.
  std::string calls() {
    run("local text = '' for i, name in _G.ipairs(calls) do text = text .. name .. ',' end callsText = text");
    return scripts().getString("callsText").c_str();
  }
  void clearCalls() { run("calls = {}"); }
};

}  // namespace gametest

#endif
