// The search with tables: exact values at the root and below captures, one and two search
// threads reading through one small cache, and the swindle at a drawn root.
#include <gtest/gtest.h>

#include <string>

#include "egtb_tables.h"
#include "root_search_fixture.h"

namespace {

class EgtbSearch : public EngineSearchTest {
 protected:
  void SetUp() override {
    EngineSearchTest::SetUp();
    draw_score[0] = draw_score[1] = 0;
    clock_kind = 1;
    max_thread_group = 2;
    min_thread_depth = 120;
    split_at_root = 1;
    swindle_mode = 1;
  }
  void TearDown() override {
    StopHelperThreads(0);
    max_threads = 0;
    min_thread_depth = 180;
    swindle_mode = 1;
    egtb_test::ForgetTables();
    EngineSearchTest::TearDown();
  }
};

TEST_F(EgtbSearch, TheRootOfATableWinPlaysItsFastestMate) {
  // Mate in 10 (the longest of king and queen): the search's score is the table's, and the move
  // played keeps mate in 10.
  ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables()), 3);
  SetUpFen("8/8/8/5k2/8/8/1Q6/K7 w - - 0 1");
  EXPECT_EQ(ThinkToDepth(6), 32768 - 2 * 10);
  const MoveWord move = block->pv_stack[0].pv_moves[1];
  ASSERT_TRUE(IsMoveLegal(block, 1, 1, move));
  ApplyMove(block, 1, move, 1);
  int reply = 0;
  ASSERT_TRUE(EgtbLookupScore(block, 2, 0, &reply));
  EXPECT_EQ(reply, 2 * 9 - 32768);
  UndoMove(block, 1, move, 1);
}

TEST_F(EgtbSearch, CapturesIntoATableAreValuedExactly) {
  // Four men, tables of three: the capture of the knight reaches king and rook against king.
  ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables()), 3);
  SetUpFen("8/8/8/3k4/8/8/4K3/R6n w - - 0 1");
  const int value = ThinkToDepth(5);
  EXPECT_GT(value, kMateThreshold);
  EXPECT_GT(block->egtb_hit_count, 0u);
  EXPECT_EQ(MoveTo(block->pv_stack[0].pv_moves[1]), H1);
}

TEST_F(EgtbSearch, TwoThreadsReadTablesThroughOneSmallCache) {
  // Both threads probe at once through a cache of two blocks of compressed files: every miss
  // reads and decodes under the cache's lock. The result is that of one thread.
  ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables(true), 2 * kEgtbCacheEntryBytes), 3);
  const char* fens[] = {"8/8/8/3k4/8/8/4K3/R6n w - - 0 1", "8/2k5/8/8/3P4/8/1n6/2K5 w - - 0 1",
                        "8/8/3k4/8/8/1q6/3K4/2R5 w - - 0 1"};
  for (const char* fen : fens) {
    int values[2];
    for (int threads : {1, 2}) {
      SetUpFen(fen);
      max_threads = threads;
      values[threads - 1] = ThinkToDepth(9);
      EXPECT_GT(block->egtb_hit_count, 0u) << fen;
    }
    // Mate scores and table values are exact: both thread counts agree on them.
    if (values[0] > kMateThreshold || values[0] < -kMateThreshold) {
      EXPECT_EQ(values[1], values[0]) << fen;
    }
  }
}

TEST_F(EgtbSearch, ADrawnRootAheadInMaterialTriesForASwindle) {
  // A rook's pawn with the defending king in front of it: a table draw with White a pawn ahead.
  ASSERT_EQ(egtb_test::UseTables(egtb_test::ThreeManTables()), 3);
  SetUpFen("k7/8/8/8/8/8/P7/K7 w - - 0 1");
  ThinkToDepth(6);
  EXPECT_EQ(root_is_table_draw, 1);
  EXPECT_EQ(egtb_piece_limit, 0);  // no probes below the root: the search plays for a win
  swindle_mode = 0;
  SetUpFen("k7/8/8/8/8/8/P7/K7 w - - 0 1");
  // The table's draw, one better for the side ahead in material.
  EXPECT_EQ(ThinkToDepth(6), 1);
  EXPECT_EQ(egtb_piece_limit, 3);
}

}  // namespace
