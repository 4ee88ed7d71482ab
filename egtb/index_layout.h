// Inside the endgame-table index: the per-table-side layout derived from a signature, and the digit
// helpers shared by the ordinary and the en-passant index.
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

#include "egtb.h"

// Letter kinds of a side's men, in piece-list order: slot = letter kind * 3.
constexpr int kEgtbLetterKinds = 5;  // p n b r q

// Men of one kind counted as one digit.
struct EgtbManGroup {
  int8_t kind;   // map kind for a group counted through the maps, else letter kind
  int8_t count;  // 1 to 3
  int8_t slot;   // first slot in its list
  bool mover;    // in the mover's list, else the other side's
};

// One man other than the kings: where it is listed.
struct EgtbManSlot {
  bool mover;
  bool pawn;
  int8_t slot;
};

// What an index function needs to know about its table and side to move.
struct EgtbLayout {
  bool valid;
  EgtbManSlot men[4];  // every man but the kings, pawns first
  int8_t man_count;
  bool has_pawns;
  bool ep_table;  // pawns on both sides: ep positions have indexes of their own
  bool turned;    // ranks flipped for G and the kings (second side to move, pawns
                  // in G)
  int8_t mover_count[kEgtbLetterKinds];
  int8_t other_count[kEgtbLetterKinds];
  // Group G, counted through the square maps, in digit order.
  EgtbManGroup g[kEgtbLetterKinds];
  int8_t g_groups;
  int16_t g_combo;  // -1 when G is empty
  // The other side's pieces outside G in the order they are placed (letter kinds).
  EgtbManGroup place[4];
  int8_t places;
  bool other_pawn_digit;  // the other side's pawns are digits of their own
  // En-passant index: the mover's pieces as a group, and the number of ordinary indexes.
  EgtbManGroup ep_g[4];
  int8_t ep_groups;
  int16_t ep_combo;  // -1 when the mover has no pieces
  uint64_t ordinary_range;
};

extern EgtbLayout egtb_layouts[kEgtbTableCount][2];

// Derives every table side's layout; run by EgtbBuildIndexTables after the pair offsets.
void EgtbBuildLayouts();

uint64_t EgtbEnPassantIndex(const EgtbLayout& layout, int side, const int32_t* mover,
                            const int32_t* other, int ep, int reversed);

inline uint64_t EgtbChoose(uint64_t n, int k) {
  switch (k) {
    case 1:
      return n;
    case 2:
      return n < 2 ? 0 : n * (n - 1) / 2;
    case 3:
      return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6;
    default:
      return 1;
  }
}

// r1 + C(r2, 2) + C(r3, 3) over the ranks in increasing order.
inline uint64_t EgtbGroupCode(uint32_t* r, int count) {
  if (count >= 2 && r[0] > r[1]) std::swap(r[0], r[1]);
  if (count == 3) {
    if (r[1] > r[2]) std::swap(r[1], r[2]);
    if (r[0] > r[1]) std::swap(r[0], r[1]);
  }
  uint64_t code = r[0];
  if (count >= 2) code += EgtbChoose(r[1], 2);
  if (count == 3) code += EgtbChoose(r[2], 3);
  return code;
}

inline int EgtbCountBelow(uint64_t set, int sq) {
  return std::popcount(set & ((uint64_t(1) << sq) - 1));
}

// A group's code through the square maps with the mover's king on a and the other king on b;
// squares already oriented. false when a man stands where its map has no rank.
inline bool EgtbMappedCode(int kind, const int* squares, int count, int a, int b, uint64_t* code,
                           uint64_t* size) {
  const uint8_t* map = egtb_square_map[kind][b];
  bool king_counted = map[a] != kEgtbNoRank;
  uint32_t r[3] = {};
  for (int i = 0; i < count; i++) {
    int q = squares[i];
    if (map[q] == kEgtbNoRank) return false;
    r[i] = map[q] - (king_counted && a < q ? 1u : 0u);
  }
  *code = EgtbGroupCode(r, count);
  *size = EgtbChoose(egtb_square_count[kind][b] - (king_counted ? 1u : 0u), count);
  return true;
}
