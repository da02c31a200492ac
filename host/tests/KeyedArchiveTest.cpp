/*
 * Round-trips values through KeyedArchive, in memory and through a file in the test's folder, then
 * feeds it bytes it must refuse. The value from everyKind serves both sides: it must come back
 * equal, and its archived bytes are cut or extended to make damaged input. A refusal is an empty
 * result, with a reason when the caller passes a string for one.
 */
#include "HostTestSupport.h"

#include <host/KeyedArchive.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using host::Array;
using host::Data;
using host::Date;
using host::Dictionary;
using host::KeyedArchive;
using host::Value;

// The integer needs more than 32 bits and the first date more than a float's precision, so a
// narrowed number would compare unequal.
Value everyKind() {
  return Dictionary{
      {"text", "h\xc3\xa9llo"},
      {"integer", -123456789012LL},
      {"real", 0.1},
      {"flag", true},
      {"date", Date{1300000000.75}},
      {"bytes", Data{0, 1, 254, 255}},
      {"null", Value()},
      {"list", Array{Value(), 1, Array{}, Dictionary{{"inner", Date{-1.5}}}}},
  };
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// test reads it.
void writeFile(const std::string& path, const Data& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(KeyedArchiveTest, EveryKindOfValueComesBackAsItWent) {
  const std::string path = hosttest::testFolder() + "/archive";
  ASSERT_TRUE(KeyedArchive::archiveToFile(path, everyKind()));
  std::optional<Value> back = KeyedArchive::unarchiveFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, everyKind());
  // Checked apart from equality, so a number that returns as another kind is caught whatever ==
  // makes of it.
  EXPECT_EQ((*back)["integer"].type(), Value::INTEGER);
  EXPECT_EQ((*back)["real"].type(), Value::REAL);
  EXPECT_EQ((*back)["date"].type(), Value::DATE);
}

TEST(KeyedArchiveTest, ObjectReferencesAreRefusedAndTheOldFileStays) {
  const std::string path = hosttest::testFolder() + "/archive";
  ASSERT_TRUE(KeyedArchive::archiveToFile(path, Dictionary{{"kept", 1}}));
  int view = 0;
  std::string why;
  EXPECT_FALSE(KeyedArchive::archiveToFile(path, Array{Value::object(&view)}, &why));
  EXPECT_NE(why.find("object"), std::string::npos);
  EXPECT_EQ(*KeyedArchive::unarchiveFile(path), Value(Dictionary{{"kept", 1}}));
}

TEST(KeyedArchiveTest, DamagedArchivesReadAsFailures) {
  const std::string folder = hosttest::testFolder();
  const Data whole = *KeyedArchive::archivedData(everyKind());
  Data deep(100000, 0x81);  // an array in an array in ...
  deep.push_back(0xf6);
  Data badDate = {0xd9, 0xfa, 0x01, 0x43, 1, 2, 3};  // a date tag on three bytes
  Data unknownTag = {0xd9, 0x12, 0x34, 0x41, 0};
  Data hugeClaim = {0x9b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};  // 2^64-1 elements, none there
  Data trailing = whole;
  trailing.push_back(0);
  const std::vector<std::pair<const char*, Data>> cases = {
      {"empty", {}},
      {"truncated", Data(whole.begin(), whole.end() - 3)},
      {"half", Data(whole.begin(), whole.begin() + whole.size() / 2)},
      {"trailing", trailing},
      {"deep", deep},
      {"bad date", badDate},
      {"unknown tag", unknownTag},
      {"huge claim", hugeClaim},
      {"text", Data{'h', 'e', 'l', 'l', 'o'}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeFile(folder + "/archive", bytes);
    // Fresh for each case, or a reason left by the one before would pass the check.
    std::string why;
    EXPECT_FALSE(KeyedArchive::unarchiveFile(folder + "/archive", &why));
    EXPECT_NE(why, "");
  }
  EXPECT_FALSE(KeyedArchive::unarchiveFile(folder + "/missing"));
}

TEST(KeyedArchiveTest, EveryTruncationOfAnArchiveFailsCleanly) {
  const Data whole = *KeyedArchive::archivedData(everyKind());
  for (size_t size = 0; size < whole.size(); ++size) {
    EXPECT_FALSE(KeyedArchive::unarchive(Data(whole.begin(), whole.begin() + size))) << size;
  }
  // The whole archive reads, so the failures above come from the cut alone.
  EXPECT_TRUE(KeyedArchive::unarchive(whole));
}

TEST(KeyedArchiveTest, NestingUpToTheLimitReads) {
  Value nested = 1;
  for (int depth = 0; depth < 256; ++depth) nested = Array{nested};
  std::optional<Value> back = KeyedArchive::unarchive(*KeyedArchive::archivedData(nested));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, nested);
  // One array more makes 257 levels: archivedData still writes them, and reading refuses.
  EXPECT_FALSE(KeyedArchive::unarchive(*KeyedArchive::archivedData(Array{nested})));
}

}  // namespace
