// Analytics: the session from start-up and the events the scripts log, as the local client's
// JSON lines.

#include "GameTestSupport.h"

#include <host/Analytics.h>

#include <nlohmann/json.hpp>

namespace {

using gametest::GameFixture;
using nlohmann::json;

// Each test starts the game and then reads the log back from its file, comparing whole JSON
// objects, so a field too many fails as well as one missing.
class GameFlurryTest : public GameFixture {
 protected:
  void SetUp() override { writeGameLogic(""); }

  // The lines logged so far, without their times.
  static std::vector<json> logged() {
    std::vector<json> records;
    std::istringstream lines(gametest::readFile(host::Analytics::logFile()));
    for (std::string line; std::getline(lines, line);) {
      // parse throws on a line that is not JSON, which fails the test.
      json record = json::parse(line);
      record.erase("time");
      records.push_back(record);
    }
    return records;
  }
};

TEST_F(GameFlurryTest, StartUpOpensTheSessionWithoutWritingTheKey) {
  // The settings are written before start(), because the session opens during it.
  gametest::writeFile(bundle + "/" + GameSettings::FILE_NAME, "content_key = " + gametest::hex(contentKey) +
                                                                  "\nanalytics_key = SECRETKEY00000000001\n");
  start();
  const std::vector<json> records = logged();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], json({{"session", "start"}, {"keyGiven", true}}));
  EXPECT_EQ(records[1], json({{"setting", "sessionReportsOnClose"}, {"value", false}}));
  EXPECT_EQ(records[2], json({{"setting", "sessionReportsOnPause"}, {"value", false}}));
  // The raw text is searched, so the key would be found in any field.
  EXPECT_EQ(gametest::readFile(host::Analytics::logFile()).find("SECRETKEY"), std::string::npos);
}

TEST_F(GameFlurryTest, EachScriptCallLogsOneEventWithItsStringParameters) {
  start();
  const size_t before = logged().size();
  // The tables are globals, passed by name rather than by value.
  run("logFlurryEvent('level_won')\n"
      "logFlurryEventWithParam('shop', 'item', 'bird \"red\"')\n"
      "mixed = { level = 'a1', score = 5, [3] = 'three' } logFlurryEventWithParams('ended', 'mixed')\n"
      "empty = {} logFlurryEventWithParams('nothing', 'empty')");
  std::vector<json> records = logged();
  records.erase(records.begin(), records.begin() + before);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], json({{"event", "level_won"}}));
  EXPECT_EQ(records[1], json({{"event", "shop"}, {"parameters", {{"item", "bird \"red\""}}}}));
  // Only a string key with a string value is kept: score holds a number and 'three' has the key 3.
  EXPECT_EQ(records[2], json({{"event", "ended"}, {"parameters", {{"level", "a1"}}}}));
  // An empty table still gives a parameters object, whereas the call without parameters has no
  // such field.
  EXPECT_EQ(records[3], json({{"event", "nothing"}, {"parameters", json::object()}}));

  // A name that holds no table is the scripts' error and logs nothing.
  EXPECT_NE(errorOf("logFlurryEventWithParams('lost', 'noSuchTable')"), "");
  EXPECT_EQ(logged().size(), before + 4);
}

}  // namespace
