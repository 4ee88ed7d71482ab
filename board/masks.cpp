// Start-up masks: per-square bits, byte tables over file sets, pawn-file and pawn-race tables,
// rank/file/neighbour sets, king-box sets and the single named sets.
#include <algorithm>
#include <initializer_list>
#include <cstdlib>

#include "board.h"

// Fills the global lookup tables that other code reads by square, by file byte or by name, so a
// test such as the path check in CastlingPlayable costs one AND. InitializeSquareMasks must run
// before InitializeDerivedMasks and InitializePieceMasks, because it fills square_bit, which both
// read directly or through Squares and SquareAt. InitializeDerivedMasks also reads its
// rank_squares and file_squares. InitializeZeroMasks depends on none of the others. Run too early,
// the dependent functions would build empty sets from zeroed globals without any error.
Bitboard square_bit[65], square_clear[65];
Bitboard square_bit_rot90[65], square_clear_rot90[65];
Bitboard square_bit_a8h1[65], square_clear_a8h1[65];
Bitboard square_bit_a1h8[65], square_clear_a1h8[65];

uint8_t msb_from_top_8[256], lsb_from_top_8[256], bit_count_8[256];
uint8_t adjacent_pair_file[256], widest_gap_8[256];
// The first index is the file byte of the side being counted, the second that of its opponent, so
// swapping them changes the answer: [0x81][0x18] is 2, [0x18][0x81] is 0. An entry of the near
// table is at least as large as the same entry here.
uint8_t outside_pawn_files[256][256];
uint8_t outside_pawn_files_near[256][256];
Bitboard catch_white_pawn[64], catch_white_pawn_tempo[64];
Bitboard catch_black_pawn[64], catch_black_pawn_tempo[64];
Bitboard rank_squares[8], file_squares[8];
Bitboard adjacent_files[64];
Bitboard front_span_north[64], front_span_south[64];
Bitboard adjacent_files_north[64], adjacent_files_south[64];
Bitboard pawn_beside[64];
Bitboard pawn_connect_white[64], pawn_connect_black[64];
Bitboard ep_neighbours[64];
Bitboard king_box_trigger[64], king_box_cover[64];
Bitboard castle_path_white_short, castle_path_white_long;
Bitboard castle_path_black_short, castle_path_black_long;
Bitboard not_file_a, not_file_h;
Bitboard rank_1_mask, rank_3_mask, rank_6_mask, rank_8_mask;
Bitboard files_b_to_g, kingside_files, queenside_files, files_f_to_h, files_a_to_c;
Bitboard light_squares, dark_squares;
Bitboard trapped_bishop_white, trapped_bishop_black;
Bitboard trapped_rook_white_queenside[3], trapped_rook_white_kingside[3];
Bitboard trapped_rook_black_queenside[3], trapped_rook_black_kingside[3];
Bitboard corner_triangle_a1, corner_triangle_h1, corner_triangle_a8, corner_triangle_h8;
Bitboard rank_2_inner, rank_7_inner;
Bitboard squares_d4_f4, squares_d5_f5, squares_e2_e3, squares_e6_e7;
Bitboard squares_a3_b3, squares_b3_c3, squares_f3_g3, squares_g3_h3;
Bitboard squares_a6_b6, squares_b6_c6, squares_f6_g6, squares_g6_h6;
uint64_t book_key_mask;
uint64_t hash_score_bound_clear;

namespace {

// Reads square_bit, so a call made before the first loop of InitializeSquareMasks would return an
// empty set.
Bitboard Squares(std::initializer_list<int> list) {
  Bitboard set = 0;
  for (int sq : list) set |= square_bit[sq];
  return set;
}

bool OnBoard(int file, int rank) {
  return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Off-board coordinates give an empty set, so callers can OR in neighbours of edge squares without
// testing the file first.
Bitboard SquareAt(int file, int rank) {
  return OnBoard(file, rank) ? square_bit[MakeSquare(file, rank)] : 0;
}

// Number of king steps on an empty board: the larger of the file and rank differences, so A1 to C2
// is 2.
int KingDistance(int a, int b) {
  return std::max(std::abs(FileOf(a) - FileOf(b)), std::abs(RankOf(a) - RankOf(b)));
}

// One side's outside-pawn terms against the other side's file byte (see outside_pawn_files).
void OutsidePawnTerms(int a, int b, int* outside, int* near) {
  *outside = *near = 0;
  // Without this return the "no bit" value 8 would pass as a far right file: with b = 0x10,
  // b_right is 3 and 3 + 1 < 8 would count an outside pawn for a side that has none.
  if (!a) return;
  int left = msb_from_top_8[a], right = lsb_from_top_8[a];
  // The opponent's bit on the same file is masked out first, so the comparison is with its
  // outermost pawn file among the others.
  int b_left = msb_from_top_8[b & ~(0x80 >> left)];
  // Outside needs at least one whole file between the two. For a = 0x81 and b = 0x18, left is 0
  // and b_left 3, so 0 < 2 holds; on the other wing right is 7 and b_right 4, so 5 < 7 holds and
  // outside becomes 2.
  int q_out = left < b_left - 1, q_near = left <= b_left + 1;
  int b_right = lsb_from_top_8[b & ~(0x80 >> right)];
  int k_out = b_right + 1 < right, k_near = right >= b_right - 1;
  *outside = q_out + k_out;
  *near = q_near + k_near;
  // The cap matters for near: a = 0x10 and b = 0x08 pass both near tests (3 <= 5 and 3 >= 3),
  // which would make 2.
  if (left == right) {  // one file cannot be outside on both wings
    *outside = std::min(*outside, 1);
    *near = std::min(*near, 1);
  }
}

}  // namespace

// For n up to 64 the top n bits are set; from 65 to 127 the top n - 64 bits are clear and the rest
// set, so 127 leaves only bit 0. The case 64 is separate because shifting a 64-bit value by 64 is
// undefined.
Bitboard BitMask(int n) {
  if (n <= 0 || n >= 128) return 0;
  if (n <= 64) return n == 64 ? ~0ull : ~(~0ull >> n);
  return ~0ull >> (n - 64);
}

// True when the king reaches the promotion square in no more moves than the pawn needs; a zero
// flag grants the king one extra move. A pawn on E4 needs 4 moves to E8, so a king at distance 5
// passes only with flag 0. This is pure geometry: other men are not considered.
int InsideSquareOfPawn(int pawn_square, int king_square, int promotion_square, int flag) {
  int moves = std::abs(RankOf(pawn_square) - RankOf(promotion_square)) + (flag == 0);
  return moves >= KingDistance(king_square, promotion_square);
}

void InitializeZeroMasks() {
  for (int v = 0; v < 256; v++) {
    // Positions count from bit 7 as 0 to bit 0 as 7, so 8 can mean an empty byte. For 0x50 the two
    // tables hold 1 and 3.
    msb_from_top_8[v] = lsb_from_top_8[v] = 8;
    bit_count_8[v] = 0;
    adjacent_pair_file[v] = 0;
    widest_gap_8[v] = 0;
    for (int bit = 7; bit >= 0; bit--) {
      if (v & (1 << bit)) {
        msb_from_top_8[v] = uint8_t(7 - bit);
        break;
      }
    }
    for (int bit = 0; bit < 8; bit++) {
      if (v & (1 << bit)) {
        lsb_from_top_8[v] = uint8_t(7 - bit);
        break;
      }
    }
    for (int bit = 0; bit < 8; bit++) bit_count_8[v] += (v >> bit) & 1;
    // Finds the lowest pair of neighbouring set bits and stores the position of its lower bit:
    // 0x60 gives k = 5 and the value 2. A pair yields 1 to 7, so 0 is free to mean no pair.
    for (int k = 0; k < 7; k++) {
      if ((v >> k & 1) && (v >> (k + 1) & 1)) {
        adjacent_pair_file[v] = uint8_t(7 - k);
        break;
      }
    }
    // Counts clear bits between consecutive set bits only; those outside the outermost set bits do
    // not count. 0x91 has bits 0, 4 and 7, with gaps of 3 and 2, so the entry is 3.
    int last = -1;
    for (int bit = 0; bit < 8; bit++) {
      if (!(v & (1 << bit))) continue;
      if (last >= 0) widest_gap_8[v] = uint8_t(std::max<int>(widest_gap_8[v], bit - last - 1));
      last = bit;
    }
  }
  // Has to follow the complete loop above, since OutsidePawnTerms looks up msb_from_top_8 and
  // lsb_from_top_8 for both bytes.
  for (int a = 0; a < 256; a++) {
    for (int b = 0; b < 256; b++) {
      int outside, near;
      OutsidePawnTerms(a, b, &outside, &near);
      outside_pawn_files[a][b] = uint8_t(outside);
      outside_pawn_files_near[a][b] = uint8_t(near);
    }
  }
}

void InitializeSquareMasks() {
  for (int sq = 0; sq < 64; sq++) {
    square_bit[sq] = SquareBit(sq);
    square_bit_rot90[sq] = SquareBit(rot90_index[sq]);
    square_bit_a8h1[sq] = SquareBit(a8h1_index[sq]);
    square_bit_a1h8[sq] = SquareBit(a1h8_index[sq]);
    square_clear[sq] = ~square_bit[sq];
    square_clear_rot90[sq] = ~square_bit_rot90[sq];
    square_clear_a8h1[sq] = ~square_bit_a8h1[sq];
    square_clear_a1h8[sq] = ~square_bit_a1h8[sq];
  }
  // Entry 64 (no square) is empty in every table, the clear tables included.
  square_bit[64] = square_clear[64] = 0;
  // A zero clear entry means that ANDing a set with it empties the set; it does not leave the set
  // unchanged as an all-ones mask would.
  square_bit_rot90[64] = square_clear_rot90[64] = 0;
  square_bit_a8h1[64] = square_clear_a8h1[64] = 0;
  square_bit_a1h8[64] = square_clear_a1h8[64] = 0;

  for (int i = 0; i < 8; i++) {
    rank_squares[i] = file_squares[i] = 0;
    for (int j = 0; j < 8; j++) {
      rank_squares[i] |= square_bit[MakeSquare(j, i)];
      file_squares[i] |= square_bit[MakeSquare(i, j)];
    }
  }

  for (int sq = 0; sq < 64; sq++) {
    int f = FileOf(sq), r = RankOf(sq);
    pawn_beside[sq] = pawn_connect_white[sq] = pawn_connect_black[sq] = 0;
    // No pawn can stand on the first or last rank, so those entries stay empty.
    if (sq < 8 || sq > 55) continue;
    pawn_beside[sq] = SquareAt(f - 1, r) | SquareAt(f + 1, r);
    pawn_connect_white[sq] = pawn_beside[sq];
    pawn_connect_black[sq] = pawn_beside[sq];
    // White's connected squares are beside and diagonally behind: D4, F4, D3 and F3 for E4. The
    // guard leaves out rank 1 for a pawn on rank 2. Black's set looks up the board instead, with
    // D5 and F5 for E4.
    if (sq >= 16) pawn_connect_white[sq] |= SquareAt(f - 1, r - 1) | SquareAt(f + 1, r - 1);
    if (sq < 48) pawn_connect_black[sq] |= SquareAt(f - 1, r + 1) | SquareAt(f + 1, r + 1);
  }

  for (int sq = 0; sq < 64; sq++) {
    int f = FileOf(sq), r = RankOf(sq);
    Bitboard trigger = 0, cover = 0;
    // The trigger lies two squares straight in from the edge: E3 for E1. A corner belongs to two
    // edges and gets both, so A1 has A3 and C1 before the corner lines add B3 and C2.
    if (r == 0) trigger |= square_bit[sq + 16];
    if (r == 7) trigger |= square_bit[sq - 16];
    if (f == 0) trigger |= square_bit[sq + 2];
    if (f == 7) trigger |= square_bit[sq - 2];
    if (sq == A1) trigger |= Squares({B3, C2});
    if (sq == H1) trigger |= Squares({G3, F2});
    if (sq == A8) trigger |= Squares({B6, C7});
    if (sq == H8) trigger |= Squares({G6, F7});
    // Trigger is non-empty exactly on edge squares, so inner squares keep an empty cover. The
    // cover is the neighbours along the edge: D1 and F1 for E1, B1 and A2 for A1.
    if (trigger) {
      if (r == 0 || r == 7) cover |= SquareAt(f - 1, r) | SquareAt(f + 1, r);
      if (f == 0 || f == 7) cover |= SquareAt(f, r - 1) | SquareAt(f, r + 1);
    }
    king_box_trigger[sq] = trigger;
    king_box_cover[sq] = cover;
  }

  castle_path_white_short = Squares({F1, G1});
  // B1 belongs here because the rook passes over it, though the king does not. CastlingPlayable
  // requires the whole set to be empty but tests attacks only on the king's squares, E1 to C1.
  castle_path_white_long = Squares({B1, C1, D1});
  castle_path_black_short = Squares({F8, G8});
  castle_path_black_long = Squares({B8, C8, D8});
  rank_1_mask = rank_squares[0];
  rank_8_mask = rank_squares[7];
  trapped_bishop_white = Squares({A7, H7, B8, G8});
  trapped_bishop_black = Squares({A2, H2, B1, G1});
  // Each entry contains the one before it, so a higher index accepts more rook squares. The black
  // sets are these with the ranks mirrored; keep both sides in step.
  trapped_rook_white_queenside[0] = Squares({A2});
  trapped_rook_white_queenside[1] = Squares({A1, A2});
  trapped_rook_white_queenside[2] = Squares({A1, B1, A2});
  trapped_rook_white_kingside[0] = Squares({H2});
  trapped_rook_white_kingside[1] = Squares({H1, H2});
  trapped_rook_white_kingside[2] = Squares({G1, H1, H2});
  trapped_rook_black_queenside[0] = Squares({A7});
  trapped_rook_black_queenside[1] = Squares({A7, A8});
  trapped_rook_black_queenside[2] = Squares({A7, A8, B8});
  trapped_rook_black_kingside[0] = Squares({H7});
  trapped_rook_black_kingside[1] = Squares({H7, H8});
  trapped_rook_black_kingside[2] = Squares({H7, G8, H8});
  kingside_files = file_squares[4] | file_squares[5] | file_squares[6] | file_squares[7];
  queenside_files = file_squares[0] | file_squares[1] | file_squares[2] | file_squares[3];
  files_f_to_h = file_squares[5] | file_squares[6] | file_squares[7];
  files_a_to_c = file_squares[0] | file_squares[1] | file_squares[2];
  rank_2_inner = Squares({B2, C2, D2, E2, F2, G2});
  rank_7_inner = Squares({B7, C7, D7, E7, F7, G7});
  squares_a3_b3 = Squares({A3, B3});
  squares_b3_c3 = Squares({B3, C3});
  squares_f3_g3 = Squares({F3, G3});
  squares_g3_h3 = Squares({G3, H3});
  squares_a6_b6 = Squares({A6, B6});
  squares_b6_c6 = Squares({B6, C6});
  squares_f6_g6 = Squares({F6, G6});
  squares_g6_h6 = Squares({G6, H6});
  // Selects the top 16 bits of a 64-bit key: 0xFFFF000000000000.
  book_key_mask = BitMask(16);
  // Bits 0-16 and 59-60 of a transposition entry's data word hold the score and the bound.
  hash_score_bound_clear = ~(0x1FFFFull | (3ull << 59));
}

// Needs the rays of InitializeAttackTables.
void InitializeDerivedMasks() {
  for (int sq = 0; sq < 64; sq++) {
    int f = FileOf(sq);
    Bitboard beside_files = (f > 0 ? file_squares[f - 1] : 0) | (f < 7 ? file_squares[f + 1] : 0);
    adjacent_files[sq] = beside_files;
    Bitboard span_files = beside_files | file_squares[f];
    Bitboard above = 0, below = 0;
    for (int r = RankOf(sq) + 1; r < 8; r++) above |= rank_squares[r];
    for (int r = RankOf(sq) - 1; r >= 0; r--) below |= rank_squares[r];
    // The front spans include the square's own file and are also filled for ranks 1 and 8, whereas
    // adjacent_files_north and adjacent_files_south leave the own file out and are empty on those
    // ranks. For E4 the north span is files D to F on ranks 5 to 8.
    front_span_north[sq] = span_files & above;
    front_span_south[sq] = span_files & below;
    bool inner = sq >= 8 && sq <= 55;
    adjacent_files_north[sq] = inner ? beside_files & above : 0;
    adjacent_files_south[sq] = inner ? beside_files & below : 0;
    // Squares 24 to 39 are ranks 4 and 5, where double steps land. The king's targets cut the side
    // rays to one step: D4 and F4 for E4, only B4 for A4. Apply looks here for an enemy pawn
    // before it sets an en-passant square.
    bool ep_rank = sq >= 24 && sq <= 39;
    ep_neighbours[sq] = ep_rank ? (ray_west[sq] | ray_east[sq]) & king_targets[sq] : 0;
  }
  not_file_a = ~file_squares[0];
  not_file_h = ~file_squares[7];
  rank_3_mask = rank_squares[2];
  rank_6_mask = rank_squares[5];
  files_b_to_g = not_file_a & not_file_h;
  light_squares = dark_squares = 0;
  for (int sq = 0; sq < 64; sq++) {
    // A1 has the sum 0 and is dark; B1 has 1 and is light.
    if ((FileOf(sq) + RankOf(sq)) & 1)
      light_squares |= square_bit[sq];
    else
      dark_squares |= square_bit[sq];
  }
  // The three squares of each triangle share one colour, so a bishop of the other colour can never
  // stand on any of them.
  corner_triangle_a1 = Squares({A1, C1, B2});
  corner_triangle_h1 = Squares({F1, H1, G2});
  corner_triangle_a8 = Squares({B7, A8, C8});
  corner_triangle_h8 = Squares({G7, F8, H8});
  squares_d4_f4 = Squares({D4, F4});
  squares_d5_f5 = Squares({D5, F5});
  squares_e2_e3 = Squares({E2, E3});
  squares_e6_e7 = Squares({E6, E7});
}

void InitializePieceMasks() {
  for (int sq = 0; sq < 64; sq++) {
    catch_white_pawn[sq] = catch_white_pawn_tempo[sq] = 0;
    catch_black_pawn[sq] = catch_black_pawn_tempo[sq] = 0;
    if (sq < 8 || sq > 55) continue;
    int f = FileOf(sq), r = RankOf(sq);
    // A pawn on its first rank counts from the square its double step reaches.
    int white_from = r == 1 ? sq + 8 : sq;
    // Mirrors the White rule: a pawn on E7 counts from E6, which leaves 5 moves to E1.
    int black_from = r == 6 ? sq - 8 : sq;
    int white_promotion = MakeSquare(f, 7), black_promotion = MakeSquare(f, 0);
    // Every king square is tried, and the tempo set always contains the plain one. For a white
    // pawn on E5 the plain set holds the squares within 3 king steps of E8, the tempo set those
    // within 4.
    for (int king = 0; king < 64; king++) {
      if (InsideSquareOfPawn(white_from, king, white_promotion, 1))
        catch_white_pawn[sq] |= square_bit[king];
      if (InsideSquareOfPawn(white_from, king, white_promotion, 0))
        catch_white_pawn_tempo[sq] |= square_bit[king];
      if (InsideSquareOfPawn(black_from, king, black_promotion, 1))
        catch_black_pawn[sq] |= square_bit[king];
      if (InsideSquareOfPawn(black_from, king, black_promotion, 0))
        catch_black_pawn_tempo[sq] |= square_bit[king];
    }
  }
}
