// Move generation: captures with queen promotions, quiet moves with castling
// and under-promotions, and check evasions. White's sets are walked from h8
// down, Black's from a1 up; move ordering downstream starts from this order.
#include <cstdlib>

#include "block.h"
#include "board.h"

namespace {

// Takes the next square of a set in the side's walking order and removes it.
template <int side>
inline int PopSquare(Bitboard& set) {
  if (side) {
    int sq = 63 - std::countr_zero(set);
    set &= set - 1;
    return sq;
  }
  int sq = std::countl_zero(set);
  set ^= square_bit[sq];
  return sq;
}

// board[] holds White's men as positive codes and Black's as negative ones, so the absolute value
// is the bare kind. An empty square gives 0, which is how a quiet move ends up with no captured
// piece.
inline int CapturedOn(const BoardState& p, int sq) {
  return std::abs(p.board[sq]);
}

// Slider reach depends on the occupancy in p, while knights and kings come from fixed tables.
// Squares held by the side's own men are not filtered out here; PieceMoves does that through its
// target set.
template <int code>
inline Bitboard Reach(const BoardState& p, int sq) {
  if constexpr (code == kKnight) return knight_targets[sq];
  if constexpr (code == kBishop) return AttacksBishop(p, sq);
  if constexpr (code == kRook) return AttacksRook(p, sq);
  if constexpr (code == kQueen) return AttacksQueen(p, sq);
  if constexpr (code == kKing) return king_targets[sq];
  return 0;
}

// The king is stored as a square, not a set, so it is turned into a one-bit set that PieceMoves
// can walk like the others. A code without a branch of its own falls through to the pawns.
template <int side, int code>
inline Bitboard Men(const BoardState& p) {
  if constexpr (code == kKnight) return side ? p.w_knight : p.b_knight;
  if constexpr (code == kBishop) return side ? p.w_bishop : p.b_bishop;
  if constexpr (code == kRook) return side ? p.w_rook : p.b_rook;
  if constexpr (code == kQueen) return side ? p.w_queen : p.b_queen;
  if constexpr (code == kKing) return SquareBit(side ? p.white_king : p.black_king);
  return side ? p.w_pawn : p.b_pawn;
}

// Moves of every man of one kind onto a target set; men in scan order, then
// targets. Targets all empty (quiet moves) need no look at the board for a
// captured man.
template <int side, int code, bool empty_targets = false>
inline MoveWord* PieceMoves(const BoardState& p, Bitboard men, Bitboard targets, MoveWord* list) {
  while (men) {
    int from = PopSquare<side>(men);
    Bitboard to_set = Reach<code>(p, from) & targets;
    MoveWord base = MoveWord(from) | (MoveWord(code) << 12);
    while (to_set) {
      int to = PopSquare<side>(to_set);
      if constexpr (empty_targets)
        *list++ = base | (MoveWord(to) << 6);
      else
        *list++ = base | (MoveWord(to) << 6) | (MoveWord(CapturedOn(p, to)) << 15);
    }
  }
  return list;
}

// Captures and quiet moves of every man of one kind, its reach looked up once.
template <int side, int code>
inline MoveWord* PieceMovesAll(const BoardState& p, Bitboard men, Bitboard enemy, Bitboard empty,
                               MoveWord* list) {
  while (men) {
    int from = PopSquare<side>(men);
    const Bitboard reach = Reach<code>(p, from);
    MoveWord base = MoveWord(from) | (MoveWord(code) << 12);
    for (Bitboard to_set = reach & enemy; to_set;) {
      int to = PopSquare<side>(to_set);
      *list++ = base | (MoveWord(to) << 6) | (MoveWord(CapturedOn(p, to)) << 15);
    }
    for (Bitboard to_set = reach & empty; to_set;)
      *list++ = base | (MoveWord(PopSquare<side>(to_set)) << 6);
  }
  return list;
}

// The four piece kinds in generation order: knights, bishops, rooks, queens.
template <int side, bool empty_targets = false>
inline MoveWord* PiecesOnto(const BoardState& p, Bitboard movable, Bitboard targets,
                            MoveWord* list) {
  list =
      PieceMoves<side, kKnight, empty_targets>(p, Men<side, kKnight>(p) & movable, targets, list);
  list =
      PieceMoves<side, kBishop, empty_targets>(p, Men<side, kBishop>(p) & movable, targets, list);
  list = PieceMoves<side, kRook, empty_targets>(p, Men<side, kRook>(p) & movable, targets, list);
  return PieceMoves<side, kQueen, empty_targets>(p, Men<side, kQueen>(p) & movable, targets, list);
}

// Pawn set shifted one rank forward for the side (square n is bit 63 - n).
template <int side>
inline Bitboard Forward(Bitboard set) {
  return side ? set >> 8 : set << 8;
}
// Pawn captures towards the a-file (White +7, Black -9) and towards the h-file
// (+9, -7).
template <int side>
inline Bitboard TowardsA(Bitboard pawns) {
  // The a-file is masked off before the shift, or a pawn would wrap round the board edge: White's
  // a2 (8) + 7 is 15, which is h2.
  return side ? (pawns & not_file_a) >> 7 : (pawns & not_file_a) << 9;
}
template <int side>
inline Bitboard TowardsH(Bitboard pawns) {
  // Here the h-file would wrap: White's h2 (15) + 9 is 24, which is a4.
  return side ? (pawns & not_file_h) >> 9 : (pawns & not_file_h) << 7;
}
// Square steps, not shift counts. They are subtracted from a target to recover the pawn's origin,
// so they must agree with the shifts in Forward, TowardsA and TowardsH.
constexpr int kStepForward[2] = {-8, 8};  // by side
constexpr int kStepTowardsA[2] = {-9, 7};
constexpr int kStepTowardsH[2] = {-7, 9};

// Pawn moves onto a target set, each giving the listed promotions on the last
// rank.
template <int side>
inline MoveWord* PawnMoves(Bitboard targets, int step, const int* promotions, int promotion_count,
                           bool plain, MoveWord* list) {
  Bitboard last_rank = side ? rank_8_mask : rank_1_mask;
  while (targets) {
    int to = PopSquare<side>(targets);
    MoveWord base = MakeMove(to - step, to, kPawn);
    if (square_bit[to] & last_rank) {
      for (int i = 0; i < promotion_count; i++) *list++ = base | (MoveWord(promotions[i]) << 18);
    } else if (plain) {
      *list++ = base;
    }
  }
  return list;
}

// The capture stage makes the queen promotions and the quiet stage the other three, so running
// both gives each promotion once. Evasions are made in one pass and need the full list.
constexpr int kQueenOnly[1] = {kQueen};
constexpr int kUnderPromotions[3] = {kRook, kBishop, kKnight};
constexpr int kAllPromotions[4] = {kQueen, kRook, kBishop, kKnight};

// Pawn captures onto a target set (captures onto the ep square record a pawn).
template <int side>
inline MoveWord* PawnCaptures(const BoardState& p, Bitboard pawns, Bitboard targets, int ep_square,
                              const int* promotions, int promotion_count, bool plain,
                              MoveWord* list) {
  Bitboard last_rank = side ? rank_8_mask : rank_1_mask;
  const Bitboard sets[2] = {TowardsA<side>(pawns) & targets, TowardsH<side>(pawns) & targets};
  const int steps[2] = {kStepTowardsA[side], kStepTowardsH[side]};
  for (int k = 0; k < 2; k++) {
    for (Bitboard set = sets[k]; set;) {
      int to = PopSquare<side>(set);
      int captured = (ep_square && to == ep_square) ? kPawn : CapturedOn(p, to);
      MoveWord base = MakeMove(to - steps[k], to, kPawn, captured);
      if (square_bit[to] & last_rank) {
        for (int i = 0; i < promotion_count; i++) *list++ = base | (MoveWord(promotions[i]) << 18);
      } else if (plain) {
        *list++ = base;
      }
    }
  }
  return list;
}

// Captures of the enemy men in targets, with every capture onto the last rank, en passant and the
// queen promotions.
template <int side>
MoveWord* Captures(SearchBlock* block, int ply, Bitboard targets, MoveWord* list) {
  const BoardState& p = block->pos;
  Bitboard enemy = side ? p.black_occupied : p.white_occupied;
  Bitboard empty = ~(p.white_occupied | p.black_occupied);
  Bitboard last_rank = side ? rank_8_mask : rank_1_mask;
  list = PiecesOnto<side>(p, ~0ull, targets, list);
  list = PieceMoves<side, kKing>(p, Men<side, kKing>(p), targets, list);
  Bitboard pawns = side ? p.w_pawn : p.b_pawn;
  Bitboard pushes = Forward<side>(pawns) & empty & last_rank;
  list = PawnMoves<side>(pushes, kStepForward[side], kQueenOnly, 1, false, list);
  int ep = block->ply_states[ply].ep_square;
  Bitboard ep_bit = ep ? SquareBit(ep) : 0;
  return PawnCaptures<side>(p, pawns, targets | (enemy & last_rank) | ep_bit, ep, kQueenOnly, 1,
                            true, list);
}

// Castling, short first: the rights still held, the path empty, and the king's square and the two
// it crosses unattacked.
template <int side>
inline MoveWord* CastlingMoves(const SearchBlock* block, int ply, Bitboard occupied,
                               MoveWord* list) {
  const BoardState& p = block->pos;
  constexpr int enemy_side = !side;
  int rights = block->ply_states[ply].castle_rights[side ? 0 : 1];
  if (rights > 0) {
    constexpr int e = side ? E1 : E8;
    Bitboard short_path = side ? castle_path_white_short : castle_path_black_short;
    Bitboard long_path = side ? castle_path_white_long : castle_path_black_long;
    if ((rights & 1) && !(occupied & short_path) && !SquareAttackedBy(p, e, enemy_side) &&
        !SquareAttackedBy(p, e + 1, enemy_side) && !SquareAttackedBy(p, e + 2, enemy_side))
      *list++ = MakeMove(e, e + 2, kKing);
    // b1 (b8) may be attacked: the king does not cross it.
    if ((rights & 2) && !(occupied & long_path) && !SquareAttackedBy(p, e, enemy_side) &&
        !SquareAttackedBy(p, e - 1, enemy_side) && !SquareAttackedBy(p, e - 2, enemy_side))
      *list++ = MakeMove(e, e - 2, kKing);
  }
  return list;
}

template <int side>
MoveWord* Quiets(SearchBlock* block, int ply, MoveWord* list) {
  const BoardState& p = block->pos;
  Bitboard occupied = p.white_occupied | p.black_occupied, empty = ~occupied;
  list = CastlingMoves<side>(block, ply, occupied, list);
  list = PiecesOnto<side, true>(p, ~0ull, empty, list);
  list = PieceMoves<side, kKing, true>(p, Men<side, kKing>(p), empty, list);
  Bitboard pawns = side ? p.w_pawn : p.b_pawn;
  Bitboard single = Forward<side>(pawns) & empty;
  Bitboard doubles = Forward<side>(single & (side ? rank_3_mask : rank_6_mask)) & empty;
  list = PawnMoves<side>(doubles, 2 * kStepForward[side], nullptr, 0, true, list);
  list = PawnMoves<side>(single, kStepForward[side], kUnderPromotions, 3, true, list);
  Bitboard enemy = side ? p.black_occupied : p.white_occupied;
  Bitboard last_rank = side ? rank_8_mask : rank_1_mask;
  return PawnCaptures<side>(p, pawns, enemy & last_rank, 0, kUnderPromotions, 3, false, list);
}

// Pawn steps that do not reach the last rank.
template <int side>
inline MoveWord* PawnSteps(Bitboard targets, int step, MoveWord* list) {
  while (targets) {
    int to = PopSquare<side>(targets);
    *list++ = MakeMove(to - step, to, kPawn);
  }
  return list;
}

// Every pseudo-legal move of the men in `movable` at once (castling with the king), for counting
// rather than searching: each man's reach is looked up once for its captures and quiet moves.
template <int side>
MoveWord* AllMoves(SearchBlock* block, int ply, MoveWord* list, Bitboard movable) {
  const BoardState& p = block->pos;
  const Bitboard own = side ? p.white_occupied : p.black_occupied;
  const Bitboard enemy = side ? p.black_occupied : p.white_occupied;
  const Bitboard occupied = own | enemy, empty = ~occupied;
  const Bitboard king = Men<side, kKing>(p) & movable;
  if (king) list = CastlingMoves<side>(block, ply, occupied, list);
  list = PieceMovesAll<side, kKnight>(p, Men<side, kKnight>(p) & movable, enemy, empty, list);
  list = PieceMovesAll<side, kBishop>(p, Men<side, kBishop>(p) & movable, enemy, empty, list);
  list = PieceMovesAll<side, kRook>(p, Men<side, kRook>(p) & movable, enemy, empty, list);
  list = PieceMovesAll<side, kQueen>(p, Men<side, kQueen>(p) & movable, enemy, empty, list);
  list = PieceMovesAll<side, kKing>(p, king, enemy, empty, list);
  Bitboard pawns = (side ? p.w_pawn : p.b_pawn) & movable;
  Bitboard single = Forward<side>(pawns) & empty;
  Bitboard doubles = Forward<side>(single & (side ? rank_3_mask : rank_6_mask)) & empty;
  const Bitboard last_rank = side ? rank_8_mask : rank_1_mask;
  list = PawnSteps<side>(doubles, 2 * kStepForward[side], list);
  list = PawnSteps<side>(single & ~last_rank, kStepForward[side], list);
  list = PawnMoves<side>(single & last_rank, kStepForward[side], kAllPromotions, 4, true, list);
  int ep = block->ply_states[ply].ep_square;
  Bitboard ep_bit = ep ? SquareBit(ep) : 0;
  return PawnCaptures<side>(p, pawns, enemy | ep_bit, ep, kAllPromotions, 4, true, list);
}

// The squares beyond the king on the line of a checking slider.
inline Bitboard BeyondKing(int king, int checker) {
  // The step runs from the checker to the king. A rook on e1 checking a king on e4 gives 8, so the
  // result is the ray from e5 to e8.
  switch (line_direction[checker][king]) {
    case 1:
      return ray_east[king];
    case -1:
      return ray_west[king];
    case 8:
      return ray_north[king];
    case -8:
      return ray_south[king];
    case 9:
      return ray_northeast[king];
    case -9:
      return ray_southwest[king];
    case 7:
      return ray_northwest[king];
    case -7:
      return ray_southeast[king];
  }
  return 0;
}

// King moves come first; then, against a single checker, unpinned men may capture it or block its
// line.
template <int side>
MoveWord* Evasions(SearchBlock* block, int ply, MoveWord* list) {
  const BoardState& p = block->pos;
  constexpr int enemy_side = !side;
  int king = side ? p.white_king : p.black_king;
  Bitboard own = side ? p.white_occupied : p.black_occupied;
  Bitboard enemy = side ? p.black_occupied : p.white_occupied;
  // Looking outward from the king finds the sliders that attack it, since the same empty line
  // joins both squares. The pawn and knight tables below are used in the same reversed way.
  Bitboard sliders_diagonal = AttacksBishop(p, king) & p.bishops_queens & enemy;
  Bitboard sliders_straight = AttacksRook(p, king) & p.rooks_queens & enemy;
  Bitboard checkers = sliders_diagonal | sliders_straight |
                      ((side ? pawn_attacks_white[king] : pawn_attacks_black[king]) &
                       (side ? p.b_pawn : p.w_pawn)) |
                      (knight_targets[king] & (side ? p.b_knight : p.w_knight)) |
                      (king_targets[king] & SquareBit(side ? p.black_king : p.white_king));
  // The king itself blocks the slider's line, so a square behind it looks unattacked although the
  // king would still be in check there.
  Bitboard beyond = 0;
  for (Bitboard s = sliders_diagonal | sliders_straight; s; s &= s - 1)
    beyond |= BeyondKing(king, 63 - std::countr_zero(s));

  Bitboard to_set = king_targets[king] & ~own & ~beyond;
  MoveWord king_base = MakeMove(king, 0, kKing);
  while (to_set) {
    int to = PopSquare<side>(to_set);
    if (SquareAttackedBy(p, to, enemy_side)) continue;
    *list++ = king_base | (MoveWord(to) << 6) | (MoveWord(CapturedOn(p, to)) << 15);
  }
  // Against two checkers no capture or block can help. With no checker the list also ends here, so
  // the side to move must be in check.
  if (CountSetBits(checkers) != 1) return list;

  int checker = FindLowestSquare(checkers);
  Bitboard targets = checkers;
  // A slider can also be blocked; a pawn or knight check can only be met by capture or a king
  // move.
  if (checkers & (sliders_diagonal | sliders_straight)) targets |= squares_between[king][checker];
  // A pinned man can neither take nor block a single checker without leaving its own pin line, so
  // it is dropped from the start.
  Bitboard movable = 0;
  for (Bitboard men = own & ~SquareBit(king); men;) {
    int sq = PopSquare<side>(men);
    if (!IsPinnedToKing(block, side, sq)) movable |= SquareBit(sq);
  }
  list = PiecesOnto<side>(p, movable, targets, list);

  Bitboard pawns = (side ? p.w_pawn : p.b_pawn) & movable;
  Bitboard empty = ~(p.white_occupied | p.black_occupied);
  // The target set is applied after both steps are worked out: a double step may block on rank 4
  // when its rank 3 square does not.
  Bitboard single = Forward<side>(pawns) & empty;
  Bitboard doubles = Forward<side>(single & (side ? rank_3_mask : rank_6_mask)) & empty;
  list = PawnMoves<side>(doubles & targets, 2 * kStepForward[side], nullptr, 0, true, list);
  list = PawnMoves<side>(single & targets, kStepForward[side], kAllPromotions, 4, true, list);
  // The pawn that just made a double step and gives check can be taken en
  // passant.
  int ep = block->ply_states[ply].ep_square;
  Bitboard capture_targets = checkers;
  // The checker must be the pawn that just passed the square: with ep e6 (44) and White to move,
  // it stands on e5, 44 - 8 = 36.
  if (ep && (checkers & (side ? p.b_pawn : p.w_pawn)) && checker == ep + kStepForward[enemy_side])
    capture_targets |= SquareBit(ep);
  return PawnCaptures<side>(p, pawns, capture_targets, ep, kAllPromotions, 4, true, list);
}

}  // namespace

MoveWord* GenerateCaptureMoves(SearchBlock* block, int ply, int wtm, MoveWord* list) {
  const BoardState& p = block->pos;
  return wtm ? Captures<1>(block, ply, p.black_occupied, list)
             : Captures<0>(block, ply, p.white_occupied, list);
}

MoveWord* GenerateCapturesOf(SearchBlock* block, int ply, int wtm, Bitboard targets,
                             MoveWord* list) {
  return wtm ? Captures<1>(block, ply, targets, list) : Captures<0>(block, ply, targets, list);
}

MoveWord* GenerateQuietMoves(SearchBlock* block, int ply, int wtm, MoveWord* list) {
  return wtm ? Quiets<1>(block, ply, list) : Quiets<0>(block, ply, list);
}

MoveWord* GenerateAllMoves(SearchBlock* block, int ply, int wtm, MoveWord* list, Bitboard movable) {
  return wtm ? AllMoves<1>(block, ply, list, movable) : AllMoves<0>(block, ply, list, movable);
}

// Holds captures, blocks and promotions together and needs no second call. Castling is absent
// because it is not allowed out of check. An empty result in check means mate.
MoveWord* GenerateEvasions(SearchBlock* block, int ply, int wtm, MoveWord* list) {
  return wtm ? Evasions<1>(block, ply, list) : Evasions<0>(block, ply, list);
}
