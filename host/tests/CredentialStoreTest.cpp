#include <host/CredentialStore.h>
#include <host/SystemLog.h>

#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "KillDuringSave.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class CredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = hosttest::testFolder() + "/store";
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
  }
  void TearDown() override { host::SystemLog::setSink(nullptr); }

  mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
    return info.st_mode & 0777;
  }

  std::string m_folder;
  std::vector<std::string> m_log;
};

TEST_F(CredentialStoreTest, FileStoreKeepsSecretsForItsOwnerAlone) {
  host::FileCredentialStore store(m_folder);
  EXPECT_FALSE(store.read("token"));
  EXPECT_TRUE(store.remove("token"));

  ASSERT_TRUE(store.write("token", "t-1"));
  ASSERT_TRUE(store.write("secret", "s \"1\"\n/+="));
  ASSERT_TRUE(store.write("token", "t-2"));
  EXPECT_EQ(0700u, modeOf(m_folder));
  EXPECT_EQ(0600u, modeOf(store.path()));

  host::FileCredentialStore reopened(m_folder);
  EXPECT_EQ("t-2", reopened.read("token").value_or(""));
  EXPECT_EQ("s \"1\"\n/+=", reopened.read("secret").value_or(""));
  EXPECT_TRUE(reopened.remove("token"));
  EXPECT_FALSE(store.read("token"));
  EXPECT_EQ("s \"1\"\n/+=", store.read("secret").value_or(""));
  EXPECT_EQ(0600u, modeOf(store.path()));
  EXPECT_TRUE(m_log.empty());
}

// A damaged file reads as empty, is logged without its contents, and is replaced on the next write.
TEST_F(CredentialStoreTest, DamagedFileReadsAsEmpty) {
  host::FileCredentialStore store(m_folder);
  ASSERT_TRUE(store.write("token", "t"));
  for (const char* damage :
       {"{\"token\": \"s3cr3t\"", "[\"s3cr3t\"]", "{\"token\": 5, \"other\": \"s3cr3t\"}"}) {
    SCOPED_TRACE(damage);
    m_log.clear();
    std::ofstream(store.path()) << damage;
    EXPECT_FALSE(store.read("token"));
    ASSERT_EQ(1u, m_log.size());
    EXPECT_NE(m_log[0].find("damaged"), std::string::npos);
    EXPECT_EQ(m_log[0].find("s3cr3t"), std::string::npos);
  }
  ASSERT_TRUE(store.write("token", "fresh"));
  EXPECT_EQ("fresh", store.read("token").value_or(""));
}

// A write killed midway leaves its new file, secret included; the next write removes it, and so
// does a remove (log-out) even when nothing was kept under the name.
TEST_F(CredentialStoreTest, KilledWritesLeaveNoSecretBehind) {
  host::FileCredentialStore store(m_folder);
  ASSERT_TRUE(store.write("token", "t-1"));
  for (const bool byWrite : {true, false}) {
    SCOPED_TRACE(byWrite ? "write" : "remove");
    ASSERT_TRUE(savetest::abandonWholeWrite(store.path(), "{\"token\":\"s3cr3t\"}"));
    ASSERT_EQ(2u, iotest::fileNames(m_folder).size());
    if (byWrite)
      ASSERT_TRUE(store.write("token", "t-2"));
    else
      ASSERT_TRUE(store.remove("nothing kept"));
    EXPECT_EQ(std::vector<std::string>{host::FileCredentialStore::FILE_NAME}, iotest::fileNames(m_folder));
  }
}

// Without a session bus that answers, there is no Secret Service to use and the file store serves.
TEST_F(CredentialStoreTest, NoSecretServiceWithoutAnAnsweringBus) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string previous = saved ? saved : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(nullptr, host::connectSecretService("test-app"));
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_folder + "/no-bus").c_str(), 1);
  EXPECT_EQ(nullptr, host::connectSecretService("test-app"));
  if (saved)
    setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
