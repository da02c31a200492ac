#include "FailingReads.h"
#include "HostTestSupport.h"
#include "IoTestSupport.h"

#include <host/UserDefaults.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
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

// A file with a line that does not read is none of ours, or a player's hand went wrong: it is
// set aside whole with one line, never written over by the next save. Blank lines are nothing.
TEST(UserDefaultsTest, AFileWithALineThatDoesNotReadIsSetAsideNotRewritten) {
  const struct {
    const char* what;
    std::string text;
    const char* reason;
  } cases[] = {
      {"random bytes", std::string("b\tgood\t1\n\x8f\x03\xff\x00\x91z\n", 16),
       "line 2 is not TYPE, tab, KEY"},
      {"plain text", "volume = 3\n", "line 1 is not TYPE, tab, KEY"},
      {"an unknown type", "b\tgood\t1\n\nx\tkey\t1\n", "line 3 is not TYPE, tab, KEY"},
      {"an unknown escape", "s\tkey\ta\\qb\n", "line 1 has an unknown escape"},
      {"a truncated escape", "s\tkey\\\tb\n", "line 1 has an unknown escape"},
      {"an integer too large", "i\tcount\t9223372036854775808\n",
       "line 1 has a value that is not of its type"},
      {"a boolean of 2", "b\ton\t2\n", "line 1 has a value that is not of its type"},
      {"a real of words", "f\tratio\tone half\n", "line 1 has a value that is not of its type"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = hosttest::testFolder() + "/" + std::to_string(++run);
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/defaults.txt";
    std::ofstream(file, std::ios::binary) << c.text;
    testing::internal::CaptureStderr();
    {
      UserDefaults defaults(file);
      EXPECT_EQ(defaults.typeOf("good"), UserDefaults::NONE) << "started afresh";
      defaults.setInteger("fresh", 1);
      EXPECT_TRUE(defaults.synchronize());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const size_t line = log.find("user defaults: " + file + " is damaged (" + c.reason);
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find(" is damaged"), log.rfind(" is damaged")) << "one line: " << log;
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().string().rfind(file + ".damaged-", 0) == 0) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(iotest::readFile(kept[0]), c.text);
    EXPECT_EQ(UserDefaults(file).integerForKey("fresh"), 1);
  }

  // What this program writes reads back: blank lines aside, every value of every type.
  const std::string file = hosttest::testFolder() + "/defaults.txt";
  std::ofstream(file) << "b\tgood\t1\n\ni\tmost\t-9223372036854775808\nf\tnothing\tnan\nf\tall\t-inf\n"
                         "s\tescapes\t\\t\\n\\r\\\\\n";
  UserDefaults defaults(file);
  EXPECT_TRUE(defaults.boolForKey("good"));
  EXPECT_EQ(defaults.integerForKey("most"), LLONG_MIN);
  EXPECT_TRUE(std::isnan(defaults.doubleForKey("nothing")));
  EXPECT_EQ(defaults.doubleForKey("all"), -INFINITY);
  EXPECT_EQ(defaults.stringForKey("escapes"), "\t\n\r\\");
}

// Too many open files as the settings are first read: the run counts its own changes, which are
// never written, and once the file reads its values stand over them (a launch count read as 0 and
// set to 1 does not bury the 7 the file keeps, nor does a removal take its key). Changes made after
// the file has read are written as usual.
TEST(UserDefaultsTest, ChangesMadeWithoutTheFileAreTheRunsAloneAndDroppedOnceItReads) {
  const std::string file = hosttest::testFolder() + "/UserDefaults.txt";
  const std::string kept = "i\tcount\t7\ns\tkept\tyes\n";
  iotest::writeFile(file, kept);
  std::optional<iotest::FailingReads> failing(std::in_place, file, EMFILE);
  UserDefaults defaults(file);
  EXPECT_TRUE(defaults.isUnread());
  EXPECT_EQ(defaults.integerForKey("count"), 0);
  defaults.setInteger("count", 1);
  defaults.remove("kept");
  EXPECT_FALSE(defaults.synchronize());
  EXPECT_EQ(defaults.integerForKey("count"), 1);
  EXPECT_EQ(iotest::readFile(file), kept);

  failing.reset();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "host: user defaults: " + file +
                " reads now; its values stand over this run's changes made "
                "without them (count, kept)\n");
  EXPECT_FALSE(defaults.isUnread());
  EXPECT_EQ(defaults.integerForKey("count"), 7);
  EXPECT_EQ(defaults.stringForKey("kept"), "yes");
  EXPECT_EQ(iotest::readFile(file), kept);

  defaults.setInteger("count", 8);
  EXPECT_TRUE(defaults.synchronize());
  EXPECT_EQ(UserDefaults(file).integerForKey("count"), 8);
}

// integerForKey takes the number a value begins with: whole numbers exactly, others truncated
// toward zero, all clamped to the range of long long; NaN and texts that are no number give 0.
TEST(UserDefaultsTest, IntegersAreClampedToTheirRange) {
  UserDefaults defaults(hosttest::testFolder() + "/defaults.txt");
  const std::pair<const char*, long long> cases[] = {{"9223372036854775807", LLONG_MAX},
                                                     {"9223372036854775808", LLONG_MAX},
                                                     {"-9223372036854775809", LLONG_MIN},
                                                     {"9007199254740993", 9007199254740993},
                                                     {"1e400", LLONG_MAX},
                                                     {"-1e400", LLONG_MIN},
                                                     {"9.3e18", LLONG_MAX},
                                                     {"inf", LLONG_MAX},
                                                     {"nan", 0},
                                                     {"-nan", 0},
                                                     {"2.9", 2},
                                                     {"-2.9", -2},
                                                     {"12 apples", 12},
                                                     {"apples", 0},
                                                     {"", 0}};
  for (const auto& [text, expected] : cases) {
    defaults.setString("key", text);
    EXPECT_EQ(defaults.integerForKey("key"), expected) << text;
  }
  defaults.setDouble("key", 1e300);
  EXPECT_EQ(defaults.integerForKey("key"), LLONG_MAX);
  defaults.setDouble("key", NAN);
  EXPECT_EQ(defaults.integerForKey("key"), 0);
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
