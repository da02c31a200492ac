// The script interface object as the scripts find it after start-up: its tables, the native
// functions published so far, its keys, and the callbacks native code makes.

#include "GameTestSupport.h"
#include "ScriptFunctionTable.h"

#include <host/RunLoop.h>
#include <pf/common/DeviceID.h>
#include <pf/iphone/LocalNotificationsImpl.h>

#include <cmath>

namespace {

using gametest::GameFixture;

// Each test starts the game on data files written beforehand, then drives it from both sides. Lua
// chunks go in through run or errorOf, which gives an empty string when the chunk succeeds, and
// native code calls scripts() and app directly. Results come back through script globals,
// application state and the calls recorded in os.calls, so checks depend on what earlier lines of
// the same test left there.
class GameLuaTest : public GameFixture {
 protected:
  // Starting is left to each test, so that one can still replace files first, as the two settings
  // file tests do.
  void SetUp() override { writeGameLogic(""); }
};

TEST_F(GameLuaTest, ScriptsFindTablesValuesAndFunctionsInTheirGlobalTable) {
  start();
  // A second DeviceID must give the hash the scripts received, so the value may not differ from
  // object to object.
  EXPECT_STREQ(scripts().getString("uniqueDeviceId").c_str(),
               lang::Ptr<pf::DeviceID>(new pf::DeviceID())->getDeviceIDHash().c_str());
  // The logical size in the landscape orientation, not the native one.
  EXPECT_EQ(scripts().getNumber("screenWidth"), 480.0f);
  EXPECT_EQ(scripts().getNumber("screenHeight"), 320.0f);
  for (const char* table : {"keyPressed", "keyReleased", "keyHold", "cursor", "clippedText", "objects",
                            "highscores", "settings", "lumenAchStatus"})
    EXPECT_TRUE(scripts().isTable(table)) << table;
  EXPECT_EQ(scripts().getTable("objects").size(), 0);
  EXPECT_FALSE(scripts().isTable("world"));
  EXPECT_FALSE(scripts().isTable("deadBlocks"));
  // Packed colours run from 0 to 0xFFFFFF, so -1 cannot be mistaken for one a script has set.
  EXPECT_EQ(scripts().getBGColor(), -1);
  for (const char* function : gametest::SCRIPT_FUNCTIONS) {
    EXPECT_EQ(errorOf(std::string("if _G.type(") + function + ") ~= 'function' then error('missing') end"),
              "")
        << function;
  }
}

// The advertisements, the task switcher and the player-scores query have nothing to reach on this
// platform: each takes its call and returns nothing.
TEST_F(GameLuaTest, FunctionsWithoutAnEffectHereTakeTheirCallsAndReturnNothing) {
  start();
  // select('#', ...) counts returned values, nil included, so a function returning nil would add
  // 1. Counts are never negative, so the sum is 0 only if each function returns nothing.
  const char* const calls =
      "results = _G.select('#', goToTaskSwitcherLua()) + _G.select('#', getLeaderboardScoresForPlayers())\n"
      "  + _G.select('#', showAdvertisement()) + _G.select('#', hideAdvertisement())\n"
      "  + _G.select('#', showVideoAdvertisement()) + _G.select('#', requestVideoAd())\n"
      "  + _G.select('#', requestAndShowVideo()) + _G.select('#', requestAd()) + _G.select('#', stopAds())";
  EXPECT_EQ(errorOf(calls), "");
  EXPECT_EQ(scripts().getNumber("results"), 0.0f);
  EXPECT_TRUE(os.calls.empty());
}

TEST_F(GameLuaTest, ArgumentsAreReadStrictlyAndResultsPushedByType) {
  start();
  // Lua's own conversions would take 5 as a string and '2' as a number. Here the type itself must
  // match, and nil does not pass for false.
  EXPECT_NE(errorOf("print(5)").find("Excepted type"), std::string::npos);
  EXPECT_NE(errorOf("setBGColor(1, '2', 3)").find("Excepted type"), std::string::npos);
  EXPECT_NE(errorOf("setGameOn(nil)").find("Excepted type"), std::string::npos);
  EXPECT_EQ(errorOf("print('%s%n')"), "");  // never a format pattern
  EXPECT_EQ(errorOf("results = _G.select('#', checkDirectory('x')) none = _G.select('#', stopAds())"), "");
  EXPECT_EQ(scripts().getNumber("results"), 1.0f);
  EXPECT_EQ(scripts().getNumber("none"), 0.0f);
}

TEST_F(GameLuaTest, BackgroundColourComponentsAreLimitedAndPacked) {
  start();
  // Each component is limited to 0 to 255, loses its fraction and is packed with red highest:
  // 255.9, 0.5, 128 become FF, 00, 80. NaN ends as FF, the infinities as 00 and FF, and a fourth
  // argument is ignored.
  struct Case {
    const char* arguments;
    int colour;
  } cases[] = {
      {"1, 2, 3", 0x010203},    {"255.9, 0.5, 128", 0xFF0080}, {"300, -4, 0/0", 0xFF00FF},
      {"1, 2, 3, 4", 0x010203}, {"-1/0, 1/0, 17", 0x00FF11},
  };
  for (const Case& c : cases) {
    run(std::string("setBGColor(") + c.arguments + ")");
    EXPECT_EQ(scripts().getBGColor(), c.colour) << c.arguments;
  }
}

TEST_F(GameLuaTest, ApplicationFunctionsReachTheApplication) {
  start();
  run("setWorldScale(2.5)");
  EXPECT_EQ(app->zoom(), 2.5f);
  // The previous zoom moves along with the current one, leaving no difference between the two.
  EXPECT_EQ(app->previousZoom(), 2.5f);
  EXPECT_FALSE(app->quitRequested());
  run("requestExit()");
  // The exit is only flagged, so the same application serves the calls below.
  EXPECT_TRUE(app->quitRequested());

  run("setGameOn(true) setGameOn(false) printGlobals()");
  // The list has not been cleared since the start, so this also shows that the scale, the exit
  // request and printGlobals record nothing.
  EXPECT_EQ(os.calls, (std::vector<std::string>{"keepAwake", "allowSleep"}));
  // A movie stops frames and sound until it has ended.
  os.calls.clear();
  // Sound must be on first, or finding it off after playVideo would prove nothing.
  app->activateAudio(true);
  run("playVideo('movies/intro.m4v')");
  EXPECT_EQ(os.calls, (std::vector<std::string>{"stopUpdate"}));
  EXPECT_FALSE(app->audioActive());
  host::RunLoop::main().runPending();  // the stand-in's playback ends on the next turn
  EXPECT_EQ(os.calls, (std::vector<std::string>{"stopUpdate", "startUpdate"}));
  EXPECT_TRUE(app->audioActive());
  EXPECT_NE(errorOf("playVideo('../intro.m4v')").find("Refused file name"), std::string::npos);
}

TEST_F(GameLuaTest, NotificationsReachTheNamedScriptFunction) {
  start();
  pf::LocalNotificationsImpl::notifyListeners("ignored");  // no callback named yet
  run("function onNotification(name) received = name end setNotificationCallback('onNotification')");
  pf::LocalNotificationsImpl::notifyListeners("daily");
  EXPECT_STREQ(scripts().getString("received").c_str(), "daily");
  run("setNotificationCallback('')");
  pf::LocalNotificationsImpl::notifyListeners("later");
  // The earlier value still standing shows that "later" reached no script function.
  EXPECT_STREQ(scripts().getString("received").c_str(), "daily");
  // A name that holds no function: reported where the platform delivers, not thrown into it.
  run("setNotificationCallback('noSuchFunction')");
  // Capturing begins after the chunk has run, so the text found can only come from the delivery.
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(pf::LocalNotificationsImpl::notifyListeners("lost"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("EXCEPTION: "), std::string::npos);
  // The game gone, nothing of it is left to hear one.
  app.reset();
  // The listener list is static and outlives the game, so an entry left behind would point to a
  // destroyed object.
  EXPECT_EQ(pf::LocalNotificationsImpl::sm_listeners.size(), 0);
}

TEST_F(GameLuaTest, CallbacksGetTheirArgumentsByTypeAndFailuresReachTheCaller) {
  start();
  // probe records every argument as type=value with a blank after it, so one string shows count,
  // order and Lua type.
  run("function probe(...) local seen = '' for i = 1, _G.select('#', ...) do\n"
      "  local value = _G.select(i, ...) seen = seen .. _G.type(value) .. '=' .. _G.tostring(value) .. ' ' "
      "end\n"
      "  probed = seen end");
  lua_State* lua = scripts().luaState()->interpreter();
  // Taken before the first call and compared after the last: calls that succeed and calls that
  // throw must both leave the Lua stack at its old height.
  const int height = lua_gettop(lua);
  auto probed = [&] { return std::string(scripts().getString("probed").c_str()); };
  scripts().call("probe", lang::String("event"));
  EXPECT_EQ(probed(), "string=event ");
  scripts().call("probe", 0.5f, 0.5f);
  EXPECT_EQ(probed(), "number=0.5 number=0.5 ");
  scripts().call("probe", lang::String("a"), lang::String("b"), 12.5f, 3.0f);
  EXPECT_EQ(probed(), "string=a string=b number=12.5 number=3 ");
  // The C++ type decides the Lua type: true arrives as a boolean, while 3.0f above arrived as a
  // number.
  scripts().call("probe", lang::String("a"), lang::String("b"), 1.0f, true);
  EXPECT_EQ(probed(), "string=a string=b number=1 boolean=true ");
  EXPECT_THROW(scripts().call("absentCallback"), lua::LuaException);
  run("function failing() error('script failure') end");
  EXPECT_THROW(scripts().call("failing"), lua::LuaException);
  EXPECT_EQ(lua_gettop(lua), height);
}

TEST_F(GameLuaTest, WithoutASettingsFileTheBuiltInKeysApply) {
  remove((bundle + "/" + GameSettings::FILE_NAME).c_str());
  // The files are written with the key of a default-built GameSettings, and the start must arrive
  // at the same key by itself to load them.
  writeDataFile("scripts/starLimits.lua", "stars = 7", GameSettings().contentKey());
  writeDataFile("scripts/gamelogic.lua", gametest::RECORDING_CALLBACKS, GameSettings().contentKey());
  writeDataFile("scripts/blocks.lua", "kind = 'stone'", GameSettings().contentKey());
  start();
  // What starLimits.lua assigns is found in starTable.
  EXPECT_EQ(scripts().getTable("starTable").getNumber("stars"), 7.0f);
  EXPECT_EQ(calls(), "updateValues,createStartUpAssets,");
}

TEST_F(GameLuaTest, DamagedSettingsFileStopsTheStart) {
  // A settings file that is present but damaged must not fall back to the built-in keys as a
  // missing one does.
  gametest::writeFile(bundle + "/" + GameSettings::FILE_NAME, "content_key = 12\n");
  EXPECT_THROW(start(), lang::Exception);
}

}  // namespace
