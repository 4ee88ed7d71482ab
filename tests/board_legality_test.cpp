// Legality tests and static exchange: the listed exchanges, a capture minimax on random boards, and
// MoveIsPlayable / IsMoveLegal over whole perft trees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "board_positions.h"
#include "board_test_support.h"
#include "search.h"

using board_test::MainBlock;
using board_test::SetBoardUnchecked;
using board_test::SetFen;

namespace {

// Each value is the net for the side making the first capture, which counts as played even when it
// loses. Queen takes d5 wins 100, c6 takes the queen for 900, so the result is -800. Later
// captures are optional: in the e2/e1 case Rxe8 wins 500, Rxe8 costs 500, and the e1 rook,
// reaching e8 once e2 is empty, wins 500 more.
TEST(StaticExchange, GivesTheListedExchangeValues) {
  struct Case {
    const char* fen;
    int from, to, side, expected;
  } cases[] = {
      {"4k3/2p5/3p4/4P3/8/8/8/4K3 w - -", E5, D6, 1, 0},      // pawn takes pawn, pawn retakes
      {"4k3/8/3n4/4P3/8/8/8/4K3 w - -", E5, D6, 1, 300},      // undefended knight
      {"3rr1k1/8/8/8/8/8/4R3/4R1K1 w - -", E2, E8, 1, 500},   // e1 joins behind e2
      {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - -", E3, D5, 1, -200},   // knight for a pawn
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - -", D1, D5, 1, -800},    // queen for a pawn
      {"4k3/8/8/1b6/8/3N4/4P3/4K3 b - -", B5, D3, 0, 0},      // bishop for a knight
      {"8/8/4k3/3p4/8/8/3R4/3RK3 w - -", D2, D5, 1, 100},     // the king may not retake
      {"4k3/8/1n6/3p4/4P3/8/8/4K3 w - -", E4, D5, 1, 0},      // without the x-ray bishop
      {"4k3/8/1n6/3p4/4P3/5B2/8/4K3 w - -", E4, D5, 1, 100},  // ... keeps the pawn won
      {"1k6/8/8/3q4/8/8/8/3RK3 w - -", D1, D5, 1, 900},
      {"1k1r4/8/8/3q4/8/8/3R4/3RK3 w - -", D2, D5, 1, 900},  // Rxd5 Rxd5 Rxd5
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetFen(c.fen), 1) << c.fen;
    EXPECT_EQ(ComputeStaticExchange(MainBlock(), c.from, c.to, c.side), c.expected) << c.fen;
  }
}

// The exchange played out on board[] alone: each side recaptures with its cheapest man (lowest
// square first), found by scanning the lines anew, and may stop whenever that pays.
int ScanValue(int code) {
  // The board codes go in with their sign, and Recaptures subtracts the results from one another,
  // so it needs the worth of a Black man on the same positive scale as a White one.
  return piece_values[code];
}

// 1 when the man on sq reaches to, through empty squares only.
bool Reaches(const int8_t* board, int sq, int to) {
  int code = board[sq], kind = std::abs(code), sign = code > 0 ? 1 : -1;
  int df = FileOf(to) - FileOf(sq), dr = RankOf(to) - RankOf(sq);
  int adf = std::abs(df), adr = std::abs(dr);
  switch (kind) {
    case kPawn:
      // A pawn reaches only its two forward diagonals: one rank up for a positive code, one down
      // for a negative one. Straight pushes capture nothing and do not count.
      return adf == 1 && dr == sign;
    case kKnight:
      return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case kKing:
      return std::max(adf, adr) == 1;
    default: {
      // Straight means exactly one of the two distances is zero, so a man never reaches its own
      // square by either test. Bishops fall through to the diagonal case below.
      bool straight = (df == 0) != (dr == 0), diagonal = adf == adr && adf != 0;
      if (!(kind == kQueen ? straight || diagonal : kind == kRook ? straight : diagonal))
        return false;
      // Squares run file + 8 * rank, so the step is -9 to 9. From d1 (3) to d5 (35) it is 8, and
      // the loop looks at 11, 19 and 27.
      int step = ((df > 0) - (df < 0)) + 8 * ((dr > 0) - (dr < 0));
      // The alignment test above is what makes this loop end: on a shared line the steps must land
      // on to exactly. The man on to itself is not a blocker.
      for (int s = sq + step; s != to; s += step) {
        if (board[s]) return false;
      }
      return true;
    }
  }
}

// Returns the attacker's square, or -1 when there is none. The king is tried last. Nothing is
// cached between calls, so a slider behind a man that has just left the line is found on the next
// call.
int CheapestAttacker(const int8_t* board, int to, int side) {
  static const int kOrder[6] = {kPawn, kKnight, kBishop, kRook, kQueen, kKing};
  int sign = side ? 1 : -1;
  for (int kind : kOrder) {
    for (int sq = 0; sq < 64; sq++) {
      if (board[sq] == sign * kind && Reaches(board, sq, to)) return sq;
    }
  }
  return -1;
}

// Best result for side, to capture next on to where a man worth standing stands (0: it stops).
int Recaptures(int8_t* board, int to, int side, int standing) {
  int sq = CheapestAttacker(board, to, side);
  // No recapture possible, so nothing more is won or lost.
  if (sq < 0) return 0;
  int8_t mover = board[sq], victim = board[to];
  // The board is changed in place for the recursion and put back below, so the caller gets its
  // array unchanged. A pawn arriving on the last rank stays a pawn; promotion gains are not
  // counted.
  board[to] = mover;
  board[sq] = 0;
  // The man that has just captured is now the one standing there. No check test is made, so a king
  // that takes on a defended square is simply offered at its own value in piece_values.
  int value = standing - Recaptures(board, to, 1 - side, ScanValue(mover));
  board[sq] = mover;
  board[to] = victim;
  // Zero is the choice not to recapture. With a pawn worth 100 standing and a queen as the only
  // attacker, a defended pawn gives 100 - 900, so the side stops at 0.
  return std::max(0, value);
}

TEST(StaticExchange, AgreesWithACaptureMinimaxOnRandomBoards) {
  // A fixed seed with raw generator output and plain remainders gives the same boards on every
  // run, so a failure can be repeated.
  std::mt19937 random(20240611);
  static const int kCodes[] = {kPawn, kPawn, kPawn, kKnight, kBishop, kRook, kQueen};
  SearchBlock* block = MainBlock();
  int compared = 0;
  for (int round = 0; round < 3000; round++) {
    // The text needs 64 squares, 7 slashes and the closing zero, 72 characters in all.
    char placement[80];
    int8_t board[64] = {};
    board[random() % 64] = kKing;
    // Draws again until the square differs from the white king's. The kings may still be adjacent
    // or in check, which is why the board goes in through SetBoardUnchecked.
    for (;;) {
      int sq = int(random() % 64);
      if (!board[sq]) {
        board[sq] = -kKing;
        break;
      }
    }
    // 4 to 17 attempts, not men: occupied squares and pawns on the first or last rank are skipped,
    // so a board may hold fewer.
    int men = 4 + int(random() % 14);
    for (int i = 0; i < men; i++) {
      int sq = int(random() % 64);
      int code = kCodes[random() % 7];
      if (board[sq] || (code == kPawn && (sq < 8 || sq >= 56))) continue;
      board[sq] = int8_t(random() % 2 ? code : -code);
    }
    // Through FEN placement text, so the bitboards come from DeriveBitboards.
    char* out = placement;
    // FEN order: rank 8 first, files a to h, each empty square as its own '1'. The last rank ends
    // the string instead of adding a slash.
    for (int rank = 7; rank >= 0; rank--) {
      for (int file = 0; file < 8; file++) {
        // The piece code is the index into the letter string: 1 P, 2 N, 3 K, 5 B, 6 R, 7 Q. Code 4
        // is not in use and has a blank.
        int code = board[rank * 8 + file];
        *out++ = code ? (code > 0 ? " PNK BRQ"[code] : " pnk brq"[-code]) : '1';
      }
      *out++ = rank ? '/' : '\0';
    }
    SetBoardUnchecked(placement);
    for (int to = 0; to < 64; to++) {
      if (!board[to] || board[to] == kKing || board[to] == -kKing) continue;
      // The capturing side is the opponent of the man on to: 1 for White, 0 for Black.
      int side = board[to] < 0 ? 1 : 0;
      for (int from = 0; from < 64; from++) {
        if (!board[from] || (board[from] > 0) != (side == 1)) continue;
        if (!Reaches(board, from, to)) continue;
        // Works on a copy, since board is still needed for the remaining from and to squares and
        // for the mover's value.
        int8_t trial[64];
        memcpy(trial, board, sizeof(trial));
        int gain = ScanValue(trial[to]);
        trial[to] = trial[from];
        trial[from] = 0;
        // No maximum with zero here: the first capture is given, so a losing one must come out
        // negative, as in ComputeStaticExchange.
        int expected = gain - Recaptures(trial, to, 1 - side, ScanValue(board[from]));
        ASSERT_EQ(ComputeStaticExchange(block, from, to, side), expected)
            << placement << " from " << from << " to " << to;
        compared++;
      }
    }
  }
  // Guards against a run that passes because hardly any capture was compared.
  EXPECT_GT(compared, 1000);
}

TEST(MoveTests, AgreeWithMakeAndKingTestOverPerftTrees) {
  SearchBlock* block = MainBlock();
  for (const auto& c : board_test::kPerftCases) {
    ASSERT_EQ(SetFen(c.fen), 1) << c.fen;
    int pseudo = 0;
    // Runs for each move WalkTree hands over, legal or not. MoveIsPlayable must accept them all,
    // since leaving the king attacked is not its concern; IsMoveLegal must match the legal flag. A
    // failed ASSERT leaves only this lambda, so the walk goes on.
    auto visit = [&](SearchBlock* b, int ply, int side, MoveWord m, bool legal) {
      pseudo++;
      ASSERT_EQ(MoveIsPlayable(b, ply, side, m), 1) << c.fen << " move " << std::hex << m;
      ASSERT_EQ(IsMoveLegal(b, ply, side, m), legal ? 1 : 0) << c.fen << " move " << std::hex << m;
    };
    EXPECT_EQ(board_test::WalkTree(block, 0, wtm, c.depth, visit), c.leaves) << c.fen;
    EXPECT_GT(pseudo, 0);
  }
}

// The node search's short tests after a move (the exposed own king from out of check, the check
// given) against the full attack test, for every pseudo-legal move of the perft trees: pins,
// discovered checks, en passant on a pinned rank, promotions and castling.
TEST(MoveTests, ShortKingTestsAgreeWithTheFullAttackTest) {
  SearchBlock* block = MainBlock();
  for (const auto& c : board_test::kPerftCases) {
    ASSERT_EQ(SetFen(c.fen), 1) << c.fen;
    int exposed = 0, checks = 0;
    auto visit = [&](SearchBlock* b, int ply, int side, MoveWord m, bool) {
      const BoardState& p = b->pos;
      const bool in_check = IsSquareAttacked(b, side ? p.white_king : p.black_king, !side);
      ApplyMove(b, ply, m, side);
      const int own_attacked = IsSquareAttacked(b, side ? p.white_king : p.black_king, !side);
      if (!in_check) {
        ASSERT_EQ(MoveLeavesKingAttacked(b, side, m), own_attacked)
            << TestFen(b, ply + 1, !side) << " after " << MoveText(m);
        exposed += own_attacked;
      }
      if (!own_attacked) {
        const int check = IsSquareAttacked(b, side ? p.black_king : p.white_king, side);
        ASSERT_EQ(MoveGivesCheck(b, side, m), check)
            << TestFen(b, ply + 1, !side) << " after " << MoveText(m);
        checks += check;
      }
      UndoMove(b, ply, m, side);
    };
    EXPECT_EQ(board_test::WalkTree(block, 0, wtm, c.depth, visit), c.leaves) << c.fen;
    EXPECT_GT(exposed + checks, 0) << c.fen;
  }
}

// The search asks for a child's bucket and pawn slot before making the move, from keys it works
// out itself; a key that drifts from make's would only waste those loads, so nothing else shows
// it. The transposition key must be make's for every move that neither castles, captures en
// passant, changes a castling right nor leaves an en-passant square; the pawn key for every move
// but en passant.
TEST(MoveTests, KeysWorkedOutBeforeTheMoveMatchMake) {
  SearchBlock* block = MainBlock();
  for (const auto& c : board_test::kPerftCases) {
    ASSERT_EQ(SetFen(c.fen), 1) << c.fen;
    int ordinary = 0, others = 0;
    auto visit = [&](SearchBlock* b, int ply, int side, MoveWord m, bool) {
      const uint64_t key = ChildKeyAfterMove(b, ply, m, side);
      const uint64_t pawn_key = PawnKeyAfterMove(b, m, side);
      const bool en_passant =
          MovePiece(m) == kPawn && MoveCaptured(m) && b->pos.board[MoveTo(m)] == 0;
      const bool castles = MovePiece(m) == kKing && std::abs(MoveTo(m) - MoveFrom(m)) == 2;
      ApplyMove(b, ply, m, side);
      const PlyState &before = b->ply_states[ply], &after = b->ply_states[ply + 1];
      const bool exact = !en_passant && !castles && after.ep_square == 0 &&
                         after.castle_rights[0] == before.castle_rights[0] &&
                         after.castle_rights[1] == before.castle_rights[1];
      if (exact) {
        EXPECT_EQ(key, TranspositionKey(b, !side))
            << TestFen(b, ply + 1, !side) << " after " << MoveText(m);
        ordinary++;
      } else {
        others++;
      }
      if (!en_passant) {
        EXPECT_EQ(pawn_key, b->pos.pawn_hash_key)
            << TestFen(b, ply + 1, !side) << " after " << MoveText(m);
      }
      UndoMove(b, ply, m, side);
    };
    EXPECT_EQ(board_test::WalkTree(block, 0, wtm, c.depth, visit), c.leaves) << c.fen;
    EXPECT_GT(ordinary, 0) << c.fen;
  }
}

TEST(MoveIsPlayable, RefusesMovesThatNoLongerFit) {
  struct Case {
    const char* placement;
    // Rights are bits: 1 short, 2 long, 3 both. That is why rights of 2 refuse E1 to G1. An ep of
    // 0 means no en-passant square.
    int side, white_rights, black_rights, ep;
    MoveWord move;
    int expected;
    const char* why;
  } cases[] = {
      {"4k3/8/8/3p4/4P3/8/8/4K3", 1, 0, 0, 0, MakeMove(E4, D5, kPawn, kPawn), 1, "pawn capture"},
      {"4k3/8/8/3n4/4P3/8/8/4K3", 1, 0, 0, 0, MakeMove(E4, D5, kPawn, kPawn), 0, "wrong captured"},
      {"4k3/8/8/8/4P3/8/8/4K3", 1, 0, 0, 0, MakeMove(E4, D5, kPawn, kPawn), 0, "nothing to take"},
      {"4k3/8/8/3Pp3/8/8/8/4K3", 1, 0, 0, E6, MakeMove(D5, E6, kPawn, kPawn), 1, "en passant"},
      {"4k3/8/8/3Pp3/8/8/8/4K3", 1, 0, 0, 0, MakeMove(D5, E6, kPawn, kPawn), 0, "ep square gone"},
      {"4k3/4P3/8/8/8/8/8/4K3", 1, 0, 0, 0, MakeMove(E7, E5, kPawn), 0, "pawn backwards"},
      {"4k3/8/8/8/8/4N3/4P3/4K3", 1, 0, 0, 0, MakeMove(E2, E4, kPawn), 0, "double step blocked"},
      {"4k3/8/8/8/8/8/4P3/4K3", 1, 0, 0, 0, MakeMove(E2, E4, kPawn), 1, "double step"},
      {"4k3/8/8/8/8/8/4P3/4K3", 0, 0, 0, 0, MakeMove(E2, E4, kPawn), 0, "other side's pawn"},
      {"4k3/8/8/8/8/8/P7/R3K3", 1, 0, 0, 0, MakeMove(A1, A8, kRook), 0, "rook path blocked"},
      {"4k3/8/8/8/8/8/8/R3K3", 1, 0, 0, 0, MakeMove(A1, A8, kRook), 1, "rook path open"},
      {"4k3/8/8/8/8/8/8/B3K3", 1, 0, 0, 0, MakeMove(A1, B3, kBishop), 0, "no common line"},
      {"k7/8/8/8/8/8/8/R3K3", 1, 0, 0, 0, MakeMove(A1, A8, kRook, kKing), 0, "king capture"},
      {"4k3/8/8/8/8/8/8/4K1NR", 1, 0, 0, 0, MakeMove(G1, H1, kKnight), 0, "onto own rook"},
      {"4k3/8/8/8/8/8/8/4K1NR", 1, 0, 0, 0, MakeMove(G1, F3, kBishop), 0, "wrong piece"},
      {"4k3/8/8/8/8/8/8/4KR2", 1, 0, 0, 0, MakeMove(F1, G1, kRook), 1, "rook step"},
      {"4k3/8/8/8/8/8/8/4KR2", 1, 0, 0, 0, MakeMove(F1, E1, kRook), 0, "onto own king"},
      {"r3k2r/8/8/8/8/8/8/R3K2R", 1, 3, 3, 0, MakeMove(E1, G1, kKing), 1, "short castling"},
      {"r3k2r/8/8/8/8/8/8/R3K2R", 0, 3, 3, 0, MakeMove(E8, C8, kKing), 1, "long castling"},
      {"r3k2r/8/8/8/8/8/8/R3K2R", 1, 2, 3, 0, MakeMove(E1, G1, kKing), 0, "right gone"},
      {"r3k2r/8/8/8/8/8/8/R3KN1R", 1, 3, 3, 0, MakeMove(E1, G1, kKing), 0, "path occupied"},
      {"r3k1r1/8/8/8/8/8/8/R3K2R", 1, 3, 3, 0, MakeMove(E1, G1, kKing), 0, "g1 attacked"},
      {"r3k2r/8/8/8/8/8/8/R3K1r1", 1, 3, 3, 0, MakeMove(E1, C1, kKing), 0, "king attacked"},
      {"rr2k2r/8/8/8/8/8/8/R3K2R", 1, 3, 3, 0, MakeMove(E1, C1, kKing), 1, "b1 may be attacked"},
      {"r3k2r/8/8/8/8/8/8/R3K3", 1, 3, 3, 0, MakeMove(E1, G1, kKing), 0, "rook missing"},
      {"4k3/8/8/8/8/8/8/4K3", 1, 0, 0, 0, 0, 0, "no move"},
  };
  SearchBlock* block = MainBlock();
  for (const Case& c : cases) {
    // Some rows hold states SetFen would not keep, such as a castling right without its rook, so
    // the board and rights are set without its checks.
    SetBoardUnchecked(c.placement, c.white_rights, c.black_rights, c.ep);
    EXPECT_EQ(MoveIsPlayable(block, 0, c.side, c.move), c.expected) << c.why;
  }
}

TEST(IsMoveLegal, RefusesMovesThatLeaveTheKingAttackedOrDoNotFit) {
  SearchBlock* block = MainBlock();
  // The e2 knight stands between the e8 rook and its own king, so any knight move exposes e1. Both
  // king moves below step off the e-file.
  ASSERT_EQ(SetFen("4r1k1/8/8/8/8/8/4N3/4K3 w - -"), 1);
  EXPECT_EQ(IsMoveLegal(block, 0, 1, MakeMove(E2, C3, kKnight)), 0);  // pinned knight
  EXPECT_EQ(IsMoveLegal(block, 0, 1, MakeMove(E1, D1, kKing)), 1);
  EXPECT_EQ(IsMoveLegal(block, 0, 1, MakeMove(E1, F2, kKing)), 1);
  EXPECT_EQ(IsMoveLegal(block, 0, 1, 0), 0);
  ASSERT_EQ(SetFen("4k3/8/8/3p4/4P3/8/8/4K3 w - -"), 1);
  EXPECT_EQ(IsMoveLegal(block, 0, 1, MakeMove(E4, D5, kPawn, kPawn)), 1);
  EXPECT_EQ(IsMoveLegal(block, 0, 1, MakeMove(E4, D5, kPawn, kKnight)), 0);  // wrong captured
  EXPECT_EQ(IsMoveLegal(block, 0, 0, MakeMove(E4, D5, kPawn, kPawn)), 0);    // not Black's
  // The scratch ply is the only one written: the position and ply 0 stay as they were.
  BoardState before = block->pos;
  PlyState state = block->ply_states[0];
  // A legal move, so the whole test is run; only its side effects matter here, not its result.
  IsMoveLegal(block, 0, 1, MakeMove(E4, E5, kPawn));
  EXPECT_EQ(memcmp(&before, &block->pos, sizeof(before)), 0);
  EXPECT_EQ(memcmp(&state, &block->ply_states[0], sizeof(state)), 0);
}

}  // namespace
