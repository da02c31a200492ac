#include <gtest/gtest.h>
#include <io/AppDataOutputStream.h>
#include <io/FileOutputStream.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "IoTestSupport.h"
#include "KillDuringSave.h"

namespace {

// Two saves of different lengths and bytes, each written in small pieces as a save writer does and
// long enough to take the stream's buffer several times.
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

}  // namespace

TEST(KillDuringSaveTest, KilledFileOutputStreamLeavesTheOldOrTheNewFile) {
  if (!savetest::childrenCanBeTraced()) GTEST_SKIP() << savetest::UNTRACEABLE;
  const std::string path = iotest::freshWorkDir("kill-file-stream") + "/save.lua";
  const std::string versions[2] = {saveText('a', 150), saveText('b', 260)};
  savetest::expectOldOrNewWhole(
      savetest::killDuringRewrites(path, versions, [](const std::string& path, const std::string& text) {
        io::FileOutputStream out(path.c_str());
        writeInPieces(out, text);
        out.close();
      }));
}

// A stream that goes without close() still writes its file (the destructor closes, unchecked).
TEST(KillDuringSaveTest, KilledAppDataStreamClosedByItsDestructorLeavesTheOldOrTheNewFile) {
  if (!savetest::childrenCanBeTraced()) GTEST_SKIP() << savetest::UNTRACEABLE;
  const std::string folder = iotest::freshWorkDir("kill-app-data-stream");
  io::AppDataOutputStream::setRootPath(folder.c_str());
  const std::string versions[2] = {saveText('c', 120), saveText('d', 200)};
  const savetest::KillTally tally = savetest::killDuringRewrites(
      folder + "/save.lua", versions, [](const std::string&, const std::string& text) {
        io::AppDataOutputStream out("save.lua");
        writeInPieces(out, text);
      });
  io::AppDataOutputStream::setRootPath("");
  savetest::expectOldOrNewWhole(tally);
}

// The trial itself: a writer that truncates the file and writes it in place is caught.
TEST(KillDuringSaveTest, TheTrialCatchesAWriterThatWritesInPlace) {
  if (!savetest::childrenCanBeTraced()) GTEST_SKIP() << savetest::UNTRACEABLE;
  const std::string path = iotest::freshWorkDir("kill-in-place") + "/save.lua";
  const std::string versions[2] = {saveText('e', 150), saveText('f', 260)};
  const savetest::KillTally tally =
      savetest::killDuringRewrites(path, versions, [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
      });
  EXPECT_GT(tally.corrupted, 0) << savetest::describe(tally);
  EXPECT_GT(tally.keptOld, 0) << savetest::describe(tally);
  EXPECT_GT(tally.tookNew, 0) << savetest::describe(tally);
}
