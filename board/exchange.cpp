// Static exchange: the material outcome of both sides capturing on one square with their least
// valuable man, worked out on the bitboards without making moves.
#include "block.h"
#include "board.h"
#include "search.h"

namespace {

// The position record keeps each side's men by kind cheapest first (pawn, knight, bishop, rook,
// queen); the king comes last.
static_assert(offsetof(BoardState, w_queen) - offsetof(BoardState, w_pawn) == 4 * sizeof(Bitboard));
static_assert(offsetof(BoardState, b_queen) - offsetof(BoardState, b_pawn) == 4 * sizeof(Bitboard));
constexpr int kKindValue[6] = {100, 300, 300, 500, 900, 40000};

// The slider that a capture from sq onto to uncovers: the first man behind sq on their common line,
// when it moves along that kind of line.
inline Bitboard XrayBehind(const BoardState& p, Bitboard occupied, int sq, int to) {
  const int step = line_direction[to][sq];
  if (step == 0) return 0;
  return NearestManOnRay(occupied, sq, step) & SlidersAlong(p, step);
}

// One capture on to by side's cheapest attacker: records the gain and takes the man off the
// attackers (uncovering what stood behind it). false when side has no attacker left.
template <int side>
inline bool CaptureWithCheapest(const BoardState& p, Bitboard occupied, int to, Bitboard& attackers,
                                int* gain, int& n, int& standing) {
  const Bitboard own = attackers & (side ? p.white_occupied : p.black_occupied);
  if (own == 0) return false;
  const Bitboard* kinds = side ? &p.w_pawn : &p.b_pawn;
  int k = 0;
  while (k < 5 && (own & kinds[k]) == 0) k++;
  // A knight stands on no line through to: nothing behind it to uncover.
  const int sq = FindLowestSquare(k < 5 ? own & kinds[k] : own);
  gain[n] = standing - gain[n - 1];
  standing = kKindValue[k];
  attackers &= square_clear[sq];
  if (k != 1) attackers |= XrayBehind(p, occupied, sq, to);
  n++;
  return true;
}

template <int side>
int Exchange(const SearchBlock* block, int from, int to) {
  const BoardState& p = block->pos;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  // One entry per capture; each man on the board captures at most once.
  int gain[66];
  gain[0] = piece_values[p.board[to]];
  int standing = piece_values[p.board[from]];
  Bitboard attackers =
      (FindAttackersOfSquare(block, to) & square_clear[from]) | XrayBehind(p, occupied, from, to);
  int n = 1;
  while (CaptureWithCheapest<!side>(p, occupied, to, attackers, gain, n, standing) &&
         CaptureWithCheapest<side>(p, occupied, to, attackers, gain, n, standing)) {
  }
  // Either side may stop capturing when going on would cost it.
  for (int k = n - 1; k >= 1; k--) {
    if (-gain[k - 1] < gain[k]) gain[k - 1] = -gain[k];
  }
  return gain[0];
}

}  // namespace

int ComputeStaticExchange(SearchBlock* block, int from, int to, int side) {
  return side ? Exchange<1>(block, from, to) : Exchange<0>(block, from, to);
}
