// King safety and development: the king-square danger table, the danger index of each king with
// its shelter, holes and open files, the program-side terms, and the development terms.
#include <gtest/gtest.h>

#include "evaluate.h"
#include "fen_position.h"
#include "search_fixture.h"

using namespace search_test;

namespace {

TEST(KingSquareDanger, HoldsTheListedValuesAndBlackReadsThemMirrored) {
  InitializeBlackSquareTables();
  const int8_t rank1[8] = {1, 0, 2, 3, 3, 2, 0, 1};
  const int8_t rank2[8] = {1, 1, 2, 3, 3, 2, 1, 1};
  for (int file = 0; file < 8; file++) {
    EXPECT_EQ(king_square_danger[MakeSquare(file, 0)], rank1[file]);
    EXPECT_EQ(king_square_danger[MakeSquare(file, 1)], rank2[file]);
    for (int rank = 2; rank < 8; rank++)
      EXPECT_EQ(king_square_danger[MakeSquare(file, rank)], rank + 1);
  }
  for (int sq = 0; sq < 64; sq++)
    EXPECT_EQ(king_square_danger_black[sq], king_square_danger[sq ^ 56]);
}

class KingTermsTest : public ::testing::Test {
 protected:
  SearchBlock* block = nullptr;
  static constexpr int kNode = 2;  // the ply the terms are asked about; ply 1 is the root

  void SetUp() override {
    InitializeTablesOnce();
    InitializeBlackSquareTables();
    block = search_blocks[0];
    // Both curves the base curve, so the asymmetry stays out of the values below.
    for (int i = 0; i < 64; i++) king_danger_white[i] = king_danger_black[i] = king_danger_base[i];
    root_to_move = 1;
    root_bias_terms = 0;
    trojan_check = 0;
  }
  void TearDown() override {
    root_to_move = 1;
    root_bias_terms = 1;
    trojan_check = 0;
  }

  // Sets the position; the root and node castling rights; the shelter bytes of the pawn entry
  // (White's king side, queen side, Black's king side, queen side).
  void Set(const char* fen, int white_root, int black_root, int white_node, int black_node,
           const int (&weakness)[4]) {
    ASSERT_EQ(ReadFenOnMainBlock(fen), 1) << fen;
    block->ply_states[1] = block->ply_states[0];
    block->ply_states[1].castle_rights[0] = int8_t(white_root);
    block->ply_states[1].castle_rights[1] = int8_t(black_root);
    block->ply_states[kNode] = block->ply_states[1];
    block->ply_states[kNode].castle_rights[0] = int8_t(white_node);
    block->ply_states[kNode].castle_rights[1] = int8_t(black_node);
    PawnScoreEntry& e = block->pawn_score_cache;
    e = PawnScoreEntry{};
    e.pawn_key = block->pos.pawn_hash_key;
    e.white_kside_weakness = uint8_t(weakness[0]);
    e.white_qside_weakness = uint8_t(weakness[1]);
    e.black_kside_weakness = uint8_t(weakness[2]);
    e.black_qside_weakness = uint8_t(weakness[3]);
    block->tropism_king_square[0] = block->pos.white_king;
    block->tropism_king_square[1] = block->pos.black_king;
  }
};

TEST_F(KingTermsTest, DangerIndexAndScore) {
  struct Program {
    int side, bias, trojan;
  };
  struct Expected {
    int white_index, black_index, score;
  };
  // clang-format off
  struct Case {
    const char* what;
    const char* fen;
    int white_node, black_node;  // castling rights at the node; both 3 at the root
    int weakness[4];
    Program program;
    Expected expected;
  } cases[] = {
      {"castled kings behind their pawns", "r2q1rk1/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1 w - - 0 1", -1,
       0, {0, 0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
      // g3 instead of g2 (shelter 3 given) and a black bishop on f3 with the queen: +3.
      {"hole at g2 with a bishop on f3", "r2q1rk1/ppp2ppp/8/8/8/5bP1/PPP2P1P/R2Q1RK1 w - - 0 1",
       -1, 0, {3, 0, 0, 0}, {1, 0, 0}, {6, 0, -54}},
      // Without the black queen the hole does not count and White's index is halved.
      {"no enemy queen: half the index", "r4rk1/ppp2ppp/8/8/8/5bP1/PPP2P1P/R2Q1RK1 w - - 0 1", -1,
       0, {3, 0, 0, 0}, {1, 0, 0}, {1, 0, -4}},
      {"king on e1 that may castle, centre files closed",
       "rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2R w KQ - 0 1", 3, -1, {0, 0, 0, 0}, {1, 0, 0},
       {3, 0, -24}},
      // d- and e-files open: +2 and +4 on each uncastled king.
      {"open centre files", "rnbqkbnr/ppp2ppp/8/8/8/8/PPP2PPP/RNBQKBNR w KQkq - 0 1", 3, 3,
       {0, 0, 0, 0}, {1, 0, 0}, {9, 9, 0}},
      // Only one right left: half the shelter of that wing (5 / 2, 7 / 2).
      {"only one castling right left", "r2qk2r/pppppppp/8/8/8/8/PPPPPPPP/R2QK2R w KQkq - 0 1", 1,
       2, {5, 9, 9, 7}, {1, 0, 0}, {5, 6, 12}},
      // Kings on d1 and d8 that lost their rights, files c, d and e open: 3 + 2 + 4 + 2.
      {"king on the d-file with open files", "3kq3/pp3ppp/8/8/8/8/PP3PPP/3KQ3 w - - 0 1", 0, 0,
       {0, 0, 0, 0}, {1, 0, 0}, {11, 11, 0}},
      // The program plays White, its king castled short and Black's long: +3 for White (then
      // halved without a black queen); Black's king on c8 starts at 2.
      {"program side: kings on opposite wings", "2kr3r/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1 w - - 0 1",
       -1, -2, {0, 0, 0, 0}, {1, 1, 0}, {1, 2, 11}},
      {"program side: opposite wings with a queen each",
       "2kq3r/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1 w - - 0 1", -1, -2, {0, 0, 0, 0}, {1, 1, 0},
       {3, 2, -9}},
      {"program side: Black's bias when it plays Black",
       "2kq3r/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1 w - - 0 1", -1, -2, {0, 0, 0, 0}, {0, 1, 0},
       {0, 5, 42}},
      // The trojan pattern flagged at the root: an open h-file before the program's king.
      {"trojan, program White", "r2q1rk1/ppp2pp1/8/8/8/8/PPP2PP1/R2Q1RK1 w - - 0 1", -1, -1,
       {0, 0, 0, 0}, {1, 0, 1}, {0, 0, -600}},
      {"trojan, program Black", "r2q1rk1/ppp2pp1/8/8/8/8/PPP2PP1/R2Q1RK1 w - - 0 1", -1, -1,
       {0, 0, 0, 0}, {0, 0, 1}, {0, 0, 600}},
      {"trojan with an h-pawn left", "r2q1rk1/ppp2pp1/8/8/8/8/PPP2PPP/R2Q1RK1 w - - 0 1", -1, -1,
       {0, 0, 0, 0}, {1, 0, 1}, {0, 0, 0}},
      // A shelter byte past the curve's end reads its last entry.
      {"index kept inside the curve", "r2q1rk1/ppp2ppp/8/8/8/8/PPP2PPP/R2Q1RK1 w - - 0 1", -1, -1,
       {90, 0, 0, 0}, {1, 0, 0}, {63, 0, -180}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Set(c.fen, 3, 3, c.white_node, c.black_node, c.weakness);
    root_to_move = c.program.side;
    root_bias_terms = c.program.bias;
    trojan_check = c.program.trojan;
    EXPECT_EQ(ScoreKingSafety(block, kNode), c.expected.score) << c.what;
    EXPECT_EQ(block->king_safety_index[0], c.expected.white_index) << c.what;
    EXPECT_EQ(block->king_safety_index[1], c.expected.black_index) << c.what;
  }
}

// Tropism is measured to a king on the a- or h-file as if it stood one file inside.
TEST_F(KingTermsTest, EdgeKingsMoveTheirTropismSquareInside) {
  Set("7k/6pp/8/8/8/8/PP6/K7 w - - 0 1", 0, 0, 0, 0, {0, 0, 0, 0});
  ScoreKingSafety(block, kNode);
  EXPECT_EQ(block->tropism_king_square[0], B1);
  EXPECT_EQ(block->tropism_king_square[1], G8);
}

TEST_F(KingTermsTest, Development) {
  struct Rights {
    int white_root, black_root, white_node, black_node;
  };
  // clang-format off
  struct Case {
    const char* what;
    const char* fen;
    Rights rights;
    int weakness[4];
    int program_side;
    int white, black;
  } cases[] = {
      {"castled at ply 1, the other side still may",
       "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 0 1", {3, 3, -1, 3},
       {0, 0, 0, 0}, 1, 20, 30},
      {"castled at ply 5 and 9",
       "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 0 1", {3, 3, -5, -9},
       {0, 0, 0, 0}, 1, 10, -6},
      {"castled at ply 13 and 12",
       "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 0 1", {3, 3, -13, -12},
       {0, 0, 0, 0}, 1, 5, -5},
      // Castled to the weaker wing: minus the curve at twice the difference (5 - 1 = 4: 81).
      {"castled to the weaker wing",
       "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 0 1", {3, 3, -1, 1},
       {5, 1, 0, 4}, 1, 20 - 81, 30},
      // Only the long right kept, its wing the weaker by 3 (54); for Black by 1 (15). Both
      // queens are off their squares, White's knight stands before its c-pawn.
      {"keeping only the long right of the weaker wing",
       "r3kbnr/pppqpppp/2n5/3p4/3P4/2N5/PPPQPPPP/R3KBNR w KQkq - 0 1", {3, 3, 2, 2}, {0, 3, 0, 1},
       1, -6 - 12 - 54 - 30, 6 + 12 + 15 + 30},
      // Lost the rights in the search without castling: 20 per side, twice with the enemy queen
      // on the board, doubled again for the side the program plays.
      {"rights lost, program White", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {3, 3, 0, 0}, {0, 0, 0, 0}, 1, -80, 40},
      {"rights lost, program Black", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       {3, 3, 0, 0}, {0, 0, 0, 0}, 0, -40, 80},
      {"rights lost, no queens", "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1",
       {3, 3, 0, 0}, {0, 0, 0, 0}, 1, -40, 20},
      // Still able to castle: -30, and -12 with the queen off d1; the d2 pawn is blocked.
      {"queen out early, d-pawn blocked",
       "rnbqkbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/RNB1KBNR w KQkq - 0 1", {3, 3, 3, 3}, {0, 0, 0, 0}, 1,
       -12 - 12 - 30, 30},
      // d4 without e4 and a knight in front of the c-pawn; Black's test reads White's centre.
      {"queen's pawn, knight before the c-pawn",
       "r1bqkbnr/ppp1pppp/2n5/3p4/3P4/2N5/PPP1PPPP/R1BQKBNR w KQkq - 0 1", {3, 3, 3, 3},
       {0, 0, 0, 0}, 1, -6 - 30, 6 + 30},
      {"Black's knight before its c-pawn, White without d4",
       "r1bqkbnr/ppp1pppp/2n5/3p4/8/2N5/PPPPPPPP/R1BQKBNR w KQkq - 0 1", {3, 3, 3, 3},
       {0, 0, 0, 0}, 1, -30, 30},
      // No right at the root: only the pawn and queen terms.
      {"no rights at the root", "rnbqkbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/RNB1KBNR w - - 0 1",
       {0, 0, 0, 0}, {0, 0, 0, 0}, 1, -12, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    Set(c.fen, c.rights.white_root, c.rights.black_root, c.rights.white_node, c.rights.black_node,
        c.weakness);
    root_to_move = c.program_side;
    EXPECT_EQ(ScoreDevelopmentWhite(block, kNode), c.white) << c.what;
    EXPECT_EQ(ScoreDevelopmentBlack(block, kNode), c.black) << c.what;
  }
}

}  // namespace
