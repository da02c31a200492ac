// The rating prompt: launches counted per version, the thresholds, the network test (with its
// request to a listener of the test's own, or to the client's local test service) and the three
// answers, with a clock moved by hand and the main run loop turned by the test.

#include "GameTestSupport.h"
#include "LumenTestService.h"

#include <GameLumen.h>
#include <GameRatewell.h>
#include <GameSettings.h>
#include <LMClientSettings.h>
#include <Ratewell.h>

#include <host/AlertView.h>
#include <host/Clock.h>
#include <host/HttpClient.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>
#include <host/UserDefaults.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <limits>

namespace {

const int64_t DAY = 86400LL * 1000000;
const int64_t SECOND = 1000000;

// A plain HTTP listener on 127.0.0.1 that takes one connection, reads its request and never
// answers. Waits turn the main run loop, which runs the client's connection.
class SilentHttpListener {
 public:
  SilentHttpListener() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int port = hosttest::bindToFreeLoopbackPort(m_listener);
    if (port >= 0 && listen(m_listener, 1) == 0) m_port = port;
  }
  ~SilentHttpListener() {
    if (m_connection >= 0) close(m_connection);
    close(m_listener);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

  // The request's head; "" when none came whole within the bound.
  std::string takeRequest() {
    hosttest::runUntil([this] {
      if (m_connection < 0)
        m_connection = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      char bytes[4096];
      const ssize_t got = m_connection < 0 ? -1 : recv(m_connection, bytes, sizeof bytes, 0);
      if (got > 0) m_request.append(bytes, size_t(got));
      return m_request.find("\r\n\r\n") != std::string::npos;
    });
    return m_request.find("\r\n\r\n") != std::string::npos ? m_request : "";
  }
  // Whether the client has closed the connection (a look, no wait).
  bool closedByClient() const {
    char byte;
    return recv(m_connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

 private:
  int m_listener = -1;
  int m_port = 0;
  int m_connection = -1;
  std::string m_request;
};

class RatewellTest : public ::testing::Test {
 protected:
  host::ManualClock clock{1000 * DAY};
  host::ScopedClock installed{clock};
  // No test page: nothing is requested, the flags alone answer.
  Ratewell::Configuration configuration{"Plumbrook", "1.0", "store.example", 343200656, ""};

  RatewellTest() {
    host::UserDefaults::setStandardFile(hosttest::testFolder() + "/defaults.txt");
    host::AlertView::forgetShownAlerts();
  }
  ~RatewellTest() override {
    host::Reachability::setState(host::Reachability::ONLINE);
    host::AlertView::setHeadlessAnswer("");
  }

  // One launch: the bookkeeping, then the main run loop's turns that show and answer a prompt.
  // Answers how many prompts it showed.
  size_t launch(const char* answer = "Remind me later") {
    host::AlertView::setHeadlessAnswer(answer);
    const size_t before = host::AlertView::shownAlerts().size();
    Ratewell::appLaunched(configuration);
    Ratewell::waitForBookkeeping();
    host::RunLoop::main().runPending();
    host::RunLoop::main().runPending();
    return host::AlertView::shownAlerts().size() - before;
  }
  static host::UserDefaults& defaults() { return host::UserDefaults::standard(); }
};

TEST_F(RatewellTest, TheEleventhLaunchOfAVersionAsks) {
  EXPECT_EQ(launch(), 0u);
  EXPECT_EQ(defaults().stringForKey(Ratewell::CURRENT_VERSION), "1.0");
  EXPECT_EQ(defaults().doubleForKey(Ratewell::LAUNCH_DATE), 1000.0 * 86400);
  EXPECT_EQ(defaults().integerForKey(Ratewell::LAUNCH_COUNT), 1);
  for (int i = 2; i <= 10; ++i) EXPECT_EQ(launch(), 0u) << i;
  ASSERT_EQ(launch(), 1u);
  const host::AlertView alert = host::AlertView::shownAlerts().back();
  EXPECT_EQ(alert.title(), "If you like Plumbrook, please rate it. Thanks!");
  EXPECT_EQ(alert.message(), "");
  EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"No, Thanks", "Rate Now", "Remind me later"}));
  // "Remind me later" stores nothing: the next launch asks again.
  EXPECT_EQ(launch(), 1u);
  EXPECT_EQ(defaults().integerForKey(Ratewell::LAUNCH_COUNT), 12);
}

// The game asks about itself by the display name of its settings.
TEST_F(RatewellTest, TheGameAsksByTheDisplayNameOfItsSettings) {
  const std::string file = hosttest::testFolder() + "/" + GameSettings::FILE_NAME;
  gametest::writeFile(file, "display_name = Topple Town\n");
  const GameSettings settings = GameSettings::load(file.c_str());
  host::AlertView::setHeadlessAnswer("Remind me later");
  for (int i = 0; i < 11; ++i) {
    GameRatewell::appStarted(settings);
    GameRatewell::appStopping();
    host::RunLoop::main().runPending();
    host::RunLoop::main().runPending();
  }
  ASSERT_EQ(host::AlertView::shownAlerts().size(), 1u);
  EXPECT_EQ(host::AlertView::shownAlerts().back().title(),
            "If you like Topple Town, please rate it. Thanks!");
}

// A count at the top of its range, kept as a whole number or as a real beyond the range (which
// reads as the top), stays there from launch to launch instead of wrapping below the threshold.
TEST_F(RatewellTest, ALaunchCountAtTheTopOfItsRangeStaysThere) {
  const std::string version = std::string("s\t") + Ratewell::CURRENT_VERSION + "\t1.0\n";
  const std::string count = std::string("\t") + Ratewell::LAUNCH_COUNT + "\t";
  for (const std::string& stored : {"i" + count + "9223372036854775807\n", "f" + count + "1e400\n"}) {
    SCOPED_TRACE(stored);
    gametest::writeFile(defaults().file(), version + stored);
    host::UserDefaults::setStandardFile(defaults().file());
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(launch(), 1u);
      EXPECT_EQ(defaults().integerForKey(Ratewell::LAUNCH_COUNT), std::numeric_limits<long long>::max());
    }
  }
}

TEST_F(RatewellTest, MoreThanAWeekAfterTheFirstLaunchAsksWhateverTheCount) {
  launch();
  clock.advance(7 * DAY);
  EXPECT_EQ(launch(), 0u);  // exactly a week is not more
  clock.advance(1000000);
  EXPECT_EQ(launch(), 1u);
}

TEST_F(RatewellTest, EachAnswerDecidesTheNextLaunches) {
  const struct {
    const char* answer;
    bool asksAgain;
    const char* key;
  } cases[] = {
      {"No, Thanks", false, Ratewell::DECLINED_TO_RATE},
      {"Rate Now", false, Ratewell::RATED_CURRENT_VERSION},
      {"Remind me later", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    defaults().setString(Ratewell::CURRENT_VERSION, "1.0");
    defaults().setDouble(Ratewell::LAUNCH_DATE, 1.0);
    defaults().setBool(Ratewell::DECLINED_TO_RATE, false);
    defaults().setBool(Ratewell::RATED_CURRENT_VERSION, false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(launch(c.answer), 1u);
    const std::string log = testing::internal::GetCapturedStderr();
    const bool opened = log.find(
                            "open URL http://store.example/WebObjects/MZStore.woa/wa/"
                            "viewContentsUserReviews?id=343200656&onlyLatestVersion=true&pageNumber=0&"
                            "sortOrdering=1&type=Purple+Software") != std::string::npos;
    EXPECT_EQ(opened, std::string(c.answer) == "Rate Now");
    if (c.key) {
      EXPECT_TRUE(defaults().boolForKey(c.key));
    }
    EXPECT_EQ(launch(), c.asksAgain ? 1u : 0u);
  }
}

TEST_F(RatewellTest, ANewVersionStartsAfreshAndForgetsTheAnswers) {
  defaults().setString(Ratewell::CURRENT_VERSION, "0.9");
  defaults().setDouble(Ratewell::LAUNCH_DATE, 1.0);
  defaults().setInteger(Ratewell::LAUNCH_COUNT, 50);
  defaults().setBool(Ratewell::DECLINED_TO_RATE, true);
  defaults().setBool(Ratewell::RATED_CURRENT_VERSION, true);
  EXPECT_EQ(launch(), 0u);
  EXPECT_EQ(defaults().stringForKey(Ratewell::CURRENT_VERSION), "1.0");
  EXPECT_EQ(defaults().integerForKey(Ratewell::LAUNCH_COUNT), 1);
  EXPECT_EQ(defaults().doubleForKey(Ratewell::LAUNCH_DATE), 1000.0 * 86400);
  EXPECT_FALSE(defaults().boolForKey(Ratewell::DECLINED_TO_RATE));
  EXPECT_FALSE(defaults().boolForKey(Ratewell::RATED_CURRENT_VERSION));
  clock.advance(8 * DAY);
  EXPECT_EQ(launch(), 1u);  // the player who declined the old version is asked again
}

TEST_F(RatewellTest, WithoutTheNetworkNoPromptAndOnlyTheBookkeepingChanges) {
  defaults().setString(Ratewell::CURRENT_VERSION, "1.0");
  defaults().setInteger(Ratewell::LAUNCH_COUNT, 20);
  defaults().setDouble(Ratewell::LAUNCH_DATE, 1.0);
  host::Reachability::setState(host::Reachability::OFFLINE);
  EXPECT_EQ(launch("No, Thanks"), 0u);
  host::Reachability::setState(host::Reachability::UNKNOWN);
  std::string systemLog;  // the sink is called under the log's lock
  host::SystemLog::setSink([&systemLog](const std::string& line) { systemLog += line + "\n"; });
  EXPECT_EQ(launch("No, Thanks"), 0u);
  host::SystemLog::setSink(nullptr);
  EXPECT_NE(systemLog.find("Error. Could not recover network reachability flags\n"), std::string::npos)
      << systemLog;
  host::Reachability::setState(host::Reachability::ONLINE);
  configuration.networkTestURL = "gopher://127.0.0.1/";  // no connection can be made for it
  EXPECT_EQ(launch("No, Thanks"), 0u);
  EXPECT_EQ(defaults().integerForKey(Ratewell::LAUNCH_COUNT), 23);
  EXPECT_FALSE(defaults().boolForKey(Ratewell::DECLINED_TO_RATE));
}

// The test page is asked for fresh, its answer is not waited for (the prompt shows before there is
// one), and the request gives up after 20 seconds.
TEST_F(RatewellTest, TheNetworkTestRequestsItsPageFreshAndWaitsForNoAnswer) {
  SilentHttpListener page;
  configuration.networkTestURL = page.url("/network-test");
  defaults().setString(Ratewell::CURRENT_VERSION, "1.0");
  defaults().setInteger(Ratewell::LAUNCH_COUNT, 10);
  EXPECT_EQ(launch(), 1u);
  const std::string request = page.takeRequest();
  ASSERT_EQ(request.rfind("GET /network-test HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nPragma: no-cache\r\n"), std::string::npos) << request;

  clock.advance(19 * SECOND);
  host::RunLoop::main().runPending();
  EXPECT_FALSE(page.closedByClient());
  clock.advance(1 * SECOND);
  EXPECT_TRUE(hosttest::runUntil([&] { return page.closedByClient(); }));
}

// A build without a test page of its own asks for the fixed page of the client's service, trusting the
// service's CA before the client's session would.
TEST_F(RatewellTest, WithoutAPageOfItsOwnTheGameAsksTheClientsService) {
  lumentest::LumenTestService service;
  ASSERT_NO_FATAL_FAILURE(service.start(hosttest::testFolder()));
  LMClientSettings client;
  client.setServiceHost("127.0.0.1:" + std::to_string(service.port()));
  client.setExtraCaFile(service.caFile());
  GameLumen::setClientSettings(client);
  defaults().setString(Ratewell::CURRENT_VERSION, "1.0");
  defaults().setInteger(Ratewell::LAUNCH_COUNT, 10);

  GameRatewell::appStarted(GameSettings());
  GameRatewell::appStopping();
  const auto asked = [&] {
    for (const nlohmann::json& request : service.requests())
      if (request["path"] == "/network-test") return request;
    return nlohmann::json();
  };
  ASSERT_TRUE(lumentest::runUntil(host::RunLoop::main(), [&] { return !asked().is_null(); }));
  const nlohmann::json request = asked();
  EXPECT_EQ(request["method"], "GET");
  EXPECT_EQ(request["headers"]["cache-control"], "no-cache") << request;
  EXPECT_EQ(host::AlertView::shownAlerts().size(), 1u);

  GameLumen::setClientSettings(LMClientSettings());
  host::HttpClient::shared().setExtraCaFile("");
}

}  // namespace
