// The game program in a window on a display of its own (Xvfb, started here), ended in each of the
// ways a desktop ends a program, also while an alert is up in it: every way ends it normally, saves
// the player's settings and leaves nothing holding the user data folder. The display's server
// ending while the game draws its frames ends it so too, within seconds, also when SIGTERM follows
// (as at a desktop's logout). And a display that cannot be opened, or none at all, is said, not
// played on unseen. The window carries the game's name and keeps its picture whole when it is
// resized.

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
  const std::string errors = folder + "/errors.txt";
  const std::string shot = folder + "/screen.png";

  pid_t startGame(const std::string& display, const std::string& errorFile = "") {
    return spawn({VE_GAME, "--bundle", VE_BUNDLE_DIR, "--user-data", folder}, display, errorFile);
  }
  // The game started afresh on server, its standard error to errors, once shows(game) holds; -1 when
  // it did not start or show it (it is killed).
  pid_t startGameShowing(const Xvfb& server, const std::function<bool(pid_t game)>& shows) {
    std::filesystem::remove(settingsFile);
    const pid_t game = startGame(server.display(), errors);
    if (game <= 0) return -1;
    if (waitFor([&] { return shows(game); })) return game;
    kill(game, SIGKILL);
    finish(game);
    return -1;
  }
  // Whether the game's window is up on display.
  static bool windowShown(const std::string& display, pid_t game) {
    return hosttest::runOn(display, {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(game)});
  }
  // What server's screen shows, kept in shot (no pixels when it could not be taken).
  hosttest::RgbaPicture screenshot(const Xvfb& server) const {
    hosttest::RgbaPicture screen;
    if (hosttest::runOn(server.display(), {"import", "-window", "root", shot}))
      hosttest::readPng(shot, &screen);
    return screen;
  }
  // Whether a picture of the game's is on server's screen: the bare server shows black and white
  // only, the game's pictures colours.
  bool pictureShown(const Xvfb& server) const {
    const hosttest::RgbaPicture screen = screenshot(server);
    for (size_t i = 0; i + 2 < screen.pixels.size(); i += 4) {
      if (screen.pixels[i] != screen.pixels[i + 1] || screen.pixels[i + 1] != screen.pixels[i + 2])
        return true;
    }
    return false;
  }
  // Expects game to end normally within bound, having saved the player's settings, with no X error on
  // the standard error (Xlib's own handler would have printed one and ended the process at once,
  // unsaved) and nothing of it left holding the user data folder.
  void expectEndedAndSaved(pid_t game, const std::string& errors,
                           std::chrono::seconds bound = std::chrono::seconds(120)) {
    EXPECT_EQ(finish(game, bound), 0);
    EXPECT_TRUE(std::filesystem::exists(settingsFile));
    EXPECT_EQ(gametest::readFile(errors).find("X Error"), std::string::npos) << gametest::readFile(errors);
    const int lock = open((folder + "/lock").c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the user data folder is still held";
    close(lock);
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

TEST_P(GameExitPathsWayTest, EndsNormallyAndSaves) {
  const auto [way, promptUp] = GetParam();
  ASSERT_TRUE(!promptUp || makeNextLaunchAsk());
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const pid_t game = startGameShowing(server, [&](pid_t game) {
    return windowShown(server.display(), game) &&
           (!promptUp || gametest::readFile(errors).find("alert \"If you like Topple Town, please rate it. "
                                                         "Thanks!\" shown") != std::string::npos);
  });
  ASSERT_GT(game, 0) << "the game's window or its prompt did not appear: " << gametest::readFile(errors);
  way.end(server, game);
  expectEndedAndSaved(game, errors);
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
INSTANTIATE_TEST_SUITE_P(DisplayLost, GameExitPathsWayTest,
                         ::testing::Combine(::testing::ValuesIn(DISPLAY_CONNECTION_LOST), ::testing::Bool()),
                         wayName);

// How long the game may take to end once its display's server has gone: a few seconds, on a busy
// machine too. A frame's swap on the broken connection spins in the GL driver for far longer.
const std::chrono::seconds DISPLAY_LOSS_BOUND(15);

// The display's server ends while the game draws its frames, as at a desktop's logout, and SIGTERM
// follows or not. Where in its frame the game is when the server goes (drawing, swapping, between
// frames) is left to chance; each trial is a test of its own, so that the runner takes them at once.
class GameDisplayServerEndsTrialTest : public GameExitPathsTest,
                                       public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(GameDisplayServerEndsTrialTest, EndsSavedWithinSeconds) {
  const bool thenSigterm = std::get<1>(GetParam());
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const pid_t game = startGameShowing(
      server, [&](pid_t game) { return windowShown(server.display(), game) && pictureShown(server); });
  ASSERT_GT(game, 0) << "the game's picture did not appear: " << gametest::readFile(errors);
  server.stop();
  if (thenSigterm) kill(game, SIGTERM);
  expectEndedAndSaved(game, errors, DISPLAY_LOSS_BOUND);
}

INSTANTIATE_TEST_SUITE_P(DuringFrames, GameDisplayServerEndsTrialTest,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                           return "Trial" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "_ThenSigterm" : "");
                         });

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
  hosttest::RgbaPicture screen;
  const auto red = [&](int x, int y) { return int(screen.pixels[(size_t(y) * screen.width + x) * 4]); };
  const auto green = [&](int x, int y) { return int(screen.pixels[(size_t(y) * screen.width + x) * 4 + 1]); };
  const auto black = [&](int x, int y) { return red(x, y) == 0 && green(x, y) == 0; };
  const bool letterboxed = waitFor([&] {
    screen = screenshot(server);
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
    const pid_t game = startGame(c.display, errors);
    ASSERT_GT(game, 0);
    EXPECT_EQ(finish(game), 1);
    EXPECT_NE(gametest::readFile(errors).find(c.said), std::string::npos) << gametest::readFile(errors);
  }
}

}  // namespace
