// The block cache: blocks of many table sides through a cache far smaller than they are, short
// last blocks, caches too small to hold a block, and parts of split tables that go missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "egtb_tables.h"

namespace {

constexpr int kKpk = 1, kKqk = 5, kKnnpkp = 283;
constexpr uint64_t kPart = uint64_t(1) << 31;

class EgtbCache : public ::testing::Test {
 protected:
  void SetUp() override {
    egtb_test::InitializeOnce();
    dir = egtb_test::PrivateDirectory("cache");
  }
  void TearDown() override { egtb_test::ForgetTables(); }
  std::string dir;
};

// The entry the test files hold at an index: one value per table side and block.
int8_t EntryAt(int table, int side, uint64_t index) {
  return int8_t(1 + ((table * 2 + side) * 16 + int(index >> 13)) % 120);
}

void WriteBlockFile(const std::string& path, int table, int side, uint64_t entries) {
  std::string bytes(entries, '\0');
  for (uint64_t i = 0; i < entries; i++) bytes[i] = char(EntryAt(table, side, i));
  egtb_test::WriteFile(path, bytes);
}

TEST_F(EgtbCache, ManyTableSidesThroughAFewBlocks) {
  // Four table sides, 29 blocks, a cache of one to three blocks: every read must give its own
  // side's byte however the blocks were evicted before it.
  WriteBlockFile(dir + "/kpk.nbw", kKpk, 0, 81664);
  WriteBlockFile(dir + "/kpk.nbb", kKpk, 1, 84012);
  WriteBlockFile(dir + "/kqk.nbw", kKqk, 0, 25629);
  WriteBlockFile(dir + "/kqk.nbb", kKqk, 1, 28644);
  const struct {
    int table, side;
    uint64_t entries;
  } sides[] = {{kKpk, 0, 81664}, {kKpk, 1, 84012}, {kKqk, 0, 25629}, {kKqk, 1, 28644}};
  for (int blocks = 1; blocks <= 3; blocks++) {
    ASSERT_EQ(egtb_test::UseTables(dir, blocks * kEgtbCacheEntryBytes + 100), 3);
    ASSERT_EQ(cache_entries, uint64_t(blocks));
    std::mt19937_64 random{uint64_t(blocks)};
    int wrong = 0;
    for (int i = 0; i < 3000; i++) {
      const auto& s = sides[random() % 4];
      const uint64_t index = random() % s.entries;
      const int e = EntryAt(s.table, s.side, index);
      if (EgtbProbeIndex(s.table, s.side, index) != 32640 + e) wrong++;
    }
    EXPECT_EQ(wrong, 0) << blocks << " blocks";
  }
}

TEST_F(EgtbCache, AShortLastBlockHoldsNothingPastTheFile) {
  // One cache block: block 0 of kqk's first side, then its last block of 1053 bytes. The bytes
  // after those 1053 are no entries, and never the older block's.
  egtb_test::WriteFile(dir + "/kqk.nbw", std::string(25629, char(9)));
  ASSERT_EQ(egtb_test::UseTables(dir, kEgtbCacheEntryBytes), 3);
  EXPECT_EQ(EgtbCacheRead(kKqk, 0, 0, 2000), 9);
  EXPECT_EQ(EgtbCacheRead(kKqk, 0, 3, 1052), 9);
  EXPECT_EQ(EgtbCacheRead(kKqk, 0, 3, 1053), kEgtbNoValue);
  EXPECT_EQ(EgtbCacheRead(kKqk, 0, 3, 2000), kEgtbNoValue);
  EXPECT_EQ(EgtbCacheRead(kKqk, 0, 0, 2000), 9);  // the file is still read
}

TEST_F(EgtbCache, NoCacheUntilOneBlockFits) {
  egtb_test::WriteFile(dir + "/kqk.nbw", std::string(25629, char(9)));
  for (uint64_t size :
       {uint64_t(0), uint64_t(31), uint64_t(32), uint64_t(8259), kEgtbCacheEntryBytes - 1}) {
    ASSERT_EQ(egtb_test::UseTables(dir, size), 3);
    std::vector<uint8_t> memory(size + 1);
    EXPECT_EQ(EgtbSetupCache(memory.data(), size), 0) << size;
    EXPECT_EQ(EgtbProbeIndex(kKqk, 0, 0), kEgtbNoValue) << size;
  }
  ASSERT_EQ(egtb_test::UseTables(dir, kEgtbCacheEntryBytes), 3);
  EXPECT_EQ(EgtbProbeIndex(kKqk, 0, 0), 32640 + 9);
}

TEST_F(EgtbCache, PartsOfASplitTableAnswerAlone) {
  // knnpkp's first side: parts of 2^31 entries, the last (part 2) shorter. Part 1 is missing
  // from the start; part 0 goes after registration; part 2 keeps answering.
  const uint64_t last_part = 6156616111 - 2 * kPart;
  ASSERT_TRUE(egtb_test::WriteSparsePlain(dir + "/knnpkp.0.nbw", kPart, {{77, std::string(1, 5)}}));
  ASSERT_TRUE(egtb_test::WriteSparsePlain(dir + "/knnpkp.2.nbw", last_part,
                                          {{last_part - 1, std::string(1, 6)}}));
  ASSERT_EQ(egtb_test::UseTables(dir), 6);
  EXPECT_EQ(EgtbProbeIndex(kKnnpkp, 0, kPart + 5), kEgtbNoValue);
  EXPECT_EQ(EgtbProbeIndex(kKnnpkp, 0, 2 * kPart + last_part - 1), 32640 + 6);
  ASSERT_EQ(unlink((dir + "/knnpkp.0.nbw").c_str()), 0);
  EXPECT_EQ(EgtbProbeIndex(kKnnpkp, 0, 77), kEgtbNoValue);
  EXPECT_EQ(EgtbProbeIndex(kKnnpkp, 0, 78), kEgtbNoValue);
  EXPECT_EQ(EgtbProbeIndex(kKnnpkp, 0, 2 * kPart + 8192), 0);
  EXPECT_EQ(EgtbProbeIndex(kKnnpkp, 0, 2 * kPart + last_part - 1), 32640 + 6);
}

}  // namespace
