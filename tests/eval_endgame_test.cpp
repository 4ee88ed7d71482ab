// Endgame knowledge: the mating-drive tables and term, the rook-pawn rules with
// their tempo, the minor-piece rules, and the stalemated lone king.
#include "eval_test_support.h"

using namespace eval_test;

namespace {

using EndgameBoxedKing = EvaluationTest;
using EndgameEvaluation = EvaluationTest;
using EndgameMatingDrive = EvaluationTest;
using EndgameMinorPieces = EvaluationTest;
using EndgameRookPawns = EvaluationTest;
using EndgameTables = EvaluationTest;

// Turns a name such as "a1" into MakeSquare(0, 0) and "h8" into MakeSquare(7, 7). It expects a
// lower-case file letter followed by a rank digit and checks neither.
int Sq(const char* name) {
  return MakeSquare(name[0] - 'a', name[1] - '1');
}

// The edge table is listed for ranks 8 to 5, and the lower half must mirror it, so a lone king is
// worth 100 in any corner and 40 on the four centre squares. The two bishop-and-knight tables are
// sampled on squares near both pairs of corners and in the middle.
TEST_F(EndgameTables, MateEdgeAndBishopKnightCorners) {
  const int8_t rank8[8] = {100, 96, 93, 90, 90, 93, 96, 100};
  const int8_t rank7[8] = {96, 80, 70, 60, 60, 70, 80, 96};
  const int8_t rank6[8] = {93, 70, 60, 50, 50, 60, 70, 93};
  const int8_t rank5[8] = {90, 60, 50, 40, 40, 50, 60, 90};
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(mate_edge[MakeSquare(f, 7)], rank8[f]);
    EXPECT_EQ(mate_edge[MakeSquare(f, 6)], rank7[f]);
    EXPECT_EQ(mate_edge[MakeSquare(f, 5)], rank6[f]);
    EXPECT_EQ(mate_edge[MakeSquare(f, 4)], rank5[f]);
    for (int r = 0; r < 4; r++)
      EXPECT_EQ(mate_edge[MakeSquare(f, r)], mate_edge[MakeSquare(f, 7 - r)]);
  }
  struct Case {
    const char* square;
    // The two values differ in every row, so exchanged tables would fail on each square.
    int dark, light;
  } cases[] = {
      {"a1", 100, 30}, {"h8", 100, 30}, {"h1", 30, 100}, {"a8", 30, 100}, {"e4", 30, 40},
      {"d4", 40, 30},  {"b1", 90, 40},  {"g8", 90, 40},  {"a7", 40, 90},  {"c6", 30, 60},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kbn_dark_corners[Sq(c.square)], c.dark) << c.square;
    EXPECT_EQ(kbn_light_corners[Sq(c.square)], c.light) << c.square;
  }
}

// Results are from White's view. With bishop and knight the value is read from the table for the
// bishop's colour. Otherwise it is the edge value plus 45 minus 15 for each step between the
// kings: a8 against c6 gives 100 + 45 - 30 = 115, and e4 against g1 gives 40 + 45 - 45 = 40,
// negated because Black is the stronger side.
TEST_F(EndgameMatingDrive, DrivesTheLoneKingToTheRightEdgeOrCorner) {
  struct Case {
    const char* what;
    const char* fen;
    // A nonzero draw value is returned in place of the drive: the rook position worth 115 yields
    // 17 in the last row.
    int draw_white;
    int expected;
  } cases[] = {
      {"dark bishop, king on a1", "8/8/8/2B5/8/4NK2/8/k7 w - - 0 1", 0, 100},
      {"dark bishop, king on a8", "k7/8/8/2B5/8/4NK2/8/8 w - - 0 1", 0, 30},
      {"light bishop, king on h1", "8/8/8/8/8/3B4/4NK2/7k w - - 0 1", 0, 100},
      {"Black's bishop and knight: White's king on h8 with a light bishop",
       "7K/8/8/3bnk2/8/8/8/8 b - - 0 1", 0, -30},
      {"rook: king in the corner, kings two apart", "k7/8/2K5/8/8/8/8/7R w - - 0 1", 0, 115},
      {"Black's rook: White's king on e4", "8/8/8/8/4K3/8/8/r5k1 w - - 0 1", 0, -(40 - 45 + 45)},
      {"equal material", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0},
      {"a draw value stands in for the drive", "k7/8/2K5/8/8/8/8/7R w - - 0 1", 17, 17},
  };
  InitializeEvaluationOnce();
  for (const Case& c : cases) {
    SetUpEvaluation(c.fen);
    draw_score[1] = c.draw_white;
    draw_score[0] = -c.draw_white;
    EXPECT_EQ(EvaluateMatingDrive(search_blocks[0]), c.expected) << c.what;
  }
  draw_score[0] = draw_score[1] = 0;
}

// The flags both rules leave: bit 0 White can still win, bit 1 Black can.
TEST_F(EndgameRookPawns, WrongCornerAndTheDefendingKingsReach) {
  struct Case {
    const char* what;
    const char* fen;
    int black_rule;  // run Black's rule (LimitWinFlagsBlackMaterial) rather than White's
    int expected;
  } cases[] = {
      {"h-pawn, king next to the corner", "6k1/8/8/8/7P/8/8/K7 w - - 0 1", 0, 2},
      {"h-pawn, king far from the corner", "8/8/8/8/7P/8/3k4/K7 w - - 0 1", 0, 3},
      // db = dp = 4: Black to move reaches the corner in time, White to move gains the tempo.
      {"h-pawn, race with White to move", "8/8/3k4/8/7P/8/8/K7 w - - 0 1", 0, 3},
      {"h-pawn, race with Black to move", "8/8/3k4/8/7P/8/8/K7 b - - 0 1", 0, 2},
      {"light bishop cannot control h8", "6k1/8/8/8/7P/8/2B5/K7 w - - 0 1", 0, 2},
      {"dark bishop controls h8", "6k1/8/8/8/7P/8/8/K1B5 w - - 0 1", 0, 3},
      {"light bishop controls a8", "1k6/8/8/8/P7/8/2B5/7K w - - 0 1", 0, 3},
      {"dark bishop cannot control a8", "1k6/8/8/8/P7/8/8/2B4K w - - 0 1", 0, 2},
      {"a knight keeps every chance", "6k1/8/8/8/7P/8/8/K1N5 w - - 0 1", 0, 3},
      {"pawns on both rook files", "6k1/8/8/8/P6P/8/8/K7 w - - 0 1", 0, 3},
      {"both bishops light: h8 is tested", "6k1/8/8/3b4/7P/8/2B5/K7 w - - 0 1", 0, 2},
      {"White dark, Black light: a8 is tested", "1k6/8/8/3b4/P7/8/8/2B4K w - - 0 1", 0, 2},
      {"White dark, Black light: no h8 test", "6k1/8/8/3b4/7P/8/8/K1B5 w - - 0 1", 0, 3},
      {"Black's pawn too: both rules", "6k1/p7/8/8/7P/8/8/1K6 w - - 0 1", 0, 0},
      {"Black's h-pawn, king next to h1", "k7/8/8/7p/8/8/8/6K1 w - - 0 1", 1, 1},
      {"Black's a-pawn, king far from a1", "k7/8/8/p7/8/6K1/8/8 w - - 0 1", 1, 3},
      // dw = dp = 4: the rule lets the defending king arrive even with Black to move.
      {"Black's h-pawn, race with Black to move", "k7/8/8/7p/8/3K4/8/8 b - - 0 1", 1, 1},
      {"Black's h-pawn, race with White to move", "k7/8/8/7p/8/3K4/8/8 w - - 0 1", 1, 1},
      {"Black's h-pawn, one step too far", "k7/8/8/7p/8/2K5/8/8 b - - 0 1", 1, 3},
      {"Black's dark bishop controls a1", "8/8/8/p7/7K/8/1k6/4b3 w - - 0 1", 1, 3},
      {"Black's dark bishop cannot control h1", "8/k7/8/7p/8/8/6K1/4b3 w - - 0 1", 1, 1},
  };
  for (const Case& c : cases) {
    SetUpEvaluation(c.fen);
    SearchBlock* block = search_blocks[0];
    // Both rules start from 3, where either side can win, and clear bits from it. White's rule can
    // clear Black's bit as well: with a rook pawn on each side and both kings near their corners
    // it returns 0.
    int flags =
        c.black_rule ? LimitWinFlagsBlackMaterial(block, 3) : LimitWinFlagsWhiteMaterial(block, 3);
    EXPECT_EQ(flags, c.expected) << c.what;
  }
}

// Starting from 3, the rule takes the winning chance from the side with the extra minor and leaves
// the opponent's bit alone, so 2 means White lost its chance and 1 means Black did. A bishop pair
// against a knight keeps it, and so do two knights when the opponent has a pawn.
TEST_F(EndgameMinorPieces, TwoMinorsAgainstOneAndTwoKnights) {
  struct Case {
    const char* what;
    const char* fen;
    int expected;
  } cases[] = {
      {"two bishops against a knight", "4k3/8/8/3n4/8/8/8/2B1KB2 w - - 0 1", 3},
      {"bishop and knight against a bishop", "4k3/8/8/3b4/8/8/8/2N1KB2 w - - 0 1", 2},
      {"two knights against a knight", "4k3/8/8/3n4/8/8/8/2N1KN2 w - - 0 1", 2},
      {"Black's two bishops against a knight", "2b1kb2/8/8/8/3N4/8/8/4K3 w - - 0 1", 3},
      {"Black's bishop and knight against a bishop", "2n1kb2/8/8/8/3B4/8/8/4K3 w - - 0 1", 1},
      {"two knights alone", "4k3/8/8/8/8/8/8/2N1KN2 w - - 0 1", 2},
      {"Black's two knights alone", "2n1kn2/8/8/8/8/8/8/4K3 w - - 0 1", 1},
      {"two knights against a pawn keep their chance", "4k3/4p3/8/8/8/8/8/2N1KN2 w - - 0 1", 3},
  };
  for (const Case& c : cases) {
    SetUpEvaluation(c.fen);
    EXPECT_EQ(LimitWinFlagsMinorPieces(search_blocks[0]->pos, 3), c.expected) << c.what;
  }
}

// The enemy king covers three of the squares and the rooks the rest. With kings on e1 and e3, the
// squares d2, e2 and f2 are taken by the king, d1 and f1 by rooks on those files; without the
// f-file rook, f1 is free and the result is 0.
TEST_F(EndgameBoxedKing, LoneKingWithoutAMove) {
  struct Case {
    const char* what;
    const char* fen;
    // Both functions run on every position, so each row also checks that the king of the other
    // side is not reported as boxed in.
    int white, black;
  } cases[] = {
      {"e1 boxed by the king on e3 and rooks on d8, f8", "3r1r2/p7/8/8/8/4k3/8/4K3 w - - 0 1", 1,
       0},
      {"one cover square free", "3r4/p7/8/8/8/4k3/8/4K3 w - - 0 1", 0, 0},
      {"king not in opposition", "3r1r2/p7/8/8/4k3/8/8/4K3 w - - 0 1", 0, 0},
      {"corner h1, king on h3, rook on the g-file", "6r1/8/8/8/8/7k/8/7K w - - 0 1", 1, 0},
      {"h-file king, king two files away", "8/8/8/8/r7/5k1K/r7/8 w - - 0 1", 1, 0},
      {"Black's e8 boxed", "4k3/8/4K3/8/8/8/P7/3R1R2 b - - 0 1", 0, 1},
  };
  for (const Case& c : cases) {
    SetUpEvaluation(c.fen);
    EXPECT_EQ(KingBoxedInWhite(search_blocks[0]), c.white) << c.what;
    EXPECT_EQ(KingBoxedInBlack(search_blocks[0]), c.black) << c.what;
  }
}

// Takes positions like those above through the whole evaluation, where the rules must end in the
// draw value. In the last row White is to move without a legal move, so two rooks and a pawn count
// for nothing.
TEST_F(EndgameEvaluation, DrawnEndingsReturnTheDrawValue) {
  struct Case {
    const char* what;
    const char* fen;
  } cases[] = {
      {"h-pawn, defending king on g8", "6k1/8/8/8/7P/8/8/K7 w - - 0 1"},
      {"light bishop and h-pawns, king on g8", "6k1/8/8/7P/7P/8/2B5/K7 b - - 0 1"},
      {"lone king boxed in, Black to win", "3r1r2/p7/8/8/8/4k3/8/4K3 w - - 0 1"},
  };
  for (const Case& c : cases) {
    const int side = SetUpEvaluation(c.fen);
    // A nonzero draw value tells a returned draw apart from a score that merely happens to be 0,
    // and the opposite signs show that the entry of the side to move was used.
    draw_score[1] = 7;
    draw_score[0] = -7;
    EXPECT_EQ(EvaluatePosition(search_blocks[0], 1, side, -99999, 99999), draw_score[side])
        << c.what;
  }
  // The globals are cleared so that the evaluation below, and tests that run later, do not inherit
  // the 7. That position lacks the f8 rook, which leaves f1 open to White's king.
  draw_score[0] = draw_score[1] = 0;
  // Not boxed in: the rooks' owner is simply winning.
  EXPECT_LT(EvaluateFen("3r4/p7/8/8/8/4k3/8/4K3 w - - 0 1"), -500);
}

}  // namespace
