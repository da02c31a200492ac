// The command-line tools (tools/) run as the user runs them: the exit status and the message
// of a refused input.

#include "ProcessTestSupport.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using resourcetest::testFolder;

struct Outcome {
  int status = -1;  // the exit status, or -1 when the tool did not exit normally
  std::string errors;
};

// Runs the program with args, its standard error kept and its output dropped.
Outcome run(const char* program, std::vector<std::string> args) {
  // The argument list of a process starts with the program itself.
  args.insert(args.begin(), program);
  Outcome outcome;
  // The run writes into outcome.errors through this pointer, so outcome must live until runProgram
  // has returned.
  proctest::Run run{args, &outcome.errors};
  run.outputFile = "/dev/null";
  outcome.status = proctest::runProgram(run);
  return outcome;
}

std::string writeText(const std::string& name, const std::string& text) {
  std::string path = testFolder() + "/" + name;
  // The temporary stream closes at the end of this statement, so the whole text is on disk before
  // a tool opens the file.
  std::ofstream(path) << text;
  return path;
}

TEST(ToolCommandTest, Ve3dpackRefusesWhatItCannotPackWithStatusOne) {
  std::string folder = testFolder();
  std::string output = folder + "/out.dat";
  std::filesystem::remove(output);  // from an earlier run
  // 4294967296 is 2^32 and would become 0 if cut to 32 bits, so the range has to be checked on the
  // full number.
  std::string wrapping = writeText("wrapping.txt", "sheet a.png\nsprite a 4294967296 0 1 1 0 0\n");
  std::string empty = writeText("empty.txt", "# nothing\n");
  struct Case {
    std::string description;
    std::string message;
  } cases[] = {
      {wrapping, "ve3dpack: " + wrapping + ": line 2: x out of range: 4294967296 (-32768 to 32767)\n"},
      {folder, "ve3dpack: " + folder + ": cannot read: Is a directory\n"},
      {folder + "/missing.txt",
       "ve3dpack: " + folder + "/missing.txt: cannot open: No such file or directory\n"},
      {empty, "ve3dpack: " + empty + ": the description holds no statement\n"},
  };
  for (const Case& c : cases) {
    Outcome outcome = run(VE_VE3DPACK, {c.description, output});
    EXPECT_EQ(1, outcome.status) << c.description;
    EXPECT_EQ(c.message, outcome.errors);
    EXPECT_FALSE(std::filesystem::exists(output)) << "no container is written for " << c.description;
  }

  // The same output path now succeeds, which shows that the missing files above came from the
  // refusals and not from a folder that cannot be written.
  std::string good = writeText("good.txt", "sheet a.png\nsprite a 0 0 1 1 0 0\n");
  Outcome outcome = run(VE_VE3DPACK, {good, output});
  EXPECT_EQ(0, outcome.status) << outcome.errors;
  EXPECT_TRUE(std::filesystem::exists(output));
}

TEST(ToolCommandTest, Image2pngRefusesAMipLevelThatIsNotANumber) {
  std::string output = testFolder() + "/out.png";
  std::filesystem::remove(output);
  // "1x" catches a parser that stops at the first letter, and 99999999999 does not fit in 32 bits.
  // The complaint is about the level although the input is missing too, so the level is checked
  // first. Status 2 separates a bad argument from the status 1 of a refused description.
  for (const char* level : {"x", "1x", "", "99999999999"}) {
    Outcome outcome = run(VE_IMAGE2PNG, {"missing.bmp", output, level});
    EXPECT_EQ(2, outcome.status) << level;
    EXPECT_EQ("image2png: bad mip level \"" + std::string(level) + "\"\n", outcome.errors);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

}  // namespace
