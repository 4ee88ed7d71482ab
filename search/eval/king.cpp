// King safety (each king's danger index from its square, its shelter and the open files near it)
// and development (blocked centre pawns, an early queen, castling).
#include "driver.h"
#include "evaluate.h"
#include "search.h"

int root_bias_terms = 1;

// a1 = index 0: ranks 1 and 2 by file, then one value for each of the ranks 3 to 8.
const int8_t king_square_danger[64] = {
    1, 0, 2, 3, 3, 2, 0, 1,  //
    1, 1, 2, 3, 3, 2, 1, 1,  //
    3, 3, 3, 3, 3, 3, 3, 3,  //
    4, 4, 4, 4, 4, 4, 4, 4,  //
    5, 5, 5, 5, 5, 5, 5, 5,  //
    6, 6, 6, 6, 6, 6, 6, 6,  //
    7, 7, 7, 7, 7, 7, 7, 7,  //
    8, 8, 8, 8, 8, 8, 8, 8,
};
int8_t king_square_danger_black[64];

namespace {

inline int Has(Bitboard set, int sq) {
  return (set & square_bit[sq]) != 0;
}
inline int FileEmpty(Bitboard pawns, int file) {
  return (pawns & file_squares[file]) == 0;
}
// An uncastled king in the centre fears the open files beside it, its own file most.
inline int OpenFilesAround(Bitboard pawns, int file) {
  return 2 * FileEmpty(pawns, file - 1) + 4 * FileEmpty(pawns, file) +
         2 * FileEmpty(pawns, file + 1);
}
// Shelter bytes and the bias terms can push an index past the curves' end.
inline int CurveIndex(int i) {
  return i > 63 ? 63 : i;
}

}  // namespace

int ScoreKingSafety(SearchBlock* block, int ply) {
  const BoardState& p = block->pos;
  const PawnScoreEntry& e = block->pawn_score_cache;
  const Bitboard pawns = p.w_pawn | p.b_pawn;
  const int wk = p.white_king, bk = p.black_king;
  const int wk_file = FileOf(wk), bk_file = FileOf(bk);

  // The trojan pattern spotted at the root: an open h-file in front of our king is fatal.
  int extra = 0;
  if (trojan_check) {
    if (root_to_move == 1 && wk_file >= 4 && FileEmpty(pawns, 7) && p.b_rook && p.b_queen)
      extra = -600;
    else if (root_to_move == 0 && bk_file >= 4 && FileEmpty(pawns, 7) && p.w_rook && p.w_queen)
      extra = 600;
  }

  int i0 = king_square_danger[wk];
  const int white_rights = block->ply_states[ply].castle_rights[0];
  if (white_rights <= 0) {
    if (wk_file <= 3) {
      if (wk_file == 0) block->tropism_king_square[0] = wk + 1;
      i0 += e.white_qside_weakness;
      if (root_to_move == 1 && root_bias_terms && bk_file >= 4) i0 += 3;
      if (!Has(p.w_pawn, B2) && Has(p.b_pawn | p.b_bishop, C3) && p.b_queen) i0 += 3;
      if (wk_file == 3) i0 += OpenFilesAround(pawns, 3);
    } else {
      if (wk_file == 7) block->tropism_king_square[0] = wk - 1;
      i0 += e.white_kside_weakness;
      if (root_to_move == 1 && root_bias_terms && bk_file <= 3) i0 += 3;
      if (!Has(p.w_pawn, G2) && Has(p.b_pawn | p.b_bishop, F3) && p.b_queen) i0 += 3;
      if (wk_file == 4) i0 += OpenFilesAround(pawns, 4);
    }
  } else {
    if (white_rights == 1)
      i0 += e.white_kside_weakness / 2;
    else if (white_rights == 2)
      i0 += e.white_qside_weakness / 2;
    i0 += OpenFilesAround(pawns, 4);
  }

  int i1 = king_square_danger_black[bk];
  const int black_rights = block->ply_states[ply].castle_rights[1];
  if (black_rights <= 0) {
    if (bk_file <= 3) {
      if (bk_file == 0) block->tropism_king_square[1] = bk + 1;
      i1 += e.black_qside_weakness;
      if (root_to_move == 0 && root_bias_terms && wk_file >= 4) i1 += 3;
      if (!Has(p.b_pawn, B7) && Has(p.w_pawn | p.w_bishop, C6) && p.w_queen) i1 += 3;
      if (bk_file == 3) i1 += OpenFilesAround(pawns, 3);
    } else {
      if (bk_file == 7) block->tropism_king_square[1] = bk - 1;
      i1 += e.black_kside_weakness;
      if (root_to_move == 0 && root_bias_terms && wk_file <= 3) i1 += 3;
      if (!Has(p.b_pawn, G7) && Has(p.w_pawn | p.w_bishop, F6) && p.w_queen) i1 += 3;
      if (bk_file == 4) i1 += OpenFilesAround(pawns, 4);
    }
  } else {
    if (black_rights == 1)
      i1 += e.black_kside_weakness / 2;
    else if (black_rights == 2)
      i1 += e.black_qside_weakness / 2;
    i1 += OpenFilesAround(pawns, 4);
  }

  // Without the enemy queen an exposed king is in far less danger.
  if (!p.w_queen) i1 >>= 1;
  if (!p.b_queen) i0 >>= 1;
  i0 = CurveIndex(i0);
  i1 = CurveIndex(i1);
  block->king_safety_index[0] = i0;
  block->king_safety_index[1] = i1;
  return extra - (king_danger_white[i0] - king_danger_black[i1]);
}

int ScoreDevelopmentWhite(SearchBlock* block, int ply) {
  const BoardState& p = block->pos;
  const PawnScoreEntry& e = block->pawn_score_cache;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  int v = 0;
  // d4 without e4: a knight or bishop on c3 keeps the c-pawn from supporting the centre.
  if (!Has(p.w_pawn, E4) && Has(p.w_pawn, D4) && Has(p.w_pawn, C2) &&
      Has(p.w_knight | p.w_bishop, C3))
    v = -6;
  if ((Has(p.w_pawn, D2) && Has(occupied, D3)) || (Has(p.w_pawn, E2) && Has(occupied, E3))) v -= 12;
  const int rights = block->ply_states[ply].castle_rights[0];
  if (rights > 0 && !Has(p.w_queen, D1)) v -= 12;

  const int root_rights = block->ply_states[1].castle_rights[0];
  if (root_rights <= 0) return v;
  if (root_rights == 3) {
    // Castling (or keeping only the right) to the weaker wing when the other was open to us.
    int queen_wing = -1;
    if (rights < 0)
      queen_wing = FileOf(p.white_king) <= 3;
    else if (rights == 1 || rights == 2)
      queen_wing = rights == 2;
    if (queen_wing >= 0) {
      const int mine = queen_wing ? e.white_qside_weakness : e.white_kside_weakness;
      const int other = queen_wing ? e.white_kside_weakness : e.white_qside_weakness;
      if (mine > other) v -= king_danger_white[CurveIndex(2 * (mine - other))];
    }
  }
  if (rights == 0) {
    const int n = p.b_queen ? 2 : 1;
    v -= (root_to_move == 1 ? 40 : 20) * n;
  } else if (rights < 0) {
    v += 20 / (-rights / 4 + 1);
  } else {
    v -= 30;
  }
  return v;
}

int ScoreDevelopmentBlack(SearchBlock* block, int ply) {
  const BoardState& p = block->pos;
  const PawnScoreEntry& e = block->pawn_score_cache;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  int v = 0;
  // Black's version looks at White's centre, as it always has.
  if (!Has(p.w_pawn, E4) && Has(p.w_pawn, D4) && Has(p.b_pawn, C7) &&
      Has(p.b_knight | p.b_bishop, C6))
    v = 6;
  if ((Has(p.b_pawn, D7) && Has(occupied, D6)) || (Has(p.b_pawn, E7) && Has(occupied, E6))) v += 12;
  const int rights = block->ply_states[ply].castle_rights[1];
  if (rights > 0 && !Has(p.b_queen, D8)) v += 12;

  const int root_rights = block->ply_states[1].castle_rights[1];
  if (root_rights <= 0) return v;
  if (root_rights == 3) {
    int queen_wing = -1;
    if (rights < 0)
      queen_wing = FileOf(p.black_king) <= 3;
    else if (rights == 1 || rights == 2)
      queen_wing = rights == 2;
    if (queen_wing >= 0) {
      const int mine = queen_wing ? e.black_qside_weakness : e.black_kside_weakness;
      const int other = queen_wing ? e.black_kside_weakness : e.black_qside_weakness;
      if (mine > other) v += king_danger_black[CurveIndex(2 * (mine - other))];
    }
  }
  if (rights == 0) {
    const int n = p.w_queen ? 2 : 1;
    v += (root_to_move == 0 ? 40 : 20) * n;
  } else if (rights < 0) {
    v -= 20 / (-rights / 4 + 1);
  } else {
    v += 30;
  }
  return v;
}
