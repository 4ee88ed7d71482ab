// The lookup tables of the endgame-table index: fixed symmetry and king-pair tables, built from
// their rules at compile time, and the square maps and pair offsets built once at run time.
#include "egtb.h"

#include <cstdlib>

#include "egtb/index_layout.h"

namespace {

constexpr int File(int sq) {
  return sq & 7;
}
constexpr int Rank(int sq) {
  return sq >> 3;
}
constexpr bool Touching(int a, int b) {
  int df = File(a) - File(b), dr = Rank(a) - Rank(b);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

template <typename Rule>
constexpr EgtbSquareTable SquareTable(Rule rule) {
  EgtbSquareTable t{};
  for (int sq = 0; sq < 64; sq++) t[sq] = rule(sq);
  return t;
}

template <typename Rule>
constexpr EgtbSquareFlags SquareFlags(Rule rule) {
  EgtbSquareFlags t{};
  for (int sq = 0; sq < 64; sq++) t[sq] = rule(sq) ? 1 : 0;
  return t;
}

// Numbers the pairs the rule accepts in increasing order of a * 64 + b.
template <typename Rule>
constexpr EgtbPairTable PairTable(Rule accepts) {
  EgtbPairTable t{};
  int16_t next = 0;
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) t[a][b] = accepts(a, b) ? next++ : kEgtbNoPair;
  return t;
}

constexpr bool InTriangle(int sq) {
  return File(sq) <= 3 && Rank(sq) <= File(sq);
}

}  // namespace

constexpr EgtbSquareTable egtb_symmetry_xor =
    SquareTable([](int sq) { return (File(sq) >= 4 ? 7 : 0) ^ (Rank(sq) >= 4 ? 56 : 0); });
constexpr EgtbSquareFlags egtb_in_triangle = SquareFlags(InTriangle);
constexpr EgtbSquareFlags egtb_off_diagonal =
    SquareFlags([](int sq) { return Rank(sq) != File(sq); });
constexpr EgtbSquareFlags egtb_on_or_below_diagonal =
    SquareFlags([](int sq) { return Rank(sq) <= File(sq); });
constexpr EgtbSquareTable egtb_transpose =
    SquareTable([](int sq) { return File(sq) * 8 + Rank(sq); });
constexpr EgtbSquareTable egtb_file_mirror =
    SquareTable([](int sq) { return File(sq) >= 4 ? 7 : 0; });
constexpr std::array<int32_t, 2> egtb_colour_flip = {0, 56};

// Without pawns the mover's king stands in the a1-d1-d4 triangle, and on the diagonal the other
// king stands on or below it.
constexpr EgtbPairTable egtb_king_pairs_462 = PairTable([](int a, int b) {
  if (!InTriangle(a) || Touching(a, b)) return false;
  return Rank(a) != File(a) || Rank(b) <= File(b);
});
// With pawns only the file mirror applies: the mover's king stands on files a-d.
constexpr EgtbPairTable egtb_king_pairs_1806 =
    PairTable([](int a, int b) { return File(a) <= 3 && !Touching(a, b); });

static_assert(egtb_king_pairs_462[D4][H8] == 461 && egtb_king_pairs_1806[D8][H8] == 1805);

uint8_t egtb_square_map[kEgtbMapKinds][64][64];
uint8_t egtb_square_count[kEgtbMapKinds][64];
const int32_t* egtb_pair_offsets[2][kEgtbComboSlots];
int32_t egtb_pair_total[2][kEgtbComboSlots];
bool egtb_index_tables_built = false;

namespace {

// 58 combinations over 1806 pairs and 34 over 462; the tables never change size, so they live in
// static storage instead of the heap.
constexpr int kOffsetPoolSize = 58 * 1806 + 34 * 462;
int32_t offset_pool[kOffsetPoolSize];
int offset_pool_used = 0;

int32_t* TakeOffsets(int pairs) {
  int32_t* block = offset_pool + offset_pool_used;
  offset_pool_used += pairs;
  if (offset_pool_used > kOffsetPoolSize) abort();  // the combination list and pool disagree
  return block;
}

// Squares a man of this kind may stand on with the other king on k: not on k, not touching it with
// a check, pawns on ranks 2-7 only. Distant checks are not excluded.
bool Allowed(int kind, int k, int q) {
  if (q == k) return false;
  int df = File(k) - File(q), dr = Rank(k) - Rank(q);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (kind) {
    case 0:
      return true;
    case 1:
      return !((File(q) != 0 && k == q + 7) || (File(q) != 7 && k == q + 9));
    case 2:
      return !((adf == 1 && adr == 2) || (adf == 2 && adr == 1));
    case 3:
      return !(adf == 1 && adr == 1);
    case 4:
      return !(adf + adr == 1);
    default:
      return !(adf <= 1 && adr <= 1);
  }
}

// Fixes the kinds of a block-size computation: the counts and maps of up to three kinds.
struct KindTables {
  const uint8_t* counts[3];
  const uint8_t (*maps[3])[64];
  int kinds;
};

uint32_t Avail(const uint8_t* counts, const uint8_t (*map)[64], int a, int b) {
  return counts[b] - (map[b][a] != kEgtbNoRank ? 1u : 0u);
}

// Block size of one king pair, in unsigned 32-bit arithmetic; equal counts arrays mean one kind.
uint32_t BlockSize(const KindTables& k, int a, int b) {
  uint32_t x = Avail(k.counts[0], k.maps[0], a, b);
  if (k.kinds == 1) return x;
  uint32_t y = Avail(k.counts[1], k.maps[1], a, b);
  bool same12 = k.counts[0] == k.counts[1];
  if (k.kinds == 2) return same12 ? (x * x - x) >> 1 : x * y;
  uint32_t z = Avail(k.counts[2], k.maps[2], a, b);
  bool same23 = k.counts[1] == k.counts[2];
  if (same12 && same23) return ((x * x - x) * (x - 2)) / 6;
  if (same12) return ((x * x - x) >> 1) * z;
  if (same23) return x * ((y * y - y) >> 1);
  return x * y * z;
}

void FillPairOffsets(int32_t* offsets, const EgtbPairTable& pairs, const KindTables& k,
                     int32_t* total) {
  uint32_t sum = 0;
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      int p = pairs[a][b];
      if (p == kEgtbNoPair) continue;
      offsets[p] = int32_t(sum);
      sum += BlockSize(k, a, b);
    }
  *total = int32_t(sum);
}

// Builds one combination's offsets for one numbering (t2, t3 = -1 when absent).
void BuildCombination(int numbering, int t1, int t2, int t3) {
  const EgtbPairTable& pairs =
      numbering == kEgtbPairs462 ? egtb_king_pairs_462 : egtb_king_pairs_1806;
  int32_t* offsets = TakeOffsets(numbering == kEgtbPairs462 ? 462 : 1806);
  int combo = EgtbCombo(t1, t2, t3);
  int32_t* total = &egtb_pair_total[numbering][combo];
  if (t2 < 0) {
    EgtbFillPairOffsets1(offsets, pairs, egtb_square_count[t1], egtb_square_map[t1], total);
  } else if (t3 < 0) {
    EgtbFillPairOffsets2(offsets, pairs, egtb_square_count[t1], egtb_square_map[t1],
                         egtb_square_count[t2], egtb_square_map[t2], total);
  } else {
    EgtbFillPairOffsets3(offsets, pairs, egtb_square_count[t1], egtb_square_map[t1],
                         egtb_square_count[t2], egtb_square_map[t2], egtb_square_count[t3],
                         egtb_square_map[t3], total);
  }
  egtb_pair_offsets[numbering][combo] = offsets;
}

}  // namespace

void EgtbBuildSquareMap(int kind, uint8_t map[64][64], uint8_t counts[64]) {
  int low = kind <= 1 ? 8 : 0, high = kind <= 1 ? 55 : 63;
  for (int k = 0; k < 64; k++) {
    for (int q = 0; q < 64; q++) map[k][q] = kEgtbNoRank;
    int n = 0;
    for (int q = low; q <= high; q++)
      if (Allowed(kind, k, q)) map[k][q] = uint8_t(n++);
    counts[k] = uint8_t(n);
  }
}

void EgtbFillPairOffsets1(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], int32_t* total) {
  FillPairOffsets(offsets, pairs, {{counts1}, {map1}, 1}, total);
}

void EgtbFillPairOffsets2(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], const uint8_t* counts2,
                          const uint8_t (*map2)[64], int32_t* total) {
  FillPairOffsets(offsets, pairs, {{counts1, counts2}, {map1, map2}, 2}, total);
}

void EgtbFillPairOffsets3(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], const uint8_t* counts2,
                          const uint8_t (*map2)[64], const uint8_t* counts3,
                          const uint8_t (*map3)[64], int32_t* total) {
  FillPairOffsets(offsets, pairs, {{counts1, counts2, counts3}, {map1, map2, map3}, 3}, total);
}

void EgtbBuildIndexTables() {
  if (egtb_index_tables_built) return;
  for (int kind = 0; kind < kEgtbMapKinds; kind++)
    EgtbBuildSquareMap(kind, egtb_square_map[kind], egtb_square_count[kind]);
  // Pawns of the side not to move (kind 0) are only ever counted among themselves; the 462
  // numbering serves tables without pawns, so only pieces (kinds 2-5).
  for (int t1 = 0; t1 < kEgtbMapKinds; t1++) {
    BuildCombination(kEgtbPairs1806, t1, -1, -1);
    if (t1 >= 2) BuildCombination(kEgtbPairs462, t1, -1, -1);
    for (int t2 = t1 == 0 ? 0 : 1; t2 <= (t1 == 0 ? 0 : t1); t2++) {
      BuildCombination(kEgtbPairs1806, t1, t2, -1);
      if (t2 >= 2) BuildCombination(kEgtbPairs462, t1, t2, -1);
      for (int t3 = t1 == 0 ? 0 : 1; t3 <= (t1 == 0 ? 0 : t2); t3++) {
        if (t3 >= 2) BuildCombination(kEgtbPairs462, t1, t2, t3);
        BuildCombination(kEgtbPairs1806, t1, t2, t3);
      }
    }
  }
  EgtbBuildLayouts();
  egtb_index_tables_built = true;
}
