/*
 * Builds small resource files in memory, writes them to the test folder and reads them back
 * through the text group classes, checking the listed locales, the loaded groups and the exact
 * wording of refusals. The helpers make the bytes and the expected messages. Order matters: a new
 * set lists no locales until loadLocaleCodes has run, and getTextGroup answers only for a locale
 * that has been loaded and not released since. Both the chunked layout and an older one with
 * offsets are covered.
 */
#include <game/TextGroup.h>
#include <game/TextGroupSet.h>

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

using namespace resourcetest;

namespace {

// Two locales, three ids.
ve3dpack::TextTable testTable() {
  // texts is indexed by locale first and id second, so texts[1][1], "Hei hei", is the fi_FI text
  // of "bye".
  ve3dpack::TextTable table;
  table.locales = {"en_EN", "fi_FI"};
  table.ids = {"hello", "bye", "title"};
  table.texts = {{"Hello", "Bye", "Game"}, {"Hei", "Hei hei", "Peli"}};
  return table;
}

// LIDS and LDAT bodies start with an int16 count, while a TXGP body has none: its reader takes as
// many strings as there are ids.
Bytes stringsChunk(uint32_t chunkTag, std::vector<std::string> strings, bool counted) {
  BigEndianWriter out;
  if (counted) out.int16(int(strings.size()));
  for (const std::string& s : strings) out.utf(s);
  return ve3dpack::chunk(chunkTag, out.data());
}

// A container with one TEXT chunk of the given version around the sub-chunks.
Bytes textFileOf(std::initializer_list<Bytes> subChunks, int version = 1) {
  return ve3dpack::container({ve3dpack::versionedChunk(tag("TEXT"), version, concat(subChunks))});
}

// For a locale that is not in the list at all; the verb is the operation that was refused.
std::string notPresent(const char* verb, const char* locale) {
  return std::string("Trying to ") + verb + " TextGroup for language not present in data file. Language: \"" +
         locale + "\"";
}

// For a locale that is listed but has no group at the moment, so tests can tell this state from an
// unlisted locale.
std::string notLoaded(const char* locale) {
  return std::string("Trying to get TextGroup for language which is not loaded. Language: \"") + locale +
         "\"";
}

// A failed read of the locale list throws out of here, so tests that inspect a set after such a
// failure construct it themselves.
lang::Ptr<game::TextGroupSet> openSet(const std::string& path) {
  lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(path.c_str());
  set->loadLocaleCodes();
  return set;
}

std::vector<std::string> localesOf(const game::TextGroupSet* set) {
  std::vector<std::string> codes;
  for (const lang::String& code : set->getLocales()) codes.push_back(code.c_str());
  return codes;
}

typedef std::vector<std::string> Strings;

}  // namespace

// fi_FI is second in the file, so the three en_EN strings must be passed over exactly; one too few
// or too many would put another text under "bye". The skipped group is not kept, hence the "not
// loaded" message for en_EN.
TEST(TextGroupSetTest, LoadsALocaleBySkippingTheGroupsBeforeIt) {
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("texts.dat", ve3dpack::textFile(testTable())));
  EXPECT_EQ(Strings({"en_EN", "fi_FI"}), localesOf(set));
  game::TextGroup* group = set->loadTextGroup("fi_FI");
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(3, group->getTexts().size());
  EXPECT_EQ(lang::String("Hei hei"), group->get("bye"));
  EXPECT_EQ(group, set->getTextGroup("fi_FI"));
  EXPECT_EQ(notLoaded("en_EN"), failureOf([&] { set->getTextGroup("en_EN"); }));
  EXPECT_EQ(notPresent("get", "sv_SE"), failureOf([&] { set->getTextGroup("sv_SE"); }));
}

// The path does not exist, so a constructor that opened the file would fail. With an empty list,
// "ALL" has nothing to load and answers null; only loadLocaleCodes meets the missing file.
TEST(TextGroupSetTest, ConstructionReadsNothing) {
  lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet("no/such/file.dat");
  EXPECT_TRUE(set->getLocales().isEmpty());
  EXPECT_EQ(nullptr, set->loadTextGroup("ALL"));
  EXPECT_EQ("Failed to open no/such/file.dat", failureOf([&] { set->loadLocaleCodes(); }));
}

// Looking up an unknown id stores the id as its own text, so get changes the group: the first miss
// grows it from one entry to two, and the second finds the stored entry.
TEST(TextGroupSetTest, MissingIdsAnswerThemselvesAndStay) {
  game::TextGroup group;
  group.set("a", "text");
  EXPECT_EQ(lang::String("text"), group.get("a"));
  EXPECT_EQ(lang::String("missing"), group.get("missing"));
  EXPECT_EQ(2, group.getTexts().size());
  EXPECT_EQ(lang::String("missing"), group.get("missing"));
  EXPECT_EQ(2, group.getTexts().size());
}

// The returned group is the one of the first listed locale, en_EN. Releasing "ALL" drops every
// loaded group but keeps the list, so both locales then fail as not loaded rather than not
// present.
TEST(TextGroupSetTest, AllLoadsEveryLocaleAndAnswersTheFirst) {
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("texts.dat", ve3dpack::textFile(testTable())));
  game::TextGroup* first = set->loadTextGroup("ALL");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, set->getTextGroup("en_EN"));
  EXPECT_EQ(lang::String("Peli"), set->getTextGroup("fi_FI")->get("title"));
  set->releaseTextGroup("ALL");
  EXPECT_EQ(notLoaded("en_EN"), failureOf([&] { set->getTextGroup("en_EN"); }));
  EXPECT_EQ(notLoaded("fi_FI"), failureOf([&] { set->getTextGroup("fi_FI"); }));
}

TEST(TextGroupSetTest, ReleaseDropsOneGroupAndRefusesUnlistedLocales) {
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("texts.dat", ve3dpack::textFile(testTable())));
  set->loadTextGroup("en_EN");
  set->releaseTextGroup("fi_FI");  // listed but not loaded: nothing happens
  EXPECT_NE(nullptr, set->getTextGroup("en_EN"));
  set->releaseTextGroup("en_EN");
  EXPECT_EQ(notLoaded("en_EN"), failureOf([&] { set->getTextGroup("en_EN"); }));
  EXPECT_EQ(notPresent("release", "xx"), failureOf([&] { set->releaseTextGroup("xx"); }));
  EXPECT_EQ(notPresent("load", "xx"), failureOf([&] { set->loadTextGroup("xx"); }));
}

TEST(TextGroupSetTest, LoadingTwiceReadsAFreshGroup) {
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("texts.dat", ve3dpack::textFile(testTable())));
  // Holding the first group in a Ptr keeps it alive after the set replaces it, so the second group
  // cannot get the same address and the comparison below means something.
  lang::Ptr<game::TextGroup> first = set->loadTextGroup("en_EN");
  // The miss adds a fourth entry; the count of 3 below shows that the second group came from the
  // file.
  first->get("added");
  game::TextGroup* second = set->loadTextGroup("en_EN");
  EXPECT_NE(first.get(), second);
  EXPECT_EQ(3, second->getTexts().size());
  EXPECT_EQ(second, set->getTextGroup("en_EN"));
}

TEST(TextGroupSetTest, SubChunksInAnyOrderWithLaterListsWinning) {
  // The unknown ZZZZ chunk is skipped, and the second LDAT replaces "old" instead of adding to it.
  // Groups belong to locales by position, so the only TXGP is the group of "x". Its strings pair
  // with the ids as a=1, b=2, a=3, which leaves two entries.
  Bytes file = textFileOf(
      {stringsChunk(tag("LIDS"), {"a", "b", "a"}, true), stringsChunk(tag("ZZZZ"), {"junk"}, false),
       stringsChunk(tag("TXGP"), {"1", "2", "3"}, false), stringsChunk(tag("LDAT"), {"old"}, true),
       stringsChunk(tag("LDAT"), {"x", "y", "z"}, true)});
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("order.dat", file));
  EXPECT_EQ(Strings({"x", "y", "z"}), localesOf(set));
  game::TextGroup* group = set->loadTextGroup("x");
  ASSERT_NE(nullptr, group);
  // An id listed twice keeps the text read last.
  EXPECT_EQ(2, group->getTexts().size());
  EXPECT_EQ(lang::String("3"), group->get("a"));
  // Fewer groups than locales: the rest load as nothing and stay unloaded.
  EXPECT_EQ(nullptr, set->loadTextGroup("y"));
  EXPECT_EQ(notLoaded("y"), failureOf([&] { set->getTextGroup("y"); }));
}

TEST(TextGroupSetTest, GroupBeforeIdsIsRefused) {
  // Listing the locales needs no ids, so openSet succeeds. The missing count of strings matters
  // only when the group is loaded, and that failure must leave "en" unloaded.
  std::string path = writeTestFile("noids.dat", textFileOf({stringsChunk(tag("LDAT"), {"en"}, true),
                                                            stringsChunk(tag("TXGP"), {"t"}, false)}));
  lang::Ptr<game::TextGroupSet> set = openSet(path);
  EXPECT_EQ("Missing LIDS chunk before TXGP chunk in file " + path,
            failureOf([&] { set->loadTextGroup("en"); }));
  EXPECT_EQ(notLoaded("en"), failureOf([&] { set->getTextGroup("en"); }));
}

TEST(TextGroupSetTest, TextChunkOfAnotherVersionListsNothing) {
  // The table is a good one; version 2 alone makes the reader pass over the chunk. A named locale
  // is then refused, while "ALL" over no locales is just null.
  Bytes file = textFileOf({ve3dpack::textBody(testTable())}, 2);
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("v2.dat", file));
  EXPECT_TRUE(set->getLocales().isEmpty());
  EXPECT_EQ(notPresent("load", "en_EN"), failureOf([&] { set->loadTextGroup("en_EN"); }));
  EXPECT_EQ(nullptr, set->loadTextGroup("ALL"));
}

TEST(TextGroupSetTest, FailedLocaleReadKeepsTheLastCompleteList) {
  // Dropping the last byte cuts "b2" short, so the data ends inside the second list. The earlier
  // list {"a"} must survive, not an empty or half-read one.
  Bytes cut = stringsChunk(tag("LDAT"), {"b1", "b2"}, true);
  cut.resize(cut.size() - 1);
  Bytes file = concat(
      {header(0), ve3dpack::versionedChunk(tag("TEXT"), 1, stringsChunk(tag("LDAT"), {"a"}, true)), cut});
  lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(writeTestFile("cut.dat", file).c_str());
  EXPECT_EQ("Unexpected end of file in ByteArrayInputStream.", failureOf([&] { set->loadLocaleCodes(); }));
  EXPECT_EQ(Strings({"a"}), localesOf(set));
}

// Loading the last locale and then the first shows that a load does not depend on where the
// previous one stopped.
TEST(TextGroupSetTest, OlderLayoutFindsGroupsThroughTheirOffsets) {
  ve3dpack::TextTable table = testTable();
  table.locales.push_back("de_DE");
  table.texts.push_back({"Hallo", "Tschuss", "Spiel"});
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("old.dat", ve3dpack::legacyTextFile(table)));
  EXPECT_EQ(Strings({"en_EN", "fi_FI", "de_DE"}), localesOf(set));
  EXPECT_EQ(lang::String("Spiel"), set->loadTextGroup("de_DE")->get("title"));
  EXPECT_EQ(lang::String("Hello"), set->loadTextGroup("en_EN")->get("hello"));
}

TEST(TextGroupSetTest, OlderLayoutNegativeOffsetIsMalformed) {
  BigEndianWriter out;
  // After the first two values come one locale "en", one id "id" and -6 as the offset of the
  // group. The lists read normally, so the refusal comes from loadTextGroup and not from openSet.
  out.int8(0).int32(5).int8(1).utf("en").int16(1).utf("id").int32(-6).utf("text");
  std::string path = writeTestFile("back.dat", out.data());
  lang::Ptr<game::TextGroupSet> set = openSet(path);
  EXPECT_EQ("Malformed VE3D file: " + path, failureOf([&] { set->loadTextGroup("en"); }));
}

TEST(TextGroupSetTest, LocaleCodedAllLoadsAsItself) {
  ve3dpack::TextTable table = testTable();
  // A listed code equal to the keyword is an ordinary locale: the group under "ALL" holds "Hei",
  // the second locale's text, not "Hello" from the first.
  table.locales[1] = "ALL";
  lang::Ptr<game::TextGroupSet> set = openSet(writeTestFile("all.dat", ve3dpack::textFile(table)));
  EXPECT_NE(nullptr, set->loadTextGroup("ALL"));
  EXPECT_EQ(lang::String("Hei"), set->getTextGroup("ALL")->get("hello"));
}

TEST(TextGroupSetTest, TopBitLengthAndNegativeSubChunkSize) {
  // A skip by a size of -4 would move backwards in the file, so the reader must refuse it. The
  // header length with its top bit set is not refused: the list after it is still read.
  Bytes body = concat({stringsChunk(tag("LDAT"), {"en"}, true), chunkHeader(tag("ZZZZ"), -4)});
  Bytes chunk = ve3dpack::versionedChunk(tag("TEXT"), 1, body);
  std::string path = writeTestFile("neg.dat", concat({header(0x80000000LL), chunk}));
  lang::Ptr<game::TextGroupSet> set = new game::TextGroupSet(path.c_str());
  EXPECT_EQ("Malformed VE3D file: " + path, failureOf([&] { set->loadLocaleCodes(); }));
  // The list before the bad size was complete.
  EXPECT_EQ(Strings({"en"}), localesOf(set));
}
