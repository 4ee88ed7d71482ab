// FEN set-up: what an accepted record sets, the en-passant and castling rules, and every refusal
// leaving the previous position exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "board_positions.h"
#include "search.h"

using board_test::MainBlock;
using board_test::SetFen;

namespace {

const char* kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Everything a set-up may change, to compare before and after a refusal.
struct GameSnapshot {
  BoardState pos;
  PlyState state;
  int32_t repetition_base;
  uint64_t repetition_keys[kRepetitionSize];
  int side, moves_out, mate_score, phase;
  int32_t history;
  MoveWord killer;

  static GameSnapshot Take() {
    SearchBlock* block = MainBlock();
    GameSnapshot s;
    memset(&s, 0, sizeof(s));
    s.pos = block->pos;
    s.state = block->ply_states[0];
    s.repetition_base = block->repetition_base;
    memcpy(s.repetition_keys, block->repetition_keys, sizeof(s.repetition_keys));
    s.side = wtm;
    s.moves_out = moves_out_of_book;
    s.mate_score = last_mate_score;
    s.phase = middle_game_phase;
    s.history = history_white[100];
    s.killer = block->killer_moves[3][0];
    return s;
  }
  bool operator==(const GameSnapshot& o) const { return !memcmp(this, &o, sizeof(o)); }
};

// Some game and search state on top of Kiwipete, as a set-up would find it.
void SetPlayedPosition() {
  ASSERT_EQ(SetFen(kKiwipete), 1);
  SearchBlock* block = MainBlock();
  ApplyGameMove(block, MakeMove(E1, F1, kKing), 1);
  wtm = 0;
  ApplyGameMove(block, MakeMove(A8, B8, kRook), 0);
  wtm = 1;
  moves_out_of_book = 7;
  last_mate_score = 5;
  history_white[100] = 42;
  block->killer_moves[3][0] = MakeMove(E2, E4, kPawn);
}

std::string SetFenLoudly(const char* fen, int* result) {
  testing::internal::CaptureStdout();
  *result = SetFen(fen);
  return testing::internal::GetCapturedStdout();
}

TEST(Fen, RefusesWhatTheEngineCannotHoldAndLeavesThePositionAsItWas) {
  struct Case {
    const char* fen;
    const char* message;
  } cases[] = {
      {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "more than 8 squares on one rank"},
      {"rnbqkbnr/pppppppp/8/5P3/8/8/PPPP1PPP/RNBQKBNR w KQkq -", "more than 8 squares on one rank"},
      {"rnbqkbnr/pppppppp/44P/8/8/8/PPPP1PPP/RNBQKBNR w KQkq -", "more than 8 squares on one rank"},
      // text that ends in the middle of a rank
      {"rnbqkbnr/pppp*ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
       "piece placement is bad (unknown character '*')."},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK", "piece placement is bad (rank 1 ends after 5"},
      // the placement ends at the '9': the white king is missing
      {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "white must have exactly one king"},
      {"rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ -", "black must have exactly one king"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq -", "white must have exactly one king"},
      {"rnbqkbnr/pppppppp/8/8/8/4K3/PPPPPPPP/RNBQKBNR w kq -", "white must have exactly one king"},
      {"rnbqkbnP/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQq -", "pawn stands on the first"},
      {"4k3/8/8/8/8/8/8/p3K3 w - -", "pawn stands on the first"},
      // fifteen queens: 135 points, more than a byte counts
      {"rnbqkbnr/pppppppp/8/8/8/8/QQQQQQQQ/QQQQKQQQ w kq -", "white has more material than"},
      {"4k3/pppppppp/pppppppp/8/8/8/8/4K3 b - -", "black has more material than"},
      // a castling right with the king off its square
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w K -",
       "ERROR-- castling status does not match board position"},
      {"rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w q -",
       "ERROR-- castling status does not match board position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetPlayedPosition();
    GameSnapshot before = GameSnapshot::Take();
    int result;
    std::string printed = SetFenLoudly(c.fen, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_TRUE(GameSnapshot::Take() == before);
  }
  SetPlayedPosition();
  GameSnapshot before = GameSnapshot::Take();
  char words[1][128];
  testing::internal::CaptureStdout();
  EXPECT_EQ(SetPositionFromFen(&MainBlock()->ply_states[0], 0, words, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "piece placement is missing.\n");
  EXPECT_TRUE(GameSnapshot::Take() == before);
}

// Fields that are bad are reported and read as Black to move, no right and no en-passant square;
// unusual material sets up.
TEST(Fen, BadFieldsAreReportedAndDefaultedAndUnusualMaterialSetsUp) {
  struct Case {
    const char* fen;
    const char* message;   // "" none
    const char* position;  // what savepos would write
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -", "side to move is bad\n",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxq -", "castling status is bad.\n",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQxy -",
       "castling status is bad.\ncastling status is bad.\n",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e9", "enpassant status is bad.\n",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e", "enpassant status is bad.\n",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e4",
       "enpassant status is bad (must be on 3rd/6th rank only.\n",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"},
      // Black's en-passant square with White to move: no capture for the wrong side
      {"rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq e3",
       "enpassant status is bad (must be on 3rd/6th rank only.\n",
       "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR w KQkq"},
      {"rnbqkb1r/pppp1ppp/4n3/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6",
       "enpassant status is bad (must be on 3rd/6th rank only.\n",
       "rnbqkb1r/pppp1ppp/4n3/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
      // Nine black pawns, seventeen black men: sets up with its en-passant square.
      {"rnbqkbnr/pppppppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "",
       "rnbqkbnr/pppppppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3"},
      {"rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq -", "",
       "rnbqkbnr/pppppppp/8/8/8/N7/PPPPPPPP/RNBQKBNR w KQkq"},
      {"rnbqkbnr/pppppppp/8/8/8/PPP5/PPPP2PP/RNBQKBNR w KQkq -", "",
       "rnbqkbnr/pppppppp/8/8/8/PPP5/PPPP2PP/RNBQKBNR w KQkq"},
      // a ninth rank is not read
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -", "",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"},
  };
  SearchBlock* block = MainBlock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetPlayedPosition();
    int result;
    EXPECT_EQ(SetFenLoudly(c.fen, &result), c.message);
    EXPECT_EQ(result, 1);
    char fen[128];
    FormatPositionFen(block, fen, sizeof(fen));
    EXPECT_EQ(std::string(fen), c.position);
    VerifyPosition(block, 0, 0, "test");  // ends the program when anything disagrees
  }
}

// A castling right without its rook, or a side not to move in check: reported, and the start
// position stands instead (the normal start, or the stored start of a set-up game).
TEST(Fen, CastlingRookMissingOrSideNotToMoveInCheckGiveTheStartPosition) {
  struct Case {
    const char* fen;
    const char* message;
  } cases[] = {
      {"rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
       "ERROR-- castling status does not match board position\n"},
      {"1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b q -",
       "ERROR-- castling status does not match board position\n"},
      {"R3k3/8/8/8/8/8/8/4K3 w - -", "ERROR side not on move is in check!\n"},
      {"4k3/8/8/8/8/8/3p4/4K3 b - -", "ERROR side not on move is in check!\n"},
      {"4k3/8/8/8/8/5n2/8/4K3 b - -", "ERROR side not on move is in check!\n"},
      {"8/8/8/8/8/8/4k3/4K3 w - -", "ERROR side not on move is in check!\n"},
  };
  SearchBlock* block = MainBlock();
  const int saved_display = display_options;
  display_options = kDisplayAll;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    for (const char* stored : {"", "4k3/8/8/8/8/8/8/R3K3 b Q"}) {
      SetPlayedPosition();
      snprintf(initial_fen, sizeof(initial_fen), "%s", stored);
      int result;
      EXPECT_EQ(SetFenLoudly(c.fen, &result), c.message);
      EXPECT_EQ(result, 2);  // set up, but not the position asked for
      char fen[128];
      FormatPositionFen(block, fen, sizeof(fen));
      EXPECT_EQ(std::string(fen),
                stored[0] ? stored : "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
      EXPECT_EQ(moves_out_of_book, 0);  // the search state of the old position is gone
      EXPECT_EQ(history_white[100], 0);
      VerifyPosition(block, 0, 0, "test");
    }
  }
  initial_fen[0] = 0;
  display_options = saved_display;
}

TEST(Fen, AcceptedRecordSetsBoardStateAndResetsTheSearchState) {
  SetPlayedPosition();
  SearchBlock* block = MainBlock();
  ASSERT_EQ(SetFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 5 1"), 1);
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(block->ply_states[0].castle_rights[0], 3);
  EXPECT_EQ(block->ply_states[0].castle_rights[1], 3);
  EXPECT_EQ(block->ply_states[0].ep_square, 0);  // no black pawn beside e4
  EXPECT_EQ(block->ply_states[0].fifty_count, 0);
  EXPECT_EQ(block->repetition_base, 0);
  EXPECT_EQ(block->repetition_keys[0], block->pos.hash_key);
  EXPECT_EQ(block->pos.board[E4], kPawn);
  EXPECT_EQ(block->pos.board[E8], -kKing);
  EXPECT_EQ(block->pos.TotalPieces, 32);
  EXPECT_EQ(moves_out_of_book, 0);
  EXPECT_EQ(last_mate_score, 0);
  EXPECT_EQ(history_white[100], 0);
  EXPECT_EQ(block->killer_moves[3][0], 0u);
  EXPECT_EQ(lazy_eval_margin, 200);
  EXPECT_EQ(middle_game_phase, 1);
  VerifyPosition(block, 0, 0, "test");  // ends the program when anything disagrees

  ASSERT_EQ(SetFen("rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPP2PPP/RNBQKBNR b KQkq e3 0 1"), 1);
  EXPECT_EQ(block->ply_states[0].ep_square, E3);
  VerifyPosition(block, 0, 0, "test");

  // A bare placement is White to move, without rights.
  ASSERT_EQ(SetFen("4k3/8/8/8/8/8/8/R3K2R"), 1);
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(block->ply_states[0].castle_rights[0], 0);
  // Fewer than eight ranks leave the rest empty.
  ASSERT_EQ(SetFen("4k3/8/8/8/8/8/4K3 w - -"), 1);
  EXPECT_EQ(block->pos.white_king, E2);
  EXPECT_EQ(block->pos.TotalPieces, 2);
}

// The same position reached by moves and by FEN has the same key: the ep square counts exactly
// when a capture onto it is possible, never across the a/h edge.
TEST(Fen, EnPassantSquareCountsOnlyWhenAPawnCanTake) {
  struct Case {
    const char* fen;
    int ep_square;
  } cases[] = {
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6", E6},
      {"4k3/8/8/4pP2/8/8/8/4K3 w - e6", E6},
      {"4k3/8/8/4p3/8/8/8/4K3 w - e6", 0},
      {"4k3/8/8/p7/7P/8/8/4K3 w - a6", 0},  // h4 is not beside a5
      {"4k3/8/P7/7p/8/8/8/4K3 w - h6", 0},  // nor a6 beside h5
      {"4k3/8/8/pP6/8/8/8/4K3 w - a6", A6},
      {"4k3/8/8/8/P7/7p/8/4K3 b - a3", 0},  // h3 is not beside a4
      {"4k3/8/8/p7/7P/8/8/4K3 b - h3", 0},  // nor a5 beside h4
      {"4k3/8/8/8/6pP/8/8/4K3 b - h3", H3},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3", A3},
  };
  SearchBlock* block = MainBlock();
  for (const Case& c : cases) {
    ASSERT_EQ(SetFen(c.fen), 1) << c.fen;
    EXPECT_EQ(block->ply_states[0].ep_square, c.ep_square) << c.fen;
    VerifyPosition(block, 0, 0, "test");
  }
  // 1.e4 a6 2.e5 d5 played from the start, and the same position from its FEN.
  ASSERT_EQ(SetFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 1);
  const MoveWord moves[4] = {MakeMove(E2, E4, kPawn), MakeMove(A7, A6, kPawn),
                             MakeMove(E4, E5, kPawn), MakeMove(D7, D5, kPawn)};
  for (int i = 0; i < 4; i++) ApplyGameMove(block, moves[i], i % 2 == 0);
  uint64_t played = block->pos.hash_key;
  ASSERT_EQ(SetFen("rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"), 1);
  EXPECT_EQ(block->pos.hash_key, played);
  EXPECT_EQ(block->ply_states[0].ep_square, D6);
}

TEST(Fen, ReplayOfTheStoredStartKeepsTheSideAndTheSearchState) {
  SetPlayedPosition();
  SearchBlock* block = MainBlock();
  wtm = 0;
  char words[32][128];
  int count = TokenizeLine("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", words, " ");
  ASSERT_EQ(SetPositionFromFen(&block->ply_states[0], count, words, 1), 1);
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(moves_out_of_book, 7);
  EXPECT_EQ(history_white[100], 42);
  EXPECT_EQ(block->ply_states[0].castle_rights[0], 3);
  EXPECT_EQ(block->repetition_base, 0);
  wtm = 1;

  // A bad stored start is refused once (it cannot send SetStartPosition round again), dropped,
  // and the normal start position stands instead.
  SetPlayedPosition();
  snprintf(initial_fen, sizeof(initial_fen), "rnbqkbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq");
  testing::internal::CaptureStdout();
  SetStartPosition(&block->ply_states[0]);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "ERROR-- castling status does not match board position\n");
  EXPECT_EQ(initial_fen[0], 0);
  static const int8_t kStartRank1[8] = {6, 2, 5, 7, 3, 5, 2, 6};
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(block->pos.board[f], kStartRank1[f]);
    EXPECT_EQ(block->pos.board[56 + f], -kStartRank1[f]);
  }
  EXPECT_EQ(block->ply_states[0].castle_rights[1], 3);
}

}  // namespace
