// The real shell in a child process (the stub application over SDL's offscreen driver): input
// events reach the application as touches, and every way of ending deletes the application (which
// saves) before the process exits with status 0.

#include "IoTestSupport.h"
#include "ProcessTestSupport.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The child's exit status, or -1 when it did not exit normally.
int runStubApp(std::vector<std::string> args) {
  args.insert(args.begin(), VE_STUB_APP);
  return proctest::runProgram({args});
}

class ShellEndToEndTest : public ::testing::Test {
 protected:
  const std::string folder = shelltest::testFolder();

  int runSelfTest(const char* mode) {
    return runStubApp({"--headless", "--user-data", folder, "--bundle", folder, "--", mode});
  }
  std::string report() const { return iotest::readFile(folder + "/Documents/stub-app-report.txt"); }
};

TEST_F(ShellEndToEndTest, InputArrivesAsTouchesAndQuitSavesBeforeExiting) {
  ASSERT_EQ(runSelfTest("--selftest-quit"), 0);
  // Landscape (orientation 3) on a 480 by 320 screen: the window's top left is the screen's
  // top left, its centre the screen's centre. The finger takes the mouse over once it is free.
  EXPECT_EQ(report(),
            "began 1 0,0\nkeyDown LBUTTON\nmoved 1 240,160\nended 1 240,160\nkeyUp LBUTTON\n"
            "began 1 120,80\nkeyDown LBUTTON\nended 1 120,80\nkeyUp LBUTTON\n"
            "frames 12\ndeleted\n");
}

TEST_F(ShellEndToEndTest, SigtermAndTheCloseButtonEndTheApplicationAsTermination) {
  for (const char* mode : {"--selftest-signal", "--selftest-close"}) {
    ASSERT_EQ(runSelfTest(mode), 0) << mode;
    const std::string text = report();
    EXPECT_NE(text.find("deleted\n"), std::string::npos) << mode;
    remove((folder + "/Documents/stub-app-report.txt").c_str());
  }
}

TEST_F(ShellEndToEndTest, FramesOptionEndsWithAScreenshotOfTheTurnedScreen) {
  const std::string shot = folder + "/shot.png";
  ASSERT_EQ(runStubApp({"--headless", "--user-data", folder, "--frames", "3", "--screenshot", shot}), 0);
  hosttest::RgbaPicture picture;
  ASSERT_NO_FATAL_FAILURE(hosttest::readPng(shot, &picture));
  // Drawn straight into the window: its pixels, two to a point by default.
  ASSERT_EQ(picture.width, 960u);
  ASSERT_EQ(picture.height, 640u);
  auto pixel = [&](int x, int y) { return &picture.pixels[(y * 960 + x) * 4]; };
  // The background (0x2060A0, exact in the 32-bit window) in the middle, the white mark at the top left.
  EXPECT_EQ(pixel(480, 320)[0], 0x20);
  EXPECT_EQ(pixel(480, 320)[1], 0x60);
  EXPECT_EQ(pixel(480, 320)[2], 0xA0);
  EXPECT_EQ(pixel(5, 5)[0], 255);
  EXPECT_EQ(pixel(5, 5)[2], 255);
  EXPECT_EQ(pixel(940, 620)[2], 0xA0);
}

// The screenshot goes where --screenshot says or nowhere: a failed write ends the program with
// status 1 and a message, and removes nothing (libpng's own file writer removed the file it had
// opened, following a link to a device node, or the previous picture).
TEST_F(ShellEndToEndTest, AScreenshotThatCannotBeWrittenEndsWithStatus1AndRemovesNothing) {
  const std::string link = folder + "/full.png";
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  std::string errors;
  const std::vector<std::string> run = {VE_STUB_APP, "--headless", "--user-data", folder,
                                        "--frames",  "2",          "--screenshot"};
  std::vector<std::string> args = run;
  args.push_back(link);
  EXPECT_EQ(proctest::runProgram({args, &errors}), 1);
  EXPECT_NE(errors.find("cannot write the screenshot " + link + ": No space left on device"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(proctest::isLinkTo(link, "/dev/full"));
  EXPECT_TRUE(proctest::isCharacterDevice("/dev/full"));

  // Files of at most 200 bytes: the new picture does not fit, the previous one stays as it was.
  const std::string shot = folder + "/shot.png";
  std::ofstream(shot) << "the previous picture";
  args = run;
  args.push_back(shot);
  errors.clear();
  EXPECT_EQ(proctest::runProgram({args, &errors, 200}), 1);
  EXPECT_EQ(iotest::readFile(shot), "the previous picture");
  EXPECT_NE(errors.find("cannot write the screenshot " + shot + ": File too large"), std::string::npos)
      << errors;
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr);
  while (dirent* entry = readdir(dir))
    EXPECT_EQ(std::string(entry->d_name).find(".shot.png"), std::string::npos)
        << "left behind: " << entry->d_name;
  closedir(dir);
}

TEST_F(ShellEndToEndTest, BadOptionsEndWithStatus2) {
  EXPECT_EQ(runStubApp({"--frames", "none"}), 2);
}

}  // namespace
