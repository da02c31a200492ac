// The game service's leaderboards and achievements as the game's developer set them up: read from
// the bundle when the application takes its options, offered where the player's file has none of
// its own, and never written into it; how the service reads its files: the player's state once per
// change, and neither file when it nests deeper than the service writes or is of another shape; and
// the reports made while the service cannot be reached, kept until it can.
#include "HostTestSupport.h"

#include <host/Application.h>
#include <host/GameKit.h>
#include <host/Paths.h>
#include <host/Reachability.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

namespace {

using host::GameKit;

class GameKitConfigurationTest : public ::testing::Test {
 protected:
  const std::string folder = hosttest::testFolder();
  const std::string bundle = folder + "/bundle";
  const std::string userData = folder + "/user";
  const std::string stateFile = userData + "/" + GameKit::FILE_NAME;

  void SetUp() override {
    GameKit::shared().reset();
    host::Paths::makeDirectories(bundle);
    host::Paths::makeDirectories(userData);
  }
  void TearDown() override {
    host::Options defaults;
    defaults.headless = true;
    host::Application::shared().applyOptions(defaults);
    GameKit::shared().reset();
  }
  // Starts the application on the bundle, with the configuration text when there is one.
  void start(const char* configuration) {
    if (configuration) std::ofstream(bundle + "/" + GameKit::CONFIGURATION_FILE_NAME) << configuration;
    host::Options options;
    options.headless = true;
    options.bundleDirectory = bundle;
    options.userDataDirectory = userData;
    host::Application::shared().applyOptions(options);
    GameKit::shared().authenticate([](const auto&) {});
    ASSERT_TRUE(hosttest::runUntil([] { return GameKit::shared().isAuthenticated(); }));
  }
  std::vector<std::string> categories() {
    std::vector<std::string> ids;
    bool answered = false;
    GameKit::shared().loadCategories([&](const auto& loaded, const auto&, const auto&) {
      ids = loaded;
      answered = true;
    });
    EXPECT_TRUE(hosttest::runUntil([&] { return answered; }));
    return ids;
  }
  std::vector<std::string> achievementIds() {
    std::vector<std::string> ids;
    bool answered = false;
    GameKit::shared().loadAchievementDescriptions([&](const auto& loaded, const auto&) {
      for (const GameKit::AchievementDescription& d : loaded) ids.push_back(d.identifier);
      answered = true;
    });
    EXPECT_TRUE(hosttest::runUntil([&] { return answered; }));
    return ids;
  }
  // The best score of each board, as the game asks for them as it starts: -1 for a board without.
  std::vector<int64_t> bests(const std::vector<std::string>& boards) {
    std::vector<int64_t> best(boards.size(), -2);
    size_t answered = 0;
    for (size_t board = 0; board < boards.size(); ++board) {
      GameKit::shared().loadScores(boards[board], 1, 1,
                                   [&, board](const GameKit::ScoreRange& range, const auto&) {
                                     best[board] = range.scores.empty() ? -1 : range.scores[0].value;
                                     ++answered;
                                   });
    }
    EXPECT_TRUE(hosttest::runUntil([&] { return answered == boards.size(); }));
    return best;
  }
  // The error code the service answers a report with; none when it took the report.
  std::optional<int> answerTo(const std::function<void(GameKit::Completion)>& report) {
    std::optional<std::optional<int>> code;
    report([&](const std::optional<GameKit::Error>& error) {
      code = error ? std::optional(error->code) : std::nullopt;
    });
    EXPECT_TRUE(hosttest::runUntil([&] { return code.has_value(); }));
    return code.value_or(std::nullopt);
  }
  std::optional<int> reportScore(const std::string& category, int64_t value) {
    return answerTo([&](GameKit::Completion done) { GameKit::shared().reportScore(category, value, done); });
  }
  std::optional<int> reportAchievement(const std::string& identifier, double percent) {
    return answerTo(
        [&](GameKit::Completion done) { GameKit::shared().reportAchievement(identifier, percent, done); });
  }
  void report(const std::string& category, int64_t value) {
    EXPECT_EQ(reportScore(category, value), std::nullopt);
  }
  // The local player's achievements: percent by identifier.
  std::map<std::string, double> achieved() {
    std::map<std::string, double> percents;
    bool answered = false;
    GameKit::shared().loadAchievements([&](const auto& loaded, const auto&) {
      for (const GameKit::Achievement& a : loaded) percents[a.identifier] = a.percentComplete;
      answered = true;
    });
    EXPECT_TRUE(hosttest::runUntil([&] { return answered; }));
    return percents;
  }
};

const char* const CONFIGURATION = R"({
  "categories": [["game.total", "Total"], ["game.level1", "Level 1"]],
  "descriptions": [{"identifier": "game.first", "title": "First", "achievedDescription": "Win once"}]})";

TEST_F(GameKitConfigurationTest, TheBundlesBoardsAndAchievementsAreOfferedAndNeverStoredWithTheScores) {
  std::ofstream(stateFile) << R"({"scores": {"old": {"G:1": 5}}})";
  start(CONFIGURATION);
  EXPECT_EQ(categories(), (std::vector<std::string>{"game.total", "game.level1"}));
  EXPECT_EQ(achievementIds(), std::vector<std::string>{"game.first"});

  report("game.level1", 1200);
  const nlohmann::json stored = nlohmann::json::parse(std::ifstream(stateFile));
  EXPECT_EQ(stored["scores"]["game.level1"]["G:1"], 1200);
  EXPECT_EQ(stored["scores"]["old"]["G:1"], 5) << "the player's other scores stay";
  EXPECT_FALSE(stored.contains("categories"));
  EXPECT_FALSE(stored.contains("descriptions"));
}

// Boards the file holds of its own (set by the service's tests) stay its own.
TEST_F(GameKitConfigurationTest, AFilesOwnBoardsServeOverTheConfiguration) {
  std::ofstream(stateFile) << R"({"categories": [["own", "Own"]]})";
  start(CONFIGURATION);
  EXPECT_EQ(categories(), std::vector<std::string>{"own"});
  EXPECT_EQ(achievementIds(), std::vector<std::string>{"game.first"});
  report("own", 3);
  const nlohmann::json stored = nlohmann::json::parse(std::ifstream(stateFile));
  EXPECT_EQ(stored["categories"], nlohmann::json::parse(R"([["own", "Own"]])"));
  EXPECT_FALSE(stored.contains("descriptions"));
}

// A damaged configuration offers nothing of its own, with one line that says why: the player's
// file is the service's whole state, as without one, and the player's reports land.
TEST_F(GameKitConfigurationTest, ADamagedConfigurationIsSetAside) {
  const struct {
    const char* configuration;
    const char* reason;
  } damaged[] = {
      {"{not json", "not well-formed JSON (byte 3)"},
      {"[1, 2]", "not a JSON object"},
      {R"({"categories": [["game.total"]]})", "\"categories\" is not of the form"},
      {R"({"categories": [["game.total", 3]]})", "\"categories\" is not of the form"},
      {R"({"categories": {"game.total": "Total"}})", "\"categories\" is not of the form"},
      {R"({"descriptions": [{"identifier": "game.first", "title": "First"}]})",
       "\"descriptions\" is not of the form"},
      {R"({"descriptions": "game.first"})", "\"descriptions\" is not of the form"},
  };
  hosttest::LogCapture log(folder + "/log");
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.configuration);
    std::ofstream(stateFile) << R"({"categories": [["own", "Own"]]})";
    const size_t lines = log.count(std::string("is not used: ") + c.reason);
    start(c.configuration);
    EXPECT_EQ(log.count(std::string("is not used: ") + c.reason), lines + 1) << log.text();
    EXPECT_EQ(categories(), std::vector<std::string>{"own"});
    EXPECT_TRUE(achievementIds().empty());
    report("own", 13160);
    EXPECT_EQ(bests({"own"}), std::vector<int64_t>{13160});
  }
  // Without a configuration, likewise.
  std::remove((bundle + "/" + GameKit::CONFIGURATION_FILE_NAME).c_str());
  start(nullptr);
  EXPECT_EQ(categories(), std::vector<std::string>{"own"});
}

// Deeper than the service's files go, as deep as a file within its size bound can be: the player's
// state is set aside with one line and the service starts afresh; the bundle's setup is not used,
// with one line. Nothing that deep is made.
TEST_F(GameKitConfigurationTest, FilesNestedDeeperThanTheServiceWritesAreRefusedWithOneLine) {
  const int deep = 100000;
  const std::string arrays = std::string(deep, '[') + std::string(deep, ']');
  std::string objects;
  for (int level = 0; level < deep; ++level) objects += R"({"k":)";
  objects += "0" + std::string(deep, '}');
  const std::string states[] = {
      arrays, objects, R"({"scores": )" + arrays + "}",
      R"({"scores": {"game.level1": {"G:1": [1200]}}})",  // one level deeper than a score
  };
  hosttest::LogCapture log(folder + "/log");
  int setAside = 0;
  for (const std::string& state : states) {
    SCOPED_TRACE(state.substr(0, 40));
    std::ofstream(stateFile) << state;
    start(CONFIGURATION);
    EXPECT_EQ(categories(), (std::vector<std::string>{"game.total", "game.level1"}));
    report("game.level1", 5);
    EXPECT_EQ(log.count(stateFile + " is damaged (nested deeper than 3); kept as " + stateFile + ".damaged-"),
              size_t(++setAside))
        << log.text();
  }
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(userData))
    kept += entry.path().filename().string().rfind(std::string(GameKit::FILE_NAME) + ".damaged-", 0) == 0;
  EXPECT_EQ(kept, setAside);

  const std::string configurations[] = {
      R"({"categories": )" + arrays + "}",
      R"({"descriptions": [{"identifier": "d", "title": "D", "achievedDescription": "D", "more": )" +
          objects + "}]}",
  };
  int unused = 0;
  for (const std::string& configuration : configurations) {
    SCOPED_TRACE(configuration.substr(0, 40));
    std::ofstream(stateFile) << R"({"categories": [["own", "Own"]]})";
    start(configuration.c_str());
    EXPECT_EQ(categories(), std::vector<std::string>{"own"});
    EXPECT_TRUE(achievementIds().empty());
    EXPECT_EQ(log.count("is not used: nested deeper than 3"), size_t(++unused)) << log.text();
  }
}

// Opens of a file, as the kernel tells them. (Its closes are watched too: the kernel tells two
// opens in a row, unread, as one.)
class FileOpens {
 public:
  FileOpens(const std::string& folder, std::string name)
      : m_name(std::move(name)), m_events(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(m_events, folder.c_str(), IN_OPEN | IN_CLOSE), 0);
  }
  ~FileOpens() { close(m_events); }
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;

  // How many times the file was opened since the last count (each open is told as it happens).
  int count() {
    int opens = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t size; (size = read(m_events, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        opens += (event->mask & IN_OPEN) && event->len > 0 && m_name == event->name;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return opens;
  }

 private:
  const std::string m_name;
  const int m_events;
};

// The game asks for every board's scores as it starts: the state is read once and kept. Another
// program's write has it read again, and so does another setup; the service's own writes do not.
TEST_F(GameKitConfigurationTest, ThePlayersStateIsReadOncePerChange) {
  std::vector<std::string> boards;
  std::string configuration = R"({"categories": [)";
  for (int board = 0; board < 100; ++board) {
    boards.push_back("b" + std::to_string(board));
    configuration += (board ? ", [\"" : "[\"") + boards.back() + R"(", "Board"])";
  }
  configuration += "]}";
  std::ofstream(stateFile) << R"({"scores": {"b7": {"G:2": 30}}})";
  FileOpens opens(userData, GameKit::FILE_NAME);
  start(configuration.c_str());

  std::vector<int64_t> expected(boards.size(), -1);
  expected[7] = 30;
  EXPECT_EQ(bests(boards), expected);
  EXPECT_EQ(opens.count(), 1) << "as the player signed in";

  report("b9", 40);
  expected[9] = 40;
  EXPECT_EQ(bests(boards), expected);
  EXPECT_EQ(opens.count(), 0) << "the service's own write";

  std::ofstream(stateFile) << R"({"scores": {"b7": {"G:2": 31}, "b9": {"G:1": 40}}})";
  EXPECT_EQ(opens.count(), 1) << "the other program's";
  expected[7] = 31;
  EXPECT_EQ(bests(boards), expected);
  EXPECT_EQ(opens.count(), 1) << "another program's write";

  start(R"({"categories": [["other", "Other"]]})");
  EXPECT_EQ(categories(), std::vector<std::string>{"other"});
}

// A change is kept only once stored: one too large to store, or a percentage that JSON cannot
// hold, leaves nothing behind, and the next request reads what the file holds.
TEST_F(GameKitConfigurationTest, AChangeNotStoredLeavesNothingBehind) {
  hosttest::LogCapture log(folder + "/log");
  std::ofstream(stateFile) << R"({"categories": [["kept", "Kept"]]})";
  start(nullptr);
  GameKit::shared().setCategories({{"large", std::string(1 << 20, 'x')}});
  EXPECT_EQ(categories(), std::vector<std::string>{"kept"});
  EXPECT_EQ(reportAchievement("first", std::nan("")), GameKit::INVALID_PARAMETER);
  EXPECT_EQ(reportAchievement("first", HUGE_VAL), GameKit::INVALID_PARAMETER);
  start(nullptr);
  EXPECT_EQ(categories(), std::vector<std::string>{"kept"});
  EXPECT_EQ(achieved(), (std::map<std::string, double>{}));
  EXPECT_EQ(log.count("is damaged"), 0u) << log.text();
}

// A state with a part of another shape than the service writes would fail every request that uses
// the part, today and in every later run: it is set aside with one line and the service starts
// afresh, so that the won level's score and achievement land.
TEST_F(GameKitConfigurationTest, AStateOfAnotherShapeIsSetAsideAndReportsLand) {
  const struct {
    const char* state;
    const char* part;
  } cases[] = {
      {R"({"scores": []})", "scores"},
      {R"({"scores": {"game.level1": {"G:1": "13160"}}})", "scores"},
      {R"({"scores": {"game.level1": {"G:1": 1.5}}})", "scores"},
      {R"({"scores": {"game.level1": {"G:1": 9223372036854775808}}})", "scores"},
      {R"({"scores": {"game.level1": []}})", "scores"},
      {R"({"achievements": 5})", "achievements"},
      {R"({"achievements": {"G:1": {"game.first": "100"}}})", "achievements"},
      {R"({"categories": [["game.total"]]})", "categories"},
      {R"({"descriptions": {"identifier": "game.first"}})", "descriptions"},
      {R"({"friends": {"G:1": "G:2"}})", "friends"},
      {R"({"friends": {"G:1": [2]}})", "friends"},
      {R"({"players": {"G:2": ["Robin"]}})", "players"},
      {R"({"unsentScores": {"game.level1": {"G:1": null}}})", "unsentScores"},
      {R"({"unsentAchievements": []})", "unsentAchievements"},
  };
  hosttest::LogCapture log(folder + "/log");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    const std::string line = stateFile + " is damaged (\"" + c.part +
                             "\" is not of the form the service writes); kept as " + stateFile + ".damaged-";
    const size_t lines = log.count(line);
    std::ofstream(stateFile) << c.state;
    start(CONFIGURATION);
    EXPECT_EQ(reportScore("game.level1", 13160), std::nullopt);
    EXPECT_EQ(reportAchievement("game.first", 100), std::nullopt);
    EXPECT_EQ(bests({"game.level1"}), std::vector<int64_t>{13160});
    EXPECT_EQ(achieved(), (std::map<std::string, double>{{"game.first", 100}}));
    EXPECT_EQ(log.count(line), lines + 1) << log.text();
  }
  EXPECT_EQ(log.count("is damaged"), std::size(cases)) << "one line each";
}

// A report made while the service cannot be reached fails, as the platform's does, but is kept in
// the file for its player and lands once the service can be reached with that player signed in:
// when the network comes back, or at a later sign-in. What the service wrote reads back whole.
TEST_F(GameKitConfigurationTest, ReportsMadeWhileUnreachableLandWhenTheServiceAnswersAgain) {
  hosttest::LogCapture log(folder + "/log");
  start(CONFIGURATION);
  report("game.level1", 200);
  host::Reachability::setState(host::Reachability::OFFLINE);
  EXPECT_EQ(reportScore("game.level1", 13160), GameKit::COMMUNICATIONS_FAILURE);
  EXPECT_EQ(reportScore("game.level1", 100), GameKit::COMMUNICATIONS_FAILURE);
  EXPECT_EQ(reportAchievement("game.first", 100), GameKit::COMMUNICATIONS_FAILURE);
  host::Reachability::setState(host::Reachability::ONLINE);
  EXPECT_EQ(bests({"game.level1"}), std::vector<int64_t>{13160});
  EXPECT_EQ(achieved(), (std::map<std::string, double>{{"game.first", 100}}));

  // Another player's reports, offline to the end of the run, wait for that player in later runs.
  GameKit::shared().switchPlayer("G:2", "Robin");
  host::Reachability::setState(host::Reachability::OFFLINE);
  EXPECT_EQ(reportScore("game.total", 20000), GameKit::COMMUNICATIONS_FAILURE);
  EXPECT_EQ(reportAchievement("game.second", 50), GameKit::COMMUNICATIONS_FAILURE);
  GameKit::shared().reset();
  start(CONFIGURATION);
  EXPECT_EQ(bests({"game.total"}), std::vector<int64_t>{-1});
  GameKit::shared().switchPlayer("G:2", "Robin");
  EXPECT_EQ(bests({"game.total"}), std::vector<int64_t>{20000});
  EXPECT_EQ(achieved(), (std::map<std::string, double>{{"game.second", 50}}));

  const nlohmann::json stored = nlohmann::json::parse(std::ifstream(stateFile));
  EXPECT_FALSE(stored.contains("unsentScores")) << stored;
  EXPECT_FALSE(stored.contains("unsentAchievements")) << stored;
  EXPECT_EQ(log.count("is damaged"), 0u) << log.text();
  EXPECT_EQ(log.count("game service: 2 report(s) made while it could not be reached are sent"), 2u)
      << log.text();
}

}  // namespace
