/*
 * Tests that the count stored in an object stays in step with the Ptrs holding it through copies,
 * assignments, moves and use from several threads. The objects are given the address of the test's
 * local `deletions`, and the assertions read it to see when an object has gone. That counter is
 * declared before the Ptrs, so it is still alive when they release their objects at the end of the
 * test.
 */
#include <gtest/gtest.h>
#include <lang/Ptr.h>
#include <thread>
#include <vector>
#include "CountedObject.h"

using lang::Ptr;

namespace {

class Derived : public CountedObject {
 public:
  using CountedObject::CountedObject;
  int m_value = 0;
};

TEST(ObjectTest, CopyStartsUnreferencedAndAssignmentKeepsCount) {
  int deletions = 0;
  Ptr<Derived> original = new Derived(&deletions);
  Ptr<Derived> second = original;
  original->m_value = 5;

  // The copy sits on the stack with no Ptr to it, so it has to start at 0 although its source is
  // held twice.
  Derived copy(*original);
  EXPECT_EQ(0, copy.referenceCount());
  EXPECT_EQ(5, copy.m_value);

  Ptr<Derived> other = new Derived(&deletions);
  *other = *original;
  // Taking over the source's count of 2 would keep this object alive after its one Ptr had gone.
  EXPECT_EQ(1, other->referenceCount());
  EXPECT_EQ(5, other->m_value);
}

TEST(PtrTest, ObjectLivesUntilLastPtrGoes) {
  int deletions = 0;
  // The Ptr itself is on the heap so that `delete first` ends it while `second` still holds the
  // object.
  auto* first = new Ptr<CountedObject>(new CountedObject(&deletions));
  Ptr<CountedObject> second = *first;
  EXPECT_EQ(2, second->referenceCount());
  delete first;
  EXPECT_EQ(0, deletions);
  EXPECT_EQ(1, second->referenceCount());
  second.reset();
  EXPECT_EQ(1, deletions);
}

TEST(PtrTest, AssignmentReleasesOldAndSurvivesSelfAssignment) {
  int deletions = 0;
  Ptr<CountedObject> p = new CountedObject(&deletions);
  Ptr<CountedObject>& alias = p;
  // If the old object were released before the new one is counted, the count would touch 0 here
  // and destroy it.
  p = p.get();
  p = alias;
  EXPECT_EQ(0, deletions);
  EXPECT_EQ(1, p->referenceCount());

  p = new CountedObject(&deletions);
  EXPECT_EQ(1, deletions);
  p = nullptr;
  EXPECT_EQ(2, deletions);
}

TEST(PtrTest, MovesTransferOwnershipWithoutCounting) {
  int deletions = 0;
  Ptr<Derived> source = new Derived(&deletions);
  Ptr<CountedObject> target = new CountedObject(&deletions);
  Ptr<Derived> moved = std::move(source);
  EXPECT_EQ(nullptr, source.get());
  EXPECT_EQ(1, moved->referenceCount());

  target = Ptr<CountedObject>(moved);  // converting copy, then move-assign releases the old target
  EXPECT_EQ(1, deletions);
  EXPECT_EQ(2, moved->referenceCount());
  Ptr<CountedObject>& alias = target;
  target = std::move(alias);
  EXPECT_EQ(2, moved->referenceCount());
}

// Threads share an object through their own Ptrs; a non-atomic count loses updates here.
TEST(PtrTest, CountStaysExactAcrossThreads) {
  int deletions = 0;
  Ptr<CountedObject> shared = new CountedObject(&deletions);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&shared] {
      for (int i = 0; i < 200000; ++i) Ptr<CountedObject> local = shared.get();
    });
  // The joins must come first: the count is back at 1 once the 4 * 200000 temporary references
  // have been dropped.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(1, shared->referenceCount());
  EXPECT_EQ(0, deletions);
  shared.reset();
  EXPECT_EQ(1, deletions);
}

}  // namespace
