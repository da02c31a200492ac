// The game program on the real shell, headless, on the sample game's packed
// data: what its screen shows, recorded sessions that win and lose a level, the
// player's settings and best scores surviving from one run to the next, damaged
// levels that leave the game playable, and the UI toolkit's demonstration over it.

#include "GameTestSupport.h"
#include "ProcessTestSupport.h"
// After the engine's headers: fcntl.h's LOCK_READ and LOCK_WRITE macros clash with their names.
#include "DBusTestSupport.h"
#include "DataTestSupport.h"
#include "XvfbServer.h"

#include <GameSettings.h>
#include <Ratewell.h>
#include <host/Geometry.h>
#include <host/Paths.h>
#include <host/UserDefaults.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

namespace {

// The program's exit status, or -1 when it did not exit normally; its standard
// output goes to outputFile when one is given.
int runProgram(const char* program, std::vector<std::string> args, const std::string& outputFile = "") {
  args.insert(args.begin(), program);
  proctest::Run run{args};
  run.outputFile = outputFile;
  return proctest::runProgram(run);
}

struct PixelBox {
  int x, y, width, height;
};

// How many pixels of the box are white (the ink of the game's texts).
int whiteInk(const hosttest::RgbaPicture& picture, PixelBox box) {
  int white = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    for (int x = box.x; x < box.x + box.width; ++x) {
      const uint8_t* p = &picture.pixels[(y * int(picture.width) + x) * 4];
      white += p[0] > 240 && p[1] > 240 && p[2] > 240;
    }
  }
  return white;
}

class GameEndToEndTest : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  const std::string settingsFile = folder + "/Documents/settings.lua";
  // The machine's own network stays out of the runs: the game service cannot be reached while its
  // NetworkManager sees no network.
  const hosttest::AbsentBus m_noSystemBus{folder, G_BUS_TYPE_SYSTEM};

  int runFrames(int frames, const std::string& screenshot, const char* program = VE_GAME,
                const std::string& userData = "") {
    return runProgram(program, {"--headless", "--bundle", VE_BUNDLE_DIR, "--user-data",
                                userData.empty() ? folder : userData, "--frames", std::to_string(frames),
                                "--screenshot", screenshot});
  }
  int replay(const std::string& touches, const std::string& screenshot, std::vector<std::string> more = {},
             const std::string& userData = "", const std::string& outputFile = "",
             const std::string& bundle = VE_BUNDLE_DIR) {
    more.insert(more.end(),
                {"--headless", "--bundle", bundle, "--user-data", userData.empty() ? folder : userData,
                 "--replay", touches, "--screenshot", screenshot});
    return runProgram(VE_GAME, more, outputFile);
  }
  // Replays one of the sample's recorded sessions; what the game logged comes back.
  std::string playRecording(const std::string& name, const std::string& bundle = VE_BUNDLE_DIR) {
    const std::string log = folder + "/" + name + ".log";
    EXPECT_EQ(replay(std::string(VE_SAMPLE_DIR) + "/replays/" + name, folder + "/" + name + ".png", {}, "",
                     log, bundle),
              0);
    return gametest::readFile(log);
  }
  void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // A player's file deciphered under the bundle's save key.
  std::string savedFile(const std::string& path) {
    const GameSettings keys =
        GameSettings::load((std::string(VE_BUNDLE_DIR) + "/" + GameSettings::FILE_NAME).c_str());
    lang::Array<unsigned char> text;
    EXPECT_TRUE(decrypt(keys.saveKey(), gametest::byteArray(gametest::readFile(path)), text));
    return gametest::bytesText(text);
  }
  std::string savedSettings() { return savedFile(settingsFile); }
  // The copies of a damaged file set aside beside it (PATH.damaged-TIME).
  std::vector<std::string> setAside(const std::string& path) {
    const std::filesystem::path file(path);
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
      if (entry.path().filename().string().rfind(file.filename().string() + ".damaged-", 0) == 0)
        kept.push_back(entry.path().string());
    }
    return kept;
  }
  // A recording of a tap on the title's FRIENDS button (at 420, 118 of the landscape screen), which
  // opens the client's screens.
  std::string friendsTap() {
    const std::string path = folder + "/friends.txt";
    writeText(path, "ve-touches 1\n10 began 1 118 60\n12 ended 1 118 60\nend 30\n");
    return path;
  }
  float savedNumber(const std::string& name) {
    const std::string text = savedSettings();
    const size_t at = text.find(name + " = ");
    return at == std::string::npos ? -1.0f : std::strtof(text.c_str() + at + name.size() + 3, nullptr);
  }
};

TEST_F(GameEndToEndTest, TitleScreenShowsAndSettingsAreSavedEncipheredAndReadBack) {
  const std::string shot = folder + "/title.png";
  ASSERT_EQ(runFrames(60, shot), 0);
  hosttest::RgbaPicture picture;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
  ASSERT_GT(picture.width, picture.height);  // the landscape start
  // The window's pixels at its scale; 4 of them at 480 by 320 are inset from an edge.
  const int w = int(picture.width), h = int(picture.height), ground = int(std::floor(0.8 * h)),
            inset = h / 80;
  auto expectColour = [&](const char* what, int x, int y, int r, int g, int b) {
    const uint8_t* p = &picture.pixels[(y * w + x) * 4];
    EXPECT_NEAR(p[0], r, 8) << what;
    EXPECT_NEAR(p[1], g, 8) << what;
    EXPECT_NEAR(p[2], b, 8) << what;
  };
  expectColour("sky", int(0.05 * w), int(0.45 * h), 40, 110, 200);
  expectColour("grass", int(0.05 * w), int(0.95 * h), 70, 170, 60);
  expectColour("banner", int(0.1 * w) + inset, int(0.08 * h) + inset, 250, 200, 30);
  expectColour("wood", int(0.72 * w), ground - inset, 180, 120, 60);
  expectColour("pebble", int(0.25 * w), ground - 10, 220, 60, 60);
  // The title's white ink on the banner.
  EXPECT_GT(whiteInk(picture, {int(0.1 * w), int(0.18 * h) - 15, int(0.8 * w), 31}), 100);

  // Ending the run saved the settings, enciphered: no table text in the file
  // itself.
  EXPECT_EQ(gametest::readFile(settingsFile).find("playtime"), std::string::npos);
  const float firstPlaytime = savedNumber("playtime");
  EXPECT_GT(firstPlaytime, 0.0f);
  EXPECT_EQ(savedNumber("taps"), 0.0f);
  // The next run starts from them and adds its own time.
  ASSERT_EQ(runFrames(30, folder + "/second.png"), 0);
  EXPECT_GT(savedNumber("playtime"), firstPlaytime);
}

// The title screen's texts grow with a tablet's larger screen: the title covers as much of its
// banner as on a phone.
TEST_F(GameEndToEndTest, TheTitleFillsItsBannerOnATabletAsOnAPhone) {
  auto titleShare = [this](const char* device) {
    const std::string shot = folder + "/" + device + ".png";
    const std::vector<std::string> screen = std::string(device) == "tablet"
                                                ? std::vector<std::string>{"--tablet"}
                                                : std::vector<std::string>{"--scale", "1"};
    std::vector<std::string> args = {"--headless", "--bundle", VE_BUNDLE_DIR,  "--user-data", folder,
                                     "--frames",   "10",       "--screenshot", shot};
    args.insert(args.end(), screen.begin(), screen.end());
    EXPECT_EQ(runProgram(VE_GAME, args), 0) << device;
    hosttest::RgbaPicture picture;
    hosttest::readPng(shot, &picture);
    // The banner: 80 % of the width, 20 % of the height, 8 % down.
    const int w = int(picture.width), h = int(picture.height);
    const PixelBox banner{int(0.1 * w), int(0.08 * h), int(0.8 * w), int(0.2 * h)};
    return double(whiteInk(picture, banner)) / (banner.width * banner.height);
  };
  const double phone = titleShare("phone"), tablet = titleShare("tablet");
  EXPECT_GT(phone, 0.02);
  EXPECT_GT(tablet, 0.4 * phone) << "phone " << phone;  // unscaled, about a quarter
}

// Two taps on the title screen, replayed: recording the replay gives the same touches back, and
// replaying that recording draws the same last frame, pixel for pixel.
TEST_F(GameEndToEndTest, ARecordedSessionReplaysToTheSamePicture) {
  const std::string taps = folder + "/taps.txt";
  writeText(taps,
            "ve-touches 1\n5 began 1 160 240\n7 ended 1 160 240\n20 began 1 100 300\n21 moved 1 101 301\n"
            "22 ended 1 101 301\nend 40\n");
  const std::string recorded = folder + "/recorded.txt", first = folder + "/first.png";
  ASSERT_EQ(replay(taps, first, {"--record", recorded}), 0);
  EXPECT_EQ(savedNumber("taps"), 2.0f);
  const std::string text = gametest::readFile(recorded);
  EXPECT_EQ(text.substr(text.find("\n5 ") + 1),
            "5 began 1 160 240\n7 ended 1 160 240\n20 began 1 100 300\n"
            "21 moved 1 101 301\n22 ended 1 101 301\nend 40\n");
  // The same start: a player without saved settings.
  const std::string second = folder + "/second.png";
  ASSERT_EQ(replay(recorded, second, {}, folder + "/another-player"), 0);
  hosttest::RgbaPicture firstPicture, secondPicture;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(first, &firstPicture));
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(second, &secondPicture));
  EXPECT_TRUE(firstPicture.pixels == secondPicture.pixels);
}

// Keys, the wheel and tilt replayed reach the game (the volume keys step the saved volume) and are
// recorded again as they came.
TEST_F(GameEndToEndTest, ReplayedKeysWheelAndTiltReachTheGameAndAreRecordedAgain) {
  const std::string session = folder + "/keys.txt", recorded = folder + "/again.txt";
  const std::string inputs =
      "3 key down VOLUME_DOWN\n4 key up VOLUME_DOWN\n6 key down VOLUME_DOWN\n7 key up VOLUME_DOWN\n"
      "8 wheel 2\n9 tilt -0.90000000000000002 0 -0.43588989435406728\n12 key down BACK\n13 key up BACK\n"
      "20 tilt 0 0 -1\nend 30\n";
  writeText(session, "ve-touches 2\n" + inputs);
  ASSERT_EQ(replay(session, folder + "/keys.png", {"--record", recorded}), 0);
  EXPECT_FLOAT_EQ(savedNumber("volume"), 0.8f);
  const std::string text = gametest::readFile(recorded);
  EXPECT_EQ(text.substr(text.find("\n3 ") + 1), inputs);
}

TEST_F(GameEndToEndTest, ADamagedReplayIsRefusedBeforeTheGameStarts) {
  const std::string touches = folder + "/cut.txt", shot = folder + "/shot.png";
  writeText(touches, "ve-touches 1\n5 began 1 160 240\n7 ended 1 16");
  testing::internal::CaptureStderr();
  EXPECT_EQ(replay(touches, shot), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cut.txt: line 3: expected FRAME PHASE ID X Y"),
            std::string::npos);
  EXPECT_FALSE(std::ifstream(shot).good());
  EXPECT_FALSE(std::ifstream(settingsFile).good());
}

// The sample's demo replayed headless: its last frame matches the golden picture, pixel for pixel
// within a small tolerance (scripts/update-golden writes the picture anew, with these options).
TEST_F(GameEndToEndTest, TheDemoLevelLooksAsItsGoldenPicture) {
  const std::string shot = folder + "/demo.png";
  ASSERT_EQ(replay(std::string(VE_SAMPLE_DIR) + "/replays/meadow_demo.txt", shot, {"--scale", "1"}), 0);
  hosttest::RgbaPicture picture, golden;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(VE_GOLDEN_DIR "/meadow_demo.png", &golden));
  ASSERT_EQ(picture.width, golden.width);
  ASSERT_EQ(picture.height, golden.height);
  const int tolerance = 6;
  size_t differing = 0;
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    if (std::abs(int(picture.pixels[i]) - int(golden.pixels[i])) > tolerance) {
      if (differing++ == 0)
        ADD_FAILURE() << "first difference at pixel (" << (i / 4) % picture.width << ", "
                      << (i / 4) / picture.width << "), channel " << i % 4 << ": " << int(picture.pixels[i])
                      << " instead of " << int(golden.pixels[i]) << "; see " << shot;
    }
  }
  EXPECT_EQ(differing, 0u) << "channels off by more than " << tolerance;
}

// The title's INTRO button, replayed: the session ends in the middle of the intro movie, which
// covers the window (its sun where the title has its banner, its sky where the title has the
// button); a second replay shows the same picture.
TEST_F(GameEndToEndTest, TheIntroMoviePlaysOverTheTitleAndReplaysAlike) {
  const std::string touches = std::string(VE_SAMPLE_DIR) + "/replays/intro.txt";
  const std::string first = folder + "/intro1.png", second = folder + "/intro2.png";
  ASSERT_EQ(replay(touches, first, {"--scale", "1"}), 0);
  ASSERT_EQ(replay(touches, second, {"--scale", "1"}), 0);
  hosttest::RgbaPicture picture, again;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(first, &picture));
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(second, &again));
  ASSERT_EQ(picture.width, 480u);
  ASSERT_EQ(picture.height, 320u);
  const auto near = [&](int x, int y, int r, int g, int b) {
    const uint8_t* p = &picture.pixels[(size_t(y) * picture.width + x) * 4];
    return std::abs(p[0] - r) < 20 && std::abs(p[1] - g) < 20 && std::abs(p[2] - b) < 20;
  };
  EXPECT_TRUE(near(408, 64, 255, 230, 90)) << "the sun";
  EXPECT_TRUE(near(420, 200, 40, 110, 200)) << "the sky";
  EXPECT_TRUE(picture.pixels == again.pixels);
}

// The UI toolkit's demonstration: the game with a table in a popover over it. Beside the popover
// the picture is the game's; inside it are the popover's dark chrome, the table's white rows with
// their text and the selected row's tint. ui-demo.png stays in the test's folder for a person to see.
TEST_F(GameEndToEndTest, UiDemoDrawsATableInAPopoverOverTheGame) {
  const std::string gameShot = folder + "/game.png", demoShot = folder + "/ui-demo.png";
  ASSERT_EQ(runFrames(60, gameShot), 0);
  ASSERT_EQ(runFrames(60, demoShot, VE_UI_DEMO, folder + "/demo-player"), 0);
  hosttest::RgbaPicture game, demo;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(gameShot, &game));
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(demoShot, &demo));
  ASSERT_EQ(demo.width, game.width);
  ASSERT_EQ(demo.height, game.height);
  ASSERT_GT(demo.width, demo.height) << "the landscape interface";

  // In the interface's points: the popover's box, and its content 8 points inside (a header and six
  // rows).
  const host::Rect box{60, 10, 276, 302}, content{68, 18, 260, 286};
  const float scale = demo.width / 480.0f;
  auto pixel = [&](const hosttest::RgbaPicture& picture, int x, int y) {
    return &picture.pixels[(size_t(y) * picture.width + x) * 4];
  };
  auto differs = [&](int x, int y) {
    const uint8_t *a = pixel(game, x, y), *b = pixel(demo, x, y);
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
  };
  auto near = [&](float xPoints, float yPoints, int r, int g, int b) {
    const uint8_t* p = pixel(demo, int(xPoints * scale), int(yPoints * scale));
    return std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12;
  };
  size_t inside = 0, insideDiffering = 0, outside = 0, outsideDiffering = 0;
  for (int y = 0; y < int(demo.height); ++y) {
    for (int x = 0; x < int(demo.width); ++x) {
      const host::Point point{float(x) / scale, float(y) / scale};
      if (box.contains(point)) {
        ++inside;
        insideDiffering += differs(x, y);
      } else {
        ++outside;
        outsideDiffering += differs(x, y);
      }
    }
  }
  EXPECT_GT(insideDiffering, inside * 9 / 10) << "see " << demoShot;
  EXPECT_LT(outsideDiffering, outside / 50) << "see " << demoShot;

  EXPECT_TRUE(near(box.x + 3, 150, 13, 23, 46)) << "the chrome";
  const float row0 = content.y + 22, row1 = row0 + 44;
  EXPECT_TRUE(near(content.x + 230, row0 + 22, 255, 255, 255)) << "a white row";
  EXPECT_TRUE(near(content.x + 230, row1 + 22, 5, 115, 230)) << "the selected row";
  int ink = 0;
  for (int y = int(row0 * scale); y < int((row0 + 44) * scale); ++y) {
    for (int x = int(content.x * scale); x < int((content.x + 160) * scale); ++x)
      ink += pixel(demo, x, y)[0] < 90 && pixel(demo, x, y)[2] < 90;
  }
  EXPECT_GT(ink, 100) << "the first row's text";
}

// The demonstration's last row opens the client's pull-in overlay (its tabs on the bottom edge of
// the last frame); the run then ends as any other, with its recorded session, and the program with
// it: what the overlay left queued on the run loop goes with the run.
TEST_F(GameEndToEndTest, UiDemoEndsAfterItsOverlayWasOpened) {
  // A tap on the popover's last row (at 170, 282 of the landscape screen).
  const std::string touches = folder + "/overlay.txt", shot = folder + "/overlay.png";
  writeText(touches, "ve-touches 1\n10 began 1 282 310\n12 ended 1 282 310\nend 60\n");
  ASSERT_EQ(runProgram(VE_UI_DEMO, {"--headless", "--bundle", VE_BUNDLE_DIR, "--user-data", folder,
                                    "--replay", touches, "--screenshot", shot}),
            0);
  hosttest::RgbaPicture picture;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
  const float scale = picture.width / 480.0f;
  const uint8_t* tabs = &picture.pixels[(size_t(315 * scale) * picture.width + size_t(150 * scale)) * 4];
  EXPECT_LT(tabs[0] + tabs[1] + tabs[2], 200) << "the overlay's tabs, not the grass: see " << shot;
}

// The first level won by a recorded drag: the score and stars the game reports
// are the level's, the best score is saved enciphered, and the next run's level
// select shows it.
TEST_F(GameEndToEndTest, ARecordedThrowWinsTheFirstLevelAndTheBestScoreIsKept) {
  const std::string log = playRecording("level1_win.txt");
  // The gem (3000), two pebbles left (2 x 5000) and the damage dealt; the star
  // limits of level_1_1 are 3000, 8000 and 13000.
  EXPECT_NE(log.find("level level_1_1: 1 gems, 3 pebbles\n"), std::string::npos) << log;
  EXPECT_NE(log.find("won level_1_1: score 13160, 3 stars, new best\n"), std::string::npos) << log;

  const std::string highscores = folder + "/Documents/highscores.lua";
  EXPECT_EQ(gametest::readFile(highscores).find("level_1_1"), std::string::npos) << "saved in clear";
  const std::string saved = savedFile(highscores);
  EXPECT_NE(saved.find("score = 13160"), std::string::npos) << saved;
  EXPECT_NE(saved.find("stars = 3"), std::string::npos) << saved;

  // The game service keeps the level's score, the total and the first achievement for its screens.
  const nlohmann::json service = nlohmann::json::parse(gametest::readFile(folder + "/GameKit.json"));
  EXPECT_EQ(service["scores"]["toppletown.level_1_1"]["G:1"], 13160) << service;
  EXPECT_EQ(service["scores"]["toppletown.total"]["G:1"], 13160) << service;
  EXPECT_EQ(service["achievements"]["G:1"]["toppletown_first_tower"], 100) << service;

  const std::string titleTap = folder + "/title-tap.txt", nextLog = folder + "/next.log";
  writeText(titleTap, "ve-touches 1\n10 began 1 160 240\n12 ended 1 160 240\nend 30\n");
  ASSERT_EQ(replay(titleTap, folder + "/select.png", {}, "", nextLog), 0);
  EXPECT_EQ(gametest::readFile(nextLog), "best level_1_1: 13160, 3 stars\n");
}

// The game service's file of another shape than the service writes (a board's scores a list, the
// achievements a number) would fail every report: it is set aside, kept whole, and the won level's
// score and achievement land in a fresh one.
TEST_F(GameEndToEndTest, AGameServiceFileOfAnotherShapeIsSetAsideAndTheWinLands) {
  const std::string damage = R"({"scores": {"toppletown.level_1_1": []}, "achievements": 5})";
  writeText(folder + "/GameKit.json", damage);
  playRecording("level1_win.txt");
  const std::vector<std::string> kept = setAside(folder + "/GameKit.json");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(gametest::readFile(kept[0]), damage);
  const nlohmann::json service = nlohmann::json::parse(gametest::readFile(folder + "/GameKit.json"));
  EXPECT_EQ(service["scores"]["toppletown.level_1_1"]["G:1"], 13160) << service;
  EXPECT_EQ(service["achievements"]["G:1"]["toppletown_first_tower"], 100) << service;
}

// A level won with --offline: the service cannot be reached and keeps the score, the total and the
// achievement in its file; the next run, online, sends them to the boards.
TEST_F(GameEndToEndTest, ALevelWonOfflineReachesTheBoardsInTheNextRunOnline) {
  const std::string log = folder + "/offline.log";
  ASSERT_EQ(replay(std::string(VE_SAMPLE_DIR) + "/replays/level1_win.txt", folder + "/offline.png",
                   {"--offline"}, "", log),
            0);
  ASSERT_NE(gametest::readFile(log).find("won level_1_1: score 13160"), std::string::npos);
  nlohmann::json service = nlohmann::json::parse(gametest::readFile(folder + "/GameKit.json"));
  EXPECT_FALSE(service.contains("scores")) << service;
  EXPECT_EQ(service["unsentScores"]["toppletown.level_1_1"]["G:1"], 13160) << service;

  ASSERT_EQ(runFrames(30, folder + "/online.png"), 0);
  service = nlohmann::json::parse(gametest::readFile(folder + "/GameKit.json"));
  EXPECT_EQ(service["scores"]["toppletown.level_1_1"]["G:1"], 13160) << service;
  EXPECT_EQ(service["scores"]["toppletown.total"]["G:1"], 13160) << service;
  EXPECT_EQ(service["achievements"]["G:1"]["toppletown_first_tower"], 100) << service;
  EXPECT_FALSE(service.contains("unsentScores")) << service;
  EXPECT_FALSE(service.contains("unsentAchievements")) << service;
}

// A best scores file that reads in no way is the player's all the same: it is set aside, kept
// whole, and the game starts afresh beside it.
TEST_F(GameEndToEndTest, ADamagedBestScoresFileIsSetAsideBeforeTheNextSave) {
  const std::string documents = folder + "/Documents", highscores = documents + "/highscores.lua";
  const std::string damage("\x17\x01 level_1_1 = { score = \x02", 22);
  host::Paths::makeDirectories(documents);
  writeText(highscores, damage);
  playRecording("level1_win.txt");
  const std::vector<std::string> kept = setAside(highscores);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(gametest::readFile(kept[0]), damage);
  EXPECT_NE(savedFile(highscores).find("score = 13160"), std::string::npos);
}

// What would cost the session or another run's files is refused before the game starts: a
// recording that cannot be written, a user data folder another run holds; and a bundle folder that
// is not there, named in the message.
TEST_F(GameEndToEndTest, ARunThatCouldNotKeepItsFilesIsRefusedAtStart) {
  const std::string shot = folder + "/never.png";
  const std::string noBundle = folder + "/no-bundle";
  const datatest::ProgramRun missing = datatest::runProgram(
      {VE_GAME, "--headless", "--bundle", noBundle, "--user-data", folder, "--frames", "5"}, folder);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("bundle not found: " + noBundle + "\n"), std::string::npos) << missing.err;

  EXPECT_EQ(
      runProgram(VE_GAME, {"--headless", "--bundle", VE_BUNDLE_DIR, "--user-data", folder, "--frames", "5",
                           "--screenshot", shot, "--record", folder + "/no/such/folder/touches.txt"}),
      1);
  EXPECT_FALSE(std::filesystem::exists(shot));

  const int held = open((folder + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(runFrames(5, shot), 1);
  EXPECT_FALSE(std::filesystem::exists(shot));
  close(held);
  EXPECT_EQ(runFrames(5, shot), 0);
}

// Every regular file under folder with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files[entry.path().string()] = gametest::readFile(entry.path().string());
  }
  return files;
}

// A run that is refused changes nothing: one on the user data folder a running game holds leaves
// that game's choice of notifications, and one without its bundle, or with a bundle missing some of
// its files, makes no folder, or leaves the one there as it was.
TEST_F(GameEndToEndTest, ARefusedRunChangesNothingInTheUserDataFolder) {
  const std::string user = folder + "/user";
  const std::string defaultsFile = user + "/UserDefaults.txt";
  const auto launches = [&] {
    return host::UserDefaults(defaultsFile).integerForKey(Ratewell::LAUNCH_COUNT);
  };
  const auto notifications = [&] {
    const host::UserDefaults defaults(defaultsFile);
    return std::make_pair(defaults.boolForKey("notifications"), defaults.boolForKey("notificationsSound"));
  };
  const pid_t running = hosttest::spawn(
      {VE_GAME, "--headless", "--bundle", VE_BUNDLE_DIR, "--user-data", user, "--notifications", "off"}, "",
      folder + "/running.err");
  ASSERT_GT(running, 0);
  // The launch is counted once the game holds the folder.
  const bool launched = hosttest::waitFor([&] { return launches() == 1; });
  if (!launched) kill(running, SIGKILL);
  ASSERT_TRUE(launched) << gametest::readFile(folder + "/running.err");
  const datatest::ProgramRun second =
      datatest::runProgram({VE_GAME, "--headless", "--bundle", VE_BUNDLE_DIR, "--user-data", user,
                            "--notifications", "sound", "--frames", "5"},
                           folder);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("only one may run on a user data folder"), std::string::npos) << second.err;
  EXPECT_EQ(notifications(), std::make_pair(false, false));
  kill(running, SIGTERM);
  EXPECT_EQ(hosttest::finish(running), 0);
  EXPECT_EQ(notifications(), std::make_pair(false, false));

  // No bundle folder at all, a folder without the game in it, bundles whose data folder lost a
  // script or everything (as a build stopped midway leaves them), and one whose list of files does
  // not read.
  const std::string noBundle = folder + "/no-bundle", gameless = folder + "/gameless";
  std::filesystem::create_directories(gameless);
  const std::string unlisted = folder + "/unlisted";
  std::filesystem::create_directories(unlisted + "/data_iphone");
  std::filesystem::create_directories(unlisted + "/bundle-files.txt");
  const std::string scriptless = folder + "/scriptless", emptied = folder + "/emptied";
  for (const std::string& copy : {scriptless, emptied})
    std::filesystem::copy(VE_BUNDLE_DIR, copy, std::filesystem::copy_options::recursive);
  std::filesystem::remove(scriptless + "/data_iphone/scripts/gamelogic.lua");
  std::filesystem::remove_all(emptied + "/data_iphone");
  std::filesystem::create_directories(emptied + "/data_iphone");
  const std::map<std::string, std::string> before = filesUnder(user);
  for (const auto& [bundle, line] :
       {std::make_pair(noBundle, "bundle not found: " + noBundle + "\n"),
        std::make_pair(gameless, "no game in " + gameless + " ("),
        std::make_pair(scriptless, "the game in " + scriptless +
                                       " is half built (it has no data_iphone/scripts/gamelogic.lua): "),
        std::make_pair(emptied, "the game in " + emptied + " is half built (it has no data_iphone/"),
        std::make_pair(unlisted, "ve-game: the game in " + unlisted +
                                     " cannot be checked (cannot read its bundle-files.txt: not a regular "
                                     "file): name the game's bundle folder with --bundle DIR\n")}) {
    for (const std::string& userData : {user, folder + "/fresh"}) {
      const datatest::ProgramRun missing = datatest::runProgram(
          {VE_GAME, "--headless", "--bundle", bundle, "--user-data", userData, "--notifications", "on"},
          folder);
      EXPECT_EQ(missing.status, 1);
      EXPECT_NE(missing.err.find(line), std::string::npos) << missing.err;
    }
  }
  EXPECT_EQ(filesUnder(user), before);
  EXPECT_FALSE(std::filesystem::exists(folder + "/fresh"));
}

// A folder without the game's data, named with --bundle or the program's own by default, is no
// bundle: one line says where the game looked and how to name its bundle.
TEST_F(GameEndToEndTest, WithoutItsBundleTheGameSaysWhereItLookedInOneLine) {
  const std::string empty = folder + "/empty";
  std::filesystem::create_directories(empty);
  const std::string programFolder = std::filesystem::path(VE_GAME).parent_path().string();
  const struct {
    std::vector<std::string> bundleOptions;
    std::string looked;
  } cases[] = {{{"--bundle", empty}, empty}, {{}, programFolder}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.looked);
    std::vector<std::string> args = {VE_GAME, "--headless", "--user-data", folder, "--frames", "5"};
    args.insert(args.end(), c.bundleOptions.begin(), c.bundleOptions.end());
    const datatest::ProgramRun run = datatest::runProgram(args, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(gametest::withoutServiceFallbacks(run.err),
              "ve-game: no game in " + c.looked +
                  " (it has no data_iphone folder): name the game's bundle folder with --bundle DIR\n");
  }
}

// A start says nothing but what the player needs: no sound library's look-up steps, whether or not
// the machine has a sound card (at most one line that there is no sound).
TEST_F(GameEndToEndTest, AStartPrintsNoSoundLibraryNoise) {
  // The tests' own environment picks the silent output; this run looks for the machine's device.
  const char* drivers = std::getenv("ALSOFT_DRIVERS");
  const std::string testDrivers = drivers ? drivers : "";
  unsetenv("ALSOFT_DRIVERS");
  const datatest::ProgramRun run = datatest::runProgram(
      {VE_GAME, "--headless", "--bundle", VE_BUNDLE_DIR, "--user-data", folder, "--frames", "5"}, folder);
  if (drivers) setenv("ALSOFT_DRIVERS", testDrivers.c_str(), 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("AL lib:"), std::string::npos) << run.err;
}

// --help prints the usage alone: none of the lines that the desktop's services give at a start
// (without a session bus, the file chooser's, for one).
TEST_F(GameEndToEndTest, HelpPrintsTheUsageAlone) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("XDG_RUNTIME_DIR");
  const datatest::ProgramRun help = datatest::runProgram({VE_GAME, "--help"}, folder);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: ve-game [options]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
}

// The client's public API calls ("--> " lines) are written only when asked for with --client-log,
// which --help lists: a run that opens the client's screens prints none by default.
TEST_F(GameEndToEndTest, TheClientsCallsAreLoggedOnlyWithClientLog) {
  const datatest::ProgramRun help = datatest::runProgram({VE_GAME, "--help"}, folder);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--client-log"), std::string::npos) << help.out;
  const std::string friends = friendsTap();
  for (const bool asked : {false, true}) {
    std::vector<std::string> args = {VE_GAME,       "--headless", "--offline", "--bundle", VE_BUNDLE_DIR,
                                     "--user-data", folder,       "--replay",  friends};
    if (asked) args.push_back("--client-log");
    const datatest::ProgramRun run = datatest::runProgram(args, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("\n--> activateLumenUI\n") != std::string::npos, asked) << run.err;
    if (!asked) {
      EXPECT_EQ(run.err.find("--> "), std::string::npos) << run.err;
    }
  }
}

// The client's drawing and zip libraries are loaded on first use: a run that shows the game only
// maps none of them, one that opens the client's screens loads cairo and minizip as it builds them
// (as the loader's own report of the files it maps, LD_DEBUG=files, tells; when their texts are
// first laid out with pango depends on how many frames their animation takes).
TEST_F(GameEndToEndTest, TheClientsLibrariesAreLoadedWhenItsScreensOpenOnly) {
  const std::vector<std::string> start = {VE_GAME,       "--headless",  "--offline", "--bundle",
                                          VE_BUNDLE_DIR, "--user-data", folder};
  std::vector<std::string> title = start, screens = start;
  title.insert(title.end(), {"--frames", "1"});
  screens.insert(screens.end(), {"--replay", friendsTap()});
  setenv("LD_DEBUG", "files", 1);
  const datatest::ProgramRun titleRun = datatest::runProgram(title, folder);
  const datatest::ProgramRun screensRun = datatest::runProgram(screens, folder);
  unsetenv("LD_DEBUG");
  ASSERT_EQ(titleRun.status, 0);
  ASSERT_EQ(screensRun.status, 0);
  for (const char* library :
       {"libcairo.so", "libpango-1.0.so", "libpangocairo-1.0.so", "libjpeg.so", "libminizip.so"}) {
    EXPECT_EQ(titleRun.err.find(library), std::string::npos) << library;
  }
  for (const char* library : {"libcairo.so", "libminizip.so"})
    EXPECT_NE(screensRun.err.find(library), std::string::npos) << library;
}

// Three pebbles thrown short: the level is lost and no best score is saved.
TEST_F(GameEndToEndTest, ARecordedSessionOfShortThrowsLosesTheFirstLevel) {
  const std::string log = playRecording("level1_lose.txt");
  size_t throws = 0;
  for (size_t at = log.find("pebble thrown"); at != std::string::npos; at = log.find("pebble thrown", at + 1))
    ++throws;
  EXPECT_EQ(throws, 3u) << log;
  EXPECT_NE(log.find("lost level_1_1: score 0\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("won"), std::string::npos) << log;
  EXPECT_FALSE(std::ifstream(folder + "/Documents/highscores.lua").good());
}

// A failure inside a frame (a level without the joints the scripts walk) is reported, the player's
// settings are saved, and the program ends normally.
TEST_F(GameEndToEndTest, AFailureInsideAFrameIsReportedAndTheSettingsSaved) {
  const std::string bundle = folder + "/bundle";
  std::filesystem::copy(VE_BUNDLE_DIR, bundle, std::filesystem::copy_options::recursive);
  const std::string source = folder + "/source.lua";
  writeText(source, gametest::readFile(VE_SAMPLE_DIR "/levels/meadow1.lua") + "joints = nil\n");
  ASSERT_EQ(runProgram(VE_VEPACK, {"--settings", bundle + "/" + GameSettings::FILE_NAME, source,
                                   bundle + "/data_iphone/levels/meadow1.lua"}),
            0);
  const std::string log = folder + "/failure.log";
  EXPECT_EQ(replay(std::string(VE_SAMPLE_DIR) + "/replays/level1_win.txt", folder + "/failure.png", {}, "",
                   log, bundle),
            0);
  EXPECT_NE(gametest::readFile(log).find("EXCEPTION: "), std::string::npos) << gametest::readFile(log);
  EXPECT_GT(savedNumber("playtime"), 0.0f);
}

// A copy of the bundle with a level that is no script at all, one that places a
// block of a kind it never defines and a start-up table that is no script: each
// is reported (the player told of the level that does not load), and the game plays on.
TEST_F(GameEndToEndTest, DamagedLevelsAreReportedAndTheGameStaysPlayable) {
  const std::string bundle = folder + "/bundle";
  std::filesystem::copy(VE_BUNDLE_DIR, bundle, std::filesystem::copy_options::recursive);
  const std::string settings = bundle + "/" + GameSettings::FILE_NAME;
  auto pack = [&](const std::string& file, const std::string& text) {
    const std::string source = folder + "/source.lua";
    writeText(source, text);
    ASSERT_EQ(runProgram(VE_VEPACK, {"--settings", settings, source, bundle + "/data_iphone/" + file}), 0);
  };
  pack("levels/meadow2.lua", "filename = \"meadow2.lua\"\nworld = {\n");
  pack("levels/meadow1.lua",
       gametest::readFile(VE_SAMPLE_DIR "/levels/meadow1.lua") +
           "world.mystery = { name = \"mystery\", definition = \"no_such_block\", x = 12, y = -1 }\n");
  // A start-up table that is no script: the game starts without it.
  pack("scripts/iphone/achievements.lua", "achievements = { firstTower = \n");

  // The card of the level that does not load: the level select says so where its heading was.
  const std::string cardTap = folder + "/card-tap.txt", shot = folder + "/not-loaded.png";
  writeText(cardTap,
            "ve-touches 1\n10 began 1 160 240\n12 ended 1 160 240\n20 began 1 147 240\n"
            "22 ended 1 147 240\nend 40\n");
  ASSERT_EQ(replay(cardTap, shot, {}, "", folder + "/card-tap.log", bundle), 0);
  hosttest::RgbaPicture picture;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
  const int w = int(picture.width), h = int(picture.height);
  const uint8_t* notice = &picture.pixels[(int(0.05 * h) * w + int(0.11 * w)) * 4];
  EXPECT_EQ((std::vector<int>{notice[0], notice[1], notice[2]}), (std::vector<int>{30, 40, 70}));
  EXPECT_GT(whiteInk(picture, {int(0.1 * w), int(0.04 * h), int(0.8 * w), int(0.16 * h)}), 100);

  const std::string log = playRecording("level2_then_level1.txt", bundle);
  EXPECT_NE(log.find("EXCEPTION: "), std::string::npos) << log;
  EXPECT_NE(log.find("level level_1_2 could not be loaded\n"), std::string::npos) << log;
  EXPECT_NE(log.find("level level_1_1: mystery has no definition no_such_block\n"), std::string::npos) << log;
  EXPECT_NE(log.find("won level_1_1"), std::string::npos) << log;
}

// The sample's sprite sheet picture as a BMP of 32 bits a pixel (blue, green, red and the alpha byte BMP
// readers leave unused) or a TGA of 16 (5 bits a channel), its name in the sheet changed to match.
void storeSpritesAs(const std::string& images, const std::string& kind) {
  hosttest::RgbaPicture sprites;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(images + "/sprites.png", &sprites));
  const uint16_t width = uint16_t(sprites.width), height = uint16_t(sprites.height);
  std::string file;
  auto put = [&](unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(char(value >> 8 * i));
  };
  if (kind == "bmp") {
    put(0x4D42, 2), put(54 + 4 * width * height, 4), put(0, 4), put(54, 4);
    put(40, 4), put(width, 4), put(height, 4), put(1, 2), put(32, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
  } else {
    put(0, 2), put(2, 1), put(0, 4), put(0, 1), put(0, 4), put(width, 2), put(height, 2), put(16, 1),
        put(0, 1);
  }
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &sprites.pixels[(size_t(y) * width + x) * 4];
      if (kind == "bmp")
        put(p[2] | p[1] << 8 | p[0] << 16 | unsigned(p[3]) << 24, 4);
      else
        put((p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3, 2);
    }
  std::filesystem::remove(images + "/sprites.png");
  std::ofstream(images + "/sprites." + kind, std::ios::binary) << file;
  std::string sheet = gametest::readFile(images + "/sprites.dat");
  const size_t name = sheet.find("sprites.png");
  ASSERT_NE(name, std::string::npos);
  sheet.replace(name, 11, "sprites." + kind);
  std::ofstream(images + "/sprites.dat", std::ios::binary) << sheet;
}

// The title screen drawn from a sprite sheet whose picture is a 32-bit BMP or a 16-bit TGA looks as it does
// from the PNG, but where the PNG's transparent pixels, which these files store without alpha, show their
// colour.
TEST_F(GameEndToEndTest, SpriteSheetsOfBmpAndTgaPicturesDrawInTheirColours) {
  const std::string original = folder + "/png.png";
  ASSERT_EQ(runFrames(10, original), 0);
  hosttest::RgbaPicture expected;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(original, &expected));
  for (const std::string kind : {"bmp", "tga"}) {
    const std::string bundle = folder + "/bundle-" + kind, shot = folder + "/" + kind + ".png";
    std::filesystem::copy(VE_BUNDLE_DIR, bundle, std::filesystem::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(storeSpritesAs(bundle + "/data_iphone/images", kind));
    ASSERT_EQ(runProgram(VE_GAME, {"--headless", "--bundle", bundle, "--user-data", folder + "/user-" + kind,
                                   "--frames", "10", "--screenshot", shot}),
              0);
    hosttest::RgbaPicture picture;
    ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
    ASSERT_EQ(picture.pixels.size(), expected.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < picture.pixels.size(); i += 4)
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(picture.pixels[i + c]) - int(expected.pixels[i + c])) > 12) {
          ++differing;
          break;
        }
    // The boxes around the few sprites drawn over others: the ball and the buttons' icons.
    EXPECT_LT(differing, picture.pixels.size() / 4 / 50) << kind << ": see " << shot;
  }
}

}  // namespace
