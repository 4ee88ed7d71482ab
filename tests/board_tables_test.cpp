// Start-up tables: bit orders, bit scans, masks, attack tables and the hash-key draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

#include "board_test_support.h"

namespace {

// A square number runs from a1 = 0 to h8 = 63, and square sq is bit 63 - sq, so a1 is the top bit.
// The set is built by shifting and not from square_bit, which keeps the expected values
// independent of the tables under test. Squares must be below 64, or the shift count turns
// negative.
Bitboard Set(std::initializer_list<int> squares) {
  Bitboard b = 0;
  for (int sq : squares) b |= 1ull << (63 - sq);
  return b;
}

// Counts king steps on an empty board: the larger of the file and rank differences. From a4 to e8
// both are 4, so the result is 4; from a3 it is 5.
int Distance(int a, int b) {
  return std::max(std::abs(FileOf(a) - FileOf(b)), std::abs(RankOf(a) - RankOf(b)));
}

TEST(BitOrders, RotatedMapsFollowTheirRules) {
  // Each test makes this call itself, so it can run alone under a filter; the tables are filled on
  // the first call in the process and the later calls cost nothing.
  MainBlock();
  // Number of squares on all shorter-numbered diagonals, from lengths 1, 2, ... 8 ... 2, 1.
  // Diagonal 7, the long one, therefore starts at 28 and diagonal 8 at 36.
  const int kStart[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};
  for (int sq = 0; sq < 64; sq++) {
    // d is constant along the a8-h1 direction and e along the a1-h8 direction; both run from 0 to
    // 14 with 7 as the long diagonal. For a8, d = 0 + 7 = 7 and e = 7 - 0 + 7 = 14.
    int f = FileOf(sq), r = RankOf(sq), d = f + r, e = 7 - f + r;
    // A file becomes eight consecutive places with rank 8 first: a8 goes to 0, a1 to 7 and h1 to
    // 63.
    EXPECT_EQ(rot90_index[sq], 8 * f + 7 - r);
    // The place within a diagonal is counted from its leftmost square. Up to d = 7 that square is
    // on the a file; beyond it, on file d - 7. For h8, d = 14 gives 63 + 7 - 7 = 63.
    EXPECT_EQ(a8h1_index[sq], kStart[d] + (d <= 7 ? f : f - (d - 7)));
    EXPECT_EQ(a1h8_index[sq], kStart[e] + f - std::max(0, 7 - e));
    EXPECT_EQ(rot90_square[rot90_index[sq]], sq);
    EXPECT_EQ(a8h1_square[a8h1_index[sq]], sq);
    EXPECT_EQ(a1h8_square[a1h8_index[sq]], sq);
    // diagonal_length is indexed by the rotated place, not by the square. One table serves both
    // directions because the diagonals follow each other with the same lengths in both maps.
    EXPECT_EQ(diagonal_length[a8h1_index[sq]], d <= 7 ? d + 1 : 15 - d);
    EXPECT_EQ(diagonal_length[a1h8_index[sq]], e <= 7 ? e + 1 : 15 - e);
  }
  const int first_rank_a8h1[8] = {0, 2, 5, 9, 14, 20, 27, 35};
  const int first_rank_a1h8[8] = {28, 21, 15, 10, 6, 3, 1, 0};
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(a8h1_index[f], first_rank_a8h1[f]);
    EXPECT_EQ(a1h8_index[f], first_rank_a1h8[f]);
  }
  EXPECT_EQ(a8h1_index[H8], 63);
  EXPECT_EQ(a1h8_index[A8], 63);
}

TEST(BitOrders, SquareMasksAndTheirEmptyEntry64) {
  MainBlock();
  for (int sq = 0; sq < 64; sq++) {
    EXPECT_EQ(square_bit[sq], 1ull << (63 - sq));
    EXPECT_EQ(square_clear[sq], ~square_bit[sq]);
    EXPECT_EQ(square_bit_rot90[sq], 1ull << (63 - rot90_index[sq]));
    EXPECT_EQ(square_clear_a1h8[sq], ~(1ull << (63 - a1h8_index[sq])));
  }
  // 64 is what the bit scans return for an empty set. Entry 64 is zero in the clear masks too, so
  // ANDing with such an entry empties a board; it does not leave it unchanged.
  for (Bitboard* table : {square_bit, square_clear, square_bit_rot90, square_clear_rot90,
                          square_bit_a8h1, square_clear_a8h1, square_bit_a1h8, square_clear_a1h8})
    EXPECT_EQ(table[64], 0u);
}

// The squares of a set found one by one, a1 (the top bit) first.
int LowestByWalk(Bitboard b) {
  // Lowest means the lowest square number, which is the highest set bit. An empty set gives 64,
  // the same answer the scans give.
  for (int sq = 0; sq < 64; sq++)
    if (b & (0x8000000000000000ull >> sq)) return sq;
  return 64;
}
int HighestByWalk(Bitboard b) {
  for (int sq = 63; sq >= 0; sq--)
    if (b & (0x8000000000000000ull >> sq)) return sq;
  return 64;
}

TEST(BitScans, AgreeWithASquareBySquareWalk) {
  MainBlock();
  EXPECT_EQ(FindLowestSquare(0), 64);
  EXPECT_EQ(FindHighestSquare(0), 64);
  EXPECT_EQ(CountSetBits(0), 0);
  EXPECT_EQ(CountSetBits(~0ull), 64);
  EXPECT_EQ(FindLowestSquare(Set({H8})), 63);
  EXPECT_EQ(FindHighestSquare(Set({H8})), 63);
  EXPECT_EQ(FindLowestSquare(Set({A1, H8})), 0);
  EXPECT_EQ(FindHighestSquare(Set({A1, H8})), 63);
  std::vector<Bitboard> sets;
  for (int i = 0; i < 64; i++) {
    sets.push_back(1ull << i);   // every single square
    sets.push_back(~0ull << i);  // runs from either end
    sets.push_back(~0ull >> i);
    sets.push_back((1ull << i) | (1ull << (63 - i)));
  }
  std::mt19937_64 random(7);
  // ANDing random words thins them out: about 16 set bits for even i and about 8 for odd i. The
  // fixed seed makes a failing set come up again on the next run.
  for (int i = 0; i < 20000; i++) sets.push_back(random() & random() & (i & 1 ? random() : ~0ull));
  for (Bitboard b : sets) {
    int count = 0;
    for (int sq = 0; sq < 64; sq++) count += (b >> sq) & 1;
    ASSERT_EQ(CountSetBits(b), count) << std::hex << b;
    ASSERT_EQ(FindLowestSquare(b), LowestByWalk(b)) << std::hex << b;
    ASSERT_EQ(FindHighestSquare(b), HighestByWalk(b)) << std::hex << b;
  }
}

// In these bytes file a is 0x80 and file h is 0x01. The pair table names the right-hand file of a
// pair, with 0 for no pair: 0xC0 is a and b, giving 1. For the gaps, 0xA1 is a, c and h: one empty
// file, then four, so the answer is 4.
TEST(Masks, ByteTablesHoldTheListedValues) {
  MainBlock();
  EXPECT_EQ(msb_from_top_8[0x80], 0);
  EXPECT_EQ(lsb_from_top_8[0x01], 7);
  EXPECT_EQ(msb_from_top_8[0], 8);
  EXPECT_EQ(lsb_from_top_8[0], 8);
  EXPECT_EQ(adjacent_pair_file[0xC0], 1);
  EXPECT_EQ(adjacent_pair_file[0x03], 7);
  EXPECT_EQ(adjacent_pair_file[0x0F], 7);  // the rightmost pair
  EXPECT_EQ(adjacent_pair_file[0xAA], 0);
  EXPECT_EQ(widest_gap_8[0x81], 6);
  EXPECT_EQ(widest_gap_8[0x80], 0);
  EXPECT_EQ(widest_gap_8[0xA1], 4);
  EXPECT_EQ(bit_count_8[0xFF], 8);
  EXPECT_EQ(bit_count_8[0x91], 3);
  EXPECT_EQ(outside_pawn_files[0x80][0x01], 1);
  // Files a and h both lie outside the d-e span, so the count is 2; with the arguments swapped, d
  // and e lie inside a-h and nothing counts.
  EXPECT_EQ(outside_pawn_files[0x81][0x18], 2);
  EXPECT_EQ(outside_pawn_files[0x18][0x81], 0);
  EXPECT_EQ(outside_pawn_files_near[0x18][0x24], 2);  // d/e against c/f: both within a file
  EXPECT_EQ(outside_pawn_files[0x18][0x24], 0);
  EXPECT_EQ(outside_pawn_files_near[0x18][0x81], 0);
  for (int b = 0; b < 256; b++) {
    EXPECT_EQ(outside_pawn_files[0][b], 0);
    EXPECT_EQ(outside_pawn_files_near[0][b], 0);
    EXPECT_LE(outside_pawn_files[0x10][b], 1);  // one file counts once
  }
}

TEST(Masks, BitMaskCoversBothHalves) {
  // Up to 64 the argument is the number of top bits set. From 64 to 128 the mask is the complement
  // of the one 64 lower, so 65 clears only the top bit and 127 leaves only the lowest.
  MainBlock();
  EXPECT_EQ(BitMask(0), 0u);
  EXPECT_EQ(BitMask(1), square_bit[A1]);
  EXPECT_EQ(BitMask(16), 0xFFFF000000000000ull);
  EXPECT_EQ(BitMask(64), ~0ull);
  EXPECT_EQ(BitMask(65), ~0ull >> 1);
  EXPECT_EQ(BitMask(127), 1ull);
  EXPECT_EQ(BitMask(128), 0u);
  EXPECT_EQ(book_key_mask, 0xFFFF000000000000ull);
  EXPECT_EQ(hash_score_bound_clear & 0x1FFFFull, 0u);
  EXPECT_EQ(hash_score_bound_clear & (3ull << 59), 0u);
  // The two checks above prove that 19 bits are clear; the count of 45 proves that no other bit
  // is.
  EXPECT_EQ(CountSetBits(hash_score_bound_clear), 64 - 17 - 2);
}

TEST(Masks, PawnRaceTables) {
  MainBlock();
  auto within = [](int target, int distance) {
    Bitboard b = 0;
    for (int sq = 0; sq < 64; sq++)
      if (Distance(sq, target) <= distance) b |= square_bit[sq];
    return b;
  };
  // The radius is the number of moves the pawn needs. From a2 the double step makes it 5, as from
  // a3, and the tempo tables add one: e4 has 4 and 5.
  EXPECT_EQ(catch_white_pawn[A2], within(A8, 5));  // a pawn on its first rank counts from a3
  EXPECT_EQ(catch_white_pawn[A7], within(A8, 1));
  EXPECT_EQ(catch_white_pawn[E4], within(E8, 4));
  EXPECT_EQ(catch_white_pawn_tempo[E4], within(E8, 5));
  EXPECT_EQ(catch_black_pawn_tempo[H2], within(H1, 2));
  EXPECT_EQ(catch_black_pawn[D7], within(D1, 5));
  EXPECT_EQ(catch_white_pawn[A1] | catch_black_pawn[H8] | catch_white_pawn_tempo[C8], 0u);
  EXPECT_EQ(InsideSquareOfPawn(E4, E8, E8, 1), 1);
  // The king on a4 is 4 steps from e8, as many as the pawn needs. On a3 it is 5 steps away, which
  // is enough only when the last argument is 0 and grants one step more.
  EXPECT_EQ(InsideSquareOfPawn(E4, A4, E8, 1), 1);
  EXPECT_EQ(InsideSquareOfPawn(E4, A3, E8, 1), 0);
  EXPECT_EQ(InsideSquareOfPawn(E4, A3, E8, 0), 1);
}

TEST(Masks, SquareSetsHoldTheListedSquares) {
  MainBlock();
  EXPECT_EQ(rank_squares[0], 0xFF00000000000000ull);
  EXPECT_EQ(file_squares[0], Set({A1, A2, A3, A4, A5, A6, A7, A8}));
  // Edge files have a single neighbour: a mask made by plain shifting would wrap round to the
  // other side of the board.
  EXPECT_EQ(adjacent_files[A4], file_squares[1]);
  EXPECT_EQ(adjacent_files[H4], file_squares[6]);
  EXPECT_EQ(front_span_north[G6], Set({F7, G7, H7, F8, G8, H8}));
  EXPECT_EQ(front_span_south[B2], Set({A1, B1, C1}));
  EXPECT_EQ(adjacent_files_north[B7], Set({A8, C8}));
  EXPECT_EQ(adjacent_files_north[B8], 0u);
  EXPECT_EQ(adjacent_files_south[A1], 0u);
  EXPECT_EQ(pawn_beside[A4], Set({B4}));
  EXPECT_EQ(pawn_beside[E1], 0u);
  EXPECT_EQ(pawn_connect_white[E4], Set({D4, F4, D3, F3}));
  // There is no d1 or f1 here, although e4 also takes the rank behind it: a white pawn cannot
  // stand on rank 1. The entry for e7 leaves out rank 8 likewise.
  EXPECT_EQ(pawn_connect_white[E2], Set({D2, F2}));
  EXPECT_EQ(pawn_connect_black[E7], Set({D7, F7}));
  EXPECT_EQ(pawn_connect_black[H5], Set({G5, G6}));
  EXPECT_EQ(ep_neighbours[E5], Set({D5, F5}));
  EXPECT_EQ(ep_neighbours[A4], Set({B4}));
  EXPECT_EQ(ep_neighbours[E6] | ep_neighbours[E3], 0u);
  EXPECT_EQ(king_box_trigger[A1], Set({C1, C2, A3, B3}));
  EXPECT_EQ(king_box_trigger[H1], Set({F1, F2, G3, H3}));
  EXPECT_EQ(king_box_trigger[A8], Set({A6, B6, C7, C8}));
  EXPECT_EQ(king_box_trigger[H8], Set({G6, H6, F7, F8}));
  EXPECT_EQ(king_box_trigger[B1], Set({B3}));
  EXPECT_EQ(king_box_trigger[A2], Set({C2}));
  EXPECT_EQ(king_box_cover[A1], Set({B1, A2}));
  EXPECT_EQ(king_box_cover[B1], Set({A1, C1}));
  EXPECT_EQ(king_box_cover[A2], Set({A1, A3}));
  EXPECT_EQ(king_box_cover[H8], Set({G8, H7}));
  EXPECT_EQ(king_box_trigger[E4] | king_box_cover[E4], 0u);
  EXPECT_EQ(castle_path_white_short, Set({F1, G1}));
  EXPECT_EQ(castle_path_white_long, Set({B1, C1, D1}));
  EXPECT_EQ(castle_path_black_short, Set({F8, G8}));
  EXPECT_EQ(castle_path_black_long, Set({B8, C8, D8}));
  EXPECT_EQ(not_file_a, ~file_squares[0]);
  EXPECT_EQ(files_b_to_g, ~(file_squares[0] | file_squares[7]));
  EXPECT_EQ(rank_3_mask, rank_squares[2]);
  EXPECT_EQ(rank_6_mask, rank_squares[5]);
  EXPECT_EQ(rank_8_mask, rank_squares[7]);
  EXPECT_EQ(kingside_files | queenside_files, ~0ull);
  EXPECT_EQ(files_f_to_h & file_squares[4], 0u);
  EXPECT_EQ(CountSetBits(files_a_to_c), 24);
  EXPECT_TRUE(light_squares & square_bit[B1]);
  EXPECT_TRUE(light_squares & square_bit[H1]);
  EXPECT_TRUE(dark_squares & square_bit[A1]);
  EXPECT_EQ(light_squares, ~dark_squares);
  EXPECT_EQ(trapped_bishop_white, Set({A7, H7, B8, G8}));
  EXPECT_EQ(trapped_bishop_black, Set({A2, H2, B1, G1}));
  EXPECT_EQ(trapped_rook_white_queenside[2], Set({A1, B1, A2}));
  EXPECT_EQ(trapped_rook_white_kingside[2], Set({G1, H1, H2}));
  EXPECT_EQ(trapped_rook_black_queenside[1], Set({A7, A8}));
  EXPECT_EQ(trapped_rook_black_kingside[2], Set({H7, G8, H8}));
  EXPECT_EQ(corner_triangle_a1, Set({A1, C1, B2}));
  EXPECT_EQ(corner_triangle_h8, Set({G7, F8, H8}));
  EXPECT_EQ(rank_2_inner, Set({B2, C2, D2, E2, F2, G2}));
  EXPECT_EQ(squares_d4_f4, Set({D4, F4}));
  EXPECT_EQ(squares_e6_e7, Set({E6, E7}));
  EXPECT_EQ(squares_g6_h6, Set({G6, H6}));
}

TEST(AttackTables, SteppingMenAndRays) {
  MainBlock();
  EXPECT_EQ(knight_targets[A1], Set({B3, C2}));
  EXPECT_EQ(knight_targets[H8], Set({G6, F7}));
  EXPECT_EQ(CountSetBits(knight_targets[E4]), 8);
  EXPECT_EQ(king_targets[A1], Set({B1, A2, B2}));
  EXPECT_EQ(CountSetBits(king_targets[E4]), 8);
  EXPECT_EQ(pawn_attacks_white[A2], Set({B3}));
  EXPECT_EQ(pawn_attacks_white[E8], 0u);
  EXPECT_EQ(pawn_attacks_black[E4], Set({D3, F3}));
  EXPECT_EQ(pawn_attacks_black[E1], 0u);
  EXPECT_EQ(ray_north[E4], Set({E5, E6, E7, E8}));
  EXPECT_EQ(ray_southwest[C3], Set({B2, A1}));
  EXPECT_EQ(ray_east[H1], 0u);
  // Index 64, the scan result for an empty set, gives an empty ray, so a lookup after a scan that
  // found no blocker removes nothing.
  EXPECT_EQ(ray_north[64] | ray_west[64] | ray_southeast[64], 0u);
  EXPECT_EQ(squares_between[A1][H8], Set({B2, C3, D4, E5, F6, G7}));
  // Squares not on a common line, and a square paired with itself, give all ones; neighbours on a
  // line give zero. ANDed with the occupied squares of a board that has men on it, the result is
  // thus zero only for aligned squares with nothing between them.
  EXPECT_EQ(squares_between[A1][B3], ~0ull);
  EXPECT_EQ(squares_between[E4][E4], ~0ull);
  EXPECT_EQ(squares_between[E4][E5], 0u);
  // The step is the difference in square numbers, signed from the first square towards the second:
  // 9 is one file and one rank up. Zero means no common line.
  EXPECT_EQ(line_direction[A1][H8], 9);
  EXPECT_EQ(line_direction[H8][A1], -9);
  EXPECT_EQ(line_direction[A1][B3], 0);
  EXPECT_EQ(line_direction[H1][A8], 7);
  EXPECT_EQ(line_direction[E4][A4], -1);
}

// The squares a slider on sq reaches along one direction on a given occupancy.
Bitboard Walk(int sq, int df, int dr, Bitboard occupied) {
  Bitboard reached = 0;
  for (int f = FileOf(sq) + df, r = RankOf(sq) + dr; f >= 0 && f < 8 && r >= 0 && r < 8;
       f += df, r += dr) {
    // The square is added before the blocker test, so the first occupied square counts as reached,
    // whatever stands there. The walk starts one step away, so occupancy of sq itself has no
    // effect.
    reached |= square_bit[MakeSquare(f, r)];
    if (occupied & square_bit[MakeSquare(f, r)]) break;
  }
  return reached;
}

// Every entry of the four sliding tables against a plain ray walk, for every occupancy of the
// line (the occupancy being spread onto the line's squares of every board and state).
TEST(AttackTables, EverySlidingEntryMatchesARayWalk) {
  MainBlock();
  int failures = 0;
  // The limit is checked between squares only, so one bad square can still report all its 256
  // states.
  for (int sq = 0; sq < 64 && failures < 10; sq++) {
    int f = FileOf(sq), r = RankOf(sq);
    for (int state = 0; state < 256; state++) {
      Bitboard rank_occ = 0, file_occ = 0;
      for (int g = 0; g < 8; g++) {
        // The two states run in opposite directions: file a is the top bit of a rank state, but
        // rank 1 is the lowest bit of a file state.
        if (state & (1 << (7 - g))) rank_occ |= square_bit[MakeSquare(g, r)];
        if (state & (1 << g)) file_occ |= square_bit[MakeSquare(f, g)];
      }
      // Place the state on the rotated boards and read back which squares it occupies.
      Bitboard d_rotated = Bitboard(state) << a8h1_shift[sq];
      Bitboard e_rotated = Bitboard(state) << a1h8_shift[sq];
      Bitboard d_occ = 0, e_occ = 0;
      // On a short diagonal some state bits fall outside it. For b1 the a8-h1 shift is 61, so bits
      // 0 and 1 land on b1 and a2 but bit 2 on a1. The walks never visit such squares, so the
      // entries must not depend on those bits.
      for (int p = 0; p < 64; p++) {
        if (d_rotated & (1ull << (63 - p))) d_occ |= square_bit[a8h1_square[p]];
        if (e_rotated & (1ull << (63 - p))) e_occ |= square_bit[a1h8_square[p]];
      }
      Bitboard want_rank = Walk(sq, 1, 0, rank_occ) | Walk(sq, -1, 0, rank_occ);
      Bitboard want_file = Walk(sq, 0, 1, file_occ) | Walk(sq, 0, -1, file_occ);
      Bitboard want_d = Walk(sq, 1, -1, d_occ) | Walk(sq, -1, 1, d_occ);  // file + rank fixed
      Bitboard want_e = Walk(sq, 1, 1, e_occ) | Walk(sq, -1, -1, e_occ);  // file - rank fixed
      bool ok = rank_attacks[sq][state] == want_rank && file_attacks[sq][state] == want_file &&
                a8h1_attacks[sq][state] == want_d && a1h8_attacks[sq][state] == want_e &&
                a8h1_attack_count[sq][state] == CountSetBits(want_d) &&
                a1h8_attack_count[sq][state] == CountSetBits(want_e);
      if (!ok) {
        ADD_FAILURE() << "square " << sq << " state " << state;
        failures++;
      }
    }
  }
}

TEST(AttackTables, ListedEntriesAndShifts) {
  MainBlock();
  EXPECT_EQ(rank_attacks[D1][0], rank_squares[0] & ~square_bit[D1]);
  EXPECT_EQ(rank_attacks[D1][0xD4], Set({B1, C1, E1, F1}));
  EXPECT_EQ(file_attacks[E1][(1 << 0) | (1 << 3)], Set({E2, E3, E4}));
  for (int state = 0; state < 256; state++) EXPECT_EQ(a8h1_attacks[A1][state], 0u);
  // g2 has place 34, which is bit 29; shifted down by 28 it becomes bit 1, next to h1 in bit 0.
  Bitboard g2_only = square_bit_a8h1[G2] >> a8h1_shift[H1];
  EXPECT_EQ(a8h1_attacks[H1][g2_only & 255], Set({G2}));
  // A shift is 63 minus the place of the last square of the diagonal, which brings that square to
  // bit 0. For b1, whose place is 2, this gives 61.
  const int a8h1_first_rank[8] = {63, 61, 58, 54, 49, 43, 36, 28};
  const int a1h8_first_rank[8] = {28, 36, 43, 49, 54, 58, 61, 63};
  for (int f = 0; f < 8; f++) {
    EXPECT_EQ(a8h1_shift[f], a8h1_first_rank[f]);
    EXPECT_EQ(a1h8_shift[f], a1h8_first_rank[f]);
  }
  EXPECT_EQ(a8h1_shift[A8], 28);
  // The arguments are the slider's bit, the occupancy and the line's length. On an empty line of 3
  // with the slider on bit 1, bits 0 and 2 are reached: 0x05.
  EXPECT_EQ(LineAttackMask(3, 0, 8), 0xF7);
  EXPECT_EQ(LineAttackMask(0, 0xFF, 3), 0x02);
  EXPECT_EQ(LineAttackMask(1, 0, 3), 0x05);
}

// Reference generator for the draw order, from the same seed words.
struct Reference {
  uint32_t state[55];
  int i = 54, j = 23;
  Reference() {
    for (int k = 0; k < 54; k++) state[k] = random_seed_words[k];
    state[54] = random_seed_last;
  }
  uint32_t Next() {
    // An additive generator over 55 words, with sums wrapping at 32 bits. Both indices step down
    // and go from 0 to 54; the first draw adds word 23 to word 54.
    uint32_t r = state[i] += state[j];
    j = j ? j - 1 : 54;
    i = i ? i - 1 : 54;
    return r;
  }
  uint64_t Key() {
    // The low half must be drawn first. The separate statement fixes that order, which two calls
    // inside one expression would not.
    uint64_t low = Next();
    return low | (uint64_t(Next()) << 32);
  }
};

TEST(RandomKeys, DrawnInTheFixedOrderFromTheSeedWords) {
  MainBlock();
  Reference ref;
  for (int sq = 0; sq < 64; sq++) {
    for (int type = 0; type < 6; type++) {
      // The order is part of what is checked: square, then type, then colour varying fastest. One
      // extra or missing draw shifts every later key, so the test stops at the first mismatch.
      ASSERT_EQ(piece_square_keys[0][type][sq], ref.Key()) << sq << " " << type;
      ASSERT_EQ(piece_square_keys[1][type][sq], ref.Key()) << sq << " " << type;
    }
  }
  EXPECT_EQ(castle_keys[0][0], ref.Key());
  EXPECT_EQ(castle_keys[1][0], ref.Key());
  EXPECT_EQ(castle_keys[0][1], ref.Key());
  EXPECT_EQ(castle_keys[1][1], ref.Key());
  // Entry 0 is fixed at zero and uses no draw; the draws for this table start at entry 1.
  EXPECT_EQ(ep_square_keys[0], 0u);
  for (int sq = 1; sq <= 64; sq++) EXPECT_EQ(ep_square_keys[sq], ref.Key());
  EXPECT_EQ(book_side_keys[0], ref.Key());
  EXPECT_EQ(book_side_keys[1], ref.Key());
  // 1,676 numbers are drawn; a second set-up draws nothing and changes no key. Other tests (the
  // book's random choices) may have drawn since, so the two numbers drawn around the second
  // set-up are looked for as neighbours anywhere after the key draws.
  uint64_t first_key = piece_square_keys[0][0][0];
  uint32_t before = NextRandomNumber();
  InitializeRandomKeys();
  uint32_t after = NextRandomNumber();
  EXPECT_EQ(piece_square_keys[0][0][0], first_key);
  Reference count;
  // The keys are 64 x 6 x 2 = 768 for the men, 4 for castling, 64 for en passant and 2 for the
  // book: 838 keys of two numbers each.
  for (int n = 0; n < 1676; n++) count.Next();
  bool neighbours = false;
  // Each pass compares one overlapping pair of successive numbers. Had the second set-up drawn
  // anything, after would not directly follow before and no pair would be expected to match within
  // the limit.
  for (uint32_t n = 0, previous = count.Next(); n < 1000000 && !neighbours; n++) {
    uint32_t next = count.Next();
    neighbours = previous == before && next == after;
    previous = next;
  }
  EXPECT_TRUE(neighbours) << "the key draws or the second set-up left the generator elsewhere";
  // The sign of the piece code picks the colour index, 0 for positive and 1 for negative. The type
  // index is 2 for a bishop and 5 for a king.
  EXPECT_NE(PieceSquareKey(kPawn, E4), PieceSquareKey(-kPawn, E4));
  EXPECT_EQ(PieceSquareKey(-kKing, E8), piece_square_keys[1][5][E8]);
  EXPECT_EQ(PieceSquareKey(kBishop, C1), piece_square_keys[0][2][C1]);
}

}  // namespace
