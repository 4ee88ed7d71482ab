// Colour symmetry of the whole evaluation: a position and its twin with the
// board mirrored by rank and the colours, side to move and castling rights
// exchanged score the same for the side to move, except where the engine is
// lopsided on purpose (rounding of negative shifts, Black's rook-pawn tempo,
// Black's development test, the terms for the side the program plays).
#include <cstdio>
#include <string>

#include "eval_test_support.h"

using namespace eval_test;

namespace {

using EvaluationMirror = EvaluationTest;

// Each term of the block's last evaluation, White's view, to see which one
// breaks the symmetry.
std::string TermBreakdown(const std::string& fen) {
  const int side = SetUpEvaluation(fen.c_str());
  SearchBlock* block = search_blocks[0];
  const int total = EvaluatePosition(block, 1, side, -99999, 99999);
  const PawnScoreEntry& e = block->pawn_score_cache;
  const int pawns = block->pos.w_pawn | block->pos.b_pawn ? e.pawn_score : 0;
  const int passed =
      (e.white_passer_files || e.black_passer_files) && (block->pos.w_pawn | block->pos.b_pawn)
          ? ScorePassedPawns(block)
          : 0;
  const int development = ScoreDevelopmentWhite(block, 1) + ScoreDevelopmentBlack(block, 1);
  const int king = block->skip_king_safety ? 0 : ScoreKingSafety(block, 1);
  const int pieces = ScorePiecePlacement(block);
  char text[256];
  snprintf(text, sizeof(text),
           "%s: total(White) %d material %d pawns %d passed %d development %d "
           "king %d pieces %d",
           fen.c_str(), side ? total : -total, ScoreMaterial(block), pawns, passed, development,
           king, pieces);
  return text;
}

TEST_F(EvaluationMirror, TwinsScoreTheSameForTheSideToMove) {
  const char* fens[] = {
      // openings and development
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "rnbqkb1r/ppp2ppp/4pn2/3p2B1/2PP4/2N5/PP2PPPP/R2QKBNR b KQkq - 1 4",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "rnbq1bnr/ppppkppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR w - - 2 3",
      "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w Kq - 0 9",
      "rn1qkbnr/pbpppppp/1p6/8/3PP3/8/PPP2PPP/RNBQKBNR w KQkq - 1 3",
      // castled kings, shelters, fianchetto, tropism
      "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 0 6",
      "rnbq1rk1/ppppppbp/5np1/8/8/5NP1/PPPPPPBP/RNBQ1RK1 w - - 0 5",
      "r1b2rk1/pp2ppbp/2np1np1/q7/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 10",
      "r1b2rk1/ppp2ppp/2n5/3qp3/8/2PP1N2/P1Q2PPP/R1B2RK1 w - - 0 12",
      "r4rk1/5ppp/8/7p/6n1/7P/q4PP1/3R1RK1 w - - 0 1",
      "2kr3r/ppp2ppp/2n1b3/8/8/2N1B3/PPP2PPP/2KR3R b - - 0 14",
      // pieces: outposts, bishops, rooks on files and the seventh
      "r4rk1/pp3ppp/3p4/2pNp3/2P1P3/8/PP3PPP/R4RK1 w - - 0 18",
      "r3r1k1/pp3ppp/2p5/8/2B5/2P1B3/PP3PPP/3RR1K1 b - - 0 20",
      "6k1/1R3ppp/8/8/8/8/r4PPP/6K1 w - - 0 30",
      "r3k2r/Bp3ppp/1p6/8/8/8/PPP2PPP/R3K2R w KQkq - 0 12",
      "4r1k1/5ppp/8/8/8/8/1b3PPP/R5K1 b - - 0 22",
      "2r3k1/5ppp/p3p3/1p1pP3/3P4/P4N2/1P3PPP/2R3K1 w - - 0 25",
      "r4rk1/pp1n1ppp/3N4/2p1p3/4P3/8/PPP2PPP/R4RK1 b - - 0 18",
      "4rrk1/pp1Q2pp/8/8/8/8/PP3PPP/R4RK1 w - - 0 24",
      "1k5r/ppp5/8/8/8/8/5PPP/5KRR w - - 0 26",
      "7k/1pp3pp/8/8/8/8/PPq3BP/1K6 b - - 0 30",
      "k7/8/8/8/8/2b5/P4PPP/6K1 w - - 0 30",
      // pawn structure and passed pawns
      "4k3/8/2p5/1pP5/1P6/8/8/4K3 w - - 0 40",
      "4k3/pp6/8/PPP5/8/8/8/4K3 b - - 0 40",
      "4k3/ppp5/8/8/8/8/PPPPP3/4K3 w - - 0 40",
      "3r2k1/8/8/3P4/8/8/8/3R2K1 w - - 0 40",
      "4k3/pp3p1p/2p2p2/8/8/2P1P3/P1P2PPP/4K3 w - - 0 30",
      "4k3/p4ppp/1p6/2p5/2P5/1P4P1/P4P1P/4K3 b - - 0 30",
      "6k1/8/5PP1/8/8/8/r7/6K1 w - - 0 50",
      "8/5pk1/6p1/1P5p/7P/6P1/r4PK1/1R6 b - - 0 40",
      "6k1/8/8/P7/8/8/8/R5K1 w - - 0 50",
      "8/8/4k3/8/4P3/8/r7/4K2R w - - 0 1",
      "4k3/pp1p1ppp/2pPp3/2P1P3/8/8/PP3PPP/4K3 w - - 0 30",
      // pawn endings and races
      "8/pp3k2/8/3K4/8/8/PP6/8 w - - 0 40",
      "8/8/1p6/8/4P3/8/8/k5K1 w - - 0 50",
      "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
      "8/8/1PK5/8/8/8/8/6k1 b - - 0 1",
      // without pawns, and drawn endings
      "8/8/8/3k4/8/8/8/R3K3 w - - 0 1",
      "8/8/8/8/8/2k5/8/1BN1K3 w - - 0 1",
      "8/8/8/3k4/8/3r4/8/3QK3 w - - 0 1",
      "3r1r2/p7/8/8/8/4k3/8/4K3 w - - 0 1",
      "6k1/8/8/8/7P/8/8/K7 w - - 0 1",
      "r3k3/4p3/8/8/8/8/8/R3KN2 w - - 0 1",
  };
  for (const char* fen : fens) {
    const std::string twin = MirrorFen(fen);
    const int score = EvaluateFen(fen);
    const int twin_score = EvaluateFen(twin.c_str());
    EXPECT_EQ(score, twin_score) << TermBreakdown(fen) << "\n" << TermBreakdown(twin);
  }
}

TEST_F(EvaluationMirror, TwinOfATwinIsTheOriginal) {
  const char* fen = "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w Kq e3 0 9";
  EXPECT_EQ(MirrorFen(fen), "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R b Qk e6 0 9");
  EXPECT_EQ(MirrorFen(MirrorFen(fen)), fen);
}

// Shifts round toward minus infinity, so Black's advantage loses one more
// point than White's.
TEST_F(EvaluationMirror, NegativeScoresRoundDownInTheShifts) {
  // Knight alone: 300 + (90 - 105 + 45) = 330 for White, a quarter of it.
  EXPECT_EQ(EvaluateFen("4k3/8/8/8/8/8/8/4KN2 w - - 0 1"), 82);
  EXPECT_EQ(EvaluateFen("4kn2/8/8/8/8/8/8/4K3 b - - 0 1"), 83);
  // Opposite-coloured bishops: the twins' White-view scores sum to 0 or -1.
  const char* fen = "4k3/pp2b3/4p3/8/8/8/PPP3P1/4KB2 w - - 0 1";
  const int white = EvaluateFen(fen);
  const int black = EvaluateFen(MirrorFen(fen).c_str());
  EXPECT_TRUE(white - black == 0 || white - black == -1) << white << " " << black;
}

// Black's rook-pawn rule gives the defending king one tempo more than White's:
// with the defending king and the pawn equally far from the corner and the
// pawn's side to move, White wins and Black only draws.
TEST_F(EvaluationMirror, BlacksRookPawnRuleCountsTheTempoForTheDefender) {
  EXPECT_GT(EvaluateFen("8/8/3k4/8/7P/8/8/7K w - - 0 1"), 50);
  EXPECT_EQ(EvaluateFen("7k/8/8/7p/8/3K4/8/8 b - - 0 1"), 0);
}

// Black's queen's-pawn test looks at White's centre pawns (d4 without e4),
// so only Black pays for the c-pawn stuck behind its knight.
TEST_F(EvaluationMirror, BlacksDevelopmentTestReadsWhitesCentre) {
  const char* fen = "r1bqkbnr/ppp1pppp/2n5/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3";
  EXPECT_EQ(EvaluateFen(fen) - EvaluateFen(MirrorFen(fen).c_str()), 6)
      << TermBreakdown(fen) << "\n"
      << TermBreakdown(MirrorFen(fen));
}

// With the program playing White in both twins, the start position leans
// against White: -10 for keeping all eight pawns, and the opponent's king
// danger counted at 60 per cent (-(24 - 15) for the kings on e1 and e8).
TEST_F(EvaluationMirror, ProgramSideTermsFavourNeitherColourButTheProgram) {
  struct Case {
    int bias, asymmetry, white_view;
  } cases[] = {{1, 0, -10}, {0, -40, -9}, {1, -40, -19}};
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  const char* start_black = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
  for (const Case& c : cases) {
    root_bias_terms = c.bias;
    eval_asymmetry = c.asymmetry;
    EXPECT_EQ(EvaluateFen(start, 1), c.white_view) << c.bias << " " << c.asymmetry;
    EXPECT_EQ(EvaluateFen(start_black, 1), -c.white_view) << c.bias << " " << c.asymmetry;
    // The program playing Black mirrors the lean.
    EXPECT_EQ(EvaluateFen(start_black, 0), c.white_view) << c.bias << " " << c.asymmetry;
  }
}

}  // namespace
