// Move tests that need no search: whether a stored move can be made here (MoveIsPlayable) and
// whether a move is one of the legal moves of the position (IsMoveLegal).
#include <cstdlib>

#include "block.h"
#include "board.h"

namespace {

// The side's castling rights as a set (a negative value, castled in the search, holds none).
int HeldRights(int rights) {
  return rights > 0 ? rights : 0;
}

int CastlingPlayable(SearchBlock* block, int ply, int wtm, MoveWord move) {
  const BoardState& p = block->pos;
  int from = MoveFrom(move), to = MoveTo(move);
  int home = wtm ? E1 : E8;
  if (from != home || MoveCaptured(move) || MovePromote(move)) return 0;
  bool short_side = to == home + 2;
  if (!short_side && to != home - 2) return 0;
  int rights = HeldRights(block->ply_states[ply].castle_rights[wtm ? 0 : 1]);
  if (!(rights & (short_side ? 1 : 2))) return 0;
  // The rights imply the rook; a hand-edited board may not, and a missing rook would corrupt it.
  int rook_square = short_side ? home + 3 : home - 4;
  if (p.board[rook_square] != (wtm ? kRook : -kRook)) return 0;
  Bitboard path = wtm ? (short_side ? castle_path_white_short : castle_path_white_long)
                      : (short_side ? castle_path_black_short : castle_path_black_long);
  if (path & (p.white_occupied | p.black_occupied)) return 0;
  int step = short_side ? 1 : -1;
  for (int sq = from; sq != to + step; sq += step) {
    if (IsSquareAttacked(block, sq, 1 - wtm)) return 0;
  }
  return 1;
}

// Pawn moves: forwards only, pushes onto empty squares, a capture needs a man or the ep square.
// Returns 1 playable, 0 not, -1 a capture onto a man (the common capture test decides).
int PawnPlayable(SearchBlock* block, int ply, int wtm, MoveWord move) {
  const BoardState& p = block->pos;
  int from = MoveFrom(move), to = MoveTo(move);
  int forward = wtm ? to - from : from - to;
  int file_step = std::abs(FileOf(to) - FileOf(from));
  // A stored move that does not fit here (a key collision) must not reach ApplyMove.
  bool last_rank = RankOf(to) == (wtm ? 7 : 0);
  int promote = MovePromote(move);
  if (last_rank != (promote != 0)) return 0;
  if (promote == kPawn || promote == kKing || promote == 4) return 0;
  if (forward == 8 && file_step == 0) {
    return p.board[to] == 0 && MoveCaptured(move) == 0;
  }
  if (forward == 16 && file_step == 0) {
    if (RankOf(from) != (wtm ? 1 : 6) || MoveCaptured(move)) return 0;
    return p.board[to] == 0 && p.board[(from + to) / 2] == 0;
  }
  if ((forward != 7 && forward != 9) || file_step != 1 || MoveCaptured(move) == 0) return 0;
  if (p.board[to] != 0) return -1;
  int behind = wtm ? to - 8 : to + 8;
  return MoveCaptured(move) == kPawn && block->ply_states[ply].ep_square == to &&
         p.board[behind] == (wtm ? -kPawn : kPawn);
}

}  // namespace

int MoveIsPlayable(SearchBlock* block, int ply, int wtm, MoveWord move) {
  const BoardState& p = block->pos;
  int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  if (piece == 0 || p.board[from] != (wtm ? piece : -piece)) return 0;
  switch (piece) {
    case kPawn: {
      int result = PawnPlayable(block, ply, wtm, move);
      if (result >= 0) return result;
      break;
    }
    case kKing:
      if (std::abs(FileOf(to) - FileOf(from)) == 2) return CastlingPlayable(block, ply, wtm, move);
      break;
    case kBishop:
    case kRook:
    case kQueen:
      // Pairs on no common line have every bit set here, so they fail too.
      if (squares_between[from][to] & (p.white_occupied | p.black_occupied)) return 0;
      break;
    default:
      break;
  }
  if (piece != kPawn && MovePromote(move)) return 0;
  int captured = wtm ? -p.board[to] : p.board[to];  // negative: an own man stands there
  return MoveCaptured(move) == captured && captured != kKing;
}

int IsMoveLegal(SearchBlock* block, int ply, int wtm, MoveWord move) {
  if (move == 0) return 0;
  // Sized for any board: no man has more than 27 moves.
  MoveWord list[kMaxPseudoMoves];
  block->ply_states[kScratchPly] = block->ply_states[ply];
  MoveWord* end = GenerateCaptureMoves(block, kScratchPly, wtm, list);
  end = GenerateQuietMoves(block, kScratchPly, wtm, end);
  for (MoveWord* m = list; m < end; m++) {
    if (*m != move) continue;
    ApplyMove(block, kScratchPly, *m, wtm);
    int king = wtm ? block->pos.white_king : block->pos.black_king;
    int legal = !IsSquareAttacked(block, king, 1 - wtm);
    UndoMove(block, kScratchPly, *m, wtm);
    return legal;
  }
  return 0;
}
