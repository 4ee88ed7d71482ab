// Counting the leaves of the legal move tree (perft), in the search block's own move lists.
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
void CountLeaves(SearchBlock* block, int ply, int depth) {
  MoveWord* first = block->list_end[ply - 1];
  MoveWord* last = GenerateCaptureMoves(block, ply, side, first);
  block->list_end[ply] = last;
  // The move that led here left its own king in check: nothing below it counts.
  for (MoveWord* m = first; m < last; m++) {
    if (MoveCaptured(*m) == kKing) return;
  }
  last = GenerateQuietMoves(block, ply, side, last);
  block->list_end[ply] = last;
  if (depth > 1) {
    for (MoveWord* m = first; m < last; m++) {
      ApplyMove(block, ply, *m, side);
      CountLeaves<!side>(block, ply + 1, depth - 1);
      UndoMove(block, ply, *m, side);
    }
    return;
  }
  // Leaves: legal when the mover's king is not attacked after the move.
  const BoardState& p = block->pos;
  for (MoveWord* m = first; m < last; m++) {
    ApplyMove(block, ply, *m, side);
    if (!SquareAttackedBy(p, side ? p.white_king : p.black_king, !side)) perft_leaves++;
    UndoMove(block, ply, *m, side);
  }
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
