/*
 * Checks how ByteTempBuffer takes scratch memory from the arena in lang_Globals and gives it back.
 * The arena behaves as a stack: a constructor takes the next bytes and a slot, and a destructor
 * gives them back once no buffer above is live. The tests watch this through used() and
 * slotCount(), so scopes and the order of release are part of what is tested. A request that finds
 * too few bytes or no slot goes to the heap and leaves both counters alone. The store is global,
 * so the counts hold only from the fixture's reset onwards.
 */
#include <lang/GlobalStorage.h>
#include <lang/OutOfMemoryException.h>
#include <lang/TempBuffer.h>
#include <lang/lang_Globals.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using lang::ByteTempBuffer;
using lang::lang_Globals;

namespace {

class TempBufferTest : public testing::Test {
 protected:
  // Every test starts from a fresh, empty arena.
  void SetUp() override { lang_Globals::init(); }

  static lang_Globals& store() { return lang_Globals::get(); }

  // Fills a buffer completely, so a buffer overlapping another or running past its block shows
  // up under the address sanitizer or in the neighbour's contents.
  static void fill(const ByteTempBuffer& b, unsigned char value) { std::memset(b.data(), value, b.size()); }
};

TEST_F(TempBufferTest, StoreAppearsOnFirstUse) {
  // The fixture has already made a store, so it must go before the buffer below can be the one to
  // create it. Nulling the pointer matters as much as the delete: a stale address would not look
  // like a missing store.
  delete lang::GlobalStorage::sm_instance.m_langGlobals;
  lang::GlobalStorage::sm_instance.m_langGlobals = nullptr;
  {
    ByteTempBuffer b(1);
    ASSERT_NE(nullptr, lang::GlobalStorage::sm_instance.m_langGlobals);
    EXPECT_EQ(65536, store().arenaSize());
    EXPECT_EQ(16, store().used());
  }
  EXPECT_EQ(0, store().used());
}

TEST_F(TempBufferTest, SizesRoundUpToSixteen) {
  const struct {
    int request;
    // The request rounded up to a multiple of 16: 17 gives 32, and 65535 gives 65536, which fills
    // the arena exactly and must still be served from it.
    int taken;
  } cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {4096, 4096}, {65535, 65536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // The buffer dies at the end of each pass, so the counters show this one request and not a
    // running total.
    ByteTempBuffer b(c.request);
    EXPECT_EQ(c.taken, b.size());
    EXPECT_EQ(c.taken, store().used());
    EXPECT_EQ(1, store().slotCount());
  }
  EXPECT_EQ(0, store().used());
  EXPECT_EQ(0, store().slotCount());
}

TEST_F(TempBufferTest, ConsecutiveBuffersAreSixteenApartAndAligned) {
  for (int n = 1; n <= 16; ++n) {
    ByteTempBuffer first(n);
    ByteTempBuffer second(n);
    // Sizes 1 to 16 all round up to one 16-byte unit, so the distance is 16 whatever n is.
    EXPECT_EQ(first.data() + 16, second.data()) << n;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first.data()) % 16) << n;
  }
}

TEST_F(TempBufferTest, OutOfOrderReleaseWaitsForTheTopBuffer) {
  // Held by pointer so that the test can choose the order of release; plain locals would always go
  // in reverse order of construction.
  auto first = std::make_unique<ByteTempBuffer>(16);
  auto second = std::make_unique<ByteTempBuffer>(32);
  auto third = std::make_unique<ByteTempBuffer>(48);
  EXPECT_EQ(96, store().used());

  // The third buffer still lies above these 32 bytes, so neither counter may move yet: 16 + 32 +
  // 48 stays 96.
  second.reset();
  EXPECT_EQ(96, store().used());
  EXPECT_EQ(3, store().slotCount());

  third.reset();  // gives back its own bytes and those of the second
  EXPECT_EQ(16, store().used());
  EXPECT_EQ(1, store().slotCount());

  first.reset();
  EXPECT_EQ(0, store().used());
  EXPECT_EQ(0, store().slotCount());
}

TEST_F(TempBufferTest, ZeroSizeTakesAndReleasesASlot) {
  {
    // An empty buffer still occupies a slot and has an address, unlike the default-constructed one
    // further down, which never touches the store.
    ByteTempBuffer empty(0);
    EXPECT_NE(nullptr, empty.data());
    EXPECT_EQ(0, store().used());
    EXPECT_EQ(1, store().slotCount());
  }
  EXPECT_EQ(0, store().slotCount());

  ByteTempBuffer none;
  EXPECT_EQ(nullptr, none.data());
  EXPECT_EQ(0, store().slotCount());
}

TEST_F(TempBufferTest, RequestsBeyondTheArenaComeFromTheHeap) {
  // Array elements are destroyed last to first, which suits the arena's stack order.
  ByteTempBuffer rows[3] = {ByteTempBuffer(20 * 1024), ByteTempBuffer(20 * 1024), ByteTempBuffer(20 * 1024)};
  EXPECT_EQ(3 * 20 * 1024, store().used());

  {
    ByteTempBuffer fourthRow(20 * 1024);  // 4 KB left in the arena
    ByteTempBuffer large(100 * 1024);     // larger than the whole arena
    EXPECT_EQ(20 * 1024, fourthRow.size());
    EXPECT_EQ(100 * 1024, large.size());
    EXPECT_EQ(3 * 20 * 1024, store().used());
    EXPECT_EQ(3, store().slotCount());

    for (int i = 0; i < 3; ++i) fill(rows[i], static_cast<unsigned char>(i));
    fill(fourthRow, 0xA0);
    fill(large, 0xB0);
    // The last byte borders the next block, so it is the first to change if a neighbour was
    // written from too low an address.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i, rows[i].data()[rows[i].size() - 1]);

    // The arena still serves what fits while heap buffers are live.
    ByteTempBuffer small(100);
    // 100 rounds up to 112, which fits in the 4096 bytes left.
    EXPECT_EQ(3 * 20 * 1024 + 112, store().used());
  }
  // Of the three buffers that just ended, only the small one had arena bytes and a slot to give
  // back.
  EXPECT_EQ(3 * 20 * 1024, store().used());
  EXPECT_EQ(3, store().slotCount());
}

TEST_F(TempBufferTest, BuffersBeyondTheSlotLimitComeFromTheHeap) {
  std::vector<std::unique_ptr<ByteTempBuffer>> live;
  // At 16 bytes apiece the slots run out before the bytes do, so the next request is turned away
  // by the slot limit alone.
  for (int i = 0; i < lang_Globals::MAX_BUFFERS; ++i) {
    live.push_back(std::make_unique<ByteTempBuffer>(16));
    fill(*live.back(), 0);
  }
  EXPECT_EQ(lang_Globals::MAX_BUFFERS, store().slotCount());

  {
    ByteTempBuffer extra(16);
    fill(extra, 0xFF);
    EXPECT_EQ(lang_Globals::MAX_BUFFERS, store().slotCount());
    EXPECT_EQ(16 * lang_Globals::MAX_BUFFERS, store().used());
    for (const auto& b : live) EXPECT_EQ(0, b->data()[0]);

    live.pop_back();  // the arena's top goes back while the heap buffer is still live
    EXPECT_EQ(lang_Globals::MAX_BUFFERS - 1, store().slotCount());
  }
  // The heap buffer ended after the arena's top had changed; its destructor must not release a
  // slot that belongs to another buffer.
  EXPECT_EQ(lang_Globals::MAX_BUFFERS - 1, store().slotCount());
  EXPECT_EQ(16 * (lang_Globals::MAX_BUFFERS - 1), store().used());

  while (!live.empty()) live.pop_back();
  EXPECT_EQ(0, store().used());
  EXPECT_EQ(0, store().slotCount());
}

TEST_F(TempBufferTest, NegativeSizeIsRefused) {
  EXPECT_THROW(ByteTempBuffer(-1), lang::OutOfMemoryException);
  EXPECT_THROW(ByteTempBuffer(-100), lang::OutOfMemoryException);
  // The exception leaves the constructor, so no destructor will run to undo anything: a refused
  // request must not have touched the counters.
  EXPECT_EQ(0, store().used());
  EXPECT_EQ(0, store().slotCount());
}

}  // namespace
