// The application object: start-up order, the bundle index, and what each frame makes of the
// platform's input (keys, pinch, wheel, volume keys, tilt) and of the scripts' resolution request.

#include "GameTestSupport.h"

#include <host/Accelerometer.h>
#include <io/FileInputStream.h>
#include <pf/OrientationObserver.h>
#include <pf/iphone/AccelerometerImpl.h>

#include <cmath>
#include <functional>

namespace {

using framework::App;
using gametest::GameFixture;

// Each test writes its Lua scripts first and then calls start(), because start-up is when they are
// read. Tests that start the application more than once call app.reset() in between, so no state
// of the earlier run carries over.
class GameAppTest : public GameFixture {
 protected:
  // Advances the application by a thirtieth of a second. Input given before the call is what that
  // frame handles.
  void frame() { app->update(1.0f / 30, context.get(), 3); }
  // Sets the smoothed value directly and skips the sample filter, so the very next frame sees the
  // full tilt. The value is static and outlives the application, so a test that leaves a tilt
  // behind must set it back to zero.
  void tilt(float y) { pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, y, 0); }
  // An audio output (so that the master volume exists) at the given volume.
  void startWithVolume(float volume) {
    // The volume becomes Lua source text, for example 0.95 as "0.950000". The assignment indexes
    // settings, so that table must exist before createStartUpAssets runs.
    writeGameLogic(
        "function createStartUpAssets() _G.res.createAudioOutput(2, 16, 44100) settings.volume = " +
        std::to_string(volume) + " end\n");
    start();
  }
  float settingsVolume() { return scripts().getTable("settings").getNumber("volume"); }
};

// Every record() behind a condition leaves its word out when the condition fails, so a gap in the
// recorded list tells which step came too late. Star limits and leaderboards land in tables of
// their own, while achievements and the load list set globals.
TEST_F(GameAppTest, StartUpRunsDataFilesThenGameLogicThenKeyTablesThenAssets) {
  writeDataFile("scripts/starLimits.lua", "stars = 3");
  writeDataFile("scripts/iphone/leaderboards.lua", "board = 'main'");
  writeDataFile("scripts/iphone/achievements.lua", "achievementCount = 2");
  writeDataFile("scripts/loadlist.lua", "loadlistSeen = true");
  // A key entry that is nil means the key tables are not filled yet, and false means filled with
  // the key up. That difference separates the time of the game logic from that of
  // createStartUpAssets; blockTable does the same for updateValues.
  writeGameLogic(
      "record('gamelogic')\n"
      "if starTable.stars == 3 and leaderboards.board == 'main' then record('tables') end\n"
      "if achievementCount == 2 and loadlistSeen then record('globals') end\n"
      "if scriptPath == 'scripts' and imagePath == 'images' and levelPath == 'levels' and deviceModel == "
      "'iphone'\n"
      "  and isLiteVersion == false then record('paths') end\n"
      "if keyPressed.LBUTTON == nil then record('noKeysYet') end\n"
      "function updateValues() record('updateValues') if blockTable == nil then record('noBlocksYet') end "
      "end\n"
      "function createStartUpAssets()\n"
      "  record('createStartUpAssets')\n"
      "  if blockTable.kind == 'wood' and keyPressed.LBUTTON == false and keyHold.KEY_ALT == false then\n"
      "    record('blocksAndKeys') end\n"
      "end\n");
  start();
  EXPECT_EQ(calls(),
            "gamelogic,tables,globals,paths,noKeysYet,updateValues,noBlocksYet,createStartUpAssets,"
            "blocksAndKeys,");
  EXPECT_STREQ(scripts().getString("imagePath").c_str(), "images");
  EXPECT_TRUE(scripts().getBoolean("gameCenterSupported"));  // the platform offers it from 4.1
}

TEST_F(GameAppTest, MissingBundleIndexReadsFilesDirectlyAndAnIndexServesMembers) {
  writeGameLogic("");
  start();
  // With no index on disk the static bundle pointer stays null, and start-up still completes from
  // the plain files.
  EXPECT_EQ(io::FileInputStream::sm_fileBundle, nullptr);
  EXPECT_EQ(calls(), "updateValues,createStartUpAssets,");
  app.reset();

  // The star limits only inside a bundle file, listed by the index.
  writeDataFile("packed/starLimits.lua", "stars = 5");
  // Read back as stored, because the bundle must hold the member in the form the data file has on
  // disk, not as Lua source.
  const std::string member = gametest::readFile(data + "/packed/starLimits.lua");
  // The three bytes in front put the member at offset 3, so a reader that ignored the offset would
  // start in the wrong place.
  gametest::writeFile(data + "/bundle.bin", "xyz" + member);
  // A row holds the bundle's file, the member's path as the game asks for it, its offset and its
  // size in bytes.
  gametest::writeFile(data + "/bundleIndex.idx",
                      "bundle.bin,scripts/starLimits.lua,3," + std::to_string(member.size()) + "\n");
  start();
  EXPECT_NE(io::FileInputStream::sm_fileBundle, nullptr);
  EXPECT_EQ(scripts().getTable("starTable").getNumber("stars"), 5.0f);
  app.reset();
  // The pointer is static, so the application has to clear it when it is destroyed; otherwise the
  // next one would start with the old bundle.
  EXPECT_EQ(io::FileInputStream::sm_fileBundle, nullptr);
}

TEST_F(GameAppTest, KeyTablesMirrorFiveKeysAndClearEachFrame) {
  writeGameLogic("");
  start();
  struct Expected {
    bool pressed, released, held;
  };
  auto lbutton = [&] {
    return Expected{scripts().keyPressedTable().getBoolean("LBUTTON"),
                    scripts().keyReleasedTable().getBoolean("LBUTTON"),
                    scripts().keyHoldTable().getBoolean("LBUTTON")};
  };
  auto expect = [&](Expected e, const char* when) {
    const Expected found = lbutton();
    EXPECT_EQ(found.pressed, e.pressed) << when;
    EXPECT_EQ(found.released, e.released) << when;
    EXPECT_EQ(found.held, e.held) << when;
  };
  // The held state and the press are reported by separate calls: setKeyDown lasts until it is
  // changed, while keyDown and keyUp count for one frame only.
  app->setKeyDown(App::KEY_LBUTTON, true);
  app->keyDown(App::KEY_LBUTTON);
  app->keyDown(App::KEY_A);
  app->keyDown(App::KEY_MENU);
  frame();
  expect({true, false, true}, "down");
  EXPECT_TRUE(scripts().keyPressedTable().getBoolean("KEY_MENU"));
  // The entry for A exists as a boolean, yet stays false although its press was reported just like
  // that of the menu key.
  EXPECT_TRUE(scripts().keyPressedTable().isBoolean("A"));
  EXPECT_FALSE(scripts().keyPressedTable().getBoolean("A"));  // not one of the mirrored keys
  // No new event arrives before this frame, so the pressed flags fall back to false while the hold
  // flag stays.
  frame();
  expect({false, false, true}, "held");
  EXPECT_FALSE(scripts().keyPressedTable().getBoolean("KEY_MENU"));
  app->setKeyDown(App::KEY_LBUTTON, false);
  app->keyUp(App::KEY_LBUTTON);
  frame();
  expect({false, true, false}, "up");
  frame();
  expect({false, false, false}, "after");
}

// The step is 0.1 and the result is clamped: 0.95 + 0.1 gives 1.0 and 0.05 - 0.1 gives 0.0. Up and
// down in the same frame cancel out, leaving 0.5.
TEST_F(GameAppTest, VolumeKeysStepByATenthWithinZeroAndOne) {
  struct Case {
    float start;
    std::vector<App::KeyType> keys;
    // Entry set straight in the scripts' pressed table, or null when the case uses application
    // keys only.
    const char* scriptKey;
    float expected;
  } cases[] = {
      {0.95f, {App::KEY_VOLUME_UP}, nullptr, 1.0f},
      {0.05f, {App::KEY_VOLUME_DOWN}, nullptr, 0.0f},
      {0.5f, {App::KEY_VOLUME_UP, App::KEY_VOLUME_DOWN}, nullptr, 0.5f},
      {0.5f, {}, "ADD", 0.6f},
      {0.5f, {}, "SUBTRACT", 0.4f},
      {0.5f, {App::KEY_ADD}, nullptr, 0.5f},  // ADD's flag is never published by the frame
  };
  for (const Case& c : cases) {
    startWithVolume(c.start);
    for (App::KeyType key : c.keys) app->keyDown(key);
    // Has to come after start(), which fills the key tables, and before the frame, which reads the
    // flag and steps the volume.
    if (c.scriptKey) scripts().keyPressedTable().setBoolean(c.scriptKey, true);
    frame();
    // Compared with a tolerance, since a tenth has no exact binary form.
    EXPECT_NEAR(settingsVolume(), c.expected, 1e-6) << c.start << " " << (c.scriptKey ? c.scriptKey : "");
    app.reset();
  }
}

TEST_F(GameAppTest, VolumeKeyWithoutSettingsTableIsAScriptError) {
  startWithVolume(0.5f);
  // A boolean in place of the table makes the volume step's lookup fail, and the exception passes
  // out of update() to the caller.
  scripts().setBoolean("settings", false);
  app->keyDown(App::KEY_VOLUME_UP);
  EXPECT_THROW(frame(), lua::LuaException);
}

TEST_F(GameAppTest, TiltTurnsTheScreenOnlyPastTheBand) {
  writeGameLogic("");
  start();
  // Each list holds all turns so far, not just the latest. The upper limit is exclusive: 0.75 does
  // nothing and 0.76 turns to 3. Repeating -0.8, or going from 0 to 0.9 while already at 3, adds
  // no second turn.
  const std::pair<float, std::vector<int>> steps[] = {
      {-0.7f, {}}, {-0.8f, {1}}, {-0.8f, {1}}, {0.75f, {1}}, {0.76f, {1, 3}}, {0.0f, {1, 3}}, {0.9f, {1, 3}}};
  for (const auto& [y, orientations] : steps) {
    tilt(y);
    frame();
    EXPECT_EQ(os.orientations, orientations) << y;
    // Until the first turn the orientation is the initial 3.
    EXPECT_EQ(gCurrentOrientation, orientations.empty() ? 3 : orientations.back()) << y;
  }
  // An inactive application reads no tilt.
  app->activate(false);
  // While active this would turn the screen to 1, as -0.8 did above.
  tilt(-1.0f);
  frame();
  EXPECT_EQ(os.orientations, (std::vector<int>{1, 3}));
  tilt(0.0f);
}

// Tilted by hand (the window's Ctrl+arrows, a step of 0.25 g a press), with the device's samples
// filtered as they come: the screen turns once the tilt is past the band and stays turned inside it.
TEST_F(GameAppTest, HandTiltTurnsTheScreenPastTheBandAndStaysInsideIt) {
  writeGameLogic("");
  start();
  pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, 0, 0);
  host::Acceleration sample;
  // Presses add up across the rows, giving tilts of -0.5, -1.0, -0.5, 0.5, 1.0 and 0.25 g. Only
  // the two at a full g lie past the band, so only those rows add an orientation.
  const std::pair<int, std::vector<int>> presses[] = {{-2, {}}, {-2, {1}},   {2, {1}},
                                                      {4, {1}}, {2, {1, 3}}, {-3, {1, 3}}};
  for (const auto& [steps, orientations] : presses) {
    sample = host::Accelerometer::tilted(sample, steps * host::Accelerometer::TILT_STEP, 0);
    // The filter approaches a new sample gradually, so one frame would not show where the tilt
    // settles.
    for (int i = 0; i < 60; ++i) {  // two seconds of samples
      // The orientation is asked for again with every sample, because a turn can happen in the
      // middle of this loop.
      pf::AccelerometerImpl::setData(math::float3(float(sample.x), float(sample.y), float(sample.z)),
                                     context->orientation());
      frame();
    }
    EXPECT_EQ(os.orientations, orientations) << "after " << steps << " steps, at x " << sample.x;
  }
  pf::AccelerometerImpl::sm_dataSmoothed = math::float3(0, 0, 0);
}

// On the large screen a boolean request is carried out and then cleared. Only the exact text
// 'FULL' gives 640 by 960; other text or no text gives 320 by 480. The number 1 is not a boolean
// and is ignored. On the small screen the request is left standing.
TEST_F(GameAppTest, ResolutionRequestOnlyOnTheLargeScreen) {
  struct Case {
    int width, height;
    const char* request;  // script run before the frame
    std::vector<std::pair<int, int>> resolutions;
    bool stillRequested;
  } cases[] = {
      {640, 960, "changeResolution = true wantedResolution = 'FULL'", {{640, 960}}, false},
      {640, 960, "changeResolution = true wantedResolution = 'full'", {{320, 480}}, false},
      {640, 960, "changeResolution = true", {{320, 480}}, false},
      {640, 960, "changeResolution = 1", {}, false},
      {320, 480, "changeResolution = true wantedResolution = 'FULL'", {}, true},
  };
  for (const Case& c : cases) {
    setScreen(c.width, c.height);
    // The recorded resolutions belong to the fixture and survive app.reset(), so each case has to
    // empty them.
    os.resolutions.clear();
    writeGameLogic("");
    start();
    EXPECT_STREQ(scripts().getString("deviceModel").c_str(), c.width == 640 ? "iphone4" : "iphone");
    run(c.request);
    frame();
    EXPECT_EQ(os.resolutions, c.resolutions) << c.request;
    // The type is checked first, so the number 1 counts as no request.
    EXPECT_EQ(scripts().isBoolean("changeResolution") && scripts().getBoolean("changeResolution"),
              c.stillRequested)
        << c.request;
    app.reset();
  }
}

TEST_F(GameAppTest, PinchZoomFollowsTheDistanceBetweenTwoTouches) {
  writeGameLogic("");
  start();
  frame();  // no touches: no gesture
  app->touchBegan({1, 0, 0});
  app->touchBegan({2, 100, 0});
  // The first frame with two touches fixes the starting distance, here 100, and the starting zoom,
  // here 1. It changes nothing itself.
  frame();
  EXPECT_FLOAT_EQ(app->zoom(), 1.0f);
  // The distance grows from 100 to 250, so the zoom becomes 1 * 250 / 100 = 2.5.
  app->touchMoved({2, 250, 0});
  frame();
  EXPECT_FLOAT_EQ(app->zoom(), 2.5f);
  EXPECT_FLOAT_EQ(app->previousZoom(), 1.0f);  // left alone, never clamped
  // A third touch ends the gesture; back at two a new one starts from the zoom reached.
  app->touchBegan({3, 10, 10});
  frame();
  app->touchEnded({3, 10, 10});
  // Back at two touches, this frame starts the new gesture at distance 250 and zoom 2.5. The move
  // to 125 then gives 2.5 * 125 / 250 = 1.25.
  frame();
  app->touchMoved({2, 125, 0});
  frame();
  EXPECT_FLOAT_EQ(app->zoom(), 1.25f);
  EXPECT_FLOAT_EQ(scripts().getNumber("touchcount"), 2.0f);
  EXPECT_FLOAT_EQ(scripts().getTable("touches").getTable("2").getNumber("x"), 125.0f);

  // Two touches at one point: no distance to compare with, the zoom stays.
  app->touchEnded({1, 0, 0});
  app->touchEnded({2, 125, 0});
  frame();
  app->touchBegan({4, 50, 50});
  app->touchBegan({5, 50, 50});
  frame();
  // The distance is now 40 but the gesture began at 0, so a ratio would divide by zero.
  app->touchMoved({5, 90, 50});
  frame();
  EXPECT_FLOAT_EQ(app->zoom(), 1.25f);
}

// A step is worth 0.1 below zoom 1 and 0.2 from 1 upwards, so 0.99 goes to 1.09 and 1.0 to 1.2.
// Shift makes it 0.01 and Control leaves the zoom alone. Results stay within 0.01 and 100: 0.05 -
// 0.1 ends at 0.01. The previous zoom takes the value from before the step.
TEST_F(GameAppTest, WheelStepsTheZoomWithinItsLimits) {
  writeGameLogic("");
  start();
  struct Case {
    float zoom;
    App::KeyType held;
    int steps;
    float expected, previous;
  } cases[] = {
      {0.01f, App::KEY_NONE, -1, 0.01f, 0.01f},   {0.99f, App::KEY_NONE, 1, 1.09f, 0.99f},
      {1.0f, App::KEY_NONE, 1, 1.2f, 1.0f},       {1.0f, App::KEY_SHIFT, 1, 1.01f, 1.0f},
      {0.05f, App::KEY_NONE, -1, 0.01f, 0.05f},   {99.9f, App::KEY_NONE, 1, 100.0f, 99.9f},
      {100.0f, App::KEY_NONE, 2, 100.0f, 100.0f}, {2.0f, App::KEY_NONE, -3, 1.4f, 2.0f},
      {1.0f, App::KEY_CONTROL, 1, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    app->setZooms(c.zoom);
    app->setKeyDown(c.held, true);
    // Cleared first, so that the check below shows this very call set it.
    scripts().cursorTable().setBoolean("wheelTriggered", false);
    // Takes effect at once, without a frame, so the modifier key must already be down here and is
    // let go right after.
    app->mouseWheel(c.steps);
    app->setKeyDown(c.held, false);
    EXPECT_NEAR(app->zoom(), c.expected, 1e-5) << c.zoom << " " << c.steps;
    EXPECT_FLOAT_EQ(app->previousZoom(), c.previous) << c.zoom << " " << c.steps;
    // The scripts get the raw step count, even where the zoom was clamped or Control was held.
    EXPECT_EQ(scripts().cursorTable().getNumber("wheel"), float(c.steps));
    EXPECT_TRUE(scripts().cursorTable().getBoolean("wheelTriggered"));
  }
  app->mouseMove(12, 34);
  EXPECT_EQ(scripts().cursorTable().getNumber("x"), 12.0f);
  EXPECT_EQ(scripts().cursorTable().getNumber("y"), 34.0f);
}

// The game logic that does not load is named where the player sees it, and the exception says why.
TEST_F(GameAppTest, GameLogicThatDoesNotLoadIsNamedWithTheReason) {
  const std::string path = data + "/scripts/gamelogic.lua";
  struct Case {
    const char* what;
    // The first case is a proper data file whose Lua does not compile; the second is plain text
    // that fails earlier, at deciphering.
    std::function<void()> write;
    std::string reason;  // after "EXCEPTION: "
  } cases[] = {
      // Lua shortens a long chunk name: the line above the exception names the file whole.
      {"no script", [&] { writeGameLogic("x = = 1\n"); }, "Error while compiling Lua: [string \""},
      {"not a data file", [&] { gametest::writeFile(path, "gamelogic.lua, written out plainly"); },
       path + " does not decipher: it is damaged or made with another key"},
  };
  for (const Case& c : cases) {
    c.write();
    // Both streams are captured before start-up, because the reason goes to standard output and
    // the file's full path to standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
      start();
    } catch (const lang::Throwable&) {
      // Without its game logic the game cannot make its assets either.
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("EXCEPTION: " + c.reason), std::string::npos) << c.what << ": " << printed;
    EXPECT_NE(errors.find("Unable to load lua file " + path + "\n"), std::string::npos)
        << c.what << ": " << errors;
    app.reset();
  }
}

TEST_F(GameAppTest, ActivationReachesTheScriptsOnceTheGameLogicRan) {
  writeGameLogic("");
  start();
  // Drops what start-up recorded, leaving only the activation calls to compare.
  clearCalls();
  app->activate(false);
  app->activate(true);
  EXPECT_EQ(calls(), "gamePaused,gameResumed,");
  app.reset();

  // Game logic that fails to run: the failure is reported, and activation reaches no script.
  writeGameLogic("function updateValues() error('no values') end\n");
  testing::internal::CaptureStdout();
  start();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("EXCEPTION: "), std::string::npos);
  clearCalls();
  app->activate(true);
  app->activate(false);
  EXPECT_EQ(calls(), "");
}

TEST_F(GameAppTest, SilentProfileSwitchesSoundOffAndAudioStaysOffThen) {
  // Set before start-up, which is where the profile finds its way into the settings table.
  os.silent = true;
  startWithVolume(0.5f);
  // Shows that the entry exists as a boolean, so the false below is a stored value and not an
  // absent one.
  EXPECT_TRUE(scripts().getTable("settings").isBoolean("audioEnabled"));
  EXPECT_FALSE(scripts().getTable("settings").getBoolean("audioEnabled"));
  // The silent profile only changed the scripts' setting: an explicit request still activates
  // audio. The return value is true for switching on and off alike, so the state has to be read
  // from audioActive().
  EXPECT_TRUE(app->activateAudio(true));
  EXPECT_TRUE(app->audioActive());
  EXPECT_TRUE(app->activateAudio(false));
  EXPECT_FALSE(app->audioActive());
}

}  // namespace
