// Piece placement, mobility and king tropism: the square tables as listed, worked values of the
// piece terms, and the colour mirror of every case.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "evaluate.h"
#include "fen_position.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

// Tables as the rows are usually written: rank 8 first, files a to h.
struct ListedTable {
  const char* name;
  const int8_t* white;
  const int8_t* black;
  int8_t rows[8][8];
};

const ListedTable kListedTables[] = {
    {"knight",
     knight_square_values,
     knight_square_values_black,
     {{-32, -16, -8, -8, -8, -8, -16, -32},
      {-24, -24, 4, 4, 4, 4, -24, -24},
      {-8, 2, 6, 6, 6, 6, 2, -8},
      {-8, 2, 6, 6, 6, 6, 2, -8},
      {-8, 2, 4, 4, 4, 4, 2, -8},
      {-8, 2, 2, 2, 2, 2, 2, -8},
      {-8, -8, 0, 0, 0, 0, -8, -8},
      {-8, -8, -8, -8, -8, -8, -8, -8}}},
    {"bishop",
     bishop_square_values,
     bishop_square_values_black,
     {{-16, -16, 0, 0, 0, 0, -16, -16},
      {-16, 2, 4, 4, 4, 4, 2, -16},
      {-4, 2, 6, 6, 6, 6, 2, -4},
      {-4, 2, 6, 6, 6, 6, 2, -4},
      {-4, 2, 4, 4, 4, 4, 2, -4},
      {-4, 2, 2, 2, 2, 2, 2, -4},
      {-16, 2, 0, 0, 0, 0, 2, -16},
      {-16, -16, -8, -8, -8, -8, -16, -16}}},
    {"rook",
     rook_square_values,
     rook_square_values_black,
     {{0, 0, 4, 6, 6, 4, 0, 0},
      {0, 0, 4, 6, 6, 4, 0, 0},
      {0, 0, 4, 6, 6, 4, 0, 0},
      {0, 0, 4, 6, 6, 4, 0, 0},
      {0, 0, 4, 6, 6, 4, 0, 0},
      {0, 0, 4, 6, 6, 4, 0, 0},
      {0, 0, 4, 6, 6, 4, 0, 0},
      {0, 0, 4, 6, 6, 4, 0, 0}}},
    {"queen",
     queen_square_values,
     queen_square_values_black,
     {{0, 0, 0, 0, 0, 0, 0, 0},
      {-15, 0, 4, 5, 5, 4, 0, -15},
      {0, 2, 4, 10, 10, 4, 2, 0},
      {0, 2, 10, 12, 12, 10, 2, 0},
      {-10, 2, 10, 12, 12, 10, 2, -10},
      {-10, -10, 4, 10, 10, 4, -10, -10},
      {-10, 2, 8, 8, 8, 8, 2, -10},
      {-10, -8, 0, 0, 0, 0, -8, -10}}},
    {"king, pawns on both wings",
     king_square_values_both_wings,
     king_square_values_both_wings_black,
     {{-50, -30, -30, -30, -30, -30, -30, -50},
      {-30, -30, 0, 0, 0, 0, -30, -30},
      {-30, -10, 30, 40, 40, 30, -10, -30},
      {-30, -10, 30, 40, 40, 30, -10, -30},
      {-30, -10, 20, 30, 30, 20, -10, -30},
      {-30, -10, 0, 10, 10, 0, -10, -30},
      {-30, -20, -10, 0, 0, -10, -20, -30},
      {-50, -40, -30, -20, -20, -30, -40, -50}}},
    {"king, pawns on the king side",
     king_square_values_kingside,
     king_square_values_kingside_black,
     {{-90, -70, -50, -30, -30, -30, -30, -30},
      {-70, -50, -30, -30, 0, 0, 0, -10},
      {-70, -50, -30, -10, 30, 30, 30, 0},
      {-70, -50, -30, -10, 30, 30, 30, 0},
      {-70, -50, -30, -10, 30, 30, 30, 0},
      {-70, -50, -30, -10, 20, 20, 20, 0},
      {-70, -50, -30, -20, -10, -10, -10, -10},
      {-90, -70, -50, -40, -30, -20, -20, -30}}},
    {"king, pawns on the queen side",
     king_square_values_queenside,
     king_square_values_queenside_black,
     {{-30, -30, -30, -30, -30, -50, -70, -90},
      {-10, 0, 0, 0, -20, -30, -50, -70},
      {0, 30, 30, 30, -10, -30, -50, -70},
      {0, 30, 30, 30, -10, -30, -50, -70},
      {0, 30, 30, 30, -10, -30, -50, -70},
      {0, 20, 20, 20, -10, -30, -50, -70},
      {-10, -10, -10, -10, -20, -30, -50, -70},
      {-30, -20, -20, -30, -40, -50, -70, -90}}},
    {"outposts",
     outpost_values,
     outpost_values_black,
     {{0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 6, 12, 12, 6, 0, 0},
      {0, 0, 12, 18, 18, 12, 0, 0},
      {0, 0, 12, 15, 15, 12, 0, 0},
      {0, 0, 0, 6, 6, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0}}},
};

TEST(PieceTables, SquareTablesHoldTheListedRowsAndBlackReadsThemMirrored) {
  InitializeBlackSquareTables();
  for (const ListedTable& t : kListedTables) {
    for (int row = 0; row < 8; row++) {
      for (int file = 0; file < 8; file++) {
        const int sq = MakeSquare(file, 7 - row);
        EXPECT_EQ(t.white[sq], t.rows[row][file]) << t.name << " square " << sq;
        EXPECT_EQ(t.black[sq ^ 56], t.white[sq]) << t.name << " square " << sq;
      }
    }
  }
}

TEST(PieceTables, SmallTablesHoldTheListedValues) {
  const int8_t by_king[8] = {3, 3, 3, 2, 1, 0, 0, 0};
  const int8_t rook_file[8] = {4, 3, 1, 0, 0, 0, 0, 0};
  const int8_t queen[8] = {4, 4, 4, 2, 1, 0, 0, 0};
  const int8_t queen_file[8] = {5, 5, 3, 0, 0, 0, 0, 0};
  for (int d = 0; d < 8; d++) {
    EXPECT_EQ(knight_tropism[d], by_king[d]);
    EXPECT_EQ(bishop_tropism[d], by_king[d]);
    EXPECT_EQ(rook_tropism[d], by_king[d]);
    EXPECT_EQ(rook_file_tropism[d], rook_file[d]);
    EXPECT_EQ(queen_tropism[d], queen[d]);
    EXPECT_EQ(queen_file_tropism[d], queen_file[d]);
  }
  const int8_t pair[9] = {20, 20, 20, 20, 20, 20, 20, 15, 8};
  for (int n = 0; n < 9; n++) EXPECT_EQ(bishop_pair_values[n], pair[n]);
  // 16 16 16 16, then each value twice from 17 to 31, then 32.
  for (int i = 0; i < 64; i++) {
    const int expected = i < 4 ? 16 : i < 34 ? 17 + (i - 4) / 2 : 32;
    EXPECT_EQ(king_exposure_factor[i], expected) << i;
  }
}

class PieceTermsTest : public ::testing::Test {
 protected:
  SearchBlock* block = nullptr;

  void SetUp() override {
    InitializeTablesOnce();
    InitializeBlackSquareTables();
    block = search_blocks[0];
    for (int i = 0; i < 128; i++) tropism_curve[i] = tropism_base[i];
  }

  // The piece terms of a position as the driver reaches them: pawn squares, the file bytes of
  // the pawn entry, the king squares and (with both sides at 15 or more) the king-safety indexes.
  int Score(const std::string& fen, uint8_t white_passers, uint8_t black_passers) {
    EXPECT_EQ(ReadFenOnMainBlock(fen.c_str()), 1) << fen;
    block->ply_states[1] = block->ply_states[0];
    const BoardState& p = block->pos;
    block->pawn_squares = p.w_pawn | p.b_pawn;
    PawnScoreEntry& e = block->pawn_score_cache;
    e = PawnScoreEntry{};
    e.pawn_key = p.pawn_hash_key;
    for (int f = 0; f < 8; f++) {
      if (p.w_pawn & file_squares[f]) e.white_pawn_files |= uint8_t(0x80 >> f);
      if (p.b_pawn & file_squares[f]) e.black_pawn_files |= uint8_t(0x80 >> f);
    }
    e.pawnless_files = uint8_t(~(e.white_pawn_files | e.black_pawn_files));
    e.white_passer_files = white_passers;
    e.black_passer_files = black_passers;
    block->skip_king_safety = p.white_pieces >= 15 && p.black_pieces >= 15 ? 0 : 1;
    block->tropism_king_square[0] = p.white_king;
    block->tropism_king_square[1] = p.black_king;
    block->king_safety_index[0] = block->king_safety_index[1] = 0;
    return ScorePiecePlacement(block);
  }
};

struct PieceCase {
  const char* what;
  const char* fen;
  uint8_t white_passers, black_passers;
  int expected;
};

// Kings g1/g8 (or e1/e8) cancel in the king tables unless said; every value is White's view.
const PieceCase kPieceCases[] = {
    // Knight e5: outpost 15, doubled with two defenders and no enemy knight or dark bishop,
    // square 6, tropism 2 (curve 5). Bishop c8: square -8, 7 squares of mobility.
    {"knight outpost, two defenders, no challenger", "2b3k1/8/8/4N3/3P1P2/8/8/6K1 w - - 0 1", 0, 0,
     15 + 15 + 6 + 5 - (-8 + 21)},
    // A black knight on a8 (square -8) challenges the outpost: two defenders still double it.
    {"knight outpost, two defenders, a challenger", "n1b3k1/8/8/4N3/3P1P2/8/8/6K1 w - - 0 1", 0, 0,
     15 + 15 + 6 + 5 - (-8 + 21) + 8},
    // One defender against a challenger: half the outpost value again.
    {"knight outpost, one defender, a challenger", "n1b3k1/8/8/4N3/3P4/8/8/6K1 w - - 0 1", 0, 0,
     15 + 7 + 6 + 5 - (-8 + 21) + 8},
    // A black pawn that can still reach d6 or f6 takes the outpost away; on f7 it also stands
    // on the colour of Black's bishop (+4 for White).
    {"knight outpost undermined", "2b3k1/5p2/8/4N3/3P1P2/8/8/6K1 w - - 0 1", 0, 0,
     6 + 5 - (-8 + 21) + 4},
    // Knight d6 (outpost 18, one defender e5, no challenger: doubled), blocking the d7 pawn: +12.
    // Square 6, tropism d(d6,g8) = 3: 2 (curve 5).
    {"knight on d6 in front of the d7 pawn", "6k1/3p4/3N4/p3P3/8/8/8/6K1 w - - 0 1", 0, 0x80,
     18 + 18 + 12 + 6 + 5},
    // Rook d1 on the open d-file of the black king: square 6, +24, file tropism 4 (curve 15).
    // Queen-side table: Kg1 -70, Kd8 -30. Black to move, as the rook gives check.
    {"rook on the open file of the king", "3k4/p7/8/8/8/8/P7/3R2K1 b - - 0 1", 0, 0,
     -70 + 30 + 6 + 24 + 15},
    // Rook a7 with the black king on e6 and no black pawn on rank 7: nothing for the rank;
    // tropism 1 (curve 2). Kings: g1 -40, e6 10.
    {"rook on the seventh, king off the eighth", "8/R7/4k2p/8/8/8/P7/6K1 w - - 0 1", 0x80, 0x01,
     -40 - 10 + 2},
    // Black king e8 (-20): +30 for the rank, +20 with a passer and b7-g7 empty.
    {"rook on the seventh against the king on the eighth", "4k3/R7/7p/8/8/8/P7/6K1 w - - 0 1", 0x80,
     0x01, -40 + 20 + 30 + 20 + 2},
    // Queen-side table: Kg1 -70, Ke8 -40. Rank 7 holds the d7 pawn: +30 each, no +20, and each
    // rook sees the other: +16 each. Ra7 is hemmed by Rb7 (-20); Rb7 stands on an open file
    // (+24). Tropism: a7 1, b7 2, sum 3 (curve 12).
    {"doubled rooks on the seventh", "4k3/RR1p4/8/8/8/8/P7/6K1 w - - 0 1", 0x80, 0x10,
     -70 + 40 + (-20 + 30 + 16) + (24 + 30 + 16) + 12},
    // Kg1, Rh1, f2 g2 h2: no luft -12, rook shut in -30; the rook: no pawnless file in reach -12,
    // hemmed by the king -20, behind its passed h-pawn +40.
    {"rook shut in by its own king", "6k1/8/8/8/8/8/5PPP/6KR w - - 0 1", 0x07, 0,
     -12 - 30 - 12 - 20 + 40},
    // Rook e1 behind the passed e4 pawn: square 6, +40. Its own pawn ahead sets the file
    // distance to 7: no tropism. Kings g1/g8 on the king-side table cancel.
    {"rook behind its passer", "6k1/8/8/8/4P3/8/8/4R1K1 w - - 0 1", 0x08, 0, 6 + 40},
    // A black man in front of the passer: +20 only. The knight e5: outpost 6 (no defender),
    // square 4, tropism d(e5,g1) = 4: 1 (curve 2).
    {"rook behind its blockaded passer", "6k1/8/8/4n3/4P3/8/8/4R1K1 w - - 0 1", 0x08, 0,
     6 + 20 - 6 - 4 - 2},
    // Rook e6 above Black's passed e5 pawn: +40; square 6; no white pawn on the file +5;
    // tropism max(3 by distance 2, 1 by file distance 2) = 3 (curve 12).
    {"rook behind the enemy passer", "6k1/8/4R3/4p3/8/8/8/6K1 w - - 0 1", 0, 0x08, 6 + 5 + 40 + 12},
    // Bishop d4: square 4, 13 squares (39), alone against pawns on both wings +30; tropism 1
    // (curve 2). Kings e1/e8 cancel.
    {"lone bishop, pawns on both wings", "4k3/7p/8/8/3B4/8/P7/4K3 w - - 0 1", 0, 0,
     4 + 39 + 30 + 2},
    // Add the f1 bishop (square -8, 7 squares): the pair with one pawn, +20.
    {"bishop pair", "4k3/7p/8/8/3B4/8/P7/4KB2 w - - 0 1", 0, 0, 4 + 39 - 8 + 21 + 20 + 2},
    // Own pawns c3 and e3 on the dark squares of the d4 bishop: -8; they also stop it, 9 squares.
    {"bishop blocked by its own pawns", "4k3/7p/8/8/3B4/2P1P3/P7/4K3 w - - 0 1", 0, 0,
     4 + 27 - 8 + 30 + 2},
};

// Full-material positions, for the mirror only.
const char* const kMirrorOnly[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 0 1",
    "r4rk1/1bq1bppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 1",
    "2r2rk1/pp1bqpbp/3p1np1/2pPp3/2P1P3/2N1BN2/PP2BPPP/R2Q1RK1 b - - 0 1",
};

TEST_F(PieceTermsTest, WorkedValues) {
  for (const PieceCase& c : kPieceCases) {
    EXPECT_EQ(Score(c.fen, c.white_passers, c.black_passers), c.expected) << c.what;
  }
}

TEST_F(PieceTermsTest, ColourMirrorNegatesEveryTerm) {
  for (const PieceCase& c : kPieceCases) {
    const int direct = Score(c.fen, c.white_passers, c.black_passers);
    const int mirrored = Score(MirrorFen(c.fen), c.black_passers, c.white_passers);
    EXPECT_EQ(mirrored, -direct) << c.what;
  }
  for (const char* fen : kMirrorOnly) {
    const int direct = Score(fen, 0, 0);
    EXPECT_EQ(Score(MirrorFen(fen), 0, 0), -direct) << fen;
  }
}

// The pull toward a king is weighted by that king's exposure; a queen facing the more exposed
// king earns 30 besides.
TEST_F(PieceTermsTest, TropismIsWeightedByTheEnemyKingsExposure) {
  // Queen f6: square 4; tropism max(4 by distance 2, 5 by file distance 1) = 5 (curve 20).
  const char* fen = "6k1/8/5Q2/8/8/8/P6p/6K1 w - - 0 1";
  EXPECT_EQ(Score(fen, 0, 0), 4 + 20);
  block->king_safety_index[0] = 0;
  block->king_safety_index[1] = 20;  // factor 25
  EXPECT_EQ(ScorePiecePlacement(block), 4 + 30 + (25 * 20 >> 4));
  block->king_safety_index[0] = 20;  // White's own exposure weighs Black's pull, here 0
  block->king_safety_index[1] = 0;
  EXPECT_EQ(ScorePiecePlacement(block), 4 + 20);
}

}  // namespace
