/*
 * Reads a theme over HTTP from a local test service and checks that only whole, permitted answers
 * come through. SetUp unpacks the shipped theme with one store, has the service serve that folder,
 * then starts afresh with a new store that reads by URL. Some tests go through the store, others
 * call the reader directly with their own size cap or deadline. Failures show up as an empty
 * result plus a line in the captured log, and the local folder supplies the bytes to compare with.
 */
#include "ClientTestSupport.h"
#include "IoTestSupport.h"
#include "LMPrivateSession.h"
#include "LMThemeHttpReader.h"
#include "LMTheming.h"
#include "LumenTestService.h"

#include <HostTestSupport.h>
#include <host/Clock.h>
#include <host/HttpClient.h>
#include <host/Json.h>
#include <host/Paths.h>
#include <host/PercentEncoding.h>
#include <host/Screen.h>
#include <host/SystemLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The shipped theme, unpacked and served by the test service's plain-HTTP listener.
class LMThemeHttpReaderTest : public lumentest::ClientTest {
 protected:
  std::string m_folder;
  std::string m_themeFolder;
  lumentest::LumenTestService m_service;
  std::vector<std::string> m_log;

  void SetUp() override {
    m_folder = hosttest::testFolder();
    host::Paths::setUserDataDirectory(m_folder + "/user");
    host::Paths::setBundleDirectory(fs::path(LUMEN_THEME_ARCHIVE).parent_path().string());
    host::Screen::main().configure(320, 480, 1);
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
    // This first store is used only to unpack the bundled theme and learn its folder. Its path has
    // to be read before the store is released.
    ASSERT_EQ(theming().setCurrentTheme(std::string("lumen")), "lumen");
    m_themeFolder = theming().currentThemePath().value_or("");
    LMTheming::releaseSharedInstance();
    m_service.start(m_folder, lumentest::ServiceCredentials(), m_themeFolder);
    // Installing also gives the new store its remote reader: the tests below read from URLs
    // without setting one.
    theming().installInSession();
  }

  void TearDown() override {
    ClientTest::TearDown();
    // The sink captures this fixture, so it is removed before m_log goes, but only after the base
    // class has finished, as its teardown may still log.
    host::SystemLog::setSink(nullptr);
  }

  LMTheming& theming() { return client().theming(); }
  std::string origin(int port) const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string baseUrl() const { return origin(m_service.httpPort()) + "/theme"; }

  std::string localFile(const std::string& relativePath) const {
    return iotest::readFile(m_themeFolder + "/" + relativePath);
  }

  // Joined into one string so that a test can search all captured lines at once.
  std::string log() const {
    std::string all;
    for (const std::string& line : m_log) all += line + "\n";
    return all;
  }
};

TEST_F(LMThemeHttpReaderTest, SkinsAndImagesAreReadFromTheThemesBaseURL) {
  // For a remote theme the base URL itself serves as the theme's name and is returned as such.
  ASSERT_EQ(theming().setCurrentTheme(baseUrl()), baseUrl());
  EXPECT_TRUE(theming().validateTheme(nullptr));
  const std::optional<host::Value> master = host::parseJson(localFile("master.ctd"));
  ASSERT_TRUE(master && master->dictionary());
  EXPECT_EQ(theming().getMasterDictionary(), *master->dictionary());
  const std::optional<host::Dictionary> popup = theming().getSkinDescription("popup");
  ASSERT_TRUE(popup);
  EXPECT_EQ(host::Value(*popup), *host::parseJson(localFile("popup.ctd")));

  const std::string image = "images/global_components/popup.png";
  const host::ui::Ref<host::ui::Image> remote = theming().getImageFromPath("theme://" + image);
  ASSERT_TRUE(remote);
  const std::string bytes = localFile(image);
  // The same file decoded without the store gives the size that the remote image must have.
  const host::ui::Ref<host::ui::Image> plain =
      host::ui::Image::fromData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(plain);
  EXPECT_EQ(remote->pixelWidth(), plain->pixelWidth());
  EXPECT_EQ(remote->pixelHeight(), plain->pixelHeight());
}

TEST_F(LMThemeHttpReaderTest, AnswersThatAreNotWholeFilesGiveNothing) {
  // The file's exact size is used as the cap below: a file of that many bytes still passes, and
  // with a cap one byte lower it is refused.
  const size_t masterSize = localFile("master.ctd").size();
  ASSERT_GT(masterSize, 0u);
  const std::string untrusted =
      "https://127.0.0.1:" + std::to_string(m_service.untrustedPort()) + "/plain/echo";
  // The service's own certificate is trusted, so that only the downgrade can fail.
  const std::string trustedCa = host::HttpClient::shared().extraCaFile();
  host::HttpClient::shared().setExtraCaFile(m_service.caFile());
  // The target travels inside a query parameter, so its own colons and slashes are
  // percent-encoded.
  const std::string downgrade =
      m_service.origin() + "/plain/redirect?to=" + host::percentEncodeComponent(baseUrl() + "/master.ctd");
  struct Case {
    const char* name;
    std::string url;
    size_t maxBytes;
    bool readable;
    const char* logged = "[LMThemeHttpReader]";  // what the log says of a failure
  };
  // The bomb and the endless answer must be stopped by the cap while they are being read, which is
  // why their log text is checked and not just the reader's tag. The redirect to an untrusted
  // certificate starts on plain HTTP, so it fails on its second hop.
  const std::vector<Case> cases = {
      {"a whole file", baseUrl() + "/master.ctd", masterSize, true},
      {"a missing file", baseUrl() + "/none.ctd", masterSize, false},
      {"a file over the size cap", baseUrl() + "/master.ctd", masterSize - 1, false},
      {"a gzip bomb", origin(m_service.httpPort()) + "/hostile/gzip-bomb", masterSize, false,
       "answer larger than"},
      {"an endless answer", origin(m_service.httpPort()) + "/hostile/endless", masterSize, false,
       "answer larger than"},
      {"a redirect from https to http", downgrade, masterSize, false,
       "redirect from https to plain http refused"},
      {"a cut-short answer", origin(m_service.httpPort()) + "/cut/master.ctd", masterSize, false},
      {"a refused connection", origin(lumentest::LumenTestService::closedPort()) + "/master.ctd", masterSize,
       false},
      {"a redirect to an untrusted certificate", origin(m_service.httpPort()) + "/redirect?to=" + untrusted,
       masterSize, false},
      {"a scheme the reader does not speak", "file://" + m_themeFolder + "/master.ctd", masterSize, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, or a line logged by an earlier failure could satisfy this one's
    // check.
    m_log.clear();
    LMThemeHttpReader reader(c.maxBytes);
    const std::optional<host::Data> data = reader.dataForURL(c.url);
    EXPECT_EQ(bool(data), c.readable) << c.name;
    if (data) {
      EXPECT_EQ(std::string(data->begin(), data->end()), localFile("master.ctd"));
    } else {
      EXPECT_NE(log().find(c.logged), std::string::npos) << c.name << ": " << log();
    }
  }
  // The client is shared by the whole process, so its earlier certificate file is put back for the
  // tests that follow.
  host::HttpClient::shared().setExtraCaFile(trustedCa);
}

TEST_F(LMThemeHttpReaderTest, ATrickleEndsAtTheReadersDeadlineOnTheClock) {
  host::ManualClock clock(host::Clock::now());
  const host::ScopedClock installed(clock);
  // Atomic because two threads share it: this one sets it and the ticking thread polls it.
  std::atomic<bool> read{false};
  // The read blocks this thread: another moves the clock until it returns.
  std::thread ticking([&] {
    while (!read) {
      // One second of test time per 5 ms of real time, so the 20 second deadline is reached after
      // about 20 ticks, roughly a tenth of a second.
      clock.advance(1000000);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const std::optional<host::Data> data = LMThemeHttpReader(LMThemeHttpReader::MAX_BYTES, 20)
                                             .dataForURL(origin(m_service.httpPort()) + "/hostile/trickle");
  // Must be set before the join, since the ticking thread loops until it sees it.
  read = true;
  ticking.join();
  EXPECT_FALSE(data);
  EXPECT_NE(log().find("no whole answer within 20 seconds"), std::string::npos) << log();
}

TEST_F(LMThemeHttpReaderTest, PathsLeavingTheThemeAreRefusedBeforeAnyRequest) {
  ASSERT_EQ(theming().setCurrentTheme(baseUrl()), baseUrl());
  EXPECT_FALSE(theming().getSkinDescription("../service"));
  // Goes down one folder and up two, so it ends outside the theme although it starts inside.
  EXPECT_FALSE(theming().getSkinDescription("images/../../credentials"));
  EXPECT_FALSE(theming().getImageFromPath("theme://../../secret.png"));
  for (const nlohmann::json& request : m_service.requests())
    EXPECT_EQ(request["path"].get<std::string>().find(".."), std::string::npos) << request.dump();
  // Tells a refusal apart from a file that was merely not found, which would also give an empty
  // result.
  EXPECT_NE(log().find("Refused theme path"), std::string::npos);
}

}  // namespace
