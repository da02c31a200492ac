// The game service's leaderboards and achievements as the game's developer set them up: read from
// the bundle when the application takes its options, offered where the player's file has none of
// its own, and never written into it; and how the service reads its files: the player's state once
// per change, and neither file when it nests deeper than the service writes.
#include "HostTestSupport.h"

#include <host/Application.h>
#include <host/GameKit.h>
#include <host/Paths.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  void report(const std::string& category, int64_t value) {
    bool answered = false;
    GameKit::shared().reportScore(category, value, [&](const auto& error) {
      EXPECT_FALSE(error.has_value());
      answered = true;
    });
    ASSERT_TRUE(hosttest::runUntil([&] { return answered; }));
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

// A damaged configuration offers nothing of its own: the player's file is the service's whole
// state, as without one.
TEST_F(GameKitConfigurationTest, ADamagedConfigurationIsSetAside) {
  const char* const damaged[] = {
      "{not json",
      "[1, 2]",
      R"({"categories": [["game.total"]]})",
      R"({"categories": [["game.total", 3]]})",
      R"({"categories": {"game.total": "Total"}})",
      R"({"descriptions": [{"identifier": "game.first", "title": "First"}]})",
  };
  for (const char* configuration : damaged) {
    SCOPED_TRACE(configuration);
    std::ofstream(stateFile) << R"({"categories": [["own", "Own"]]})";
    start(configuration);
    EXPECT_EQ(categories(), std::vector<std::string>{"own"});
    EXPECT_TRUE(achievementIds().empty());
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
  start(configuration.c_str());
  FileOpens opens(userData, GameKit::FILE_NAME);

  std::vector<int64_t> expected(boards.size(), -1);
  expected[7] = 30;
  EXPECT_EQ(bests(boards), expected);
  EXPECT_EQ(opens.count(), 1);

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

// A change is kept only once stored: one that the state's shape refuses midway, or one too large to
// store, leaves nothing behind, and the next request reads what the file holds.
TEST_F(GameKitConfigurationTest, AChangeNotStoredLeavesNothingBehind) {
  std::ofstream(stateFile) << R"({"players": ["not", "an", "object"]})";
  start(nullptr);
  EXPECT_THROW(GameKit::shared().setFriends({{"G:2", "Robin"}}), nlohmann::json::exception);
  std::optional<std::vector<std::string>> friends;
  GameKit::shared().loadFriends([&](const auto& ids, const auto&) { friends = ids; });
  ASSERT_TRUE(hosttest::runUntil([&] { return friends.has_value(); }));
  EXPECT_EQ(*friends, std::vector<std::string>{});

  GameKit::shared().setCategories({{"large", std::string(1 << 20, 'x')}});
  EXPECT_EQ(categories(), std::vector<std::string>{});
}

}  // namespace
