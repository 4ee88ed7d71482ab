// The moves of the games a book is built from, read fast: the plain SAN forms (a piece or pawn
// move to a square, with a capture mark, a file or rank to tell two men apart, and a check mark)
// are found from the men that reach the square, without generating every move of the position.
// Every other form goes to the SAN reader, and the result is always the one it would give.
#include <cstring>

#include "board.h"
#include "book.h"
#include "driver.h"

namespace {

int PieceOfLetter(char c) {
  switch (c) {
    case 'N':
      return kKnight;
    case 'B':
      return kBishop;
    case 'R':
      return kRook;
    case 'Q':
      return kQueen;
    case 'K':
      return kKing;
    default:
      return 0;
  }
}

struct PlainSan {
  int piece = kPawn;
  int from_file = -1, from_rank = -1;
  int capture = 0, check = 0;
  int to = 0;
};

// Reads [piece][file][rank][x]square[+|#]; 0 when the text has any other form.
int ReadPlainSan(const char* t, PlainSan* s) {
  if (int piece = PieceOfLetter(*t)) {
    s->piece = piece;
    t++;
  }
  // The square is the last file and rank before the marks at the end.
  size_t n = strlen(t);
  if (n && (t[n - 1] == '+' || t[n - 1] == '#')) {
    s->check = t[n - 1] == '+';
    n--;
  }
  if (n < 2 || t[n - 2] < 'a' || t[n - 2] > 'h' || t[n - 1] < '1' || t[n - 1] > '8') return 0;
  s->to = MakeSquare(t[n - 2] - 'a', t[n - 1] - '1');
  n -= 2;
  if (n && t[n - 1] == 'x') {
    s->capture = 1;
    n--;
  }
  if (n > 2) return 0;
  size_t i = 0;
  if (i < n && t[i] >= 'a' && t[i] <= 'h') s->from_file = t[i++] - 'a';
  if (i < n && t[i] >= '1' && t[i] <= '8') s->from_rank = t[i++] - '1';
  if (i != n) return 0;
  if (s->piece != kPawn) return 1;
  // Without a piece letter only "e4" and "exd5" (or "ed5") name a pawn; "xd5", "3d5" and "e3d5"
  // name any man (or coordinates) to the SAN reader, and "bb4" a bishop: leave those to it.
  if (s->from_rank >= 0 || (s->capture && s->from_file < 0)) return 0;
  return !(s->from_file == 1 && !s->capture);
}

// The men of side of kind piece that move to the square (pseudo-legal); every bit set for the
// cases left to the SAN reader (en passant, a king's step of more than one square).
Bitboard MenReaching(const BoardState& p, const PlainSan& s, int side, int ep_square) {
  const Bitboard all = p.white_occupied | p.black_occupied;
  const Bitboard target = SquareBit(s.to);
  switch (s.piece) {
    case kKnight:
      return knight_targets[s.to] & (side ? p.w_knight : p.b_knight);
    case kBishop:
      return AttacksBishop(p, s.to) & (side ? p.w_bishop : p.b_bishop);
    case kRook:
      return AttacksRook(p, s.to) & (side ? p.w_rook : p.b_rook);
    case kQueen:
      return AttacksQueen(p, s.to) & (side ? p.w_queen : p.b_queen);
    case kKing: {
      // "Kg1" from e1 names castling to the SAN reader: leave every longer step to it.
      const int king = side ? p.white_king : p.black_king;
      return king_targets[s.to] & SquareBit(king) ? SquareBit(king) : ~Bitboard(0);
    }
    default:
      break;
  }
  const Bitboard pawns = side ? p.w_pawn : p.b_pawn;
  Bitboard from = 0;
  if (!(all & target)) {
    const int step = side ? -8 : 8;
    const int one = s.to + step;
    if (one >= 0 && one < 64) {
      if (pawns & SquareBit(one)) {
        from |= SquareBit(one);
      } else if (!(all & SquareBit(one)) && RankOf(s.to) == (side ? 3 : 4)) {
        from |= pawns & SquareBit(one + step);
      }
    }
  }
  if (s.to == ep_square && ep_square) return ~Bitboard(0);  // en passant: the SAN reader's
  if (all & target) from |= (side ? pawn_attacks_black[s.to] : pawn_attacks_white[s.to]) & pawns;
  return from;
}

}  // namespace

int ReadBookMoveToken(SearchBlock* block, const char* text, int ply, int side) {
  PlainSan s;
  const BoardState& p = block->pos;
  const int last_rank = side ? 7 : 0;
  if (!ReadPlainSan(text, &s) || (s.piece == kPawn && RankOf(s.to) == last_rank))
    return ParseMoveToken(block, text, ply, side);
  Bitboard from = MenReaching(p, s, side, block->ply_states[ply].ep_square);
  if (from == ~Bitboard(0)) return ParseMoveToken(block, text, ply, side);
  const int target = p.board[s.to];
  if (side ? target > 0 : target < 0) return 0;  // an own man stands there
  const int captured = target < 0 ? -target : target;
  if (captured == kKing || (s.capture && !captured)) return 0;
  MoveWord found = 0;
  int count = 0;
  block->ply_states[kScratchPly] = block->ply_states[ply];
  for (; from; from &= ~SquareBit(FindLowestSquare(from))) {
    const int sq = FindLowestSquare(from);
    if (s.from_file >= 0 && FileOf(sq) != s.from_file) continue;
    if (s.from_rank >= 0 && RankOf(sq) != s.from_rank) continue;
    const MoveWord move = MakeMove(sq, s.to, s.piece, captured);
    ApplyMove(block, kScratchPly, move, side);
    int legal = !IsSquareAttacked(block, side ? p.white_king : p.black_king, !side);
    if (legal && s.check) legal = IsSquareAttacked(block, side ? p.black_king : p.white_king, side);
    UndoMove(block, kScratchPly, move, side);
    if (!legal) continue;
    found = move;
    count++;
  }
  return count == 1 ? int(found) : 0;
}
