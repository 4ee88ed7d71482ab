// Attack tables (stepping men, rays, lines, rotated sliding lookups) and the attack tests.
#include <cstdlib>

#include "block.h"
#include "board.h"

// Builds the lookup tables for attacks and answers pin questions by line. InitializeAttackTables
// walks the board step by step once and stores, for each square and each 8-bit occupancy of a line
// through it, the squares a slider reaches, so that later tests need no walking. IsPinnedToKing
// reads the direction from a square to the king in line_direction and hands it to LineAttackTest,
// which examines that one line. The tables are globals that hold zeros until
// InitializeAttackTables has run, so it must come before any test that uses them.
Bitboard knight_targets[64], king_targets[64];
Bitboard pawn_attacks_white[64], pawn_attacks_black[64];
Bitboard ray_north[65], ray_northeast[65], ray_east[65], ray_southeast[65];
Bitboard ray_south[65], ray_southwest[65], ray_west[65], ray_northwest[65];
Bitboard squares_between[64][64];
int8_t line_direction[64][64];
Bitboard rank_attacks[64][256], file_attacks[64][256];
Bitboard a8h1_attacks[64][256], a1h8_attacks[64][256];
uint8_t a8h1_shift[64], a1h8_shift[64];
uint8_t a8h1_attack_count[64][256], a1h8_attack_count[64][256];

namespace {

// Diagonal start positions on the rotated boards, by diagonal number.
constexpr int kDiagonalStart[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};

// The square one step from sq in a direction given as file and rank steps; -1 off the board.
int Step(int sq, int file_step, int rank_step) {
  // File and rank are checked apart because a bare square number would wrap: square 7 plus 1 is 8,
  // on the next rank, whereas file 8 is rejected here.
  int f = FileOf(sq) + file_step, r = RankOf(sq) + rank_step;
  return (f < 0 || f > 7 || r < 0 || r > 7) ? -1 : MakeSquare(f, r);
}

Bitboard Ray(int sq, int file_step, int rank_step) {
  Bitboard set = 0;
  for (int t = Step(sq, file_step, rank_step); t >= 0; t = Step(t, file_step, rank_step))
    set |= square_bit[t];
  return set;
}

// The eight line directions as file/rank steps and square steps.
constexpr int kLineSteps[8][3] = {{1, 0, 1}, {-1, 0, -1},  {0, 1, 8},  {0, -1, -8},
                                  {1, 1, 9}, {-1, -1, -9}, {-1, 1, 7}, {1, -1, -7}};

}  // namespace

// Bits reached from position in both directions, each first occupied bit included, since a blocker
// can be captured. The bit at position itself is neither tested nor set. With position 3, length 8
// and bits 1 and 5 occupied, the result is bits 1, 2, 4 and 5.
int LineAttackMask(int position, int occupancy, int length) {
  int reached = 0;
  for (int p = position + 1; p < length; p++) {
    reached |= 1 << p;
    if (occupancy & (1 << p)) break;
  }
  for (int p = position - 1; p >= 0; p--) {
    reached |= 1 << p;
    if (occupancy & (1 << p)) break;
  }
  return reached & ((1 << length) - 1);
}

void InitializeAttackTables() {
  static const int kKnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                         {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (int sq = 0; sq < 64; sq++) {
    knight_targets[sq] = king_targets[sq] = 0;
    for (auto& s : kKnightSteps) {
      int t = Step(sq, s[0], s[1]);
      if (t >= 0) knight_targets[sq] |= square_bit[t];
    }
    for (int df = -1; df <= 1; df++) {
      for (int dr = -1; dr <= 1; dr++) {
        // A zero step would give sq itself, which a king does not attack.
        int t = (df || dr) ? Step(sq, df, dr) : -1;
        if (t >= 0) king_targets[sq] |= square_bit[t];
      }
    }
    pawn_attacks_white[sq] = pawn_attacks_black[sq] = 0;
    for (int df : {-1, 1}) {
      int up = Step(sq, df, 1), down = Step(sq, df, -1);
      if (up >= 0) pawn_attacks_white[sq] |= square_bit[up];
      if (down >= 0) pawn_attacks_black[sq] |= square_bit[down];
    }
    ray_north[sq] = Ray(sq, 0, 1);
    ray_northeast[sq] = Ray(sq, 1, 1);
    ray_east[sq] = Ray(sq, 1, 0);
    ray_southeast[sq] = Ray(sq, 1, -1);
    ray_south[sq] = Ray(sq, 0, -1);
    ray_southwest[sq] = Ray(sq, -1, -1);
    ray_west[sq] = Ray(sq, -1, 0);
    ray_northwest[sq] = Ray(sq, -1, 1);
  }
  // Index 64 stands for no square; its empty rays add nothing to a set.
  ray_north[64] = ray_northeast[64] = ray_east[64] = ray_southeast[64] = 0;
  ray_south[64] = ray_southwest[64] = ray_west[64] = ray_northwest[64] = 0;

  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) {
      squares_between[a][b] = ~0ull;  // no common line: a path test must fail
      line_direction[a][b] = 0;
    }
    for (auto& s : kLineSteps) {
      Bitboard path = 0;
      for (int t = Step(a, s[0], s[1]); t >= 0; t = Step(t, s[0], s[1])) {
        // Stored before t joins the path, so both ends are left out: from square 0 to 3 the entry
        // holds squares 1 and 2, and for neighbours it is empty.
        squares_between[a][t] = path;
        line_direction[a][t] = int8_t(s[2]);
        path |= square_bit[t];
      }
    }
  }

  for (int sq = 0; sq < 64; sq++) {
    int f = FileOf(sq), r = RankOf(sq);
    // File plus rank is constant along one kind of diagonal, rank minus file along the other; the
    // 7 keeps e within 0..14.
    int d = f + r, e = 7 - f + r;
    int d_length = diagonal_length[kDiagonalStart[d]],
        e_length = diagonal_length[kDiagonalStart[e]];
    // Moves the diagonal to the low bits of the rotated board. For d = 2 the start is 3 and the
    // length 3, so the shift is 58 and bits 60..58 land in 2..0.
    a8h1_shift[sq] = uint8_t(64 - kDiagonalStart[d] - d_length);
    a1h8_shift[sq] = uint8_t(64 - kDiagonalStart[e] - e_length);
    int d_place = a8h1_index[sq] - kDiagonalStart[d];
    int e_place = a1h8_index[sq] - kDiagonalStart[e];
    for (int state = 0; state < 256; state++) {
      // Ranks: file g is bit 7 - g. Files: rank g is bit g.
      int along_rank = LineAttackMask(7 - f, state, 8);
      int along_file = LineAttackMask(r, state, 8);
      Bitboard rank_set = 0, file_set = 0, d_set = 0, e_set = 0;
      for (int g = 0; g < 8; g++) {
        if (along_rank & (1 << (7 - g))) rank_set |= square_bit[MakeSquare(g, r)];
        if (along_file & (1 << g)) file_set |= square_bit[MakeSquare(f, g)];
      }
      // Diagonals: place k is bit length - 1 - k of the state's low length bits.
      int along_d = LineAttackMask(d_length - 1 - d_place, state & ((1 << d_length) - 1), d_length);
      // Masking the state makes entries that differ only above the diagonal's length equal, so
      // bits of neighbouring diagonals in an index do no harm.
      int along_e = LineAttackMask(e_length - 1 - e_place, state & ((1 << e_length) - 1), e_length);
      for (int k = 0; k < d_length; k++) {
        if (along_d & (1 << (d_length - 1 - k)))
          d_set |= square_bit[a8h1_square[kDiagonalStart[d] + k]];
      }
      for (int k = 0; k < e_length; k++) {
        if (along_e & (1 << (e_length - 1 - k)))
          e_set |= square_bit[a1h8_square[kDiagonalStart[e] + k]];
      }
      rank_attacks[sq][state] = rank_set;
      file_attacks[sq][state] = file_set;
      a8h1_attacks[sq][state] = d_set;
      a1h8_attacks[sq][state] = e_set;
      a8h1_attack_count[sq][state] = uint8_t(CountSetBits(d_set));
      a1h8_attack_count[sq][state] = uint8_t(CountSetBits(e_set));
    }
  }
}

// Tells whether square has side's king and an enemy slider of the right kind as the nearest men at
// its two ends. The sign of direction is dropped, because the line is looked up both ways at once.
int LineAttackTest(const SearchBlock* block, int side, int square, int direction) {
  const BoardState& p = block->pos;
  int king = side ? p.white_king : p.black_king;
  Bitboard enemy = side ? p.black_occupied : p.white_occupied;
  Bitboard line, sliders;
  switch (std::abs(direction)) {
    case 1:
      line = AttacksRank(p, square);
      sliders = p.rooks_queens;
      break;
    case 8:
      line = AttacksFile(p, square);
      sliders = p.rooks_queens;
      break;
    case 7:
      line = AttacksDiagA8H1(p, square);
      sliders = p.bishops_queens;
      break;
    case 9:
      line = AttacksDiagA1H8(p, square);
      sliders = p.bishops_queens;
      break;
    default:
      return 0;
  }
  if (!(line & square_bit[king])) return 0;
  return (line & sliders & enemy) != 0;
}

int IsPinnedToKing(const SearchBlock* block, int side, int square) {
  int king = side ? block->pos.white_king : block->pos.black_king;
  // Without a king on the board the index would run past the 64 columns of line_direction.
  if (king > 63) return 0;
  int direction = line_direction[square][king];
  if (!direction) return 0;
  return LineAttackTest(block, side, square, direction);
}
