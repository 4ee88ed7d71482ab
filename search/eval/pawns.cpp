// Pawn structure: the pawn score and the pawn hash entry that describes the
// structure (pawn, passer and candidate files, king shelters, outside passers)
// for the other evaluation terms.
#include <bit>
#include <cstring>

#include "driver.h"
#include "evaluate.h"
#include "search.h"

int pawn_scale = 100;

const int32_t passed_pawn_values[8] = {0, 8, 16, 32, 60, 120, 160, 0};
const int32_t hidden_passer_values[8] = {0, 0, 0, 0, 0, 16, 24, 0};
const int8_t doubled_pawn_values[8] = {0, 0, 5, 10, 20, 25, 30, 0};
const int8_t isolated_pawn_values[9] = {0, 12, 24, 56, 66, 80, 90, 100, 110};
const int8_t isolated_open_values[9] = {0, 5, 10, 15, 20, 25, 30, 35, 40};
const int8_t shelter_open_values[4] = {0, 8, 13, 16};
const int8_t shelter_half_open_values[4] = {0, 3, 7, 9};

namespace {

// A slot as its three 64-bit words; the last one carries the slot's version in its top 16 bits.
// Readers write nothing, so threads probing the table never fight over its cache lines.
typedef uint64_t __attribute__((may_alias)) SlotWord;
constexpr int kVersionShift = 48;
constexpr uint64_t kVersionOne = uint64_t(1) << kVersionShift;
constexpr uint64_t kFieldsMask = kVersionOne - 1;

inline uint8_t FileBit(int file) {
  return uint8_t(0x80 >> file);
}
inline int Count(Bitboard b) {
  return CountSetBits(b);
}
// Squares on the given rank and above.
inline Bitboard RanksFrom(int rank) {
  return ~0ull >> (8 * rank);
}

// One side's pawn terms, computed from its own side of the board: Black's pawns
// are mirrored by rank first (MirrorRanks), so "up" is always toward the side's
// promotion rank.
struct SideFacts {
  int score;  // the side's own view
  int isolated, isolated_open, mobile;
  uint8_t pawn_files, passer_files, candidate_files;
};

// Whole-board steps in the side's own view (a1 is the top bit): up a rank, down a rank, and
// one file toward h or toward a, with nothing wrapping onto the next rank.
constexpr Bitboard kFileA = 0x8080808080808080ull, kFileH = 0x0101010101010101ull;
constexpr Bitboard kRank6 = 0x0000000000FF0000ull, kRank8 = 0x00000000000000FFull;
inline Bitboard Up(Bitboard b) {
  return b >> 8;
}
inline Bitboard Down(Bitboard b) {
  return b << 8;
}
inline Bitboard TowardH(Bitboard b) {
  return (b >> 1) & ~kFileA;
}
inline Bitboard TowardA(Bitboard b) {
  return (b << 1) & ~kFileH;
}
// Every square below a man of b on its file (its own square excluded).
inline Bitboard SquaresBelow(Bitboard b) {
  b = Down(b);
  b |= b << 8;
  b |= b << 16;
  return b | (b << 32);
}
// Every square above a man of b on its file (its own square excluded).
inline Bitboard SquaresAbove(Bitboard b) {
  b = Up(b);
  b |= b >> 8;
  b |= b >> 16;
  return b | (b >> 32);
}
// The files b occupies, as a file byte (file a = 0x80).
inline uint8_t FilesOf(Bitboard b) {
  b |= b << 32;
  b |= b << 16;
  b |= b << 8;
  return uint8_t(b >> 56);
}

// Pawn attacks of a side counted by square: the squares one pawn attacks, and those two do.
struct AttackCount {
  Bitboard any, both;
};
inline AttackCount UpwardAttacks(Bitboard pawns) {
  const Bitboard a = Up(TowardA(pawns)), h = Up(TowardH(pawns));
  return {a | h, a & h};
}
inline AttackCount DownwardAttacks(Bitboard pawns) {
  const Bitboard a = Down(TowardA(pawns)), h = Down(TowardH(pawns));
  return {a | h, a & h};
}
// The squares where x counts more attacks than y.
inline Bitboard Outnumbers(const AttackCount& x, const AttackCount& y) {
  return (x.any & ~y.any) | (x.both & ~y.both);
}

// Squares the side's pawns can still reach without being outnumbered by enemy
// pawn attacks: each pawn below the seventh rank walks up through empty squares
// its own pawns hold at least as often as the enemy's, as far as the sixth rank.
Bitboard PawnReach(Bitboard own, Bitboard enemy, const AttackCount& own_attacks,
                   const AttackCount& enemy_attacks) {
  const Bitboard open = ~(own | enemy) & ~Outnumbers(enemy_attacks, own_attacks);
  Bitboard reach = own & ~(rank_squares[6] | rank_squares[7]);
  for (Bitboard walking = reach & ~kRank6; walking; walking &= ~kRank6) {
    walking = Up(walking) & open;
    reach |= walking;
  }
  return reach;
}

// The pawns that cannot advance: on the way (at most three squares, up to the
// seventh rank) the first square the enemy's pawns attack is held by two more
// attacks than the side's reach can bring, or before any such square the pawn
// runs into a man.
Bitboard ImmobilePawns(Bitboard own_reach, const AttackCount& enemy_attacks, Bitboard all) {
  const AttackCount reach_attacks = UpwardAttacks(own_reach);
  const Bitboard below_top = ~kRank8;
  const Bitboard outnumbered = enemy_attacks.both & ~reach_attacks.any;
  const Bitboard stops = (outnumbered | (Down(all) & ~enemy_attacks.any)) & below_top;
  const Bitboard passes = ~enemy_attacks.any & ~Down(all) & below_top;
  return stops | (passes & Down(stops | (passes & Down(stops))));
}

// A pawn on an adjacent file that can walk up to defend sq unhindered.
int SupporterComes(int sq, Bitboard own, Bitboard enemy, Bitboard all) {
  const int file = FileOf(sq), rank = RankOf(sq);
  const Bitboard below = own & adjacent_files_south[sq];
  for (int side = 0; side < 2; side++) {
    const int f = side == 0 ? file - 1 : file + 1;
    if (f < 0 || f > 7) continue;
    const Bitboard here = below & file_squares[f];
    if (!here) continue;
    const int start = FindHighestSquare(here);
    int clear = 1;
    for (int t = start; RankOf(t) < rank && clear; t += 8) {
      if (t != start && (all & square_bit[t])) clear = 0;
      if (enemy & pawn_attacks_white[t]) clear = 0;
    }
    if (clear) return 1;
  }
  return 0;
}

int IsCandidate(int sq, Bitboard own, Bitboard enemy, Bitboard all, Bitboard own_reach) {
  const int f = FileOf(sq);
  if (!(enemy & file_squares[f]) && (own & adjacent_files[sq]) &&
      !(enemy & pawn_attacks_white[sq])) {
    int a = 0, b = 1, t = sq;
    while (RankOf(t) < 6 && !(all & square_bit[t + 8])) {
      a = Count(own_reach & pawn_attacks_black[t]);
      b = Count(enemy & pawn_attacks_white[t]);
      if (b > 0) break;
      t += 8;
    }
    if (b <= a && !(enemy & front_span_north[t + 8])) return 1;
  }
  // A pawn majority on the wing: two own pawns beside it against at most two
  // enemy pawns.
  const int d = f <= 3 ? 1 : -1;
  return (own & file_squares[f + d]) && (own & file_squares[f + 2 * d]) &&
         !(enemy & (file_squares[f] | file_squares[f + 2 * d] | file_squares[f + 3 * d])) &&
         Count(enemy & file_squares[f + d]) < 3;
}

// A sixth-rank pawn blocked head-on that a neighbour's push would free.
int IsHiddenPasser(int sq, Bitboard own, Bitboard enemy) {
  const int f = FileOf(sq), r = RankOf(sq);
  if (r != 5 || !(enemy & square_bit[sq + 8]) || (enemy & front_span_north[sq + 8])) return 0;
  const Bitboard ahead = RanksFrom(r);
  auto clear = [&](int file) { return !(enemy & file_squares[file] & ahead); };
  if (f < 7 && (own & square_bit[sq - 7]) && clear(f + 1) && (f == 6 || clear(f + 2))) return 1;
  return f > 0 && (own & square_bit[sq - 9]) && clear(f - 1) && (f == 1 || clear(f - 2));
}

// Counts of pawns index tables of nine entries; a set-up may hold more than eight pawns.
int AtMostEight(int n) {
  return n < 8 ? n : 8;
}

// table[sq ^ flip] is the square value of the pawn on own-view square sq. The terms of
// single pawns are found for all pawns at once; only the few pawns a term may concern are
// looked at one by one.
SideFacts ScoreSide(Bitboard own, Bitboard enemy, const int8_t* table, int flip) {
  SideFacts facts{};
  const Bitboard all = own | enemy;
  const AttackCount own_attacks = UpwardAttacks(own), enemy_attacks = DownwardAttacks(enemy);
  const Bitboard reach = PawnReach(own, enemy, own_attacks, enemy_attacks);
  const Bitboard own_files = own | SquaresAbove(own) | SquaresBelow(own);
  const Bitboard enemy_files = enemy | SquaresAbove(enemy) | SquaresBelow(enemy);
  const Bitboard enemy_ahead = SquaresBelow(enemy);  // an enemy pawn further up the file
  const Bitboard own_behind = SquaresAbove(own);     // an own pawn further down the file
  const Bitboard supported = own & (TowardA(own_files) | TowardH(own_files));
  const Bitboard isolated = own & ~supported;

  for (Bitboard b = own; b; b &= b - 1) facts.score += table[FindHighestSquare(b) ^ flip];
  facts.pawn_files = FilesOf(own);
  facts.isolated = Count(isolated);
  facts.isolated_open = Count(isolated & ~enemy_ahead);
  facts.mobile = Count(supported & ~ImmobilePawns(reach, enemy_attacks, all));
  facts.score += 2 * Count(own & (TowardA(own) | TowardH(own)));

  // A pawn on a half-open file that its neighbours do not hold, whose next square the enemy
  // holds at least as often, and that no neighbour comes up to support.
  const Bitboard held = ~Outnumbers(own_attacks, enemy_attacks);
  for (Bitboard b = supported & ~enemy_ahead & held & Down(enemy_attacks.any & held); b;
       b &= b - 1) {
    const int sq = FindHighestSquare(b);
    if (SupporterComes(sq, own, enemy, all)) continue;
    const Bitboard ahead = square_bit[sq + 8];
    facts.score -= (enemy_attacks.both & ahead) && !(own_attacks.any & ahead) ? 20 : 12;
  }

  for (uint8_t files = FilesOf(own & own_behind & supported); files; files &= files - 1) {
    const int on_file = Count(own & file_squares[7 - std::countr_zero(files)]);
    facts.score -= on_file * doubled_pawn_values[on_file];
  }

  const Bitboard passers = own & ~(enemy_ahead | TowardA(enemy_ahead) | TowardH(enemy_ahead));
  facts.passer_files = FilesOf(passers);
  for (Bitboard b = passers; b; b &= b - 1) {
    const int sq = FindHighestSquare(b);
    const int value = passed_pawn_values[RankOf(sq)];
    facts.score += own_behind & square_bit[sq] ? value - (value >> 1) : value;
  }

  // Candidates stand on files without enemy pawns; one per file is enough.
  for (Bitboard b = own & ~passers & ~enemy_files; b; b &= b - 1) {
    const int sq = FindHighestSquare(b);
    const uint8_t file_bit = FileBit(FileOf(sq));
    if (!(facts.candidate_files & file_bit) && IsCandidate(sq, own, enemy, all, reach))
      facts.candidate_files |= file_bit;
  }
  for (Bitboard b = own & ~passers & rank_squares[5] & Down(enemy); b; b &= b - 1) {
    const int sq = FindHighestSquare(b);
    if (IsHiddenPasser(sq, own, enemy)) facts.score += hidden_passer_values[5];
  }
  return facts;
}

// Shelter weakness of both sides on one wing (files[0..2] from the edge
// inward); view[c] holds side c's pawns from its own side of the board (c: 0
// White, 1 Black).
void ShelterWing(const Bitboard view[2], const int files[3], Bitboard pattern_a, Bitboard pattern_b,
                 int weakness[2]) {
  int open = 0, half_open[2] = {0, 0}, moved[2] = {0, 0};
  int look[2] = {1, 1};
  for (int i = 0; i < 3; i++) {
    const int f = files[i];
    if (i == 2) {
      for (int c = 0; c < 2; c++) look[c] = half_open[c] + moved[c] + open + half_open[1 - c] != 0;
    }
    if (!((view[0] | view[1]) & file_squares[f])) {
      open++;
      continue;
    }
    for (int c = 0; c < 2; c++) {
      if (!look[c]) continue;
      const Bitboard own = view[c];
      if (!(own & file_squares[f])) {
        half_open[c]++;
      } else if (!(own & square_bit[MakeSquare(f, 1)])) {
        moved[c] += (own & square_bit[MakeSquare(f, 2)]) ? 1 : 2;
        if (f == 6 || f == 1) moved[c]++;
      }
    }
  }
  for (int c = 0; c < 2; c++) {
    const Bitboard own = view[c];
    if (moved[c] > 0 && ((own & pattern_a) == pattern_a || (own & pattern_b) == pattern_b))
      moved[c]--;
    weakness[c] = shelter_open_values[open] + shelter_half_open_values[half_open[c]] +
                  (shelter_half_open_values[half_open[1 - c]] >> 1) + moved[c];
  }
}

uint8_t OutsideFlags(const PawnScoreEntry& e, int white_pawns, int black_pawns) {
  const int u = outside_pawn_files[e.white_passer_files][e.black_pawn_files] |
                outside_pawn_files_near[e.white_candidate_files][e.black_pawn_files];
  const int v = outside_pawn_files[e.black_passer_files][e.white_pawn_files] |
                outside_pawn_files_near[e.black_candidate_files][e.white_pawn_files];
  if (u == 0 && v == 0) {
    const int gap_white = widest_gap_8[uint8_t(e.white_passer_files | e.white_candidate_files)];
    const int gap_black = widest_gap_8[uint8_t(e.black_passer_files | e.black_candidate_files)];
    return gap_white > gap_black ? 0x10 : gap_black > gap_white ? 0x20 : 0;
  }
  if (v == 0) return u >= 2 ? 2 : white_pawns > 1 ? 1 : 0;
  if (u == 0) return v >= 2 ? 8 : black_pawns > 1 ? 4 : 0;
  return 0;
}

}  // namespace

Bitboard MirrorRanks(Bitboard b) {
  b = ((b >> 8) & 0x00FF00FF00FF00FFull) | ((b & 0x00FF00FF00FF00FFull) << 8);
  b = ((b >> 16) & 0x0000FFFF0000FFFFull) | ((b & 0x0000FFFF0000FFFFull) << 16);
  return (b >> 32) | (b << 32);
}

// The words are copied between two reads of the version word; the copy counts only when both
// saw the same even version, that is, no writer touched the slot in between.
int ReadPawnHashSlot(const PawnScoreEntry* slot, PawnScoreEntry* copy) {
  const SlotWord* w = reinterpret_cast<const SlotWord*>(slot);
  // Acquire loads: the second read of the version cannot move before the fields' reads, and a
  // field stored by a writer that began later makes that writer's odd version visible to it.
  const uint64_t version = __atomic_load_n(&w[2], __ATOMIC_ACQUIRE);
  const uint64_t first = __atomic_load_n(&w[0], __ATOMIC_ACQUIRE);
  const uint64_t second = __atomic_load_n(&w[1], __ATOMIC_ACQUIRE);
  const uint64_t again = __atomic_load_n(&w[2], __ATOMIC_RELAXED);
  if (again != version || (version & kVersionOne)) return 0;
  // Word by word from the registers: a copy through a buffer on the stack is stored in words
  // and read back wider, which the processor cannot forward and stalls on.
  char* out = reinterpret_cast<char*>(copy);
  std::memcpy(out, &first, sizeof first);
  std::memcpy(out + 8, &second, sizeof second);
  std::memcpy(out + 16, &version, sizeof version);
  return 1;
}

// The version turns odd while the fields are stored and even again after them.
void WritePawnHashSlot(PawnScoreEntry* slot, const PawnScoreEntry& entry) {
  static_assert(sizeof(PawnScoreEntry) == 3 * sizeof(uint64_t));
  SlotWord* w = reinterpret_cast<SlotWord*>(slot);
  uint64_t old = __atomic_load_n(&w[2], __ATOMIC_RELAXED);
  if (old & kVersionOne) return;
  const uint64_t busy = old + kVersionOne;
  if (!__atomic_compare_exchange_n(&w[2], &old, busy, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    return;
  uint64_t words[3];
  std::memcpy(words, static_cast<const void*>(&entry), sizeof words);
  words[2] = (words[2] & kFieldsMask) | ((busy + kVersionOne) & ~kFieldsMask);
  // Release stores: a reader that sees a field sees the odd version stored before it.
  __atomic_store_n(&w[0], words[0], __ATOMIC_RELEASE);
  __atomic_store_n(&w[1], words[1], __ATOMIC_RELEASE);
  __atomic_store_n(&w[2], words[2], __ATOMIC_RELEASE);
}

int16_t ScorePawnStructure(SearchBlock* block, PawnScoreEntry* slot) {
  const BoardState& p = block->pos;
  PawnScoreEntry& e = block->pawn_score_cache;
  e = PawnScoreEntry{};
  e.pawn_key = p.pawn_hash_key;

  int s = 0;
  if (root_bias_terms) {
    if (root_to_move == 1 && p.white_pawns == 8) s = -10;
    if (root_to_move == 0 && p.black_pawns == 8) s = 10;
  }

  const Bitboard black_view = MirrorRanks(p.b_pawn);
  const Bitboard white_in_black_view = MirrorRanks(p.w_pawn);
  const SideFacts white = ScoreSide(p.w_pawn, p.b_pawn, pawn_square_values, 0);
  const SideFacts black = ScoreSide(black_view, white_in_black_view, pawn_square_values_black, 56);
  s += white.score - black.score;
  e.white_pawn_files = white.pawn_files;
  e.white_passer_files = white.passer_files;
  e.white_candidate_files = white.candidate_files;
  e.black_pawn_files = black.pawn_files;
  e.black_passer_files = black.passer_files;
  e.black_candidate_files = black.candidate_files;
  e.pawnless_files = uint8_t(~(white.pawn_files | black.pawn_files));

  s -= isolated_pawn_values[AtMostEight(white.isolated)] +
       isolated_open_values[AtMostEight(white.isolated_open)];
  s += isolated_pawn_values[AtMostEight(black.isolated)] +
       isolated_open_values[AtMostEight(black.isolated_open)];

  // Few pawns that can still advance: a locked structure.
  if (p.white_pawns > 4 && p.black_pawns > 4) {
    if (white.mobile < 3) s -= (36 - 12 * white.mobile) * blocked_pawn_scale / 100;
    if (black.mobile < 3) s += (36 - 12 * black.mobile) * blocked_pawn_scale / 100;
  }

  // Against a human the engine keeps the position closed.
  if (root_bias_terms && computer_opponent == 0) {
    const int rams = AtMostEight(Count(p.w_pawn & (p.b_pawn << 8)));
    if (root_to_move == 0 && p.black_pawns > 5) s += pawn_ram_values[rams];
    if (root_to_move == 1 && p.white_pawns > 5) s -= pawn_ram_values[rams];
  }

  const Bitboard view[2] = {p.w_pawn, black_view};
  static constexpr int kKingSide[3] = {7, 6, 5}, kQueenSide[3] = {0, 1, 2};
  int kside[2], qside[2];
  ShelterWing(view, kKingSide, squares_f3_g3, squares_g3_h3, kside);
  ShelterWing(view, kQueenSide, squares_a3_b3, squares_b3_c3, qside);
  if (root_bias_terms) {
    // The stonewall aimed at the engine's castled king.
    if (root_to_move == 0 && (p.w_pawn & squares_d4_f4) == squares_d4_f4 &&
        (p.b_pawn & squares_e6_e7))
      kside[1] += 7;
    if (root_to_move == 1 && (p.b_pawn & squares_d5_f5) == squares_d5_f5 &&
        (p.w_pawn & squares_e2_e3))
      kside[0] += 7;
  }
  e.white_kside_weakness = uint8_t(kside[0]);
  e.white_qside_weakness = uint8_t(qside[0]);
  e.black_kside_weakness = uint8_t(kside[1]);
  e.black_qside_weakness = uint8_t(qside[1]);

  e.outside_flags = OutsideFlags(e, p.white_pawns, p.black_pawns);
  e.pawn_score = int16_t(s * pawn_scale / 100);
  if (slot) WritePawnHashSlot(slot, e);
  return e.pawn_score;
}

int16_t ProbePawnStructure(SearchBlock* block) {
  const uint64_t key = block->pos.pawn_hash_key;
  if (!pawn_hash_table) return ScorePawnStructure(block, nullptr);
  PawnScoreEntry* slot = &pawn_hash_table[PawnHashSlotIndex(key)];
  PawnScoreEntry copy;
  if (ReadPawnHashSlot(slot, &copy) && copy.pawn_key == key) {
    block->pawn_table_hits++;
    block->pawn_score_cache = copy;
    return copy.pawn_score;
  }
  return ScorePawnStructure(block, slot);
}
