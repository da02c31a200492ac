/*
 * Tests Hashtable by its layout as well as its contents: capacity, order of iteration, and number
 * of overflow pairs. Keys are often chosen to collide, so that one bucket holds a chain whose head
 * lies in the table and whose other pairs are overflow. Those tests stay small, since growth would
 * change the capacity and scatter the chain. Counted objects show when stored values are let go.
 */
#include <gtest/gtest.h>
#include <lang/Hashtable.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <vector>
#include "CountedObject.h"

using lang::Hashtable;
using lang::String;

namespace {

typedef Hashtable<unsigned, int> IntTable;

// Keys that differ by a multiple of 37 share a bucket while the capacity is 37.
const unsigned CAPACITY = 37;

std::vector<unsigned> keysInOrder(const IntTable& table) {
  std::vector<unsigned> keys;
  for (const IntTable::Pair& pair : table) keys.push_back(pair.key);
  return keys;
}

TEST(HashtableTest, LargerIntFollowsPrimesThenOddNumbers) {
  // Each pair is an argument and the next capacity, which is larger than the argument. Past the
  // last prime the results fit adding 129403 and making the sum odd: 200000 gives 329403, and
  // 129403 gives 258806 + 1.
  const int cases[][2] = {{0, 37},          {36, 37},         {37, 67},        {65543, 129403},
                          {129402, 129403}, {129403, 258807}, {200000, 329403}};
  for (const auto& c : cases) EXPECT_EQ(c[1], lang::Hashtable_getLargerInt(c[0])) << c[0];
}

TEST(HashtableTest, HashCodes) {
  lang::Hash<String> hash;
  // The hash multiplies by 31 and adds the next character: "ab" is 97 * 31 + 98 = 3105. Characters
  // count as signed, so 0xE9 adds -23.
  EXPECT_EQ(0, hash(""));
  EXPECT_EQ(97, hash("a"));
  EXPECT_EQ(3105, hash("ab"));
  EXPECT_EQ(-23, hash("\xE9"));
  EXPECT_EQ(97 * 31 - 23, hash("a\xE9"));
  EXPECT_EQ(1000, lang::Hash<unsigned short>()(1000));
  EXPECT_EQ(-1, lang::Hash<unsigned>()(0xFFFFFFFFu));
}

TEST(HashtableTest, GrowsBeforeSearchWhenOneMoreWouldReachLimit) {
  IntTable table;
  EXPECT_EQ(0, table.capacity());
  // The limit at capacity 37 is 27. Adding the last key checks 25 + 1 and passes; the next index
  // checks 26 + 1 and grows the table before it looks for key 5.
  for (unsigned key = 0; key < 26; ++key) table[key] = static_cast<int>(key) + 100;
  EXPECT_EQ(37, table.capacity());
  table[5] += 1;  // an existing key still triggers the growth
  EXPECT_EQ(67, table.capacity());
  EXPECT_EQ(26, table.size());
  for (unsigned key = 0; key < 26; ++key) EXPECT_EQ(static_cast<int>(key) + 100 + (key == 5), table.get(key));
}

TEST(HashtableTest, IteratesBucketsInOrderNewestOverflowFirst) {
  IntTable table;
  // Keys 1, 38 and 75 share bucket 1. The first is the head and each later one is linked right
  // behind it, which gives 1, 75, 38.
  for (unsigned key : {2u, 1u, 1 + CAPACITY, 1 + 2 * CAPACITY, 36u}) table[key] = 0;
  EXPECT_EQ((std::vector<unsigned>{1, 1 + 2 * CAPACITY, 1 + CAPACITY, 2, 36}), keysInOrder(table));
  EXPECT_EQ(2, table.overflowCount());

  // The first removal takes out an overflow pair, the second only empties the head. Key 38 hangs
  // behind that empty head and must still be found.
  table.remove(1 + 2 * CAPACITY);
  table.remove(1);
  EXPECT_EQ((std::vector<unsigned>{1 + CAPACITY, 2, 36}), keysInOrder(table));
  EXPECT_FALSE(table.containsKey(1));
  EXPECT_TRUE(table.containsKey(1 + CAPACITY));
}

TEST(HashtableTest, RemovedHeadIsReusedWithoutAllocating) {
  IntTable table;
  table[1] = 10;
  table.remove(1);
  // Key 38 falls into the same bucket and takes the emptied head, so no overflow pair is needed.
  table[1 + CAPACITY] = 20;
  EXPECT_EQ(0, table.overflowCount());
  EXPECT_EQ((std::vector<unsigned>{1 + CAPACITY}), keysInOrder(table));
  EXPECT_EQ(1, table.size());
}

// clear keeps every pair; a new key takes the last free pair of its chain.
TEST(HashtableTest, ClearKeepsPairsForReuse) {
  IntTable table;
  for (unsigned key : {1u, 1 + CAPACITY, 1 + 2 * CAPACITY}) table[key] = 1;
  table.clear();
  EXPECT_EQ(0, table.size());
  EXPECT_TRUE(table.begin() == table.end());

  table[1 + 3 * CAPACITY] = 2;  // chain: free head, free, free -> takes the tail pair
  table[1] = 3;                 // chain: free head, free, used -> takes the middle pair
  EXPECT_EQ(2, table.overflowCount());
  // Key 1 comes first although it was added later, because the middle pair precedes the tail in
  // the chain.
  EXPECT_EQ((std::vector<unsigned>{1, 1 + 3 * CAPACITY}), keysInOrder(table));
}

TEST(HashtableTest, LookupNeverInsertsButIndexDoes) {
  Hashtable<String, String> table;
  EXPECT_EQ(String(), table.get("missing"));  // no buckets yet
  EXPECT_FALSE(table.containsKey("missing"));
  table.remove("missing");

  table["present"] = "value";
  EXPECT_EQ(String(), table.get("missing"));
  EXPECT_EQ(1, table.size());
  EXPECT_EQ(String("value"), table.get("present"));

  // Indexing stores a default value for an absent key, so reading this way changes the size; get
  // gives an equal value without storing it.
  EXPECT_EQ(String(), table["missing"]);
  EXPECT_EQ(2, table.size());
  EXPECT_TRUE(table.containsKey("missing"));
}

TEST(HashtableTest, ValuesAreReleasedByRemoveClearAndDestruction) {
  int deletions = 0;
  {
    Hashtable<unsigned, lang::Ptr<CountedObject>> table;
    // The six keys are multiples of 37 and share bucket 0. Removing key 0 empties the head and
    // removing 111 hits an overflow pair; either way the object must be deleted at once, not when
    // the pair is reused.
    for (unsigned key = 0; key < 6; ++key) table[key * CAPACITY] = new CountedObject(&deletions);
    table.remove(0);
    EXPECT_EQ(1, deletions);
    table.remove(CAPACITY * 3);
    EXPECT_EQ(2, deletions);
    table.clear();
    EXPECT_EQ(6, deletions);
    table[1] = new CountedObject(&deletions);
    table[1 + CAPACITY] = new CountedObject(&deletions);
  }
  EXPECT_EQ(8, deletions);
}

TEST(HashtableTest, CopiesAreDeep) {
  IntTable source;
  for (unsigned key : {1u, 1 + CAPACITY, 5u}) source[key] = static_cast<int>(key);
  // Keys 1 and 38 form a chain, so the copy has to duplicate overflow pairs as well as the
  // buckets.
  IntTable copy(source);
  copy[5] = -1;
  EXPECT_EQ(5, source.get(5));
  EXPECT_EQ(3, copy.size());
  EXPECT_EQ(source.capacity(), copy.capacity());
  EXPECT_EQ(1 + static_cast<int>(CAPACITY), copy.get(1 + CAPACITY));

  // Assigning an empty table also drops the buckets, back to capacity 0.
  copy = IntTable();
  EXPECT_EQ(0, copy.capacity());
  EXPECT_FALSE(copy.containsKey(1));
  IntTable& alias = source;
  // Assigning a table to itself must not clear it before copying.
  source = alias;
  EXPECT_EQ(3, source.size());
}

}  // namespace
