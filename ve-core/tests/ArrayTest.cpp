/*
 * Checks how lang::Array grows, inserts, removes, resizes, swaps and copies. The helpers build
 * arrays from lists and turn them into vectors, so one comparison covers the whole contents. Some
 * tests read data() past size() but within the capacity, to see that vacated slots were reset.
 */
#include <gtest/gtest.h>
#include <lang/Array.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <vector>
#include "CountedObject.h"

using lang::Array;
using lang::String;

namespace {

// Larger than 32 bytes, so the first growth makes room for a single element.
struct Big {
  char bytes[40] = {};
};

template <class T>
std::vector<int> capacitiesWhileAdding(int count) {
  Array<T> array;
  std::vector<int> capacities;
  for (int i = 0; i < count; ++i) {
    array.add(T());
    capacities.push_back(array.capacity());
  }
  return capacities;
}

std::vector<int> toVector(const Array<int>& array) {
  return std::vector<int>(array.begin(), array.end());
}

Array<int> arrayOf(std::initializer_list<int> values) {
  Array<int> array;
  for (int value : values) array.add(value);
  return array;
}

// Growth covers at least 32 bytes, then doubles.
TEST(ArrayTest, GrowthCoversThirtyTwoBytesThenDoubles) {
  // 32 bytes hold eight ints; the ninth add doubles that to 16.
  EXPECT_EQ((std::vector<int>{8, 8, 8, 8, 8, 8, 8, 8, 16}), capacitiesWhileAdding<int>(9));
  EXPECT_EQ(24u, sizeof(String));
  // One 24-byte String falls short of 32 bytes, so growth starts at two.
  EXPECT_EQ((std::vector<int>{2, 2, 4, 4, 8}), capacitiesWhileAdding<String>(5));
  EXPECT_EQ((std::vector<int>{1, 2, 4}), capacitiesWhileAdding<Big>(3));

  Array<int> array;
  // A request beyond the usual growth is met exactly; one element more then doubles 100 to 200.
  array.resize(100);
  EXPECT_EQ(100, array.capacity());
  array.resize(101);
  EXPECT_EQ(200, array.capacity());
}

TEST(ArrayTest, SwapExchangesTheStorageItself) {
  Array<int> small = arrayOf({1, 2});
  Array<int> large;
  large.resize(100, 7);
  const int* smallData = small.data();
  const int* largeData = large.data();
  small.swap(large);
  // Equal pointers show that the buffers changed hands and no element was copied.
  EXPECT_EQ(largeData, small.data());
  EXPECT_EQ(smallData, large.data());
  EXPECT_EQ(100, small.size());
  EXPECT_EQ(100, small.capacity());
  EXPECT_EQ((std::vector<int>{1, 2}), toVector(large));
}

TEST(ArrayTest, AddingOwnElementWhileFullStoresItsValue) {
  const String first("first element, longer than inline");
  const String second("second element, longer than inline");
  Array<String> array;
  array.add(first);
  array.add(second);
  array.add(array[0]);
  array.add(array[1]);
  // Being full forces the next add to grow while its argument still refers to an element in the
  // old storage.
  ASSERT_EQ(array.size(), array.capacity());
  array.add(0, array[1]);
  ASSERT_EQ(5, array.size());
  // The inserted copy of second shifts the alternating pattern, so even indexes now hold second.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i % 2 ? first : second, array[i]) << i;
}

TEST(ArrayTest, AddAtIndexMovesLaterElementsUp) {
  Array<int> array = arrayOf({1, 2, 3, 4, 5, 6, 7, 8});
  // The eight elements fill the capacity, so this insertion grows the storage and shifts in one
  // call.
  array.add(0, 10);
  EXPECT_EQ(16, array.capacity());
  array.add(3, 20);
  // An index equal to size() appends.
  array.add(array.size(), 30);
  EXPECT_EQ((std::vector<int>{10, 1, 2, 20, 3, 4, 5, 6, 7, 8, 30}), toVector(array));
}

TEST(ArrayTest, RemoveKeepsOrderAndReleasesFormerLast) {
  int deletions = 0;
  Array<lang::Ptr<CountedObject>> objects;
  objects.add(new CountedObject(&deletions));
  lang::Ptr<CountedObject> kept = objects[0];
  objects.add(new CountedObject(&deletions));
  objects.remove(0);
  EXPECT_EQ(1, objects.size());
  // kept still holds the first object, so removing its slot deletes nothing.
  EXPECT_EQ(0, deletions);
  objects.remove(0);
  // The second object had moved down to slot 0. It is deleted only if its former slot 1 let go of
  // it as well.
  EXPECT_EQ(1, deletions);
  EXPECT_EQ(1, kept->referenceCount());

  Array<int> array = arrayOf({1, 2, 3, 4});
  array.remove(1);
  EXPECT_EQ((std::vector<int>{1, 3, 4}), toVector(array));
  EXPECT_EQ(0, array.data()[3]);
}

TEST(ArrayTest, ResizeResetsDroppedAndFillsNew) {
  Array<int> array = arrayOf({1, 2, 3, 4});
  array.resize(2);
  // Slots 2 and 3 lie past the new size, but the capacity still covers them.
  EXPECT_EQ(0, array.data()[2]);
  EXPECT_EQ(0, array.data()[3]);
  array.resize(5, 7);
  EXPECT_EQ((std::vector<int>{1, 2, 7, 7, 7}), toVector(array));

  Array<String> strings;
  strings.add("fill value, longer than inline");
  strings.add("x");
  strings.resize(4, strings[0]);  // fill is copied before the storage moves
  EXPECT_EQ(String("fill value, longer than inline"), strings[3]);
}

TEST(ArrayTest, CopiesAreDeep) {
  Array<String> source;
  source.add("a");
  source.add("b");
  Array<String> copy(source);
  copy[0] = "changed";
  EXPECT_EQ(String("a"), source[0]);

  Array<String> target;
  for (const char* text : {"x", "y", "z"}) target.add(text);
  target = source;
  EXPECT_EQ(2, target.size());
  EXPECT_EQ(String("b"), target[1]);
  // The target had three elements; assigning two must reset the third slot, not leave "z" there.
  EXPECT_EQ(String(), target.data()[2]);
}

}  // namespace
