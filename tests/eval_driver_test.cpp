// The evaluation driver: the can-win rules and clamps, the lazy exit and its
// shared margins, the driver's own terms (outside and split passers, the
// king's file in pawn endings, trapped and opposite-coloured bishops), and the
// pawn-score caches every block drops when the tables change.
#include <thread>
#include <vector>

#include "eval_test_support.h"

using namespace eval_test;

namespace {

using EvaluationDriver = EvaluationTest;

// Each row is evaluated at ply 1 from the side to move's view, so a White draw value of 9 comes
// back as 9 with White to move and as -9 with Black to move. The first two rows also pin the
// rounding: 330 / 4 gives 82 and, seen from Black, -82, not the -83 that rounding -330 / 4 down
// would give.
TEST_F(EvaluationDriver, CanWinRulesClampsAndLazyExit) {
  struct Case {
    const char* what;
    const char* fen;
    int draw_white;  // draw_score[1]; draw_score[0] is its negation
    // A window of -99999 to 99999 lets the exact score through. The last two rows use narrow
    // windows, where the expected result is the bound itself.
    int alpha, beta, expected;
  } cases[] = {
      // 300 + (90 - 15 x 7 + 45) = 330, a quarter of it rounded down.
      {"knight alone cannot win: a quarter", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 0, -99999, 99999,
       82},
      {"the same seen from Black", "4k3/8/8/8/8/8/8/4KN2 b - - 0 1", 0, -99999, 99999, -82},
      {"kings only", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, -99999, 99999, 0},
      {"rook and knight against rook and pawn: held to the draw value",
       "r3k3/4p3/8/8/8/8/8/R3KN2 w - - 0 1", 9, -99999, 99999, 9},
      {"a pawn ending won by rule returns the draw value at once", "6k1/8/8/8/7P/8/8/K7 b - - 0 1",
       9, -99999, 99999, -9},
      {"far above beta returns beta", "r3k3/pppppppp/8/8/8/8/PPPPPPPP/RQ2K3 w - - 0 1", 0, -100,
       100, 100},
      {"far below alpha returns alpha", "r3k3/pppppppp/8/8/8/8/PPPPPPPP/RQ2K3 b - - 0 1", 0, 100,
       200, 100},
  };
  for (const Case& c : cases) {
    const int side = SetUpEvaluation(c.fen);
    draw_score[1] = c.draw_white;
    draw_score[0] = -c.draw_white;
    EXPECT_EQ(EvaluatePosition(search_blocks[0], 1, side, c.alpha, c.beta), c.expected) << c.what;
  }
  // The draw values are globals, so they go back to zero before the evaluation below and before
  // other tests run in the same process.
  draw_score[0] = draw_score[1] = 0;
  // The window of the "score" command never takes the exit.
  const int full = EvaluateFen("r3k3/pppppppp/8/8/8/8/PPPPPPPP/RQ2K3 w - - 0 1");
  // White is a queen ahead here, as in the lazy-exit rows that returned 100. A result above 700
  // shows that the score was worked out in full and not cut off at such a bound.
  EXPECT_GT(full, 700);
  EXPECT_NE(full, 99999);
}

// The penalty is from White's view whoever is to move: -175 for a trapped white bishop, +175 for a
// black one. Each side pays at most once, so two trapped white bishops still give -175, and one on
// each side gives -175 + 175 = 0.
TEST_F(EvaluationDriver, TrappedBishopsCost175Once) {
  struct Case {
    const char* what;
    const char* fen;
    int expected;
  } cases[] = {
      {"a7 behind b6", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -175},
      {"b8 behind c7", "1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", -175},
      {"h7 behind g6", "4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", -175},
      {"g8 behind f7", "4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", -175},
      {"two trapped count once", "4k3/B6B/1p4p1/8/8/8/8/4K3 w - - 0 1", -175},
      {"a7 without the pawn", "4k3/B7/8/1p6/8/8/8/4K3 w - - 0 1", 0},
      {"a white pawn does not trap", "4k3/B7/1P6/8/8/8/8/4K3 w - - 0 1", 0},
      {"Black's a2 behind b3", "4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", 175},
      {"Black's b1 behind c2", "4k3/8/8/8/8/8/2P5/1b2K3 w - - 0 1", 175},
      {"Black's h2 behind g3", "4k3/8/8/8/8/6P1/7b/4K3 w - - 0 1", 175},
      {"Black's g1 behind f2", "4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", 175},
      {"one of each", "4k3/B7/1p6/8/8/6P1/7b/4K3 w - - 0 1", 0},
  };
  for (const Case& c : cases) {
    SetUpEvaluation(c.fen);
    EXPECT_EQ(ScoreTrappedBishops(search_blocks[0]->pos), c.expected) << c.what;
  }
}

// With only bishops left, the score is divided and rounded down: 25 / 4 gives 6, -25 / 4 gives -7
// and -301 / 2 gives -151. With rooks on and White three pawns up, the result lies midway between
// score and material: (199 + 300) / 2 gives 249 and (401 + 300) / 2 gives 350.
TEST_F(EvaluationDriver, OppositeBishopsScaleTheScore) {
  struct Case {
    const char* what;
    const char* fen;
    // The score is handed in directly and need not be what the position would evaluate to; the
    // position only decides which scaling applies.
    int score, expected;
  } cases[] = {
      {"bishops only, small edge: a quarter", "4k3/pp2b3/8/8/8/8/PPP5/4KB2 w - - 0 1", 25, 6},
      {"a quarter rounds toward minus infinity", "4k3/pp2b3/8/8/8/8/PPP5/4KB2 w - - 0 1", -25, -7},
      {"bishops only, big edge: a half", "4k3/4b3/8/8/8/8/PPP5/4KB2 w - - 0 1", -301, -151},
      {"more pieces, big edge: half the excess", "r3k3/4b3/8/8/8/8/PPP5/R3KB2 w - - 0 1", 199, 249},
      {"more pieces, above the material", "r3k3/4b3/8/8/8/8/PPP5/R3KB2 w - - 0 1", 401, 350},
      {"more pieces, small edge: unchanged", "r3k3/p3b3/8/8/8/8/PP6/R3KB2 w - - 0 1", 90, 90},
      {"bishops of one colour", "4k3/pp1b4/8/8/8/8/PPP5/4KB2 w - - 0 1", 25, 25},
      {"a second white bishop", "4k3/pp2b3/8/8/8/8/PPP5/2B1KB2 w - - 0 1", 25, 25},
      {"queens on", "3qk3/pp2b3/8/8/8/8/PPP5/3QKB2 w - - 0 1", 25, 25},
  };
  for (const Case& c : cases) {
    SetUpEvaluation(c.fen);
    EXPECT_EQ(ScaleOppositeBishops(search_blocks[0]->pos, c.score), c.expected) << c.what;
  }
}

// A pawn entry given by hand: the driver's own pawn terms read only its bytes.
struct Bytes {
  // In the file masks bit 7 is the a-file and bit 0 the h-file, so 0x81 means a and h. The last
  // byte holds flags instead of files. The rows below fill these bytes by position, so their order
  // matters.
  uint8_t white_files, black_files, white_passers, black_passers, white_candidates,
      black_candidates, outside;
};

// Plants the entry in block 0 and evaluates in a wide window, so that no bound replaces the score.
// The entry has to be written after SetUpEvaluation, because that call drops the cached pawn entry
// of every block.
int EvaluateWithEntry(const char* fen, const Bytes& b) {
  const int side = SetUpEvaluation(fen);
  SearchBlock* block = search_blocks[0];
  PawnScoreEntry& e = block->pawn_score_cache;
  e = PawnScoreEntry{};
  // The key must match the position's pawn structure for the planted entry to be taken as this
  // position's own.
  e.pawn_key = block->pos.pawn_hash_key;
  e.white_pawn_files = b.white_files;
  e.black_pawn_files = b.black_files;
  e.white_passer_files = b.white_passers;
  e.black_passer_files = b.black_passers;
  e.white_candidate_files = b.white_candidates;
  e.black_candidate_files = b.black_candidates;
  e.outside_flags = b.outside;
  // This byte is derived so that it cannot contradict the two file masks: 0x02 and 0x40 give 0xBD.
  // The cast is needed because ~ works on a promoted int.
  e.pawnless_files = uint8_t(~(b.white_files | b.black_files));
  const int v = EvaluatePosition(block, 1, side, -99999, 99999);
  return side ? v : -v;  // White's view
}

// The bonus is a multiple of the opponent's piece value T: 0x10 counts 3, 0x02 counts 2 and 0x01
// counts 1 for White, while 0x20, 0x08 and 0x04 do the same for Black. The 2 replaces the 1 (0x03
// gives 2 x 42), but the 3 adds to either (0x12 gives 5 x 42).
TEST_F(EvaluationDriver, OutsidePassersByTheOpponentsPieces) {
  // White has a bishop (T[3] = 48), Black a rook (T[5] = 42).
  const char* fen = "r3k3/1p6/8/8/8/8/6P1/4KB2 w - - 0 1";
  struct Case {
    int flags, scale, expected;
  } cases[] = {
      {0x10, 100, 3 * 42},  {0x20, 100, -3 * 48},     {0x02, 100, 2 * 42}, {0x01, 100, 42},
      {0x08, 100, -2 * 48}, {0x04, 100, -48},         {0x12, 100, 5 * 42}, {0x11, 100, 4 * 42},
      {0x28, 100, -5 * 48}, {0x14, 100, 3 * 42 - 48}, {0x03, 100, 2 * 42}, {0x05, 100, 42 - 48},
      {0x01, 50, 21},       {0x04, 25, -12},          {0x10, 0, 0},
  };
  // The masks match the board: White's pawn on g2 is 0x02 and Black's on b7 is 0x40.
  const Bytes none{0x02, 0x40, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    // The scale is a percentage: 42 at 50 gives 21, and -48 at 25 gives -12.
    passed_pawn_scale = c.scale;
    Bytes with = none;
    with.outside = uint8_t(c.flags);
    // Subtracting the evaluation without flags cancels every other term, so the expected values
    // hold the outside-passer bonus alone.
    EXPECT_EQ(EvaluateWithEntry(fen, with) - EvaluateWithEntry(fen, none), c.expected)
        << "flags " << c.flags << " scale " << c.scale;
  }
  passed_pawn_scale = 100;
}

// The bonus is 48 for each file between the outermost candidates, less 48: a and h have six
// between them and give 240, a and f (0x84) have four and give 144. One file between gives zero,
// and neighbours give zero rather than -48. It needs an opponent without pieces.
TEST_F(EvaluationDriver, SplitCandidatesAgainstABareSide) {
  struct Case {
    const char* what;
    const char* fen;
    Bytes bytes;
    int expected;
  } cases[] = {
      {"a- and h-file candidates, Black without pieces",
       "4k3/p6p/8/8/8/8/P6P/R3K3 w - - 0 1",
       {0x81, 0x81, 0, 0, 0x81, 0, 0},
       48 * 6 - 48},
      {"neighbouring candidates",
       "4k3/p6p/8/8/8/8/P6P/R3K3 w - - 0 1",
       {0x81, 0x81, 0, 0, 0xC0, 0, 0},
       0},
      {"one file apart: no bonus",
       "4k3/p6p/8/8/8/8/P6P/R3K3 w - - 0 1",
       {0x81, 0x81, 0, 0, 0xA0, 0, 0},
       0},
      {"Black's, White without pieces",
       "r3k3/p6p/8/8/8/8/P6P/4K3 w - - 0 1",
       {0x81, 0x81, 0, 0, 0, 0x84, 0},
       -(48 * 4 - 48)},
      {"both sides have pieces",
       "r3k3/p6p/8/8/8/8/P6P/R3K3 w - - 0 1",
       {0x81, 0x81, 0, 0, 0x81, 0x81, 0},
       0},
  };
  for (const Case& c : cases) {
    Bytes plain = c.bytes;
    // Only the candidates are cleared. The pawn files stay equal in both entries, so nothing else
    // can enter the difference.
    plain.white_candidates = plain.black_candidates = 0;
    EXPECT_EQ(EvaluateWithEntry(c.fen, c.bytes) - EvaluateWithEntry(c.fen, plain), c.expected)
        << c.what;
  }
}

// A king earns 150 when it stands between the enemy king and the enemy's pawns. With White's king
// on d4, Black's on a4 and Black's pawns on g and h, White gets it whoever moves; with the kings
// on neighbouring files it depends on the move. If both kings qualify, 150 - 150 leaves 0.
TEST_F(EvaluationDriver, PawnEndingKingCutsOffTheEnemyKing) {
  struct Case {
    const char* what;
    const char* fen;
    uint8_t white_files, black_files;
    int expected;
  } cases[] = {
      {"White's king between Black's king and pawns", "8/6pp/8/8/k2K4/8/1P6/8 w - - 0 1", 0x40,
       0x03, 150},
      {"the same with Black to move", "8/6pp/8/8/k2K4/8/1P6/8 b - - 0 1", 0x40, 0x03, 150},
      {"one file apart: only with White to move", "8/6pp/k7/8/1K6/8/1P6/8 w - - 0 1", 0x40, 0x03,
       150},
      {"one file apart, Black to move", "8/6pp/k7/8/1K6/8/1P6/8 b - - 0 1", 0x40, 0x03, 0},
      {"the king on the pawns' side of the enemy king", "8/6pp/8/8/3K2k1/8/1P6/8 w - - 0 1", 0x40,
       0x03, 0},
      {"Black's king cuts White's off", "8/6p1/8/4k2K/8/8/PP6/8 w - - 0 1", 0xC0, 0x02, -150},
      {"each king cuts the other off", "8/6p1/8/8/2k1K3/8/1P6/8 w - - 0 1", 0x40, 0x02, 0},
  };
  for (const Case& c : cases) {
    Bytes real{c.white_files, c.black_files, 0, 0, 0, 0, 0};
    Bytes neutral{0xff, 0xff, 0, 0, 0, 0, 0};  // leftmost file a, rightmost h: nobody is cut off
    EXPECT_EQ(EvaluateWithEntry(c.fen, real) - EvaluateWithEntry(c.fen, neutral), c.expected)
        << c.what;
  }
}

// The threads race to raise one margin. If a raise could store a smaller value over a larger one
// written in between, the final value could end up below the true maximum.
TEST_F(EvaluationDriver, LazyMarginsRiseToTheLargestValueOfAnyThread) {
  std::atomic<int> margin{200};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    // The margin is shared by reference, but t is copied because the loop changes it while the
    // threads are already running.
    threads.emplace_back([&margin, t] {
      for (int i = 0; i < 20000; i++) RaiseLazyMargin(margin, (i * 7919 + t * 104729) % 50000);
    });
  }
  for (std::thread& thread : threads) thread.join();
  int largest = 0;
  // The same formula is replayed on one thread. The starting margin of 200 can be left out, since
  // 7919 shares no factor with 50000 and 20000 distinct remainders must reach far above it.
  for (int t = 0; t < 4; t++)
    for (int i = 0; i < 20000; i++) largest = std::max(largest, (i * 7919 + t * 104729) % 50000);
  EXPECT_EQ(margin.load(), largest);
  RaiseLazyMargin(margin, 5);
  EXPECT_EQ(margin.load(), largest);  // never lowered

  // A full evaluation leaves both margins at least as large as the changes it
  // saw.
  SetUpEvaluation("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1");
  // Starting from zero means that the margin checked below can only come from this one evaluation.
  lazy_eval_margin = 0;
  lazy_eval_margin2 = 0;
  SearchBlock* block = search_blocks[0];
  const int v = EvaluatePosition(block, 1, 1, -99999, 99999);
  // White is to move, so v already has the same sign convention as the material balance and can be
  // compared with it directly.
  EXPECT_GE(lazy_eval_margin2.load(), std::abs(v - block->pos.material_evaluation));
}

// Every block's pawn_score_cache is dropped when the pawn table is cleared or
// the root tables are rebuilt, so a helper never reuses a score from before.
TEST_F(EvaluationDriver, EveryBlockDropsItsPawnCacheWithTheTables) {
  InitializeEvaluationOnce();
  // The lambdas below dereference blocks 0 to 2, so the helpers must exist first.
  for (int i = 1; i < 3; i++)
    if (!search_blocks[i]) search_blocks[i] = AllocateSearchBlock();
  auto poison = [] {
    // Each block gets a different nonzero key, since zero is what marks a dropped entry.
    for (int i = 0; i < 3; i++) search_blocks[i]->pawn_score_cache.pawn_key = 0x1234 + i;
  };
  auto all_dropped = [] {
    for (int i = 0; i < 3; i++)
      if (search_blocks[i]->pawn_score_cache.pawn_key != 0) return false;
    return true;
  };
  poison();
  ClearHashTables();
  EXPECT_TRUE(all_dropped()) << "ClearHashTables";
  poison();
  ResetHashScores(0);
  EXPECT_TRUE(all_dropped()) << "ResetHashScores(0)";
  poison();
  ResetHashScores(1);
  EXPECT_TRUE(all_dropped()) << "ResetHashScores(1)";
  // Setting up the same position twice shows that the drop does not depend on the position or the
  // settings having changed.
  SetUpEvaluation("4k3/pp6/8/8/8/8/PPP5/4K3 w - - 0 1");
  poison();
  SetUpEvaluation("4k3/pp6/8/8/8/8/PPP5/4K3 w - - 0 1");
  EXPECT_TRUE(all_dropped()) << "PrepareRootEvaluation";

  // A helper block holding this structure's entry with a wrong score looks it
  // up again.
  const char* fen = "4k3/pp6/8/8/8/8/PPP5/4K3 w - - 0 1";
  const int expected = EvaluateFen(fen);
  SearchBlock* helper = search_blocks[1];
  std::memcpy(&helper->pos, &search_blocks[0]->pos, sizeof(BoardState));
  helper->ply_states[1] = search_blocks[0]->ply_states[1];
  helper->pawn_score_cache = search_blocks[0]->pawn_score_cache;
  // The key still matches the structure, so if this entry survived the set-up below, the wrong
  // 5000 would show in the result.
  helper->pawn_score_cache.pawn_score = 5000;
  SetUpEvaluation(fen);
  EXPECT_EQ(EvaluatePosition(helper, 1, 1, -99999, 99999), expected);
}

// Entries stored under an earlier "bscale" (or program side) are not found
// again.
TEST_F(EvaluationDriver, PawnTableDropsEntriesOfEarlierSettings) {
  const char* fen = "4k3/pp6/8/8/8/8/PPP5/4K3 w - - 0 1";
  SetUpEvaluation(fen);
  SearchBlock* block = search_blocks[0];
  const uint64_t key = block->pos.pawn_hash_key;
  // The slot is a reference into the table itself, so the checks below see whatever the set-up
  // calls do to it. The index is the low 32 bits of the key under the table mask.
  PawnScoreEntry& slot = pawn_hash_table[(key & 0xffffffffu) & pawn_hash_mask];
  slot = PawnScoreEntry{};
  slot.pawn_key = key;
  SetUpEvaluation(fen);  // same side, same settings: the entry stays
  EXPECT_EQ(slot.pawn_key, key);
  blocked_pawn_scale = 150;
  SetUpEvaluation(fen);
  EXPECT_EQ(slot.pawn_key, 0u);
  blocked_pawn_scale = 100;
  slot.pawn_key = key;
  pawn_scale = 80;
  SetUpEvaluation(fen);
  EXPECT_EQ(slot.pawn_key, 0u);
  pawn_scale = 100;
  SetUpEvaluation(fen);
  // The key is planted only after a set-up with the restored scale, so the change of side is the
  // one difference left to clear it.
  slot.pawn_key = key;
  SetUpEvaluation(fen, 0);  // the program now plays Black
  EXPECT_EQ(slot.pawn_key, 0u);
}

}  // namespace
