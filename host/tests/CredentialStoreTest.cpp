#include <host/CredentialStore.h>
#include <host/Paths.h>
#include <host/SystemLog.h>

#include "DesktopKeyring.h"
#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "KillDuringSave.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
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
  EXPECT_FALSE(store.read("token").value);
  EXPECT_TRUE(store.remove("token"));

  ASSERT_TRUE(store.write("token", "t-1"));
  ASSERT_TRUE(store.write("secret", "s \"1\"\n/+="));
  ASSERT_TRUE(store.write("token", "t-2"));
  EXPECT_EQ(0700u, modeOf(m_folder));
  EXPECT_EQ(0600u, modeOf(store.path()));

  host::FileCredentialStore reopened(m_folder);
  EXPECT_EQ("t-2", reopened.read("token").value.value_or(""));
  EXPECT_EQ("s \"1\"\n/+=", reopened.read("secret").value.value_or(""));
  EXPECT_TRUE(reopened.remove("token"));
  EXPECT_FALSE(store.read("token").value);
  EXPECT_EQ("s \"1\"\n/+=", store.read("secret").value.value_or(""));
  EXPECT_EQ(0600u, modeOf(store.path()));
  EXPECT_TRUE(m_log.empty());
}

// A file that does not read is set aside whole with one line that quotes none of it, never
// written over; the store starts afresh.
TEST_F(CredentialStoreTest, AFileThatDoesNotReadIsSetAsideWithOneLine) {
  const std::string secret = "s3cr3t";
  const struct {
    const char* what;
    std::string text;  // empty: a FIFO nothing writes to
    const char* reason;
  } cases[] = {
      {"a FIFO", "", "not a regular file"},
      {"too large", "{\"token\": \"" + secret + std::string(64 << 10, 'x') + "\"}",
       "larger than 65536 bytes"},
      {"cut short", "{\"token\": \"" + secret + "\"", "not well-formed JSON"},
      {"no object", "[\"" + secret + "\"]", "not a JSON object"},
      {"nested", "{\"token\": {\"inner\": \"" + secret + "\"}}", "nested deeper than 1"},
      {"a secret that is no text", "{\"token\": 5, \"other\": \"" + secret + "\"}",
       "a secret that is no text"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = m_folder + "/" + std::to_string(++run);
    host::FileCredentialStore store(folder);
    ASSERT_TRUE(store.write("token", "t"));
    ASSERT_EQ(0, std::remove(store.path().c_str()));
    if (c.text.empty())
      iotest::makeFifo(store.path());
    else
      iotest::writeFile(store.path(), c.text);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.read("token").value);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("credential store: " + store.path() + " is damaged (" + c.reason), std::string::npos)
        << log;
    EXPECT_EQ(log.find(" is damaged"), log.rfind(" is damaged")) << "one line: " << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    const std::vector<std::string> names = iotest::fileNames(folder);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(0u, names[0].rfind(std::string(host::FileCredentialStore::FILE_NAME) + ".damaged-", 0));
    if (!c.text.empty()) {
      EXPECT_EQ(c.text, iotest::readFile(folder + "/" + names[0]));
    }

    ASSERT_TRUE(store.write("token", "fresh"));
    EXPECT_EQ("fresh", store.read("token").value.value_or(""));
  }
  EXPECT_TRUE(m_log.empty());
}

// A store that cannot be written says what failed: a folder that cannot be made, or one that its
// owner made read-only, where the new file cannot be made (the folder is left as the owner made it).
TEST_F(CredentialStoreTest, AWriteThatFailsSaysWhatFailed) {
  const std::string file = hosttest::testFolder() + "/file";
  iotest::writeFile(file, "");
  EXPECT_FALSE(host::FileCredentialStore(file + "/store").write("token", "t"));
  EXPECT_EQ(m_log, std::vector<std::string>{"Credential store: cannot make the folder " + file +
                                            "/store: " + std::strerror(ENOTDIR)});

  // In a child that is not root (whom permissions do not stop), in a folder it may reach and owns;
  // its log comes back through a pipe.
  const uid_t owner = hosttest::unprivilegedUser();
  const hosttest::UserFolder reachable(owner);
  ASSERT_FALSE(reachable.path().empty());
  const std::string folder = reachable.path() + "/Credentials";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0500));
  ASSERT_EQ(0, chown(folder.c_str(), owner, gid_t(-1)));
  const std::optional<std::string> answer = hosttest::answerAsUser(owner, [&] {
    testing::internal::CaptureStderr();
    const bool written = host::FileCredentialStore(folder).write("token", "t");
    const std::string log = testing::internal::GetCapturedStderr();
    return written ? std::string("written") : log;
  });
  EXPECT_EQ(0500u, modeOf(folder));
  if (!answer) GTEST_SKIP() << "root cannot become another user here";
  const std::string& log = *answer;
  EXPECT_EQ("host: credential store: cannot write " + folder + "/" + host::FileCredentialStore::FILE_NAME +
                ": " + std::strerror(EACCES) + "\n",
            log);
}

// The largest set of secrets the file may hold is written and read back; one byte more is refused
// and leaves what was kept.
TEST_F(CredentialStoreTest, SecretsBeyondTheFileBoundAreNotWritten) {
  host::FileCredentialStore store(m_folder);
  ASSERT_TRUE(store.write("token", "t"));
  // {"secret":"...","token":"t"} takes 25 bytes besides the secret.
  const std::string largest(65536 - 25, 'x');
  ASSERT_TRUE(store.write("secret", largest));
  EXPECT_EQ(65536u, std::filesystem::file_size(store.path()));
  EXPECT_EQ(largest, host::FileCredentialStore(m_folder).read("secret").value.value_or(""));
  EXPECT_TRUE(m_log.empty());

  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.write("secret", largest + "x"));
  EXPECT_EQ("host: credential store: cannot write " + store.path() + ": larger than 65536 bytes\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(largest, store.read("secret").value.value_or(""));
  EXPECT_EQ("t", store.read("token").value.value_or(""));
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
  const hosttest::ScopedVariable noRuntimeFolder("XDG_RUNTIME_DIR", nullptr);
  {
    const hosttest::ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    EXPECT_EQ(nullptr, host::connectSecretService("test-app"));
  }
  const std::string absent = "unix:path=" + m_folder + "/no-bus";
  const hosttest::ScopedVariable silentBus("DBUS_SESSION_BUS_ADDRESS", absent.c_str());
  EXPECT_EQ(nullptr, host::connectSecretService("test-app"));
}

// The Secret Service path of the store, against the desktop's own keyring daemon on a private bus.
class KeyringCredentialStoreTest : public CredentialStoreTest {
 protected:
  void SetUp() override {
    if (!hosttest::DesktopKeyring::installed()) GTEST_SKIP() << "gnome-keyring is not installed";
    CredentialStoreTest::SetUp();
    const std::string folder = hosttest::testFolderPath();
    host::Paths::setUserDataDirectory(folder + "/user");
    m_keyring = std::make_unique<hosttest::DesktopKeyring>(folder + "/keyring");
  }
  void TearDown() override {
    host::CredentialStore::setShared(nullptr);
    host::Paths::setUserDataDirectory("");
    m_keyring.reset();
    CredentialStoreTest::TearDown();
  }

  // The store the program chooses; the file store's folder when that is the one.
  std::string chosenFileStore() {
    host::CredentialStore::setShared(nullptr);
    auto* file = dynamic_cast<host::FileCredentialStore*>(&host::CredentialStore::shared());
    return file ? file->path() : "";
  }

  bool logged(const std::string& part) const {
    for (const std::string& line : m_log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  static constexpr const char* PASSWORD = "login password";
  const std::string m_secret = "s \"1\"\n/+=";
  std::unique_ptr<hosttest::DesktopKeyring> m_keyring;
};

// Kept in the login keyring (not in a file), read back by a store of its own (a session of its own
// with the service) after the keyring's daemon started again and by another program, apart for
// each application; removed at log-out.
TEST_F(KeyringCredentialStoreTest, SecretsAreKeptInTheKeyringAndRemovedAtLogOut) {
  m_keyring->start(PASSWORD);
  EXPECT_EQ("", chosenFileStore());
  std::unique_ptr<host::CredentialStore> store = host::connectSecretService("test-app");
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->read("oauth_token").value);
  ASSERT_TRUE(store->write("oauth_token", "t-1"));
  ASSERT_TRUE(store->write("oauth_token_secret", m_secret));
  ASSERT_TRUE(store->write("oauth_token", "t-2"));
  EXPECT_EQ(1u, m_keyring->itemsWith({{"application", "test-app"}, {"name", "oauth_token"}}));
  EXPECT_EQ(2u, m_keyring->itemsWith({{"application", "test-app"}}));

  m_keyring->stop();
  m_keyring->start(PASSWORD);
  std::unique_ptr<host::CredentialStore> fresh = host::connectSecretService("test-app");
  ASSERT_TRUE(fresh);
  EXPECT_EQ("t-2", fresh->read("oauth_token").value.value_or(""));
  EXPECT_EQ(m_secret, fresh->read("oauth_token_secret").value.value_or(""));
  EXPECT_EQ(m_secret, m_keyring->readByAnotherProgram("test-app", "oauth_token_secret"));
  std::unique_ptr<host::CredentialStore> other = host::connectSecretService("other-app");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->read("oauth_token").value);

  for (const char* name : {"oauth_token", "oauth_token_secret", "never kept"})
    EXPECT_TRUE(fresh->remove(name));
  EXPECT_EQ(0u, m_keyring->itemsWith({{"application", "test-app"}}));
  EXPECT_FALSE(host::connectSecretService("test-app")->read("oauth_token").value);
  EXPECT_FALSE(std::filesystem::exists(host::Paths::userDataDirectory() + "/" +
                                       host::FileCredentialStore::FOLDER_NAME));
  EXPECT_TRUE(m_log.empty());
}

// A keyring that is locked, or none, leaves the secrets to the file store, with one line on the
// log; a keyring locked while in use is never unlocked (that would ask for its password) and
// neither gives nor takes a secret.
TEST_F(KeyringCredentialStoreTest, FileStoreServesWhenTheKeyringIsLockedOrAbsent) {
  const std::string fileStore = host::Paths::userDataDirectory() + "/" +
                                host::FileCredentialStore::FOLDER_NAME + "/" +
                                host::FileCredentialStore::FILE_NAME;
  EXPECT_EQ(fileStore, chosenFileStore()) << "no keyring on the bus";
  EXPECT_TRUE(logged("no Secret Service"));

  m_keyring->start("");
  EXPECT_EQ(fileStore, chosenFileStore()) << "no login keyring yet";
  EXPECT_TRUE(logged("no default keyring"));
  m_keyring->stop();

  m_keyring->start(PASSWORD);
  std::unique_ptr<host::CredentialStore> store = host::connectSecretService("test-app");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->write("oauth_token", "t-1"));
  m_keyring->lockLoginKeyring();
  m_log.clear();
  EXPECT_EQ(fileStore, chosenFileStore()) << "locked through the Secret Service";
  EXPECT_TRUE(logged("default keyring is locked"));
  // The secret is there, locked: a read that failed, not one that found nothing.
  EXPECT_TRUE(store->read("oauth_token").failed());
  EXPECT_TRUE(logged("cannot read oauth_token: "));
  EXPECT_FALSE(store->write("oauth_token", "t-2"));
  EXPECT_TRUE(logged("cannot write oauth_token: its default keyring is locked"));
  m_keyring->stop();

  m_keyring->start("");
  m_log.clear();
  EXPECT_EQ(fileStore, chosenFileStore()) << "not unlocked at log-in";
  EXPECT_TRUE(logged("default keyring is locked"));
  for (const std::string& line : m_log) EXPECT_EQ(line.find("t-1"), std::string::npos) << line;
}

}  // namespace
