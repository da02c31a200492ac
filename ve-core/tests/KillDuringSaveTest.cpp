#include <gtest/gtest.h>
#include <io/AppDataOutputStream.h>
#include <io/FileOutputStream.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "IoTestSupport.h"
#include "KillDuringSave.h"

namespace {

// Two saves of different lengths and bytes, each written in many small pieces as a save writer
// does, so that a rewrite takes many system calls.
std::string saveText(char fill, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "entry" + std::to_string(i) + " = \"" + std::string(40, fill) + "\"\n";
  return text;
}

void writeInPieces(io::OutputStream& out, const std::string& text) {
  for (size_t at = 0; at < text.size(); at += 100)
    out.write(text.data() + at, static_cast<int>(std::min<size_t>(100, text.size() - at)));
}

const int KILLS = 120;

}  // namespace

TEST(KillDuringSaveTest, KilledFileOutputStreamLeavesTheOldOrTheNewFile) {
  const std::string path = iotest::freshWorkDir("kill-file-stream") + "/save.lua";
  const std::string versions[2] = {saveText('a', 900), saveText('b', 1300)};
  savetest::KillTally tally = savetest::killDuringRewrites(
      path, versions, KILLS, [](const std::string& path, const std::string& text) {
        io::FileOutputStream out(path.c_str());
        writeInPieces(out, text);
        out.close();
      });
  ::testing::Test::RecordProperty("kill_tally", savetest::describe(tally));
  EXPECT_EQ(0, tally.corrupted) << savetest::describe(tally);
  // The kills land on both sides of the rename, or the trial shows nothing.
  EXPECT_GT(tally.oldOrNew[0], 0) << savetest::describe(tally);
  EXPECT_GT(tally.oldOrNew[1], 0) << savetest::describe(tally);
}

// A stream that goes without close() still writes its file (the destructor closes, unchecked).
TEST(KillDuringSaveTest, KilledAppDataStreamClosedByItsDestructorLeavesTheOldOrTheNewFile) {
  const std::string folder = iotest::freshWorkDir("kill-app-data-stream");
  io::AppDataOutputStream::setRootPath(folder.c_str());
  const std::string versions[2] = {saveText('c', 700), saveText('d', 1100)};
  savetest::KillTally tally = savetest::killDuringRewrites(
      folder + "/save.lua", versions, KILLS / 2,
      [](const std::string&, const std::string& text) {
        io::AppDataOutputStream out("save.lua");
        writeInPieces(out, text);
      },
      std::chrono::milliseconds(1200));
  io::AppDataOutputStream::setRootPath("");
  ::testing::Test::RecordProperty("kill_tally", savetest::describe(tally));
  EXPECT_EQ(0, tally.corrupted) << savetest::describe(tally);
  EXPECT_GT(tally.oldOrNew[0], 0) << savetest::describe(tally);
  EXPECT_GT(tally.oldOrNew[1], 0) << savetest::describe(tally);
}
