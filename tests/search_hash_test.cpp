// Transposition table: entry layout, mate-score re-basing, bucket replacement,
// probe results, the PV-move seeding, reset and clear.
#include "search_fixture.h"

using namespace search_test;

namespace {

// Checks the transposition table both through its store and probe calls and by reading the raw
// words in its buckets. The fixture gives each test a fresh table of 256 buckets and builds keys
// whose bucket and fallback slot are known, so a test can say exactly where an entry must lie.
// Store fills in the block state that StoreHashEntry reads; Probe returns the result code and may
// change the window and table_move. The age, the table pointers and block 0 are global, so the
// order in which a test sets them matters.
constexpr int kBucketLog2 = 8;

class HashTest : public ::testing::Test {
 protected:
  // SetPosition comes first because it allocates block 0 on first use. UseHashTables clears the
  // tables and thereby sets hash_age to 0, so the age of 1 has to be set after it. Zeroed path
  // lengths keep moves left by earlier tests out of exact stores.
  void SetUp() override {
    SetPosition("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    UseHashTables(kBucketLog2);
    hash_age = 1;
    block = search_blocks[0];
    for (int p = 0; p < kMaxPly; p++) block->pv_stack[p].pathl = 0;
  }
  void TearDown() override { hash_age = 0; }

  // A key in bucket `bucket` whose always-replace slot is 1 + `high_bit`; `tag`
  // tells keys apart.
  static uint64_t KeyFor(uint64_t bucket, int high_bit, uint64_t tag) {
    // The bucket must stay below 256 or it would run into the slot bit at bit 8. The tag lies
    // above the 32 bits that choose the bucket, so different tags can share one: KeyFor(5, 1, 0xB)
    // means bucket 5 and always slot 2.
    return (tag << 32) | (uint64_t(high_bit) << kBucketLog2) | bucket;
  }
  // Stores for White to move with hash_key = key.
  void Store(uint64_t key, int ply, int depth, int type, int value, int threat = 0,
             MoveWord move = 0) {
    block->pos.hash_key = key;
    block->searched_move[ply] = move;
    // An exact entry gets its move from the principal variation and not from searched_move, so the
    // move is placed there as well; a path length of 0 stands for no move.
    if (type == kHashExact) {
      block->pv_stack[ply].pv_moves[ply] = move;
      block->pv_stack[ply].pathl = uint8_t(move ? ply : 0);
    }
    StoreHashEntry(block, ply, depth, 1, type, value, threat);
  }
  int Probe(uint64_t key, int ply, int depth, int* alpha, int* beta, int* threat) {
    block->pos.hash_key = key;
    return ProbeHashEntry(block, ply, depth, 1, alpha, beta, threat);
  }
  TranspositionEntry& Slot(uint64_t key, int i) {
    return hash_table[(key & 0xffffffffu) & hash_index_mask].entries[i];
  }
  // The check word is the key XORed with the data word, so a second XOR gives the key back.
  static uint64_t KeyOf(const TranspositionEntry& e) { return e.data_word ^ e.key_check; }

  SearchBlock* block;
};

TEST_F(HashTest, EntryLayoutPacksEveryField) {
  // Values are stored with 65536 added, in 17 bits, so -250 becomes 65286. The mate score -32769
  // at ply 9 first moves by 8 to -32777 and is stored as 32759. Depth has 15 bits, enough for
  // 32000.
  struct Case {
    int value, depth, type, threat, age, ply;
    MoveWord move;
    uint64_t stored_value;
  } cases[] = {
      {0, 60, kHashExact, 0, 1, 2, 0x3184, 65536},
      {-250, 180, kHashUpper, 1, 7, 5, 0, 65536 - 250},
      {1234, 32000, kHashExact, 0, 3, 3, 0, 65536 + 1234},
      {-32769, 7777, kHashLower, 1, 5, 9, MakeMove(H7, H8, kPawn, 0, kQueen),
       65536 - 32769 - 8},                                       // mate score re-based by ply-1
      {32760, 120, kHashLower, 0, 2, 4, 0x3FBC, 65536 + 32763},  // 32760 + 3
  };
  for (const Case& c : cases) {
    UseHashTables(kBucketLog2);
    // Set after UseHashTables, which resets the age. Age 7 is also the age of a cleared entry, so
    // in that case it is the depth, 180 against 0, that wins slot 0.
    hash_age = c.age;
    uint64_t key = KeyFor(17, 0, 0xabcdef);
    Store(key, c.ply, c.depth, c.type, c.value, c.threat, c.move);
    const TranspositionEntry& e = Slot(key, 0);
    uint64_t d = e.data_word;
    SCOPED_TRACE(c.value);
    EXPECT_EQ(d & 0x1ffff, c.stored_value);
    EXPECT_EQ((d >> 17) & 0x7fff, uint64_t(c.depth));
    EXPECT_EQ((d >> 32) & 0x1fffff, uint64_t(c.type == kHashUpper ? 0 : c.move));
    EXPECT_EQ((d >> 53) & 0x1f, 0u);
    EXPECT_EQ((d >> 58) & 1, uint64_t(c.threat));
    EXPECT_EQ((d >> 59) & 3, uint64_t(c.type));
    EXPECT_EQ(d >> 61, uint64_t(c.age));
    EXPECT_EQ(e.key_check, key ^ d);
  }
}

TEST_F(HashTest, MateScoresKeepTheirDistanceFromTheNode) {
  // A mate score is stored relative to the node and turned back at the probing ply. In the first
  // case 32758 at ply 4 is stored as 32758 + 3 = 32761, and at ply 2 it reads as 32761 - 1 =
  // 32760. Scores from -32468 to 32468 pass through unchanged.
  struct Case {
    int stored, store_ply, probe_ply, expected;
  } cases[] = {
      {32768 - 10, 4, 2, 32768 - 8},  // mate 6 plies below the node
      {-(32768 - 10), 4, 2, -(32768 - 8)},
      {32768 - 10, 2, 6, 32768 - 14},
      {32469, 1, 5, 32469 - 4},  // just above the mate threshold
      {32468, 3, 9, 32468},      // at the threshold: not a mate score
      {-32468, 3, 9, -32468},
      {517, 7, 2, 517},
  };
  for (const Case& c : cases) {
    UseHashTables(kBucketLog2);
    uint64_t key = KeyFor(3, 1, 0x55);
    Store(key, c.store_ply, 300, kHashExact, c.stored);
    int alpha = -kInfinity, beta = kInfinity, threat = 0;
    EXPECT_EQ(Probe(key, c.probe_ply, 300, &alpha, &beta, &threat), 3) << c.stored;
    EXPECT_EQ(alpha, c.expected) << c.stored << " ply " << c.store_ply << "->" << c.probe_ply;
  }
}

// Black's key is the bitwise complement of White's, so one placement never shares an entry between
// the two sides. Here even the low eight bits differ, 9 against 246.
TEST_F(HashTest, SideToMoveSelectsTheComplementedKey) {
  block->pos.hash_key = KeyFor(9, 0, 0x1234);
  StoreHashEntry(block, 2, 120, 1, kHashExact, 50, 0);
  EXPECT_EQ(TranspositionKey(block, 0), ~TranspositionKey(block, 1));
  int alpha = -100, beta = 100, threat = 0;
  EXPECT_EQ(ProbeHashEntry(block, 2, 120, 1, &alpha, &beta, &threat), 3);
  // The first probe raised alpha to the exact value 50, so it is put back before checking that a
  // miss leaves it alone.
  alpha = -100;
  EXPECT_EQ(ProbeHashEntry(block, 2, 120, 0, &alpha, &beta, &threat), 0);
  EXPECT_EQ(alpha, -100);
}

// Result 3 is an exact score, 5 a table value, 2 an upper bound at or below alpha, 1 a lower bound
// at or above beta, and 0 no help beyond a move. Result 4 advises against a null move: the entry
// is at least 300 - 180 = 120 deep and its value is under beta without being a lower bound. That
// is why depth 120 gives 4 and depth 119 gives 0.
TEST_F(HashTest, ProbeResultsFollowTypeDepthAndWindow) {
  // R is null_depth_min (180) for a side with five piece points at depth 300.
  struct Case {
    const char* what;
    int type, stored_depth, value, threat;
    int depth, alpha, beta;
    int result, alpha_after, beta_after;
    MoveWord move_after;
  } cases[] = {
      {"exact", kHashExact, 300, 40, 0, 300, -100, 100, 3, 40, 100, 0x3184},
      {"table value", kHashExact, kHashTableDepth, 25, 0, 300, -100, 100, 5, 25, 100, 0},
      {"upper cuts", kHashUpper, 300, -150, 0, 300, -100, 100, 2, -150, 100, 0},
      {"lower cuts", kHashLower, 300, 160, 0, 300, -100, 100, 1, -100, 160, 0x3184},
      {"lower inside", kHashLower, 300, 50, 0, 300, -100, 100, 0, -100, 100, 0x3184},
      {"upper inside: no null", kHashUpper, 300, 50, 1, 300, -100, 100, 4, -100, 100, 0},
      {"shallow upper: no null", kHashUpper, 120, -500, 0, 300, -100, 100, 4, -100, 100, 0},
      {"too shallow for null", kHashUpper, 119, -500, 0, 300, -100, 100, 0, -100, 100, 0},
      {"upper above beta", kHashUpper, 120, 200, 0, 300, -100, 100, 0, -100, 100, 0},
      {"shallow exact", kHashExact, 200, 30, 0, 300, -100, 100, 4, -100, 100, 0x3184},
  };
  for (const Case& c : cases) {
    UseHashTables(kBucketLog2);
    uint64_t key = KeyFor(40, 0, 0x77);
    MoveWord move = c.type == kHashUpper || c.stored_depth == kHashTableDepth ? 0 : 0x3184;
    Store(key, 2, c.stored_depth, c.type, c.value, c.threat, move);
    int alpha = c.alpha, beta = c.beta, threat = 0;
    block->hash_probes = 0;
    EXPECT_EQ(Probe(key, 2, c.depth, &alpha, &beta, &threat), c.result) << c.what;
    EXPECT_EQ(alpha, c.alpha_after) << c.what;
    EXPECT_EQ(beta, c.beta_after) << c.what;
    EXPECT_EQ(threat, c.threat) << c.what;
    EXPECT_EQ(block->table_move[2], c.move_after) << c.what;
    EXPECT_EQ(block->hash_probes, 1u);
  }
}

TEST_F(HashTest, ProbeMissClearsTableMoveAndLeavesBounds) {
  // A move left over from an earlier node at this ply must not survive a miss, or it would be
  // tried in the wrong position.
  block->table_move[3] = 0x3184;
  int alpha = -7, beta = 7, threat = 0;
  EXPECT_EQ(Probe(KeyFor(1, 0, 9), 3, 60, &alpha, &beta, &threat), 0);
  EXPECT_EQ(block->table_move[3], 0u);
  EXPECT_EQ(alpha, -7);
  EXPECT_EQ(beta, 7);
}

TEST_F(HashTest, SlotZeroIsKeptByDepthAndAgeAndSpillsIntoTheAlwaysSlots) {
  const uint64_t a = KeyFor(5, 0, 0xA), b = KeyFor(5, 1, 0xB), c = KeyFor(5, 1, 0xC),
                 d = KeyFor(5, 0, 0xD);
  Store(a, 2, 300, kHashLower, 10);
  EXPECT_EQ(KeyOf(Slot(a, 0)), a);
  // Shallower, same age: into the always slot chosen by the new key; slot 0
  // stays.
  Store(b, 2, 120, kHashLower, 20);
  EXPECT_EQ(KeyOf(Slot(a, 0)), a);
  EXPECT_EQ(KeyOf(Slot(a, 2)), b);
  // Deeper: takes slot 0, and the old entry moves to the always slot of its own
  // key.
  Store(c, 2, 360, kHashLower, 30);
  EXPECT_EQ(KeyOf(Slot(a, 0)), c);
  EXPECT_EQ(KeyOf(Slot(a, 1)), a);
  EXPECT_EQ(KeyOf(Slot(a, 2)), b);
  // Equal depth also replaces.
  Store(d, 2, 360, kHashLower, 40);
  EXPECT_EQ(KeyOf(Slot(a, 0)), d);
  // The evicted entry c goes to the slot its own key selects, slot 2, and overwrites b, which is
  // lost.
  EXPECT_EQ(KeyOf(Slot(a, 2)), c);
  // An entry of an older search gives way even to a shallower one.
  hash_age = 2;
  Store(a, 2, 60, kHashLower, 50);
  EXPECT_EQ(KeyOf(Slot(a, 0)), a);
  EXPECT_EQ(KeyOf(Slot(a, 1)), d);
  int alpha = -kInfinity, beta = kInfinity, threat = 0;
  // Result 0 also means a miss, so the hit counter is what proves that d was found in slot 1.
  block->hash_hits = 0;
  EXPECT_EQ(Probe(d, 2, 360, &alpha, &beta, &threat),
            0);  // still found: lower bound 40 < beta
  EXPECT_EQ(block->hash_hits, 1u);
}

// An age different from the current one normally gives up slot 0 at once, but age 0 is exempt and
// is judged by depth. The learned entry of depth 240 holds against 180, while an equal 240 is
// enough to move it to its always slot.
TEST_F(HashTest, EntriesOfAgeZeroLeaveSlotZeroOnlyToDeeperStores) {
  const uint64_t learned = KeyFor(8, 0, 0x1), other = KeyFor(8, 1, 0x2);
  hash_age = 0;  // as position learning loads them
  Store(learned, 2, 240, kHashExact, 90);
  hash_age = 3;
  Store(other, 2, 180, kHashLower, 10);
  EXPECT_EQ(KeyOf(Slot(learned, 0)), learned);
  EXPECT_EQ(KeyOf(Slot(learned, 2)), other);
  Store(other, 2, 240, kHashLower, 10);
  EXPECT_EQ(KeyOf(Slot(learned, 0)), other);
  EXPECT_EQ(KeyOf(Slot(learned, 1)), learned);
}

// The key selects slot 2 for spills. Copying the old version there would push out an unrelated
// entry just to keep a duplicate.
TEST_F(HashTest, RestoringTheSameEntryDoesNotSpill) {
  const uint64_t a = KeyFor(6, 1, 0x3);
  Store(a, 2, 300, kHashLower, 10);
  TranspositionEntry before = Slot(a, 2);
  Store(a, 2, 300, kHashLower, 10);
  EXPECT_EQ(Slot(a, 2).data_word, before.data_word);
  EXPECT_EQ(Slot(a, 2).key_check, before.key_check);
}

TEST_F(HashTest, HalfWrittenEntryReadsAsMiss) {
  const uint64_t a = KeyFor(11, 0, 0x4);
  Store(a, 2, 300, kHashExact, 10);
  // Bit 20 belongs to the depth field and turns 300 into 292, still deep enough for the probe at
  // 60. Only the mismatch with the check word can therefore make it a miss.
  Slot(a, 0).data_word ^= uint64_t(1) << 20;  // another thread's data word, old check word
  int alpha = -100, beta = 100, threat = 0;
  EXPECT_EQ(Probe(a, 2, 60, &alpha, &beta, &threat), 0);
  EXPECT_EQ(alpha, -100);
}

TEST_F(HashTest, ResetKeepsMovesButDropsBounds) {
  const uint64_t a = KeyFor(12, 0, 0x5), b = KeyFor(12, 1, 0x6), learned = KeyFor(13, 0, 0x7);
  Store(a, 2, 300, kHashLower, 500, 1, 0x3184);
  Store(b, 2, 120, kHashExact, -500, 0, 0x3084);
  // Age 0 marks the third entry as learned, which is what lets it keep its exact score through the
  // reset below.
  hash_age = 0;
  Store(learned, 2, 300, kHashExact, 77, 0, 0x3FBC);
  hash_age = 1;
  block->pawn_score_cache.pawn_key = 123;
  ResetHashScores(0);
  EXPECT_EQ(block->pawn_score_cache.pawn_key, 0u);
  // Without the reset, a would cut with 500 against beta 100 and b would return an exact score.
  // Result 0 with the move and threat flag intact shows that only the bounds went.
  struct Case {
    uint64_t key;
    int result;
    MoveWord move;
    int threat;
  } cases[] = {{a, 0, 0x3184, 1}, {b, 0, 0x3084, 0}, {learned, 3, 0x3FBC, 0}};
  for (const Case& c : cases) {
    int alpha = -100, beta = 100, threat = 0;
    EXPECT_EQ(Probe(c.key, 2, 60, &alpha, &beta, &threat), c.result);
    EXPECT_EQ(block->table_move[2], c.move);
    EXPECT_EQ(threat, c.threat);
  }
}

TEST_F(HashTest, PvMoveGoesIntoTheMatchingEntryOrAFreshOne) {
  const uint64_t a = KeyFor(20, 0, 0x8), b = KeyFor(20, 1, 0x9), fresh = KeyFor(21, 1, 0xA);
  Store(a, 2, 300, kHashUpper, -40);
  Store(b, 2, 60, kHashLower, 40, 0, 0x3084);
  // Seeding must rewrite the check word along with the move, since the data word changes;
  // otherwise the probes that follow would miss.
  auto seed = [&](uint64_t key, MoveWord move) {
    block->pos.hash_key = key;
    block->pv_stack[2].pv_moves[2] = move;
    StorePvMoveInHash(block, 2, 1);
  };
  seed(a, 0x3184);
  int alpha = -100, beta = 100, threat = 0;
  EXPECT_EQ(Probe(a, 2, 300, &alpha, &beta, &threat),
            4);  // bound kept, move added
  EXPECT_EQ(block->table_move[2], 0x3184u);
  seed(b, 0x3FBC);
  EXPECT_EQ(Probe(b, 2, 60, &alpha, &beta, &threat), 0);
  EXPECT_EQ(block->table_move[2], 0x3FBCu);
  seed(fresh, 0x3EBC);
  const TranspositionEntry& e = Slot(fresh, 2);
  // A fresh entry goes to the always slot even though slot 0 is free. It holds value 0 (stored as
  // 65536), depth 0, type 0, the move and age 1, so it can supply a move but never a cutoff.
  EXPECT_EQ(e.data_word, 65536u | (uint64_t(0x3EBC) << 32) | (uint64_t(1) << 61));
  EXPECT_EQ(KeyOf(e), fresh);
  EXPECT_EQ(Probe(fresh, 2, 60, &alpha, &beta, &threat), 0);
  EXPECT_EQ(block->table_move[2], 0x3EBCu);
}

TEST_F(HashTest, ClearEmptiesTablesAndResetsAge) {
  const uint64_t a = KeyFor(30, 0, 0xB);
  Store(a, 2, 300, kHashExact, 10);
  pawn_hash_table[5].pawn_key = 99;
  hash_age = 4;
  ClearHashTables();
  EXPECT_EQ(hash_age, 0);
  // A cleared entry is not all zero: its age field is 7, with depth and move 0.
  EXPECT_EQ(Slot(a, 0).data_word, uint64_t(7) << 61);
  EXPECT_EQ(Slot(a, 0).key_check, 0u);
  EXPECT_EQ(pawn_hash_table[5].pawn_key, 0u);
  int alpha = -100, beta = 100, threat = 0;
  EXPECT_EQ(Probe(a, 2, 60, &alpha, &beta, &threat), 0);
}

TEST_F(HashTest, UnallocatedTablesAreNeitherProbedNorStored) {
  // The fixture keeps its own pointers to the memory, so nulling these globals leaks nothing. The
  // expectations do not abort the test, so the pointers are restored at the end even when one
  // fails.
  TranspositionBucket* saved = hash_table;
  PawnScoreEntry* saved_pawns = pawn_hash_table;
  hash_table = nullptr;
  pawn_hash_table = nullptr;
  hash_age = 5;
  ClearHashTables();
  EXPECT_EQ(hash_age, 0);
  Store(KeyFor(1, 0, 1), 2, 300, kHashExact, 10);
  int alpha = -100, beta = 100, threat = 0;
  EXPECT_EQ(Probe(KeyFor(1, 0, 1), 2, 60, &alpha, &beta, &threat), 0);
  ResetHashScores(1);
  StorePvMoveInHash(block, 2, 1);
  hash_table = saved;
  pawn_hash_table = saved_pawns;
}

}  // namespace
