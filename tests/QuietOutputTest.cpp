// What a player sees on the terminal: a normal start through scripts/run, on a display of the test's
// own (Xvfb), prints nothing at all once the game is built (no lines of the build tools, none of the
// libraries'); and a page opened on a machine without a desktop bus says nothing of the screen
// readers that cannot reach it.

#include "GameTestSupport.h"
#include "XvfbServer.h"

#include <signal.h>


namespace {

class QuietOutputTest : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  const std::string output = folder + "/output.txt";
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
  const std::string howToPlay = folder + "/how-to-play.txt";
  gametest::writeFile(howToPlay, "ve-touches 1\n10 began 1 118 400\n12 ended 1 118 400\nend 400\n");
  const char* const withoutBusesThroughAPipe =
      "unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR AT_SPI_BUS_ADDRESS WEBKIT_A11Y_BUS_ADDRESS; "
      "set -o pipefail; \"$@\" 2>&1 | cat";
  const pid_t game =
      hosttest::spawn({"bash", "-c", withoutBusesThroughAPipe, "bash", VE_GAME, "--headless", "--bundle",
                       VE_BUNDLE_DIR, "--user-data", folder, "--replay", howToPlay},
                      "", output, output);
  ASSERT_GT(game, 0);
  EXPECT_EQ(hosttest::finish(game), 0);
  EXPECT_EQ(gametest::readFile(output).find("accessibility"), std::string::npos)
      << gametest::readFile(output);
}

}  // namespace
