// What a player sees on the terminal: a normal start through scripts/run, on a display of the test's
// own (Xvfb), prints nothing at all once the game is built (no lines of the build tools, none of the
// libraries'); a page opened on a machine without a desktop bus says nothing of the screen
// readers that cannot reach it; and nothing the game, or a test program, started runs on after it.

#include "GameTestSupport.h"
#include "XvfbServer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

class QuietOutputTest : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  const std::string output = folder + "/output.txt";

  // A recorded session that opens the title's HOW TO PLAY page.
  std::string howToPlay() const {
    const std::string touches = folder + "/how-to-play.txt";
    gametest::writeFile(touches, "ve-touches 1\n10 began 1 118 400\n12 ended 1 118 400\nend 400\n");
    return touches;
  }
};

// On a display without a session bus, GLib and libdbus would each start a bus of their own with
// dbus-launch --autolaunch; where dbus-launch is missing no bus is started, and a test that looks for
// one left running would find nothing whatever the program did.
class QuietOutputLeftRunningTest : public QuietOutputTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v dbus-launch >/dev/null"), 0)
        << "dbus-launch is missing (scripts/setup-deps installs it): the test would find nothing";
  }
};

// While it lives, this process adopts the processes that its children's descendants leave behind
// when their parents end (it is their child subreaper), however they were started: what is left
// of a program can then be found among this process's children.
class ProcessAdopter {
 public:
  ProcessAdopter() : m_children(livingChildren()) { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~ProcessAdopter() {
    // Ends what was adopted, and what that leaves behind in turn.
    hosttest::waitFor([this] {
      for (const auto& [pid, command] : adopted()) kill(pid, SIGKILL);
      return adopted().empty();
    });
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  ProcessAdopter(const ProcessAdopter&) = delete;
  ProcessAdopter& operator=(const ProcessAdopter&) = delete;

  // The adopted processes that still live, with their command lines (those that ended are reaped).
  std::map<pid_t, std::string> adopted() const {
    std::map<pid_t, std::string> living = livingChildren();
    for (const auto& [child, command] : m_children) living.erase(child);
    return living;
  }
  // The adopted processes still living once they have had the time to end by themselves.
  std::map<pid_t, std::string> leftRunning() const {
    std::map<pid_t, std::string> left;
    hosttest::waitFor([&] {
      left = adopted();
      return left.empty();
    });
    return left;
  }

 private:
  const std::map<pid_t, std::string> m_children;  // before it adopted any

  static std::map<pid_t, std::string> livingChildren() {
    std::map<pid_t, std::string> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string stat;
      std::getline(std::ifstream(entry.path() / "stat"), stat);
      // The state and the parent's id follow the command's name in brackets.
      char state = 0;
      pid_t parent = 0;
      const size_t nameEnd = stat.rfind(')');
      if (nameEnd == std::string::npos ||
          sscanf(stat.c_str() + nameEnd + 1, " %c %d", &state, &parent) != 2 || parent != getpid())
        continue;
      const pid_t pid = std::stoi(name);
      if (state == 'Z') {
        waitpid(pid, nullptr, WNOHANG);
        continue;
      }
      std::string command;
      std::getline(std::ifstream(entry.path() / "cmdline"), command);
      std::replace(command.begin(), command.end(), '\0', ' ');
      children[pid] = command;
    }
    return children;
  }
};

TEST_F(QuietOutputTest, ANormalStartThroughTheLauncherPrintsNothing) {
  hosttest::Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  // The build folder is this build's; both outputs go to one file.
  const pid_t run = hosttest::spawn(
      {"env", "VE_BUILD_DIR=" VE_BUILD_DIR, VE_SOURCE_DIR "/scripts/run", "--user-data", folder},
      server.display(), output, output);
  ASSERT_GT(run, 0);
  const bool shown = hosttest::waitFor([&] {
    return hosttest::runOn(server.display(),
                           {"xdotool", "search", "--onlyvisible", "--name", "^Topple Town$"});
  });
  kill(run, SIGTERM);
  EXPECT_EQ(hosttest::finish(run), 0);
  EXPECT_TRUE(shown) << "the game's window did not appear";
  EXPECT_EQ(gametest::withoutServiceFallbacks(gametest::readFile(output)), "");
}

// The title's HOW TO PLAY page, headless, with no session bus in the environment. The output is read
// through a pipe to its end, which comes once the page's own processes have ended too.
TEST_F(QuietOutputTest, APageOpenedWithoutADesktopBusSaysNothingOfAccessibility) {
  const char* const withoutBusesThroughAPipe =
      "unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR AT_SPI_BUS_ADDRESS WEBKIT_A11Y_BUS_ADDRESS; "
      "set -o pipefail; \"$@\" 2>&1 | cat";
  const pid_t game =
      hosttest::spawn({"bash", "-c", withoutBusesThroughAPipe, "bash", VE_GAME, "--headless", "--bundle",
                       VE_BUNDLE_DIR, "--user-data", folder, "--replay", howToPlay()},
                      "", output, output);
  ASSERT_GT(game, 0);
  EXPECT_EQ(hosttest::finish(game), 0);
  EXPECT_EQ(gametest::readFile(output).find("accessibility"), std::string::npos)
      << gametest::readFile(output);
}

// Without a session bus, the page's engine would start an accessibility bus on the bus GLib or libdbus
// started; none of them would end with the game. After a game that showed a page, every process it
// started has ended.
TEST_F(QuietOutputLeftRunningTest, NothingTheGameStartedRunsOnAfterItWithoutASessionBus) {
  hosttest::Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  for (const char* bus :
       {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS", "WEBKIT_A11Y_BUS_ADDRESS"})
    unsetenv(bus);
  const ProcessAdopter adopter;
  const pid_t game =
      hosttest::spawn({VE_GAME, "--bundle", VE_BUNDLE_DIR, "--user-data", folder, "--replay", howToPlay()},
                      server.display(), output, output);
  ASSERT_GT(game, 0);
  EXPECT_EQ(hosttest::finish(game), 0) << gametest::readFile(output);
  // The page's processes end once they see the game gone.
  const std::map<pid_t, std::string> left = adopter.leftRunning();
  EXPECT_TRUE(left.empty()) << "still running: " << ::testing::PrintToString(left);
}

// The tests run as the game does: a test program that starts the video on a display without a
// session bus (the shell's test of the idle timer, through SDL and libdbus) leaves nothing running
// after it either.
TEST_F(QuietOutputLeftRunningTest, NothingATestProgramStartedRunsOnAfterItWithoutASessionBus) {
  hosttest::Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const hosttest::ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const hosttest::ScopedVariable noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
  const ProcessAdopter adopter;
  const pid_t tests =
      hosttest::spawn({VE_SHELL_TESTS, "--gtest_filter=AppControllerTest.AllowSleepSwitchesTheIdleTimer"},
                      server.display(), output, output);
  ASSERT_GT(tests, 0);
  EXPECT_EQ(hosttest::finish(tests), 0) << gametest::readFile(output);
  const std::map<pid_t, std::string> left = adopter.leftRunning();
  EXPECT_TRUE(left.empty()) << "still running: " << ::testing::PrintToString(left);
}

}  // namespace
