/*
 * Tests the queue that keeps scores and achievements until Game Center takes them, run against the
 * host's own GameKit. A test schedules reports under a player's ID, opens or closes the gate that
 * the queue consults, and turns the main run loop by hand, because GameKit answers on a later
 * turn. Results are read from the queue in memory, from the archive it saves and from the JSON
 * file that GameKit keeps. The queue refers to the fixture's gate rather than copying it, so a
 * change to m_gate takes effect on the living queue.
 */
#include "LMGameCenterPostManager.h"

#include <HostTestSupport.h>
#include <IoTestSupport.h>
#include <host/GameKit.h>
#include <host/KeyedArchive.h>
#include <host/NotificationCenter.h>
#include <host/Paths.h>
#include <host/Reachability.h>
#include <host/RunLoop.h>
#include <host/SystemLog.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

using host::GameKit;
using host::Value;

// The defaults describe an open gate: nothing held, the service reachable and G:1 signed in. A
// test closes it by changing one field and opens it again by assigning a fresh Gate.
struct Gate : LMGameCenterPostingGate {
  bool held = false;
  bool reachable = true;
  std::optional<std::string> player = std::string("G:1");
  bool isPostingHeld() const override { return held; }
  bool isServiceReachable() const override { return reachable; }
  std::optional<std::string> signedInPlayerID() const override { return player; }
};

// m_gate is declared before m_queue, so it is destroyed after it and the queue's reference to it
// stays valid.
class LMGameCenterPostManagerTest : public ::testing::Test {
 protected:
  Gate m_gate;
  std::vector<std::string> m_log;
  std::unique_ptr<LMGameCenterPostManager> m_queue;

  // The data folder has to be set before the queue is made, because the constructor loads the
  // saved file from there.
  void SetUp() override {
    host::Paths::setUserDataDirectory(hosttest::testFolder());
    host::SystemLog::setSink([this](const std::string& line) { m_log.push_back(line); });
    signIn();
    m_queue = std::make_unique<LMGameCenterPostManager>(m_gate);
  }

  // The queue goes first, so that nothing below can reach it. The log sink captures this fixture
  // and must be cleared before the fixture dies, and the last turns use up callbacks that would
  // otherwise run in the next test.
  void TearDown() override {
    m_queue.reset();
    GameKit::shared().reset();
    host::SystemLog::setSink(nullptr);
    turns();
  }

  static void signIn() {
    GameKit::shared().authenticate([](const auto&) {});
    turns();
  }

  // Runs until a pass finds nothing pending, so work that a callback adds is done as well.
  static void turns() {
    while (host::RunLoop::main().runPending()) {
    }
  }

  // The explicit reset matters: assigning straight away would build the new queue, and read the
  // file, while the old one was still alive.
  void restart() {
    m_queue.reset();
    m_queue = std::make_unique<LMGameCenterPostManager>(m_gate);
  }

  size_t waiting(const std::string& player) const {
    const LMGameCenterPostManager::Queue queue = m_queue->queue();
    const auto entry = queue.find(player);
    return entry == queue.end() ? 0 : entry->second.size();
  }

  // The queue is a local copy, so indexing it with an unknown player adds an empty list to the
  // copy and leaves the manager's queue alone.
  size_t onTheirWay(const std::string& player) const {
    size_t count = 0;
    LMGameCenterPostManager::Queue queue = m_queue->queue();
    for (const LMGameCenterReportPtr& report : queue[player])
      count += m_queue->isItemBeingPosted(report, player);
    return count;
  }

  // What Game Center's store holds for the player.
  static nlohmann::json storedByGameCenter() {
    std::ifstream in(host::Paths::userDataDirectory() + "/" + GameKit::FILE_NAME);
    return in ? nlohmann::json::parse(in) : nlohmann::json::object();
  }

  // A file that is missing or does not read gives a null Value, which differs from the empty
  // dictionary saved for an empty queue.
  Value fileRoot() const {
    return host::KeyedArchive::unarchiveFile(m_queue->saveFilePath()).value_or(Value());
  }
};

// Ten reports are queued but two are sent per pass. The first turn delivers both answers and
// leaves 8; the second starts the next pass, whose answers are still to come, so the count stays
// at 8.
TEST_F(LMGameCenterPostManagerTest, TenReportsStartTwoAPassEachSuccessStartingTheNextPass) {
  for (int i = 0; i < 10; ++i)
    m_queue->scheduleDataForPost(LMGameCenterReport::score("board" + std::to_string(i), i), "G:1");
  EXPECT_EQ(0u, onTheirWay("G:1"));  // not posting yet
  m_queue->startPosting();
  EXPECT_EQ(2u, onTheirWay("G:1"));
  std::vector<size_t> left;
  // The limit of 20 turns ends the loop if the queue stalls, so the test fails at the check below
  // instead of hanging.
  while (waiting("G:1") > 0 && left.size() < 20) {
    host::RunLoop::main().runPending();
    left.push_back(waiting("G:1"));
  }
  EXPECT_EQ(0u, waiting("G:1"));
  EXPECT_EQ(9, storedByGameCenter()["scores"]["board9"]["G:1"].get<int>());
  // A player's key leaves the file with the last report, so the saved root is an empty dictionary
  // and not G:1 with an empty list.
  EXPECT_EQ(Value(host::Dictionary()), fileRoot());
  // The first answers come on the next turn, their passes on the one after.
  EXPECT_EQ(8u, left.front());
  EXPECT_EQ(8u, left[1]);
}

// The three closed states are tried in turn with the same achievement. Each round must drain the
// queue, or the next would not start from nothing.
TEST_F(LMGameCenterPostManagerTest, ReportsWaitForTheGateAndGoWhenTheNetworkComesBack) {
  const struct {
    const char* what;
    void (*close)(Gate&);
  } closed[] = {
      {"unreachable", [](Gate& gate) { gate.reachable = false; }},
      {"held by setting 2", [](Gate& gate) { gate.held = true; }},
      {"no player signed in", [](Gate& gate) { gate.player.reset(); }},
  };
  for (const auto& gate : closed) {
    SCOPED_TRACE(gate.what);
    m_gate = Gate();
    gate.close(m_gate);
    m_queue->startPosting();
    m_queue->scheduleDataForPost(LMGameCenterReport::achievement("ach.first", 100.0), "G:1");
    turns();
    EXPECT_EQ(1u, waiting("G:1"));
    m_gate = Gate();
    // Opening the gate gives no signal of its own. This notification is what makes the queue look
    // at the gate again and start a pass.
    host::NotificationCenter::defaultCenter().post(host::Reachability::CHANGED_NOTIFICATION);
    turns();
    EXPECT_EQ(0u, waiting("G:1"));
  }
  EXPECT_EQ(100.0, storedByGameCenter()["achievements"]["G:1"]["ach.first"].get<double>());
}

// Nothing here calls writeToFile: scheduling a report saves the queue, even with the service
// unreachable. The values cover a negative score and a fractional percentage, which must come back
// unchanged.
TEST_F(LMGameCenterPostManagerTest, TheQueueOfEachPlayerSurvivesARestart) {
  m_gate.reachable = false;
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", 1234), "G:1");
  m_queue->scheduleDataForPost(LMGameCenterReport::achievement("ach.half", 50.5), "G:2");
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", -5), LMGameCenterPostManager::NO_PLAYER);
  restart();
  const LMGameCenterPostManager::Queue queue = m_queue->queue();
  ASSERT_EQ(3u, queue.size());
  EXPECT_EQ(1234, queue.at("G:1")[0]->value);
  EXPECT_EQ(LMGameCenterReport::ACHIEVEMENT, queue.at("G:2")[0]->kind);
  EXPECT_EQ(50.5, queue.at("G:2")[0]->percentComplete);
  // "none" is the key under which reports scheduled for NO_PLAYER are kept.
  EXPECT_EQ(-5, queue.at("none")[0]->value);

  // Only the signed-in player's reports go.
  m_gate.reachable = true;
  // The queue made by restart() does not post until it is told to, whatever the earlier one was
  // doing.
  m_queue->startPosting();
  turns();
  EXPECT_EQ(0u, waiting("G:1"));
  EXPECT_EQ(1u, waiting("G:2"));
  EXPECT_EQ(1u, waiting("none"));
}

// With no player given, the reports stay under "none". With one given, that whole list becomes the
// player's list, so "old" is lost and the "none" key disappears, in memory and in the file.
TEST_F(LMGameCenterPostManagerTest, ReportsMadeWithoutAPlayerMoveToThePlayerWhoSignsIn) {
  m_queue->scheduleDataForPost(LMGameCenterReport::score("old", 1), "G:1");
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", 7), LMGameCenterPostManager::NO_PLAYER);
  m_queue->convertNullUserDataToUseCurrentGameCenterUser(std::nullopt);
  EXPECT_EQ(1u, waiting("none"));
  m_queue->convertNullUserDataToUseCurrentGameCenterUser(std::string("G:1"));
  const LMGameCenterPostManager::Queue queue = m_queue->queue();
  ASSERT_EQ(1u, queue.size());
  ASSERT_EQ(1u, queue.at("G:1").size());
  EXPECT_EQ("total", queue.at("G:1")[0]->gameCenterId);  // replaced what the player had
  EXPECT_EQ(1u, fileRoot().dictionary()->size());
}

TEST_F(LMGameCenterPostManagerTest, AnOlderFileHoldingABareListIsReadAsReportsWithoutAPlayer) {
  // The path is asked for now because there is no queue to ask once it has been reset.
  const std::string path = m_queue->saveFilePath();
  m_queue.reset();
  // The root is an array here, where the present format has a dictionary from player to list. The
  // second record has a kind that the queue does not know.
  host::KeyedArchive::archiveToFile(
      path, host::Array{host::Dictionary{{"kind", "score"}, {"id", "total"}, {"value", 3}},
                        host::Dictionary{{"kind", "rocket"}, {"id", "x"}}});
  m_queue = std::make_unique<LMGameCenterPostManager>(m_gate);
  const LMGameCenterPostManager::Queue queue = m_queue->queue();
  ASSERT_EQ(1u, queue.count("none"));
  ASSERT_EQ(1u, queue.at("none").size());  // the foreign record is left out
  EXPECT_EQ(3, queue.at("none")[0]->value);
}

// Two of the cases are not readable archives; the other two read well but have the wrong shape, a
// number as root and a string in place of a list. All four must end the same way: one copy kept, a
// line on stderr and an empty queue.
TEST_F(LMGameCenterPostManagerTest, AFileThatDoesNotReadIsSetAsideAndTheQueueStartsEmpty) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> write;
  } damaged[] = {
      {"not an archive", [](const std::string& path) { std::ofstream(path) << "GCPostManager?"; }},
      {"truncated",
       [](const std::string& path) {
         // A valid archive loses its last byte, which leaves a believable beginning and a missing
         // end.
         host::Data bytes = *host::KeyedArchive::archivedData(host::Dictionary{{"G:1", host::Array{}}});
         bytes.pop_back();
         std::ofstream(path, std::ios::binary)
             .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
       }},
      {"a number", [](const std::string& path) { host::KeyedArchive::archiveToFile(path, Value(12)); }},
      {"a player without a list",
       [](const std::string& path) {
         host::KeyedArchive::archiveToFile(path, host::Dictionary{{"G:1", "x"}});
       }},
  };
  for (const auto& file : damaged) {
    SCOPED_TRACE(file.what);
    const std::string path = m_queue->saveFilePath();
    m_queue.reset();
    file.write(path);
    // Copies left by the earlier rounds are removed, since exactly one is expected after this
    // load.
    for (const std::string& copy : iotest::damagedCopies(path)) std::filesystem::remove(copy);
    testing::internal::CaptureStderr();
    m_queue = std::make_unique<LMGameCenterPostManager>(m_gate);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m_queue->queue().empty());
    ASSERT_EQ(iotest::damagedCopies(path).size(), 1u);
    // Position 0 means that the warning is the first thing written to stderr during the load.
    EXPECT_EQ(0u, log.find("host: Game Center queue: " + path + " is damaged (")) << log;
    EXPECT_NE(std::string::npos, log.find("; kept as " + iotest::damagedCopies(path)[0])) << log;
  }
}

// Offline, both reports are sent once, fail and are marked as failed. The mark keeps them out of
// later passes until retryAllPosts, even after the service is back.
TEST_F(LMGameCenterPostManagerTest, AFailedReportStaysQueuedAndGoesAgainOnlyOnRetry) {
  GameKit::shared().setOffline(true);
  auto score = LMGameCenterReport::score("total", 10);
  auto achievement = LMGameCenterReport::achievement("ach.first", 100);
  m_queue->scheduleDataForPost(score, "G:1");
  m_queue->scheduleDataForPost(achievement, "G:1");
  m_queue->startPosting();
  turns();
  EXPECT_TRUE(m_queue->hasItemBeenPostedAndFailed(score, "G:1"));
  EXPECT_TRUE(m_queue->hasItemBeenPostedAndFailed(achievement, "G:1"));
  EXPECT_EQ(2u, waiting("G:1"));
  // Two lines are logged per failure, in the order in which the reports were queued, and they are
  // compared word for word.
  EXPECT_EQ((std::vector<std::string>{"An error occured posting to the game center leaderboards",
                                      "Error: The requested operation could not be completed.",
                                      "An error occured when posting Game Center acheivement",
                                      "Error: The requested operation could not be completed."}),
            m_log);

  GameKit::shared().setOffline(false);
  m_queue->processOutstandingData();
  turns();
  EXPECT_EQ(2u, waiting("G:1"));  // not in this run without a retry
  m_queue->retryAllPosts();
  turns();
  EXPECT_EQ(0u, waiting("G:1"));
}

TEST_F(LMGameCenterPostManagerTest, WhileHeldAPassNeitherSendsNorWritesButSchedulingWrites) {
  m_gate.held = true;
  m_queue->startPosting();
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", 1), "G:1");
  EXPECT_EQ(1u, fileRoot()["G:1"].array()->size());
  // With the file gone, its return shows that something wrote it. The same trick is used again
  // below for a plain pass.
  std::filesystem::remove(m_queue->saveFilePath());
  m_queue->processOutstandingData();
  m_queue->retryAllPosts();  // writes first, whatever the setting
  EXPECT_TRUE(std::filesystem::exists(m_queue->saveFilePath()));
  std::filesystem::remove(m_queue->saveFilePath());
  m_queue->processOutstandingData();
  turns();
  EXPECT_FALSE(std::filesystem::exists(m_queue->saveFilePath()));
  EXPECT_EQ(1u, waiting("G:1"));
}

TEST_F(LMGameCenterPostManagerTest, ClearingEmptiesTheQueueInMemoryAndStopsPosting) {
  m_gate.reachable = false;
  m_queue->startPosting();
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", 1), "G:1");
  // Clearing does not touch the file, so a queue made from it at this point would load the report
  // again.
  m_queue->clearData();
  EXPECT_FALSE(m_queue->isPosting());
  EXPECT_TRUE(m_queue->queue().empty());
  EXPECT_EQ(1u, fileRoot()["G:1"].array()->size());  // until the next write
  m_queue->writeToFile();
  EXPECT_EQ(Value(host::Dictionary()), fileRoot());
}

// Clearing goes by ID and not by kind: the score and the achievement called "total" both go, while
// "level1" and the same ID under G:2 stay.
TEST_F(LMGameCenterPostManagerTest, ClearingAnIdDropsTheWaitingReportsOfThatPlayerOnly) {
  m_gate.reachable = false;
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", 1), "G:1");
  m_queue->scheduleDataForPost(LMGameCenterReport::achievement("total", 100), "G:1");
  m_queue->scheduleDataForPost(LMGameCenterReport::score("level1", 1), "G:1");
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", 1), "G:2");
  m_queue->clearPostQueueWithGameCenterId("total", "G:1");
  EXPECT_EQ(1u, waiting("G:1"));
  EXPECT_EQ(1u, waiting("G:2"));
}

TEST_F(LMGameCenterPostManagerTest, AnAnswerAfterTheQueueIsGoneIsIgnored) {
  m_queue->startPosting();
  m_queue->scheduleDataForPost(LMGameCenterReport::score("total", 1), "G:1");
  // The report is already on its way when the queue is destroyed, so its answer arrives with no
  // queue to receive it.
  m_queue.reset();
  turns();  // must not touch the destroyed queue
  m_queue = std::make_unique<LMGameCenterPostManager>(m_gate);
  // As the answer was ignored, the report was not taken out of the saved file, and the new queue
  // finds it there.
  EXPECT_EQ(1u, waiting("G:1"));
}

}  // namespace
