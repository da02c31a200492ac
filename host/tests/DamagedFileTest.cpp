// The files of the user data folder that the platform's services read: a FIFO would hold the start
// up for good, and a huge file would be read whole. Neither is read: each is set aside as
// NAME.damaged-TIME with one line on the log, and its service starts afresh. A file whose read
// fails is no damage: it stays as it is, and nothing is written over it.

#include "FailingReads.h"
#include "HostTestSupport.h"
#include "IoTestSupport.h"

#include <host/Analytics.h>
#include <host/Clock.h>
#include <host/CredentialStore.h>
#include <host/Device.h>
#include <host/GameKit.h>
#include <host/LocalNotifications.h>
#include <host/Paths.h>
#include <host/UserDefaults.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

// Too many open files, or a failing disk, when a service reads its file: the file is whole and
// stays so. Its service goes on without it (or its request fails), says so in one line, and writes
// nothing over it, also when asked to save; once the file reads again, what it holds is there.
TEST(DamagedFileTest, AUserDataFileWhoseReadFailsIsLeftAsItIsAndNotWrittenOver) {
  const std::string identifier(40, 'b');
  const struct {
    const char* name;  // in the user data folder
    std::string bytes;
    // Reads the file as the service does, then saves a change.
    std::function<void(const std::string& file)> readAndSave;
    // Whether the service finds what the file holds once it reads; none where that is not asked.
    std::function<bool(const std::string& file)> readsAfterwards;
  } cases[] = {
      {"UserDefaults.txt", "s\tkept\tyes\n",
       [](const std::string& file) {
         host::UserDefaults defaults(file);
         EXPECT_EQ(defaults.typeOf("kept"), host::UserDefaults::NONE);
         defaults.setString("fresh", "1");
         EXPECT_FALSE(defaults.synchronize());
       },  // and once more as it goes
       [](const std::string& file) { return host::UserDefaults(file).stringForKey("kept") == "yes"; }},
      {"device-identifier", identifier + "\n",
       [&](const std::string&) { EXPECT_NE(host::Device::uniqueIdentifier(), identifier); }, nullptr},
      {"Credentials/credentials.json", R"({"oauth_token": "kept"})",
       [](const std::string& file) {
         host::FileCredentialStore store(std::filesystem::path(file).parent_path());
         EXPECT_FALSE(store.read("oauth_token").value);
         EXPECT_FALSE(store.write("fresh", "1"));
         EXPECT_FALSE(store.remove("oauth_token"));
       },
       [](const std::string& file) {
         return host::FileCredentialStore(std::filesystem::path(file).parent_path())
                    .read("oauth_token")
                    .value == std::optional<std::string>("kept");
       }},
      {"GameKit.json", R"({"categories": [["kept", "Kept"]]})",
       [](const std::string&) {
         host::GameKit& service = host::GameKit::shared();
         service.authenticate([](const auto&) {});
         ASSERT_TRUE(hosttest::runUntil([&] { return service.isAuthenticated(); }));
         std::optional<host::GameKit::Error> loadFailure, reportFailure;
         int answers = 0;
         service.loadCategories([&](const auto&, const auto&, const auto& failure) {
           loadFailure = failure;
           ++answers;
         });
         service.reportScore("kept", 5, [&](const auto& failure) {
           reportFailure = failure;
           ++answers;
         });
         service.setCategories({{"fresh", "Fresh"}});
         EXPECT_TRUE(hosttest::runUntil([&] { return answers == 2; }));
         EXPECT_TRUE(loadFailure);
         EXPECT_TRUE(reportFailure);
         service.reset();
       },
       [](const std::string& file) {
         host::GameKit::shared().setFriends({});
         return iotest::readFile(file).find("kept") != std::string::npos;
       }},
      {host::LocalNotificationScheduler::FILE_NAME, "{\"version\": 1, \"notifications\": [\n]}\n",
       [](const std::string& file) {
         host::LocalNotificationScheduler scheduler;
         EXPECT_TRUE(scheduler.restore(file).empty());
         host::LocalNotification notification;
         notification.fireDate = host::Clock::now() + 3600000000LL;
         notification.alertBody = "fresh";
         EXPECT_NE(scheduler.schedule(notification), 0u);
       },
       nullptr},
  };
  const std::string root = hosttest::testFolder();
  int folders = 0;
  for (const int error : {EMFILE, EIO}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::strerror(error));
      const std::string folder = root + "/" + std::to_string(++folders), file = folder + "/" + c.name;
      hosttest::useUserDataFolder(folder);
      ASSERT_TRUE(host::Paths::makeDirectories(std::filesystem::path(file).parent_path()));
      iotest::writeFile(file, c.bytes);
      hosttest::LogCapture log(folder + "/log");
      {
        iotest::FailingReads failing(file, error);
        c.readAndSave(file);
        EXPECT_GT(failing.failures(), 0);
      }
      EXPECT_EQ(iotest::readFile(file), c.bytes);
      for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        EXPECT_EQ(entry.path().string().find(".damaged"), std::string::npos) << entry.path();
      const std::string said = file + " (" + std::strerror(error) + "); left as it is";
      EXPECT_GE(log.count(said), 1u) << log.text();
      EXPECT_EQ(log.count(file), log.count(said)) << "only that is said of it: " << log.text();
      if (c.readsAfterwards) {
        EXPECT_TRUE(c.readsAfterwards(file));
      }
    }
  }
}

}  // namespace
