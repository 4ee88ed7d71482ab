// Counting the leaves of the legal move tree (perft), in the search block's own move lists.
#include <bit>
#include <cstdint>

#include "block.h"
#include "board.h"
#include "driver.h"

uint64_t perft_leaves;

namespace {

// No position with the men a game can give yields more pseudo-legal moves: 15 men of at most 27
// moves each and a king with eight steps and two castlings (set-ups with more men need
// move_list_room).
constexpr int kMostMovesOfPosition = 15 * 27 + 10;
constexpr int kDeepestPly = 63;

template <int side>
inline int OwnKing(const BoardState& p) {
  return side ? p.white_king : p.black_king;
}

// Men of the side that stand alone between their king and an enemy slider.
template <int side>
inline Bitboard PinnedMen(const BoardState& p, int king) {
  const Bitboard own = side ? p.white_occupied : p.black_occupied;
  const Bitboard enemy = side ? p.black_occupied : p.white_occupied;
  Bitboard snipers =
      ((diagonal_lines[king] & p.bishops_queens) | (straight_lines[king] & p.rooks_queens)) & enemy;
  Bitboard pinned = 0;
  while (snipers) {
    const Bitboard between = squares_between[king][63 - std::countr_zero(snipers)] & (own | enemy);
    if (between && !(between & (between - 1))) pinned |= between & own;
    snipers &= snipers - 1;
  }
  return pinned;
}

enum Verdict { kIllegal, kLegal, kTestAfterMaking };

// Whether a pseudo-legal move of a watched man of a side not in check keeps its king safe, told
// without making it: a king step needs its target unattacked (castling was tested when it was
// generated), a pinned man must stay on its line, and en passant, which takes two men off a line
// at once, is tested on the board after the move. Men that are not watched always move legally.
template <int side>
inline Verdict Judge(const BoardState& p, MoveWord move, int king, Bitboard pinned, int ep) {
  const int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  if (piece == kKing) {
    if (to - from == 2 || from - to == 2) return kLegal;
    return SquareAttackedBy(p, to, !side) ? kIllegal : kLegal;
  }
  if ((pinned & square_bit[from]) && line_direction[king][from] != line_direction[king][to])
    return kIllegal;
  return piece == kPawn && to == ep ? kTestAfterMaking : kLegal;
}

// The last ply: only legal moves are made, and each is made and taken back. Make and unmake are
// inlined here, as this loop is where perft spends its time. The moves of men that are not
// watched come first and need no judging; the watched men's moves follow.
template <int side>
[[gnu::flatten]] uint64_t CountLastPly(SearchBlock* block, int ply, const MoveWord* first,
                                       const MoveWord* watched_first, const MoveWord* last,
                                       int king, Bitboard pinned, int ep) {
  // (Each move is read once: the board's byte stores could alias the list.)
  uint64_t leaves = 0;
  for (const MoveWord* m = first; m < watched_first; m++) {
    const MoveWord move = *m;
    ApplyMove(block, ply, move, side);
    leaves++;
    UndoMove(block, ply, move, side);
  }
  const BoardState& p = block->pos;
  for (const MoveWord* m = watched_first; m < last; m++) {
    const MoveWord move = *m;
    const Verdict verdict = Judge<side>(p, move, king, pinned, ep);
    if (verdict == kIllegal) continue;
    ApplyMove(block, ply, move, side);
    if (verdict == kLegal || !SquareAttackedBy(p, king, !side)) leaves++;
    UndoMove(block, ply, move, side);
  }
  return leaves;
}

template <int side>
void CountLeaves(SearchBlock* block, int ply, int depth) {
  const BoardState& p = block->pos;
  const int king = OwnKing<side>(p);
  MoveWord* first = block->list_end[ply - 1];
  if (SquareAttackedBy(p, king, !side)) {
    // In check: the evasions, each tested on the board after it is made.
    MoveWord* last = GenerateEvasions(block, ply, side, first);
    block->list_end[ply] = last;
    for (MoveWord* m = first; m < last; m++) {
      const MoveWord move = *m;
      ApplyMove(block, ply, move, side);
      if (!SquareAttackedBy(p, OwnKing<side>(p), !side)) {
        if (depth > 1)
          CountLeaves<!side>(block, ply + 1, depth - 1);
        else
          perft_leaves++;
      }
      UndoMove(block, ply, move, side);
    }
    return;
  }
  // Only the king, the pinned men and the pawns that can take en passant need a look.
  const Bitboard pinned = PinnedMen<side>(p, king);
  const int ep = block->ply_states[ply].ep_square;
  Bitboard watched = pinned | square_bit[king];
  if (ep) watched |= (side ? pawn_attacks_black[ep] & p.w_pawn : pawn_attacks_white[ep] & p.b_pawn);
  MoveWord* watched_first = GenerateAllMoves(block, ply, side, first, ~watched);
  MoveWord* last = GenerateAllMoves(block, ply, side, watched_first, watched);
  block->list_end[ply] = last;
  if (depth > 1) {
    for (MoveWord* m = first; m < watched_first; m++) {
      const MoveWord move = *m;
      ApplyMove(block, ply, move, side);
      CountLeaves<!side>(block, ply + 1, depth - 1);
      UndoMove(block, ply, move, side);
    }
    for (MoveWord* m = watched_first; m < last; m++) {
      const MoveWord move = *m;
      const Verdict verdict = Judge<side>(p, move, king, pinned, ep);
      if (verdict == kIllegal) continue;
      ApplyMove(block, ply, move, side);
      if (verdict == kLegal || !SquareAttackedBy(p, king, !side))
        CountLeaves<!side>(block, ply + 1, depth - 1);
      UndoMove(block, ply, move, side);
    }
    return;
  }
  perft_leaves += CountLastPly<side>(block, ply, first, watched_first, last, king, pinned, ep);
}

}  // namespace

int PerftDepthLimit(const SearchBlock* block, int ply) {
  if (ply < 1 || ply > kDeepestPly) return 0;
  auto start = reinterpret_cast<uintptr_t>(block->list_end[ply - 1]);
  auto buffer = reinterpret_cast<uintptr_t>(block->move_buffer);
  auto buffer_end = reinterpret_cast<uintptr_t>(block->move_buffer + kMoveBufferSize);
  if (start < buffer || start > buffer_end) return 0;
  const int widest = move_list_room > kMostMovesOfPosition ? move_list_room : kMostMovesOfPosition;
  int room = int((buffer_end - start) / sizeof(MoveWord)) / widest;
  int plies = kDeepestPly - ply + 1;
  return room < plies ? room : plies;
}

void PerftCount(SearchBlock* block, int ply, int depth, int wtm) {
  if (depth < 1) return;
  move_list_room = MoveListRoomFor(block->pos);
  int limit = PerftDepthLimit(block, ply);
  if (depth > limit) {
    LogPrint(4095, "ERROR.  perft depth %d is too deep (at most %d here)\n", depth, limit);
    return;
  }
  if (wtm)
    CountLeaves<1>(block, ply, depth);
  else
    CountLeaves<0>(block, ply, depth);
}
