// Table memory: every size a table can ask for starts where the lookups expect it and holds all
// its bytes; sizes no block can have are refused, not wrapped round to small blocks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform.h"

TEST(TableMemory, BlocksStartOnCacheLinesAndHugeOnesOnHugePages) {
  constexpr uint64_t kHuge = uint64_t(2) << 20;
  for (uint64_t bytes :
       {uint64_t(0), uint64_t(1), uint64_t(24), uint64_t(48), uint64_t(63), uint64_t(65),
        uint64_t(12288), uint64_t(49152), kHuge - 1, kHuge, kHuge + 1, uint64_t(48) << 20}) {
    void* block = AllocateTableMemory(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(uintptr_t(block) % 64, 0u) << bytes;
    if (bytes >= kHuge) {
      EXPECT_EQ(uintptr_t(block) % kHuge, 0u) << bytes;
    }
    // Every byte asked for is ours (the sanitizer build sees a short block).
    if (bytes) {
      std::memset(block, 0xa5, size_t(bytes));
      EXPECT_EQ(static_cast<unsigned char*>(block)[bytes - 1], 0xa5) << bytes;
    }
    free(block);
  }
}

TEST(TableMemory, SizesPastTheAddressSpaceAreRefused) {
  // Rounded up to their alignment these would wrap to a few bytes.
  for (uint64_t bytes :
       {UINT64_MAX, UINT64_MAX - 63, UINT64_MAX - (uint64_t(2) << 20), uint64_t(PTRDIFF_MAX) + 1})
    EXPECT_EQ(AllocateTableMemory(bytes), nullptr) << bytes;
}
