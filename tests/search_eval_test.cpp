// The evaluation driver with the terms still scoring 0: material imbalances,
// the can-win rules, the lazy exit, trapped and opposite-coloured bishops, and
// the side-to-move sign.
#include "evaluate.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

// Checks how the evaluator corrects the material score for uneven trades and how it caches pawn
// scores. The first test writes piece counts straight into block 0 and calls ScoreMaterial alone;
// the second goes through Evaluate, which loads a FEN, resets the search settings and evaluates at
// ply 1.
TEST(Evaluation, MaterialImbalances) {
  struct Case {
    const char* what;
    int white_minors, white_rooks, white_queens, black_minors, black_rooks, black_queens;
    int adjustment;
  } cases[] = {
      {"minor pieces only", 1, 0, 0, 0, 0, 0, 0},
      {"the exchange up", 1, 1, 0, 1, 0, 0, 120},
      {"queen against two rooks", 0, 0, 1, 0, 2, 0, 60},
      {"two rooks against a queen", 0, 2, 0, 0, 0, 1, -60},
      {"equal", 2, 2, 1, 2, 2, 1, 0},
      {"an extra minor piece", 2, 1, 0, 1, 1, 0, 120},
      {"two minors for a rook", 3, 1, 0, 1, 2, 0, 120},
      {"one minor for a rook", 2, 1, 0, 1, 2, 0, -30},
      {"rook for two minors", 1, 2, 0, 3, 1, 0, -120},
      {"rook for one minor", 1, 2, 0, 2, 1, 0, 30},
      {"three minors for a queen", 3, 0, 0, 0, 0, 1, 120},
      {"queen for three minors", 0, 1, 1, 3, 1, 0, -120},
      {"queen for two minors", 0, 0, 1, 2, 0, 0, 0},
  };
  InitializeTablesOnce();
  SearchBlock* block = search_blocks[0];
  for (const Case& c : cases) {
    BoardState& p = block->pos;
    p.white_pieces = int8_t(3 * c.white_minors + 5 * c.white_rooks + 9 * c.white_queens);
    p.black_pieces = int8_t(3 * c.black_minors + 5 * c.black_rooks + 9 * c.black_queens);
    p.white_minors = int8_t(c.white_minors);
    p.black_minors = int8_t(c.black_minors);
    // A rook counts 1 and a queen 2, so a queen against two rooks is level at 2 to 2 in majors but
    // 9 to 10 in points, and the expected adjustment is +60.
    p.white_majors = int8_t(c.white_rooks + 2 * c.white_queens);
    p.black_majors = int8_t(c.black_rooks + 2 * c.black_queens);
    p.w_queen = c.white_queens ? square_bit[D1] : 0;
    p.b_queen = c.black_queens ? square_bit[D8] : 0;
    // A nonzero base shows that the adjustment is added to the material score and does not replace
    // it.
    p.material_evaluation = 37;
    EXPECT_EQ(ScoreMaterial(block), 37 + c.adjustment) << c.what;
  }
}

int Evaluate(const char* fen, int alpha = -99999, int beta = 99999) {
  int side = SetPosition(fen);
  PrepareSearch(1);
  return EvaluatePosition(search_blocks[0], 1, side, alpha, beta);
}

TEST(Evaluation, PawnEntriesAreCachedAndShared) {
  UseHashTables(8);
  Evaluate("r3k3/5ppp/1p6/8/8/4B3/5PPP/R3K3 w - - 0 1");
  SearchBlock* block = search_blocks[0];
  EXPECT_EQ(block->pawn_score_cache.pawn_key, block->pos.pawn_hash_key);
  // Bit 0 is the h-file and bit 7 the a-file: f, g and h give 0x07, and Black's b-pawn adds 0x40.
  EXPECT_EQ(block->pawn_score_cache.white_pawn_files, 0x07);
  EXPECT_EQ(block->pawn_score_cache.black_pawn_files, 0x47);
  block->pawn_table_probes = block->pawn_table_hits = 0;
  EvaluatePosition(block, 1, 1, -99999, 99999);  // same pawns: the block's cache
  // Key 0 makes the block's own cache miss, so the next hit must come from the shared table.
  // Calling Evaluate here instead would clear that table first.
  block->pawn_score_cache.pawn_key = 0;
  EvaluatePosition(block, 1, 1, -99999, 99999);  // the shared table
  EXPECT_EQ(block->pawn_table_probes, 2u);
  EXPECT_EQ(block->pawn_table_hits, 2u);
}

}  // namespace
