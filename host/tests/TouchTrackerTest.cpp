/*
 * Checks how pointers become touches with small identities, where identity 0 means the call was
 * refused. A pointer holds its identity from begin() until end() or endAll(), and move() works
 * only in between.
 */
#include <host/TouchTracker.h>

#include <gtest/gtest.h>

namespace {

using host::TouchTracker;

// A shares its first number with B and its second with C, so a tracker comparing just one of them
// would mix them up.
const TouchTracker::Pointer A{1, 10}, B{1, 11}, C{2, 10};

TEST(TouchTrackerTest, GivesTheSmallestFreeIdentityAndReusesIt) {
  TouchTracker tracker;
  EXPECT_EQ(tracker.begin(A, {1, 2}, true).identity, 1);
  EXPECT_EQ(tracker.begin(B, {3, 4}, true).identity, 2);
  EXPECT_EQ(tracker.begin(C, {5, 6}, true).identity, 3);
  EXPECT_EQ(tracker.end(B, {7, 8}).identity, 2);
  // Touches 1 and 3 are still down, so the gap at 2 is filled before 4 is used.
  EXPECT_EQ(tracker.begin(B, {0, 0}, true).identity, 2);
  const host::Touch moved = tracker.move(C, {9, 10});
  EXPECT_EQ(moved.identity, 3);
  EXPECT_EQ(moved.location.x, 9);
}

TEST(TouchTrackerTest, RefusesWhatIsNotATouch) {
  TouchTracker tracker;
  EXPECT_EQ(tracker.move(A, {}).identity, 0);
  EXPECT_EQ(tracker.end(A, {}).identity, 0);
  EXPECT_EQ(tracker.begin(A, {}, false).identity, 1);
  EXPECT_EQ(tracker.begin(A, {}, true).identity, 0);   // already down
  EXPECT_EQ(tracker.begin(B, {}, false).identity, 0);  // one touch at a time
}

TEST(TouchTrackerTest, EndAllGivesEveryTouchAtItsLastLocation) {
  TouchTracker tracker;
  tracker.begin(A, {1, 1}, true);
  tracker.begin(B, {2, 2}, true);
  tracker.move(A, {5, 6});
  const std::vector<host::Touch> ended = tracker.endAll();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0].identity, 1);
  // The moved location, not the 1 it began at.
  EXPECT_EQ(ended[0].location.y, 6);
  EXPECT_EQ(ended[1].identity, 2);
  // After endAll() the pointer is unknown again and identity 1 is free.
  EXPECT_EQ(tracker.move(A, {}).identity, 0);
  EXPECT_EQ(tracker.begin(C, {}, true).identity, 1);
}

}  // namespace
