// Piece placement, mobility and king tropism: square tables, knight outposts, bishop mobility and
// pairs, rook files and the seventh rank, and the pull of the pieces toward an exposed enemy king.
#include <algorithm>
#include <cstdlib>

#include "evaluate.h"
#include "search.h"

// Square tables, a1 = index 0: each row below is one rank, rank 1 first.
const int8_t knight_square_values[64] = {
    -8,  -8,  -8, -8, -8, -8, -8,  -8,   //
    -8,  -8,  0,  0,  0,  0,  -8,  -8,   //
    -8,  2,   2,  2,  2,  2,  2,   -8,   //
    -8,  2,   4,  4,  4,  4,  2,   -8,   //
    -8,  2,   6,  6,  6,  6,  2,   -8,   //
    -8,  2,   6,  6,  6,  6,  2,   -8,   //
    -24, -24, 4,  4,  4,  4,  -24, -24,  //
    -32, -16, -8, -8, -8, -8, -16, -32,
};
const int8_t bishop_square_values[64] = {
    -16, -16, -8, -8, -8, -8, -16, -16,  //
    -16, 2,   0,  0,  0,  0,  2,   -16,  //
    -4,  2,   2,  2,  2,  2,  2,   -4,   //
    -4,  2,   4,  4,  4,  4,  2,   -4,   //
    -4,  2,   6,  6,  6,  6,  2,   -4,   //
    -4,  2,   6,  6,  6,  6,  2,   -4,   //
    -16, 2,   4,  4,  4,  4,  2,   -16,  //
    -16, -16, 0,  0,  0,  0,  -16, -16,
};
// Every rank holds the same row, so only the file counts here and the mirrored copy for Black
// comes out identical. The seventh rank is rewarded in the rook loops instead.
const int8_t rook_square_values[64] = {
    0, 0, 4, 6, 6, 4, 0, 0,  //
    0, 0, 4, 6, 6, 4, 0, 0,  //
    0, 0, 4, 6, 6, 4, 0, 0,  //
    0, 0, 4, 6, 6, 4, 0, 0,  //
    0, 0, 4, 6, 6, 4, 0, 0,  //
    0, 0, 4, 6, 6, 4, 0, 0,  //
    0, 0, 4, 6, 6, 4, 0, 0,  //
    0, 0, 4, 6, 6, 4, 0, 0,
};
const int8_t queen_square_values[64] = {
    -10, -8,  0,  0,  0,  0,  -8,  -10,  //
    -10, 2,   8,  8,  8,  8,  2,   -10,  //
    -10, -10, 4,  10, 10, 4,  -10, -10,  //
    -10, 2,   10, 12, 12, 10, 2,   -10,  //
    0,   2,   10, 12, 12, 10, 2,   0,    //
    0,   2,   4,  10, 10, 4,  2,   0,    //
    -15, 0,   4,  5,  5,  4,  0,   -15,  //
    0,   0,   0,  0,  0,  0,  0,   0,
};
// The king tables are read only while skip_king_safety is set; ChooseKingTables picks one of the
// three by the wings that still hold pawns. This one draws the king to the centre: e4 is worth 30,
// e1 -20.
const int8_t king_square_values_both_wings[64] = {
    -50, -40, -30, -20, -20, -30, -40, -50,  //
    -30, -20, -10, 0,   0,   -10, -20, -30,  //
    -30, -10, 0,   10,  10,  0,   -10, -30,  //
    -30, -10, 20,  30,  30,  20,  -10, -30,  //
    -30, -10, 30,  40,  40,  30,  -10, -30,  //
    -30, -10, 30,  40,  40,  30,  -10, -30,  //
    -30, -30, 0,   0,   0,   0,   -30, -30,  //
    -50, -30, -30, -30, -30, -30, -30, -50,
};
const int8_t king_square_values_kingside[64] = {
    -90, -70, -50, -40, -30, -20, -20, -30,  //
    -70, -50, -30, -20, -10, -10, -10, -10,  //
    -70, -50, -30, -10, 20,  20,  20,  0,    //
    -70, -50, -30, -10, 30,  30,  30,  0,    //
    -70, -50, -30, -10, 30,  30,  30,  0,    //
    -70, -50, -30, -10, 30,  30,  30,  0,    //
    -70, -50, -30, -30, 0,   0,   0,   -10,  //
    -90, -70, -50, -30, -30, -30, -30, -30,
};
// This is the kingside table reversed by file except for one entry: e7 is -20 here, while d7 is
// -30 there. Neither table can therefore be generated from the other by a plain flip.
const int8_t king_square_values_queenside[64] = {
    -30, -20, -20, -30, -40, -50, -70, -90,  //
    -10, -10, -10, -10, -20, -30, -50, -70,  //
    0,   20,  20,  20,  -10, -30, -50, -70,  //
    0,   30,  30,  30,  -10, -30, -50, -70,  //
    0,   30,  30,  30,  -10, -30, -50, -70,  //
    0,   30,  30,  30,  -10, -30, -50, -70,  //
    -10, 0,   0,   0,   -20, -30, -50, -70,  //
    -30, -30, -30, -30, -30, -50, -70, -90,
};
// A zero switches the outpost term off for that square, because the scorers test the value before
// they look at pawns or challengers. A non-zero value can count twice: a knight on e5 gets 15, and
// up to 15 more through OutpostSupport.
const int8_t outpost_values[64] = {
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,  //
    0, 0, 0,  6,  6,  0,  0, 0,  //
    0, 0, 12, 15, 15, 12, 0, 0,  //
    0, 0, 12, 18, 18, 12, 0, 0,  //
    0, 0, 6,  12, 12, 6,  0, 0,  //
    0, 0, 0,  0,  0,  0,  0, 0,
};

// These copies hold only zeros until InitializeBlackSquareTables has run, so it must come before
// the first evaluation; otherwise Black's men would get no square values while White's do.
int8_t knight_square_values_black[64];
int8_t bishop_square_values_black[64];
int8_t rook_square_values_black[64];
int8_t queen_square_values_black[64];
int8_t king_square_values_both_wings_black[64];
int8_t king_square_values_kingside_black[64];
int8_t king_square_values_queenside_black[64];
int8_t outpost_values_black[64];

// The step tables are indexed by KingSteps to the enemy king, the file tables below by the
// difference in files. Rooks and queens take the larger of their two entries, not the sum.
const int8_t knight_tropism[8] = {3, 3, 3, 2, 1, 0, 0, 0};
const int8_t bishop_tropism[8] = {3, 3, 3, 2, 1, 0, 0, 0};
const int8_t rook_tropism[8] = {3, 3, 3, 2, 1, 0, 0, 0};
const int8_t rook_file_tropism[8] = {4, 3, 1, 0, 0, 0, 0, 0};
const int8_t queen_tropism[8] = {4, 4, 4, 2, 1, 0, 0, 0};
const int8_t queen_file_tropism[8] = {5, 5, 3, 0, 0, 0, 0, 0};
// Indexed by the side's own pawn count, capped at 8: the pair is worth 20 with up to six pawns, 15
// with seven and 8 with eight.
const int8_t bishop_pair_values[9] = {20, 20, 20, 20, 20, 20, 20, 15, 8};
// Factors in sixteenths: 16 leaves the tropism term as it is and 32 doubles it. The factor starts
// to rise at index 4 and stays at 32 from index 34 on.
const int8_t king_exposure_factor[64] = {
    16, 16, 16, 16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22,  //
    23, 23, 24, 24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30,  //
    31, 31, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,  //
    32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
};

namespace {

void MirrorByRank(const int8_t* white, int8_t* black) {
  // XOR with 56 flips the rank and keeps the file. White's outpost value of 18 on e6 (44) thus
  // lands on e3 (20) for Black.
  for (int sq = 0; sq < 64; sq++) black[sq] = white[sq ^ 56];
}

inline int Has(Bitboard set, int sq) {
  return (set & square_bit[sq]) != 0;
}
inline int FileDistance(int a, int b) {
  return std::abs(FileOf(a) - FileOf(b));
}
// The files a set reaches on one rank, as a file byte (file a = 0x80).
inline int FilesOnRank(Bitboard set, int rank) {
  // Rank 1 sits in the top byte of a bitboard, so rank index 0 needs a shift of 56 and index 7
  // none. The result has the same bit order as the file bytes in the pawn entry and can be masked
  // with them directly.
  return int((set >> (56 - 8 * rank)) & 255);
}
inline Bitboard SameColourSquares(int sq) {
  return (light_squares & square_bit[sq]) ? light_squares : dark_squares;
}

// The king tables by where the pawns stand; nullptr without pawns.
void ChooseKingTables(Bitboard pawns, const int8_t** white, const int8_t** black) {
  const bool kingside = (pawns & kingside_files) != 0, queenside = (pawns & queenside_files) != 0;
  if (kingside && queenside) {
    *white = king_square_values_both_wings;
    *black = king_square_values_both_wings_black;
  } else if (kingside) {
    *white = king_square_values_kingside;
    *black = king_square_values_kingside_black;
  } else if (queenside) {
    *white = king_square_values_queenside;
    *black = king_square_values_queenside_black;
  } else {
    *white = *black = nullptr;
  }
}

// The result is from White's point of view, so Black's penalties are added. Unlike the piece
// scorers, it works on the real king squares in the position, not on tropism_king_square.
int ScoreKings(const SearchBlock* block) {
  const BoardState& p = block->pos;
  const int wk = p.white_king, bk = p.black_king;
  int s = 0;
  if (block->skip_king_safety) {
    const int8_t *white, *black;
    ChooseKingTables(block->pawn_squares, &white, &black);
    // ChooseKingTables sets both pointers or neither, so this one test also covers the Black
    // table.
    if (white) s += white[wk] - black[bk];
  }
  // No luft: every square in front of the king holds one of its own pawns.
  if (RankOf(wk) == 0 && !(king_targets[wk] & rank_squares[1] & ~p.w_pawn)) s -= 12;
  // Only the king's own pawns close a square. One that is empty or holds any other man still
  // counts as luft.
  if (RankOf(bk) == 7 && !(king_targets[bk] & rank_squares[6] & ~p.b_pawn)) s += 12;
  // A rook shut in the corner by its own uncastled king.
  if (wk >= F1 && wk <= H1 && (p.w_rook & trapped_rook_white_kingside[7 - FileOf(wk)]))
    s -= 30;
  else if (wk <= C1 && (p.w_rook & trapped_rook_white_queenside[FileOf(wk)]))
    s -= 30;
  // The kingside masks are indexed from the h-file (h8 gives 0, f8 gives 2), the queenside ones
  // from the a-file. F8 needs no upper bound because h8 is the last square.
  if (bk >= F8 && (p.b_rook & trapped_rook_black_kingside[7 - FileOf(bk)]))
    s += 30;
  else if (bk >= A8 && bk <= C8 && (p.b_rook & trapped_rook_black_queenside[FileOf(bk)]))
    s += 30;
  return s;
}

// Knight outpost bonus: the square value again when pawns defend it and no enemy minor can
// challenge it, half of it with a single defender when one can.
inline int OutpostSupport(int v, int defenders, bool challenged) {
  // The result comes on top of the v the caller already adds. For v = 15 with a challenger about,
  // the total is 15 with no defender, 22 with one and 30 with two; with no challenger a single
  // defender is enough for 30.
  if (defenders == 0) return 0;
  if (!challenged) return v;
  return defenders >= 2 ? v : v >> 1;
}

// Returns White's piece terms and adds the pull on Black's king to tw. The pawn entry in
// pawn_score_cache, tropism_king_square and king_safety_index must already belong to this
// position. Queens have to stay last, since their stranding penalty works on the tw gathered so
// far.
int ScoreWhitePieces(const SearchBlock* block, int& tw) {
  const BoardState& p = block->pos;
  const PawnScoreEntry& e = block->pawn_score_cache;
  const Bitboard pawns = block->pawn_squares;
  // Distances run to the tropism square, while the home-rank test on the next line reads the
  // king's actual square. Keep the two apart when changing either.
  const int kb = block->tropism_king_square[1];
  const bool black_king_home = RankOf(p.black_king) == 7;
  const bool black_rank_7_pawns = (p.b_pawn & rank_squares[6]) != 0;
  int s = 0;

  for (Bitboard set = p.w_knight; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    const int v = outpost_values[sq];
    // A black pawn on a neighbouring file further up could still advance and drive the knight
    // away, so one such pawn cancels the whole outpost, including the blockade bonus below.
    if (v && !(p.b_pawn & adjacent_files_north[sq])) {
      const bool challenged = p.b_knight || (p.b_bishop & SameColourSquares(sq));
      // The squares a black pawn on sq would attack are just those from which a white pawn defends
      // sq, hence the lookup in the opposite colour's table.
      s += v + OutpostSupport(v, CountSetBits(p.w_pawn & pawn_attacks_black[sq]), challenged);
      if ((sq == D6 || sq == E6) && Has(p.b_pawn, sq + 8)) s += 12;
    }
    s += knight_square_values[sq];
    tw += knight_tropism[KingSteps(sq, kb)];
  }

  for (Bitboard set = p.w_bishop; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    // Each diagonal's occupancy is shifted into the low eight bits and used as an index into
    // precomputed counts, so no ray has to be walked. Every counted square is worth 3 points.
    const int mobility = a8h1_attack_count[sq][(p.occupied_left45 >> a8h1_shift[sq]) & 255] +
                         a1h8_attack_count[sq][(p.occupied_right45 >> a1h8_shift[sq]) & 255];
    s += bishop_square_values[sq] + 3 * mobility;
    // A bishop gets no outpost value, only the 12 points for standing in front of an unmoved d7 or
    // e7 pawn where no neighbouring pawn can chase it.
    if ((sq == D6 || sq == E6) && outpost_values[sq] && !(p.b_pawn & adjacent_files_north[sq]) &&
        Has(p.b_pawn, sq + 8))
      s += 12;
    tw += bishop_tropism[KingSteps(sq, kb)];
  }
  const int bishops = CountSetBits(p.w_bishop);
  if (bishops == 1) {
    // Own pawns on the bishop's colour block it; alone it is good against pawns on both wings.
    s -= 4 * CountSetBits(p.w_pawn & SameColourSquares(FindLowestSquare(p.w_bishop)));
    if (p.white_pieces < 7 && !p.b_bishop && (pawns & files_f_to_h) && (pawns & files_a_to_c))
      s += 30;
  } else if (bishops >= 2) {
    // Three or more bishops still earn one bonus, and their colours are not compared. The cap
    // keeps set-ups with more than eight pawns inside the table.
    s += bishop_pair_values[std::min<int>(p.white_pawns, 8)];
  }
  if (!block->skip_king_safety) {
    const int kw = block->tropism_king_square[0];
    // The bishop makes up for the advanced b-pawn: the king must be exactly one step from b2, so a
    // king on b2 itself does not qualify. The g-file test mirrors this.
    if (FileOf(kw) <= 2 && !Has(p.w_pawn, B2) && Has(p.w_pawn, B3) && KingSteps(kw, B2) == 1 &&
        (p.w_bishop & corner_triangle_a1))
      s += 10;
    if (FileOf(kw) >= 5 && !Has(p.w_pawn, G2) && Has(p.w_pawn, G3) && KingSteps(kw, G2) == 1 &&
        (p.w_bishop & corner_triangle_h1))
      s += 10;
  }

  for (Bitboard set = p.w_rook; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    const int f = FileOf(sq), file_bit = 0x80 >> f;
    s += rook_square_values[sq];
    const Bitboard rank_reach = AttacksRank(p, sq);
    int fd = FileDistance(sq, kb);
    if (!(pawns & file_squares[f])) {
      s += 24;
    } else {
      // Applies only when a pawnless file exists and the rook cannot reach one along its rank. It
      // adds up with the half-open bonus, so such a rook without an own pawn on its file nets 5 -
      // 12 = -7.
      if (e.pawnless_files && !(FilesOnRank(rank_reach, RankOf(sq)) & e.pawnless_files)) s -= 12;
      if (!(p.w_pawn & file_squares[f]))
        s += 5;
      else if (p.w_pawn & ray_north[sq])
        fd = 7;
    }
    // Positive board entries are White's men. The edge files look at their single neighbour only;
    // sq - 1 from the a-file would be a square of the rank below, or -1 from a1.
    if ((f == 0 && p.board[sq + 1] > 0) || (f == 7 && p.board[sq - 1] > 0) ||
        (f > 0 && f < 7 && p.board[sq - 1] > 0 && p.board[sq + 1] > 0))
      s -= 20;
    const Bitboard own_on_file = p.w_pawn & file_squares[f];
    if ((e.white_passer_files & file_bit) && own_on_file) {
      // The foremost pawn is the right one to take: if any pawn on the file is passed, the one
      // ahead of it is too. A rook behind it earns 40, or 20 when a black man stands directly in
      // front of the pawn.
      const int pawn = FindHighestSquare(own_on_file);
      if (sq < pawn) s += Has(p.black_occupied, pawn + 8) ? 20 : 40;
    }
    const Bitboard enemy_on_file = p.b_pawn & file_squares[f];
    // Black's pawns move down the board, so the lowest square is the foremost pawn and a
    // higher-numbered rook on the file stands behind it.
    if ((e.black_passer_files & file_bit) && enemy_on_file && sq > FindLowestSquare(enemy_on_file))
      s += 40;
    if (RankOf(sq) == 6 && (black_king_home || black_rank_7_pawns)) {
      s += 30;
      if (black_king_home && e.white_passer_files && !(p.black_occupied & rank_7_inner)) s += 20;
      // The loop visits both rooks of a connected pair, so each collects this: two on the seventh
      // with the king at home bring 2 * (30 + 16) = 92 from these two terms.
      if (rank_reach & (p.w_rook | p.w_queen)) s += 16;
    }
    tw += std::max(rook_tropism[KingSteps(sq, kb)], rook_file_tropism[fd]);
  }

  for (Bitboard set = p.w_queen; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    const int f = FileOf(sq);
    s += queen_square_values[sq];
    if (RankOf(sq) == 6 && (black_rank_7_pawns || black_king_home) &&
        (AttacksRank(p, sq) & p.w_rook))
      s += 10;
    const int fd = (p.w_pawn & ray_north[sq]) ? 7 : FileDistance(sq, kb);
    tw += std::max(queen_tropism[KingSteps(sq, kb)], queen_file_tropism[fd]);
    // Granted for each queen, and only when Black's safety index exceeds White's by at least 5.
    if (block->king_safety_index[1] > block->king_safety_index[0] + 4) s += 30;
    // A queen stranded on the far wing from the enemy king while pawns still fill the board.
    if (p.white_pawns > 4 && ((f <= 1 && FileOf(kb) >= 5) || (f >= 6 && FileOf(kb) <= 2)))
      tw = std::max(tw - 8, -8);
  }
  return s;
}

// Mirror of ScoreWhitePieces, and a change there must be repeated here with ranks, north and
// south, highest and lowest square, and the pawn attack tables swapped. Black's merits are
// subtracted from s, but tb still grows with the pull on White's king, because ScorePiecePlacement
// does the subtracting.
int ScoreBlackPieces(const SearchBlock* block, int& tb) {
  const BoardState& p = block->pos;
  const PawnScoreEntry& e = block->pawn_score_cache;
  const Bitboard pawns = block->pawn_squares;
  const int kw = block->tropism_king_square[0];
  const bool white_king_home = RankOf(p.white_king) == 0;
  const bool white_rank_2_pawns = (p.w_pawn & rank_squares[1]) != 0;
  int s = 0;

  for (Bitboard set = p.b_knight; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    const int v = outpost_values_black[sq];
    if (v && !(p.w_pawn & adjacent_files_south[sq])) {
      const bool challenged = p.w_knight || (p.w_bishop & SameColourSquares(sq));
      // Black's defenders of sq stand where a white pawn on sq would attack, so the table is again
      // that of the other colour.
      s -= v + OutpostSupport(v, CountSetBits(p.b_pawn & pawn_attacks_white[sq]), challenged);
      if ((sq == D3 || sq == E3) && Has(p.w_pawn, sq - 8)) s -= 12;
    }
    s -= knight_square_values_black[sq];
    tb += knight_tropism[KingSteps(sq, kw)];
  }

  for (Bitboard set = p.b_bishop; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    const int mobility = a8h1_attack_count[sq][(p.occupied_left45 >> a8h1_shift[sq]) & 255] +
                         a1h8_attack_count[sq][(p.occupied_right45 >> a1h8_shift[sq]) & 255];
    s -= bishop_square_values_black[sq] + 3 * mobility;
    if ((sq == D3 || sq == E3) && outpost_values_black[sq] &&
        !(p.w_pawn & adjacent_files_south[sq]) && Has(p.w_pawn, sq - 8))
      s -= 12;
    tb += bishop_tropism[KingSteps(sq, kw)];
  }
  const int bishops = CountSetBits(p.b_bishop);
  if (bishops == 1) {
    s += 4 * CountSetBits(p.b_pawn & SameColourSquares(FindLowestSquare(p.b_bishop)));
    if (p.black_pieces < 7 && !p.w_bishop && (pawns & files_f_to_h) && (pawns & files_a_to_c))
      s -= 30;
  } else if (bishops >= 2) {
    s -= bishop_pair_values[std::min<int>(p.black_pawns, 8)];
  }
  if (!block->skip_king_safety) {
    const int kb = block->tropism_king_square[1];
    if (FileOf(kb) <= 2 && !Has(p.b_pawn, B7) && Has(p.b_pawn, B6) && KingSteps(kb, B7) == 1 &&
        (p.b_bishop & corner_triangle_a8))
      s -= 10;
    if (FileOf(kb) >= 5 && !Has(p.b_pawn, G7) && Has(p.b_pawn, G6) && KingSteps(kb, G7) == 1 &&
        (p.b_bishop & corner_triangle_h8))
      s -= 10;
  }

  for (Bitboard set = p.b_rook; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    const int f = FileOf(sq), file_bit = 0x80 >> f;
    s -= rook_square_values_black[sq];
    const Bitboard rank_reach = AttacksRank(p, sq);
    int fd = FileDistance(sq, kw);
    if (!(pawns & file_squares[f])) {
      s -= 24;
    } else {
      if (e.pawnless_files && !(FilesOnRank(rank_reach, RankOf(sq)) & e.pawnless_files)) s += 12;
      if (!(p.b_pawn & file_squares[f]))
        s -= 5;
      else if (p.b_pawn & ray_south[sq])
        fd = 7;
    }
    if ((f == 0 && p.board[sq + 1] < 0) || (f == 7 && p.board[sq - 1] < 0) ||
        (f > 0 && f < 7 && p.board[sq - 1] < 0 && p.board[sq + 1] < 0))
      s += 20;
    const Bitboard own_on_file = p.b_pawn & file_squares[f];
    if ((e.black_passer_files & file_bit) && own_on_file) {
      // Black's foremost pawn is the lowest-numbered one, and its stop square is eight below.
      const int pawn = FindLowestSquare(own_on_file);
      if (sq > pawn) s -= Has(p.white_occupied, pawn - 8) ? 20 : 40;
    }
    const Bitboard enemy_on_file = p.w_pawn & file_squares[f];
    if ((e.white_passer_files & file_bit) && enemy_on_file && sq < FindHighestSquare(enemy_on_file))
      s -= 40;
    if (RankOf(sq) == 1 && (white_king_home || white_rank_2_pawns)) {
      s -= 30;
      if (white_king_home && e.black_passer_files && !(p.white_occupied & rank_2_inner)) s -= 20;
      if (rank_reach & (p.b_rook | p.b_queen)) s -= 16;
    }
    tb += std::max(rook_tropism[KingSteps(sq, kw)], rook_file_tropism[fd]);
  }

  for (Bitboard set = p.b_queen; set;) {
    const int sq = FindLowestSquare(set);
    set &= square_clear[sq];
    const int f = FileOf(sq);
    s -= queen_square_values_black[sq];
    if (RankOf(sq) == 1 && (white_rank_2_pawns || white_king_home) &&
        (AttacksRank(p, sq) & p.b_rook))
      s -= 10;
    const int fd = (p.b_pawn & ray_south[sq]) ? 7 : FileDistance(sq, kw);
    tb += std::max(queen_tropism[KingSteps(sq, kw)], queen_file_tropism[fd]);
    if (block->king_safety_index[0] > block->king_safety_index[1] + 4) s -= 30;
    // The floor of -8 also holds when several queens are stranded, which keeps the sum at the
    // start of the tropism curve.
    if (p.black_pawns > 4 && ((f <= 1 && FileOf(kw) >= 5) || (f >= 6 && FileOf(kw) <= 2)))
      tb = std::max(tb - 8, -8);
  }
  return s;
}

// The tropism sums index the curve from -8 up.
inline int TropismCurve(int sum) {
  // A sum of 0 reads entry 8 and -8 reads entry 0; sums of 119 or more share the last entry, 127.
  return tropism_curve[std::clamp(sum + 8, 0, 127)];
}

}  // namespace

// Each call overwrites the Black tables in full from the White ones, so it has to be repeated if a
// White table is ever changed at run time.
void InitializeBlackSquareTables() {
  MirrorByRank(knight_square_values, knight_square_values_black);
  MirrorByRank(bishop_square_values, bishop_square_values_black);
  MirrorByRank(rook_square_values, rook_square_values_black);
  MirrorByRank(queen_square_values, queen_square_values_black);
  MirrorByRank(king_square_values_both_wings, king_square_values_both_wings_black);
  MirrorByRank(king_square_values_kingside, king_square_values_kingside_black);
  MirrorByRank(king_square_values_queenside, king_square_values_queenside_black);
  MirrorByRank(outpost_values, outpost_values_black);
  MirrorByRank(king_square_danger, king_square_danger_black);
}

// Out of line: most evaluations stop at the lazy exit before it, and do not pay for the registers
// it needs.
__attribute__((noinline)) int ScorePiecePlacement(SearchBlock* block) {
  int tw = 0, tb = 0;
  int s = ScoreKings(block);
  s += ScoreWhitePieces(block, tw);
  s += ScoreBlackPieces(block, tb);
  // The pull toward a king counts more the more exposed that king is.
  const int white_exposure = king_exposure_factor[block->king_safety_index[0] & 63];
  // The mask keeps the index within the 64 entries. An index of 20 gives factor 25, so a curve
  // value of 40 becomes 25 * 40 >> 4 = 62.
  const int black_exposure = king_exposure_factor[block->king_safety_index[1] & 63];
  // Each side is shifted down before the subtraction. Shifting the difference instead would round
  // negative results the other way, and a position and its colour-reversed twin could differ by a
  // point.
  s += ((black_exposure * TropismCurve(tw)) >> 4) - ((white_exposure * TropismCurve(tb)) >> 4);
  return s;
}
