// The game program in a window on a display of its own (Xvfb, started here), ended in each of the
// ways a desktop ends a program, also while an alert is up in it: every way ends it normally, saves
// the player's settings and leaves nothing holding the user data folder. And
// a display that cannot be opened, or none at all, is said, not played on unseen. The window
// carries the game's name and keeps its picture whole when it is resized.

#include "GameTestSupport.h"
#include "XvfbServer.h"

#include <Ratewell.h>
#include <host/UserDefaults.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>

namespace {

using hosttest::finish;
using hosttest::spawn;
using hosttest::waitFor;
using hosttest::Xvfb;

class GameExitPathsTest : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  const std::string settingsFile = folder + "/Documents/settings.lua";

  pid_t startGame(const std::string& display, const std::string& errorFile = "") {
    return spawn({VE_GAME, "--bundle", VE_BUNDLE_DIR, "--user-data", folder}, display, errorFile);
  }
  // Whether the game's window is up on display.
  static bool windowShown(const std::string& display, pid_t game) {
    return hosttest::runOn(display, {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(game)});
  }
};

// Another program acts on the game's window with xdotool (as a window manager does).
void actOnWindow(Xvfb& server, const char* action) {
  hosttest::runOn(server.display(),
                  {"xdotool", "search", "--onlyvisible", "--name", "^Topple Town$", action});
}

// A way the desktop ends the game: its name and what it does to the game or its display's server.
struct WayOut {
  const char* name;
  void (*end)(Xvfb& server, pid_t game);
};

// Each way is a test of its own, so that the runner ends the game in every way at once; each is
// taken once while the game plays and once while the rating prompt of an eleventh launch is up in
// its window.
class GameExitPathsWayTest : public GameExitPathsTest,
                             public ::testing::WithParamInterface<std::tuple<WayOut, bool>> {
 protected:
  // Makes the next launch the version's eleventh, which asks to rate the game; false when it could
  // not.
  bool makeNextLaunchAsk() {
    host::UserDefaults defaults(folder + "/UserDefaults.txt");
    defaults.setString(Ratewell::CURRENT_VERSION, "1.0");  // the build's version
    defaults.setInteger(Ratewell::LAUNCH_COUNT, 10);
    return defaults.synchronize();
  }
};

// No X error on the standard error: Xlib's own handler would have printed one and ended the process
// at once, unsaved. Nothing of the game is left holding the user data folder.
TEST_P(GameExitPathsWayTest, EndsNormallyAndSaves) {
  const auto [way, promptUp] = GetParam();
  ASSERT_TRUE(!promptUp || makeNextLaunchAsk());
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  std::filesystem::remove(settingsFile);
  const std::string errors = folder + "/errors.txt";
  const pid_t game = startGame(server.display(), errors);
  ASSERT_GT(game, 0);
  const bool shown = waitFor([&] {
    return windowShown(server.display(), game) &&
           (!promptUp || gametest::readFile(errors).find("alert \"If you like Topple Town, please rate it. "
                                                         "Thanks!\" shown") != std::string::npos);
  });
  if (!shown) kill(game, SIGKILL);
  ASSERT_TRUE(shown) << "the game's window or its prompt did not appear: " << gametest::readFile(errors);
  way.end(server, game);
  EXPECT_EQ(finish(game), 0);
  EXPECT_TRUE(std::filesystem::exists(settingsFile));
  EXPECT_EQ(gametest::readFile(errors).find("X Error"), std::string::npos) << gametest::readFile(errors);
  const int lock = open((folder + "/lock").c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the user data folder is still held";
  close(lock);
}

const WayOut SIGNALS_AND_CLOSE[] = {
    {"SIGTERM", [](Xvfb&, pid_t game) { kill(game, SIGTERM); }},
    {"SIGHUP", [](Xvfb&, pid_t game) { kill(game, SIGHUP); }},
    {"SIGINT", [](Xvfb&, pid_t game) { kill(game, SIGINT); }},
    {"WindowDestroyed", [](Xvfb& server, pid_t) { actOnWindow(server, "windowclose"); }}};
const WayOut DISPLAY_CONNECTION_LOST[] = {
    {"DisplayServerEnds", [](Xvfb& server, pid_t) { server.stop(); }},
    {"ClientKilled", [](Xvfb& server, pid_t) { actOnWindow(server, "windowkill"); }}};

std::string wayName(const ::testing::TestParamInfo<std::tuple<WayOut, bool>>& info) {
  return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_WhileAnAlertIsUp" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, GameExitPathsWayTest,
                         ::testing::Combine(::testing::ValuesIn(SIGNALS_AND_CLOSE), ::testing::Bool()),
                         wayName);
// With the connection to the display lost while the UI layer is up, Mesa's software swap can spin
// for tens of seconds inside the frame it was drawing before the game ends: these are taken with
// the game alone.
INSTANTIATE_TEST_SUITE_P(DisplayLost, GameExitPathsWayTest,
                         ::testing::Combine(::testing::ValuesIn(DISPLAY_CONNECTION_LOST),
                                            ::testing::Values(false)),
                         wayName);

// The window is titled with the display name of the bundle's settings; made wider than the picture
// by the desktop, it shows the picture whole in its middle with black bars beside it.
TEST_F(GameExitPathsTest, TheWindowHasTheGamesNameAndKeepsItsPictureWholeWhenResized) {
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const pid_t game = startGame(server.display());
  ASSERT_GT(game, 0);
  const bool shown = waitFor([&] { return windowShown(server.display(), game); });
  if (!shown) kill(game, SIGKILL);
  ASSERT_TRUE(shown) << "the game's window did not appear";
  const auto run = [&](std::vector<std::string> args) {
    return hosttest::runOn(server.display(), std::move(args));
  };
  EXPECT_TRUE(run({"xdotool", "search", "--onlyvisible", "--name", "^Topple Town$"}));

  // 1000 by 400 at the screen's top left: the 480 by 320 picture at 1.25 is 600 by 400 from x 200.
  ASSERT_TRUE(run({"xdotool", "search", "--onlyvisible", "--name", "^Topple Town$", "windowmove", "%@", "0",
                   "0", "windowsize", "%@", "1000", "400"}));
  const std::string shot = folder + "/screen.png";
  hosttest::RgbaPicture screen;
  const auto red = [&](int x, int y) { return int(screen.pixels[(size_t(y) * screen.width + x) * 4]); };
  const auto green = [&](int x, int y) { return int(screen.pixels[(size_t(y) * screen.width + x) * 4 + 1]); };
  const auto black = [&](int x, int y) { return red(x, y) == 0 && green(x, y) == 0; };
  const bool letterboxed = waitFor([&] {
    if (!run({"import", "-window", "root", shot})) return false;
    screen = hosttest::RgbaPicture();
    hosttest::readPng(shot, &screen);
    return screen.width >= 1000 && black(100, 200) && black(190, 200) && black(810, 200) && black(990, 200) &&
           !black(250, 200) && !black(500, 200) && !black(750, 200);
  });
  EXPECT_TRUE(letterboxed) << "see " << shot;
  kill(game, SIGTERM);
  EXPECT_EQ(finish(game), 0);
}

// A display named that cannot be opened and none named at all are alike: said, status 1.
TEST_F(GameExitPathsTest, ADisplayThatCannotBeOpenedIsSaidAndTheGameEnds) {
  const struct {
    std::string display;
    std::string said;
  } cases[] = {{":9876", "cannot open the display :9876"},
               {"", "cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    const std::string errors = folder + "/errors.txt";
    const pid_t game = startGame(c.display, errors);
    ASSERT_GT(game, 0);
    EXPECT_EQ(finish(game), 1);
    EXPECT_NE(gametest::readFile(errors).find(c.said), std::string::npos) << gametest::readFile(errors);
  }
}

}  // namespace
