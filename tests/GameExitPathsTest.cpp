// The game program in a window on a display of its own (Xvfb, started here), ended in each of the
// ways a desktop ends a program: every way ends it normally and saves the player's settings. And
// a display that cannot be opened is said, not played on unseen. The window carries the game's
// name and keeps its picture whole when it is resized.

#include "GameTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

extern char** environ;

namespace {

const auto BOUND = std::chrono::seconds(120);

// Polls until condition holds; false when the generous bound passed first.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + BOUND;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A child process with the environment's display replaced (and no video driver chosen for it, as the
// test runner chooses the offscreen one); standard error to errorFile.
pid_t spawn(std::vector<std::string> args, const std::string& display, const std::string& errorFile = "") {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (strncmp(*entry, "DISPLAY=", 8) && strncmp(*entry, "WAYLAND_DISPLAY=", 16) &&
        strncmp(*entry, "SDL_VIDEODRIVER=", 16))
      environment.push_back(*entry);
  }
  environment.push_back("DISPLAY=" + display);
  environment.push_back("ALSOFT_DRIVERS=null");
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
  };
  std::vector<char*> argv = pointers(args), envp = pointers(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// The exit status, or 128 and the signal that ended it, within the bound (-1 when it did not end).
int finish(pid_t pid) {
  int status = 0;
  if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An X server of its own, on the first free display number; it does not reset when its last
// client leaves.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-screen",
                   "0", "1024x768x24"},
                  "");
    close(fds[1]);
    char number[16] = {};
    for (size_t got = 0; got < sizeof number - 1;) {
      const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += size_t(n);
      if (strchr(number, '\n')) break;
    }
    close(fds[0]);
    if (!*number) return;
    // On a loaded machine the game once met a server not yet serving: it starts once one is served.
    const std::string display = ":" + std::string(number, strcspn(number, "\n"));
    if (waitFor([&] {
          const pid_t probe = spawn({"xdotool", "getdisplaygeometry"}, display, "/dev/null");
          return probe > 0 && finish(probe) == 0;
        }))
      m_display = display;
  }
  ~Xvfb() { stop(); }
  const std::string& display() const { return m_display; }
  void stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    finish(m_pid);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

class GameExitPathsTest : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  const std::string settingsFile = folder + "/Documents/settings.lua";

  pid_t startGame(const std::string& display, const std::string& errorFile = "") {
    return spawn({VE_GAME, "--bundle", VE_BUNDLE_DIR, "--user-data", folder}, display, errorFile);
  }
  // Whether the game's window is up on display.
  static bool windowShown(const std::string& display, pid_t game) {
    const pid_t search =
        spawn({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(game)}, display, "/dev/null");
    return search > 0 && finish(search) == 0;
  }
};

// A way the desktop ends the game: its name and what it does to the game or its display's server.
struct WayOut {
  const char* name;
  void (*end)(Xvfb& server, pid_t game);
};

// Each way is a test of its own, so that the runner ends the game in every way at once.
class GameExitPathsWayTest : public GameExitPathsTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(GameExitPathsWayTest, EndsNormallyAndSaves) {
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  std::filesystem::remove(settingsFile);
  const pid_t game = startGame(server.display());
  ASSERT_GT(game, 0);
  const bool shown = waitFor([&] { return windowShown(server.display(), game); });
  if (!shown) kill(game, SIGKILL);
  ASSERT_TRUE(shown) << "the game's window did not appear";
  GetParam().end(server, game);
  EXPECT_EQ(finish(game), 0);
  EXPECT_TRUE(std::filesystem::exists(settingsFile));
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, GameExitPathsWayTest,
    ::testing::Values(WayOut{"SIGTERM", [](Xvfb&, pid_t game) { kill(game, SIGTERM); }},
                      WayOut{"SIGHUP", [](Xvfb&, pid_t game) { kill(game, SIGHUP); }},
                      WayOut{"SIGINT", [](Xvfb&, pid_t game) { kill(game, SIGINT); }},
                      WayOut{"DisplayServerEnds", [](Xvfb& server, pid_t) { server.stop(); }}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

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
    const pid_t tool = spawn(std::move(args), server.display(), "/dev/null");
    return tool > 0 && finish(tool) == 0;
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

TEST_F(GameExitPathsTest, ADisplayThatCannotBeOpenedIsSaidAndTheGameEnds) {
  const std::string errors = folder + "/errors.txt";
  const pid_t game = startGame(":9876", errors);
  ASSERT_GT(game, 0);
  EXPECT_EQ(finish(game), 1);
  EXPECT_NE(gametest::readFile(errors).find("cannot open the display :9876"), std::string::npos)
      << gametest::readFile(errors);
}

}  // namespace
