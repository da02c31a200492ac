#include "HostTestSupport.h"

#include <host/UserDefaults.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using host::UserDefaults;

const int KEYS_PER_WRITER = 300;

// A second user-defaults object on the same file writes its own keys, saving every few keys;
// answers how many of its saves failed.
int writeKeys(const std::string& file, const std::string& prefix) {
  UserDefaults defaults(file);
  int failed = 0;
  for (int i = 0; i < KEYS_PER_WRITER; ++i) {
    defaults.setInteger(prefix + std::to_string(i), i);
    if (i % 5 == 4 && !defaults.synchronize()) ++failed;
  }
  return failed;
}

// How many of both writers' keys the file holds.
int keysOnFile(const std::string& file) {
  UserDefaults defaults(file);
  int present = 0;
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < KEYS_PER_WRITER; ++i)
      present += defaults.typeOf(prefix + std::to_string(i)) == UserDefaults::INTEGER;
  }
  return present;
}

TEST(UserDefaultsTest, KeepsTypedValuesAcrossInstances) {
  const std::string file = hosttest::testFolder() + "/prefs/defaults.txt";
  {
    UserDefaults defaults(file);
    defaults.setBool("off", false);
    defaults.setBool("on", true);
    defaults.setInteger("count", -42);
    defaults.setDouble("ratio", 0.1);
    defaults.setString("name", "tab\there\nnew line \\ backslash");
    EXPECT_TRUE(defaults.synchronize());
  }
  UserDefaults defaults(file);
  EXPECT_EQ(defaults.typeOf("off"), UserDefaults::BOOLEAN);
  EXPECT_FALSE(defaults.boolForKey("off"));
  EXPECT_TRUE(defaults.boolForKey("on"));
  EXPECT_EQ(defaults.typeOf("count"), UserDefaults::INTEGER);
  EXPECT_EQ(defaults.integerForKey("count"), -42);
  EXPECT_EQ(defaults.doubleForKey("ratio"), 0.1);
  EXPECT_EQ(defaults.stringForKey("name"), "tab\there\nnew line \\ backslash");
  EXPECT_EQ(defaults.stringForKey("count"), "-42");
  EXPECT_EQ(defaults.typeOf("absent"), UserDefaults::NONE);
  EXPECT_EQ(defaults.stringForKey("absent"), "");
  EXPECT_FALSE(defaults.boolForKey("absent"));
}

TEST(UserDefaultsTest, TextsReadAsBooleansTheWayThePhoneReadsThem) {
  UserDefaults defaults(hosttest::testFolder() + "/defaults.txt");
  const std::vector<std::pair<const char*, bool>> cases = {{"YES", true}, {"true", true}, {"1", true},
                                                           {"NO", false}, {"yes", false}, {"", false}};
  for (const auto& [text, expected] : cases) {
    defaults.setString("key", text);
    EXPECT_EQ(defaults.boolForKey("key"), expected) << text;
  }
}

TEST(UserDefaultsTest, SynchronizeTakesInWhatAnotherInstanceWrote) {
  const std::string file = hosttest::testFolder() + "/defaults.txt";
  UserDefaults reader(file);
  UserDefaults writer(file);
  writer.setBool("notifications", true);
  EXPECT_EQ(reader.typeOf("notifications"), UserDefaults::NONE);
  writer.synchronize();
  reader.synchronize();
  EXPECT_TRUE(reader.boolForKey("notifications"));
  writer.remove("notifications");
  writer.synchronize();
  reader.synchronize();
  EXPECT_EQ(reader.typeOf("notifications"), UserDefaults::NONE);
}

TEST(UserDefaultsTest, SkipsDamagedLines) {
  const std::string file = hosttest::testFolder() + "/defaults.txt";
  std::ofstream(file)
      << "b\tgood\t1\nx\tunknown type\t1\nno tabs at all\ns\tbad escape\t\\q\ni\tcount\t7\n\n";
  UserDefaults defaults(file);
  EXPECT_TRUE(defaults.boolForKey("good"));
  EXPECT_EQ(defaults.integerForKey("count"), 7);
  EXPECT_EQ(defaults.typeOf("unknown type"), UserDefaults::NONE);
  EXPECT_EQ(defaults.typeOf("bad escape"), UserDefaults::NONE);
}

TEST(UserDefaultsTest, ThreadsWritingAtOnceLoseNothing) {
  const std::string file = hosttest::testFolder() + "/defaults.txt";
  {
    UserDefaults defaults(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&defaults, t] {
        for (int i = 0; i < 50; ++i) {
          defaults.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
          if (i % 10 == 0) defaults.synchronize();
        }
      });
    }
    for (auto& thread : threads) thread.join();
  }
  UserDefaults defaults(file);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(defaults.integerForKey("k" + std::to_string(t) + "_" + std::to_string(i)), i);
  }
}

// Two objects on one file, each in a thread of its own: every save merges with the other's.
TEST(UserDefaultsTest, TwoObjectsOnOneFileInTwoThreadsKeepEachOthersKeys) {
  const std::string file = hosttest::testFolder() + "/defaults.txt";
  std::atomic<int> failed{0};
  std::thread a([&] { failed += writeKeys(file, "a"); });
  std::thread b([&] { failed += writeKeys(file, "b"); });
  a.join();
  b.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(keysOnFile(file), 2 * KEYS_PER_WRITER);
}

// The same with the objects in two processes.
TEST(UserDefaultsTest, TwoProcessesOnOneFileKeepEachOthersKeys) {
  const std::string file = hosttest::testFolder() + "/defaults.txt";
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) _exit(std::min(writeKeys(file, c == 0 ? "a" : "b"), 100));
  }
  int failed = 0;
  for (pid_t child : children) {
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    failed += WEXITSTATUS(status);
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(keysOnFile(file), 2 * KEYS_PER_WRITER);
}

}  // namespace
