// Static exchange: the material outcome of both sides capturing on one square with their least
// valuable man, worked out on the bitboards without making moves.
#include "block.h"
#include "board.h"

namespace {

// The slider that a capture from sq onto to uncovers: the first man behind sq on their common line,
// when it moves along that kind of line.
Bitboard XrayBehind(const BoardState& p, int sq, int to) {
  Bitboard occupied = p.white_occupied | p.black_occupied;
  switch (line_direction[to][sq]) {
    case 8:
      return AttacksFile(p, sq) & ray_north[sq] & occupied & p.rooks_queens;
    case -8:
      return AttacksFile(p, sq) & ray_south[sq] & occupied & p.rooks_queens;
    case 1:
      return AttacksRank(p, sq) & ray_east[sq] & occupied & p.rooks_queens;
    case -1:
      return AttacksRank(p, sq) & ray_west[sq] & occupied & p.rooks_queens;
    case 9:
      return AttacksDiagA1H8(p, sq) & ray_northeast[sq] & occupied & p.bishops_queens;
    case -9:
      return AttacksDiagA1H8(p, sq) & ray_southwest[sq] & occupied & p.bishops_queens;
    case 7:
      return AttacksDiagA8H1(p, sq) & ray_northwest[sq] & occupied & p.bishops_queens;
    case -7:
      return AttacksDiagA8H1(p, sq) & ray_southeast[sq] & occupied & p.bishops_queens;
    default:
      return 0;
  }
}

// The side's cheapest man among the attackers; 64 when it has none.
int LeastValuableAttacker(const BoardState& p, Bitboard attackers, int side) {
  const Bitboard kinds[6] = {
      side ? p.w_pawn : p.b_pawn,     side ? p.w_knight : p.b_knight,
      side ? p.w_bishop : p.b_bishop, side ? p.w_rook : p.b_rook,
      side ? p.w_queen : p.b_queen,   square_bit[side ? p.white_king : p.black_king],
  };
  for (Bitboard kind : kinds) {
    if (attackers & kind) return FindLowestSquare(attackers & kind);
  }
  return 64;
}

}  // namespace

int ComputeStaticExchange(SearchBlock* block, int from, int to, int side) {
  const BoardState& p = block->pos;
  // One entry per capture; each man on the board captures at most once.
  int gain[66];
  gain[0] = piece_values[p.board[to]];
  int standing = piece_values[p.board[from]];
  Bitboard attackers =
      (FindAttackersOfSquare(block, to) & square_clear[from]) | XrayBehind(p, from, to);
  int n = 1;
  int mover = 1 - side;
  while (attackers && n < 65) {
    int sq = LeastValuableAttacker(p, attackers, mover);
    if (sq == 64) break;
    gain[n] = standing - gain[n - 1];
    standing = piece_values[p.board[sq]];
    attackers = (attackers & square_clear[sq]) | XrayBehind(p, sq, to);
    n++;
    mover = 1 - mover;
  }
  // Either side may stop capturing when going on would cost it.
  for (int k = n - 1; k >= 1; k--) {
    if (-gain[k - 1] < gain[k]) gain[k - 1] = -gain[k];
  }
  return gain[0];
}
