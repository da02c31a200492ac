// The files of the user data folder that the platform's services read: a FIFO would hold the start
// up for good, and a huge file would be read whole. Neither is read: each is set aside as
// NAME.damaged-TIME with one line on the log, and its service starts afresh.

#include "HostTestSupport.h"
#include "IoTestSupport.h"

#include <host/Analytics.h>
#include <host/Device.h>
#include <host/GameKit.h>
#include <host/Paths.h>
#include <host/UserDefaults.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

TEST(DamagedFileTest, UserDataFilesThatAreNoRegularFilesOrTooLargeAreSetAsideUnread) {
  const std::string identifier(40, 'a');
  const struct {
    const char* name;
    // A file one byte past the service's bound, whose start a whole read would take in; none for
    // a file that is only appended to.
    std::string tooLarge;
    const char* bound;
    // Uses the file as the service does at start; answers whether it started afresh.
    std::function<bool(const std::string& file)> startsAfresh;
  } cases[] = {
      {"UserDefaults.txt", "s\tkept\tyes\n" + std::string((1 << 20) - 10, '#'), "1048576",
       [](const std::string& file) {
         return host::UserDefaults(file).typeOf("kept") == host::UserDefaults::NONE;
       }},
      {"device-identifier", identifier + "\n" + std::string(4096 - 40, ' '), "4096",
       [&](const std::string&) { return host::Device::uniqueIdentifier() != identifier; }},
      {"GameKit.json",
       R"({"categories": [["kept", "Kept"]], "padding": ")" + std::string(1 << 20, ' ') + "\"}", "1048576",
       [](const std::string& file) {
         host::GameKit::shared().setCategories({{"fresh", "Fresh"}});
         return iotest::readFile(file).find("kept") == std::string::npos;
       }},
      {"analytics.log", "", "",
       [](const std::string& file) {
         host::Analytics::logEvent("fresh");
         return iotest::readFile(file).find("fresh") != std::string::npos;
       }},
  };
  const std::string root = hosttest::testFolder();
  int folders = 0;
  for (const auto& c : cases) {
    for (const bool fifo : {true, false}) {
      if (!fifo && c.tooLarge.empty()) continue;
      SCOPED_TRACE(std::string(c.name) + (fifo ? " as a FIFO" : " too large"));
      const std::string folder = root + "/" + std::to_string(++folders), file = folder + "/" + c.name;
      ASSERT_TRUE(host::Paths::makeDirectories(folder));
      hosttest::useUserDataFolder(folder);
      if (fifo)
        iotest::makeFifo(file);
      else
        iotest::writeFile(file, c.tooLarge);
      testing::internal::CaptureStderr();
      EXPECT_TRUE(c.startsAfresh(file));
      const std::string log = testing::internal::GetCapturedStderr();
      const std::string reason =
          fifo ? "not a regular file" : std::string("larger than ") + c.bound + " bytes";
      const size_t line = log.find(file + " is damaged (" + reason + "); kept as " + file + ".damaged-");
      EXPECT_NE(line, std::string::npos) << log;
      EXPECT_EQ(line, log.rfind(file + " is damaged")) << "one line: " << log;
      int kept = 0;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().string().rfind(file + ".damaged-", 0) != 0) continue;
        ++kept;
        EXPECT_EQ(entry.is_fifo(), fifo);
        if (!fifo) {
          EXPECT_EQ(iotest::readFile(entry.path().string()), c.tooLarge);
        }
      }
      EXPECT_EQ(kept, 1);
    }
  }
}

// What is written is read back: a state larger than its reader's bound is not written, and the file
// stays as it was, with a line.
TEST(DamagedFileTest, NothingIsWrittenLargerThanItsReaderTakes) {
  const std::string large(1 << 20, 'x');
  const struct {
    const char* name;
    std::function<bool(const std::string& file)> writesLarge;  // answers whether it said it wrote
  } cases[] = {
      {"UserDefaults.txt",
       [&](const std::string& file) {
         host::UserDefaults defaults(file);
         defaults.setString("large", large);
         const bool written = defaults.synchronize();
         defaults.remove("large");  // not written when it goes either
         return written;
       }},
      {"GameKit.json",
       [&](const std::string&) {
         host::GameKit::shared().setCategories({{"large", large}});
         return false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = hosttest::testFolder(), file = folder + "/" + c.name;
    hosttest::useUserDataFolder(folder);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.writesLarge(file));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(iotest::readFile(file).find("large"), std::string::npos);
    EXPECT_NE(log.find(file + ": larger than 1048576 bytes"), std::string::npos) << log;
  }
}

}  // namespace
