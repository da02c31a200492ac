/*
 * Runs the data store against a real file in a folder of the test's own and compares three views
 * of it: the values in memory, the archive on disk, and what a new instance reads back. The tests
 * reach the next run by releasing the shared instance, which writes the file, and asking for it
 * again. Between them they pin down which calls write at once, which wait for the main loop and
 * which change memory alone. The last tests put the store under threads that write together and
 * under a writer killed partway.
 */
#include "ClientTestSupport.h"
#include "FailingReads.h"
#include "HostTestSupport.h"
#include "KillDuringSave.h"

#include "LMDataStore.h"

#include <host/Clock.h>
#include <host/KeyedArchive.h>
#include <host/Paths.h>
#include <host/RunLoop.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using host::Array;
using host::Date;
using host::Dictionary;
using host::Value;

// A fresh Documents folder and client per test.
class LMDataStoreTest : public lumentest::ClientTest {
 protected:
  std::string m_file;
  void SetUp() override {
    host::Paths::setUserDataDirectory(hosttest::testFolder());
    // Taken after the data directory is set, since the documents path is derived from it.
    m_file = host::Paths::documentsDirectory() + "/DataStore";
  }

  // A missing or unreadable file gives a null value, so a null entry can mean either no file or no
  // such key.
  Value onDisk() const { return host::KeyedArchive::unarchiveFile(m_file).value_or(Value()); }
  // The file's bytes once the store has gone (and written it).
  std::string restartedBytes() const {
    LMDataStore::releaseSharedInstance();
    std::ifstream file(m_file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // The store as the next run of the program sees it.
  LMDataStore* restart() {
    LMDataStore::releaseSharedInstance();
    return LMDataStore::sharedInstance();
  }
};

TEST_F(LMDataStoreTest, StartsEmptyAndKeepsEveryKindOfKeyAcrossARestart) {
  LMDataStore* store = LMDataStore::sharedInstance();
  EXPECT_EQ(store->saveFilePath(), m_file);
  EXPECT_TRUE(store->dictionary().empty());
  EXPECT_FALSE(std::ifstream(m_file));

  // The values cover text, integer, real, boolean, date, nested dictionaries and nulls inside an
  // array, so that a kind the archive loses shows up in the comparison after the restart.
  const Dictionary kept = {
      {LMDataStore::FIRST_RUN, "YES"},
      {LMDataStore::CURRENT_SESSION_MINS, 12},
      {LMDataStore::LAST_SESSION_INTERVAL, 1300000000.5},
      {LMDataStore::HAVE_SEEN_GLOBAL_NEWS, true},
      {LMDataStore::ACHIEVEMENT_BUFFER, Dictionary{{"ach1", 100}, {"lb2", 3.25}}},
      {LMDataStore::LEADERBOARD_BUFFER, Dictionary{{"lb2", Date{1300000123.25}}}},
      {LMDataStore::CURRENT_USAGE_DATA,
       Array{Array{1300000000, "UI_START", Value(), Value(), Value(), Value(), "x"}}},
  };
  store->set_dictionary(kept);
  ASSERT_TRUE(store->writeToFile());

  store = restart();
  EXPECT_EQ(Value(store->dictionary()), Value(kept));
  // The number types are checked by themselves: 12 must come back as an integer and 1300000000.5
  // as a real.
  EXPECT_EQ(store->valueForKey(LMDataStore::CURRENT_SESSION_MINS).type(), Value::INTEGER);
  EXPECT_EQ(store->valueForKey(LMDataStore::LAST_SESSION_INTERVAL).type(), Value::REAL);
}

TEST_F(LMDataStoreTest, ACorruptFileGivesAnEmptyStoreThatTheNextWriteReplaces) {
  const std::vector<std::string> damaged = {"garbage", std::string("\xa1\x61", 2), "\x82\x01"};
  for (const std::string& bytes : damaged) {
    LMDataStore::releaseSharedInstance();  // which writes the file
    // The damage goes in between the release, whose write would replace it, and the next
    // sharedInstance(), which reads it.
    std::ofstream(m_file, std::ios::binary) << bytes;
    LMDataStore* store = LMDataStore::sharedInstance();
    EXPECT_TRUE(store->dictionary().empty());
    store->setSpoofUdid("abc");
    EXPECT_EQ(onDisk()[LMDataStore::UDID], Value("abc"));
  }
}

// Unlike a damaged file, one whose read failed is whole: nothing is written over it.
TEST_F(LMDataStoreTest, AFileWhoseReadFailsIsNotWrittenOver) {
  LMDataStore::sharedInstance()->setSpoofUdid("kept");
  const std::string bytes = restartedBytes();
  {
    // The store is created and released while reads fail, so both its load and its last write fall
    // inside this block. The bytes are compared after the block, when the file can be read again.
    iotest::FailingReads failing(m_file, EMFILE);
    LMDataStore* store = restart();
    EXPECT_TRUE(store->dictionary().empty());
    store->setSpoofUdid("fresh");
    LMDataStore::releaseSharedInstance();  // which writes the file
  }
  EXPECT_EQ(restartedBytes(), bytes);
  EXPECT_EQ(onDisk()[LMDataStore::UDID], Value("kept"));
}

TEST_F(LMDataStoreTest, UsageLogIsStampedKeptAtOnceAndWrittenOnTheMainLoopsNextTurn) {
  // The clock counts microseconds and the stamp whole seconds, cut off and not rounded:
  // 1300000000.999999 seconds is logged as 1300000000.
  host::ManualClock clock(1300000000999999LL);
  host::ScopedClock installed(clock);
  LMDataStore* store = LMDataStore::sharedInstance();
  // Runs work left from earlier, so that the write seen after the next runPending() comes from the
  // two log calls.
  host::RunLoop::main().runPending();
  store->logUsageDataForUiActivatedWithType("full");
  store->logUsageDataForTabActivated("tab7");

  const Array expected = {Array{1300000000, "UI_START", Value(), Value(), Value(), Value(), "full"},
                          Array{1300000000, "TAB_ACT", Value(), Value(), Value(), Value(), "tab7"}};
  EXPECT_EQ(store->valueForKey(LMDataStore::CURRENT_USAGE_DATA), Value(expected));
  EXPECT_TRUE(onDisk().isNull());
  host::RunLoop::main().runPending();
  EXPECT_EQ(onDisk()[LMDataStore::CURRENT_USAGE_DATA], Value(expected));

  Array fromPage = {Value(), "PAGE_EVENT", 5};  // a service's own "usage" record is stamped in place
  // With true the record is on disk without a turn of the loop, which makes three with the two
  // above.
  store->logUsageData(fromPage, true);
  EXPECT_EQ(fromPage[0], Value(1300000000));
  EXPECT_EQ(onDisk()[LMDataStore::CURRENT_USAGE_DATA].array()->size(), 3u);
  // An empty record has no first element to hold the stamp, so it is not added and the count stays
  // at three.
  Array empty;
  store->logUsageData(empty, true);
  EXPECT_EQ(store->valueForKey(LMDataStore::CURRENT_USAGE_DATA).array()->size(), 3u);
}

TEST_F(LMDataStoreTest, UsageLogMovesToReadyOnceAndASecondMoveLeavesNoneWithoutWriting) {
  LMDataStore* store = LMDataStore::sharedInstance();
  store->logUsageDataForTabActivated("t");
  store->moveUsageDataToReadyToGo();
  ASSERT_NE(store->readyToGoUsageData().array(), nullptr);
  EXPECT_EQ(store->readyToGoUsageData().array()->size(), 1u);
  EXPECT_TRUE(store->valueForKey(LMDataStore::CURRENT_USAGE_DATA).isNull());
  EXPECT_EQ(onDisk()[LMDataStore::READY_USAGE_DATA], store->readyToGoUsageData());

  // With no current log left, the second move puts null in place of the ready log in memory, while
  // the file still holds the first one.
  store->moveUsageDataToReadyToGo();
  EXPECT_TRUE(store->readyToGoUsageData().isNull());
  EXPECT_FALSE(onDisk()[LMDataStore::READY_USAGE_DATA].isNull());  // not written
}

TEST_F(LMDataStoreTest, TokenTextsImageActivationAndUdidOverride) {
  LMDataStore* store = LMDataStore::sharedInstance();
  EXPECT_EQ(store->textForToken("name"), std::nullopt);
  store->setTextForToken("Ann", "name");
  store->setTextForToken("3", "level");
  EXPECT_EQ(store->textForToken("name"), "Ann");
  store->removeTextForToken("name");  // not written
  EXPECT_EQ(store->textForToken("name"), std::nullopt);
  EXPECT_EQ(onDisk()[LMDataStore::UI_REPLACEMENT]["name"], Value("Ann"));
  store->resetAllTokens();
  EXPECT_EQ(store->textForToken("level"), std::nullopt);

  EXPECT_FALSE(store->isImageActivationSetForToken("gold"));
  // The second name is put together at run time, so the match has to be by content.
  store->setImageActivationList(Array{"silver", std::string("go") + "ld"});
  EXPECT_TRUE(store->isImageActivationSetForToken("gold"));
  EXPECT_FALSE(store->isImageActivationSetForToken("bronze"));
  store->setImageActivationList(std::nullopt);
  EXPECT_FALSE(store->isImageActivationSetForToken("gold"));
  EXPECT_TRUE(onDisk()[LMDataStore::IMAGE_ACTIVATE].isNull());

  store->setSpoofUdid("0123");
  EXPECT_EQ(restart()->spoofUdid(), "0123");
  LMDataStore::sharedInstance()->setSpoofUdid(std::nullopt);
  EXPECT_EQ(restart()->spoofUdid(), std::nullopt);
}

TEST_F(LMDataStoreTest, ThreadsChangingAndWritingAtOnceLoseNothing) {
  LMDataStore* store = LMDataStore::sharedInstance();
  const int threads = 6, rounds = 40;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([store, t] {
      for (int i = 0; i < rounds; ++i) {
        const std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
        store->setValue(key, i);
        // The counter is read, raised and stored inside one callback. If two callbacks could
        // overlap, both might read 7 and store 8, and a thread's final count would fall short of
        // 40.
        store->withDictionary([&](Dictionary& all) {
          Value& counts = all["counts"];
          if (!counts.dictionary()) counts = Dictionary();
          Value& mine = (*counts.dictionary())[std::to_string(t)];
          mine = mine.integerValue() + 1;
        });
        store->setTextForToken(key, "t" + std::to_string(t));  // writes the file
        Array record = LMDataStore::nullUsageArray();
        // Even rounds write at once and odd ones leave the write to the main loop, so both ways
        // run against the other threads.
        store->logUsageData(record, i % 2 == 0);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(store->writeToFile());

  const Value saved = restart()->dictionary();
  for (int t = 0; t < threads; ++t) {
    EXPECT_EQ(saved["counts"][std::to_string(t)], Value(rounds));
    EXPECT_EQ(saved["k" + std::to_string(t) + "_" + std::to_string(rounds - 1)], Value(rounds - 1));
  }
  // Six threads with 40 rounds each leave 240 records.
  EXPECT_EQ(saved[LMDataStore::CURRENT_USAGE_DATA].array()->size(), size_t(threads * rounds));
}

TEST_F(LMDataStoreTest, AWriterKilledMidWriteLeavesTheOldStoreOrTheNewWhole) {
  if (!savetest::childrenCanBeTraced()) GTEST_SKIP() << savetest::UNTRACEABLE;
  auto archiveOf = [](const std::string& fill) {
    // The two versions differ in every payload byte, so a file mixed from both cannot pass for
    // either.
    const host::Data bytes = *host::KeyedArchive::archivedData(
        Dictionary{{"payload", std::string(200000, fill[0])}, {LMDataStore::FIRST_RUN, fill}});
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string versions[2] = {archiveOf("a"), archiveOf("b")};
  LMDataStore store;
  savetest::expectOldOrNewWhole(
      savetest::killDuringRewrites(m_file, versions, [&store](const std::string&, const std::string& text) {
        store.set_dictionary(
            *host::KeyedArchive::unarchive(host::Data(text.begin(), text.end()))->dictionary());
        // A write that reports failure is raised as an error, so that it does not pass for a
        // finished one.
        if (!store.writeToFile()) throw std::runtime_error("write failed");
      }));
}

}  // namespace
