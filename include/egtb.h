// Endgame tables: the registry's fixed data, the index lookup tables and the index functions that
// turn the men of a position into the entry number of a table file.
#pragma once

#include <array>
#include <cstdint>

#include "types.h"

// ---- registry data (signatures.cpp) ----

constexpr int kEgtbTableCount = 376;  // record 0 ("kk") holds no table

// table_flags bits
constexpr int32_t kEgtbSymmetric = 1;    // the first side's file serves both sides
constexpr int32_t kEgtbWideEntries = 2;  // 16-bit entries, else 8-bit
constexpr int32_t kEgtbSplitFiles = 4;   // a side is split into up to nine part files

// Piece lists: 16 squares per side; each kind fills its slots from the first.
constexpr int kEgtbListSize = 16;
constexpr int kEgtbPawnSlot = 0;
constexpr int kEgtbKnightSlot = 3;
constexpr int kEgtbBishopSlot = 6;
constexpr int kEgtbRookSlot = 9;
constexpr int kEgtbQueenSlot = 12;
constexpr int kEgtbKingSlot = 15;

constexpr int kEgtbNoEnPassant = 127;
// Returned for input no legal position produces (kings touching, a pawn on rank 1 or 8, two men on
// one square, a contact check on the king not to move, a bad table or ep square).
constexpr uint64_t kEgtbNoIndex = ~uint64_t(0);

// (first list, second list, ep square or 127, colours reversed 0/1) -> index or kEgtbNoIndex
using EgtbIndexFunction = uint64_t (*)(const int32_t* first, const int32_t* second, int ep,
                                       int reversed);

// The fixed part of a registry record; the first side is the one written first in the signature.
struct EgtbSignatureRecord {
  int32_t table_number;
  int32_t table_flags;
  EgtbIndexFunction index_wtm;  // first side to move
  EgtbIndexFunction index_btm;  // second side to move
  char signature[8];
  uint64_t positions_wtm;
  uint64_t positions_btm;
};

extern const EgtbSignatureRecord egtb_signatures[kEgtbTableCount];

// ---- index lookup tables (index_tables.cpp) ----

using EgtbSquareTable = std::array<int32_t, 64>;
using EgtbSquareFlags = std::array<uint8_t, 64>;
using EgtbPairTable = std::array<std::array<int16_t, 64>, 64>;  // [king a][king b]

constexpr int16_t kEgtbNoPair = 4000;
constexpr uint8_t kEgtbNoRank = 255;

extern const EgtbSquareTable egtb_symmetry_xor;
extern const EgtbSquareFlags egtb_in_triangle;
extern const EgtbSquareFlags egtb_off_diagonal;
extern const EgtbSquareFlags egtb_on_or_below_diagonal;
extern const EgtbSquareTable egtb_transpose;
extern const EgtbPairTable egtb_king_pairs_462;
extern const EgtbSquareTable egtb_file_mirror;
extern const EgtbPairTable egtb_king_pairs_1806;
extern const std::array<int32_t, 2> egtb_colour_flip;

// Map kinds: 0 a pawn of the side not to move, 1 a pawn of the side to move, 2 knight, 3 bishop, 4
// rook, 5 queen.
constexpr int kEgtbMapKinds = 6;

// Pair numberings, the first index of the offset and total tables.
constexpr int kEgtbPairs462 = 0;
constexpr int kEgtbPairs1806 = 1;

// A combination of one to three map kinds in non-increasing order; an absent kind is -1.
constexpr int EgtbCombo(int t1, int t2 = -1, int t3 = -1) {
  return t1 * 49 + (t2 + 1) * 7 + t3 + 1;
}
constexpr int kEgtbComboSlots = 6 * 49;

// [k][q]: with the other king on k, the number of allowed squares below q, or 255 when q is not
// allowed; counts[k] is the number of allowed squares.
extern uint8_t egtb_square_map[kEgtbMapKinds][64][64];
extern uint8_t egtb_square_count[kEgtbMapKinds][64];
// Offset of each king pair's block, and the sum of all blocks; null / 0 for combinations not built.
extern const int32_t* egtb_pair_offsets[2][kEgtbComboSlots];
extern int32_t egtb_pair_total[2][kEgtbComboSlots];
extern bool egtb_index_tables_built;  // written before any search, read-only afterwards

void EgtbBuildIndexTables();
void EgtbBuildSquareMap(int kind, uint8_t map[64][64], uint8_t counts[64]);
void EgtbFillPairOffsets1(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], int32_t* total);
void EgtbFillPairOffsets2(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], const uint8_t* counts2,
                          const uint8_t (*map2)[64], int32_t* total);
void EgtbFillPairOffsets3(int32_t* offsets, const EgtbPairTable& pairs, const uint8_t* counts1,
                          const uint8_t (*map1)[64], const uint8_t* counts2,
                          const uint8_t (*map2)[64], const uint8_t* counts3,
                          const uint8_t (*map3)[64], int32_t* total);

// ---- index functions (index.cpp, ep_index.cpp) ----

// The index of table `table` with side `side` to move (0 the first side, 1 the second); what every
// registry index function computes. kEgtbNoIndex before EgtbBuildIndexTables.
uint64_t EgtbTableIndex(int table, int side, const int32_t* first, const int32_t* second, int ep,
                        int reversed);
