#include <lang/HeapSettings.h>

#include <gtest/gtest.h>

#include <malloc.h>
#include <cstdlib>
#include <cstring>

namespace {

// The test program never calls ve_keepHeapMemory: the settings must already be in force, as in
// every program. Without them glibc maps a block this large on its own and unmaps it when freed.
TEST(HeapSettingsTest, LargeBlocksComeFromTheHeapAndStayThereWhenFreed) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's allocator stands in for glibc's, whose settings these are";
#endif
  const size_t size = size_t(8) << 20;
  ASSERT_LT(size, lang::HEAP_MMAP_THRESHOLD);
  const struct mallinfo2 before = mallinfo2();
  void* block = std::malloc(size);
  ASSERT_NE(nullptr, block);
  std::memset(block, 1, size);
  const struct mallinfo2 during = mallinfo2();
  EXPECT_EQ(before.hblks, during.hblks) << "the block has a mapping of its own";
  std::free(block);
  const struct mallinfo2 after = mallinfo2();
  EXPECT_EQ(during.arena, after.arena) << "freeing the block gave heap memory back";
  EXPECT_GE(after.fordblks, size);
}

}  // namespace
