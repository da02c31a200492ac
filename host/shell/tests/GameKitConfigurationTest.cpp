// The game service's leaderboards and achievements as the game's developer set them up: read from
// the bundle when the application takes its options, offered where the player's file has none of
// its own, and never written into it.
#include "HostTestSupport.h"

#include <host/Application.h>
#include <host/GameKit.h>
#include <host/Paths.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

}  // namespace
