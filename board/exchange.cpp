// Static exchange: the material outcome of both sides capturing on one square with their least
// valuable man, worked out on the bitboards without making moves.
#include "block.h"
#include "board.h"
#include "search.h"

namespace {

// The slider that a capture from sq onto to uncovers: the first man behind sq on their common line,
// when it moves along that kind of line.
inline Bitboard XrayBehind(const BoardState& p, Bitboard occupied, int sq, int to) {
  const int step = line_direction[to][sq];
  if (step == 0) return 0;
  return NearestManOnRay(occupied, sq, step) & SlidersAlong(p, step);
}

}  // namespace

int ComputeStaticExchange(SearchBlock* block, int from, int to, int side) {
  const BoardState& p = block->pos;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  // The men of each side by value, cheapest first; [0] Black, [1] White.
  const Bitboard kinds[2][6] = {
      {p.b_pawn, p.b_knight, p.b_bishop, p.b_rook, p.b_queen, square_bit[p.black_king]},
      {p.w_pawn, p.w_knight, p.w_bishop, p.w_rook, p.w_queen, square_bit[p.white_king]},
  };
  const Bitboard men[2] = {p.black_occupied, p.white_occupied};
  // One entry per capture; each man on the board captures at most once.
  int gain[66];
  gain[0] = piece_values[p.board[to]];
  int standing = piece_values[p.board[from]];
  Bitboard attackers =
      (FindAttackersOfSquare(block, to) & square_clear[from]) | XrayBehind(p, occupied, from, to);
  int n = 1;
  int mover = 1 - side;
  while (n < 65) {
    const Bitboard own = attackers & men[mover];
    if (own == 0) break;
    int k = 0;
    while (k < 5 && (own & kinds[mover][k]) == 0) k++;
    const int sq = FindLowestSquare(own & kinds[mover][k]);
    if (sq == 64) break;
    gain[n] = standing - gain[n - 1];
    standing = piece_values[p.board[sq]];
    attackers = (attackers & square_clear[sq]) | XrayBehind(p, occupied, sq, to);
    n++;
    mover = 1 - mover;
  }
  // Either side may stop capturing when going on would cost it.
  for (int k = n - 1; k >= 1; k--) {
    if (-gain[k - 1] < gain[k]) gain[k - 1] = -gain[k];
  }
  return gain[0];
}
