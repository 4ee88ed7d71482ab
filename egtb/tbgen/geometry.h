// The generator's own board geometry: steps, rays and attack tests on a handful of men, kept apart
// from the engine's board code so that the tables it writes are an independent check.
#pragma once

#include <cstdint>

#include "egtb/tbgen/tbgen.h"

namespace tbgen {

constexpr int FileOf(int sq) {
  return sq & 7;
}
constexpr int RankOf(int sq) {
  return sq >> 3;
}
constexpr uint64_t Bit(int sq) {
  return uint64_t(1) << sq;
}

struct Geometry {
  uint64_t king[64];
  uint64_t knight[64];
  // Squares along each direction from a square, nearest first, ended by -1; directions 0-3 run
  // along ranks and files, 4-7 along diagonals.
  int8_t ray[8][64][8];
  uint64_t between[64][64];  // squares strictly between two squares on a line, else 0
  uint8_t line[64][64];      // 1 same rank or file, 2 same diagonal, 0 neither
};
extern const Geometry& geometry;

// Whether a man of colour `by` attacks `target` (men on the squares of `sq`, occupancy `occ`).
inline bool Attacked(const Material& m, const int* sq, uint64_t occ, int target, int by) {
  const Geometry& g = geometry;
  for (int i = 0; i < m.men; i++) {
    if (m.colour[i] != by) continue;
    int p = sq[i];
    switch (m.kind[i]) {
      case kKingKind:
        if (g.king[p] & Bit(target)) return true;
        break;
      case kKnightKind:
        if (g.knight[p] & Bit(target)) return true;
        break;
      case kPawnKind:
        if (by == 0 ? ((target == p + 7 && FileOf(p) > 0) || (target == p + 9 && FileOf(p) < 7))
                    : ((target == p - 9 && FileOf(p) > 0) || (target == p - 7 && FileOf(p) < 7)))
          return true;
        break;
      default: {
        int line = g.line[p][target];
        bool fits = m.kind[i] == kQueenKind || (m.kind[i] == kRookKind ? line == 1 : line == 2);
        if (line && fits && !(g.between[p][target] & occ)) return true;
      }
    }
  }
  return false;
}

// The target squares of a piece (not a pawn) on `from` for the occupancy given, own men included.
inline uint64_t PieceTargets(int kind, int from, uint64_t occ) {
  const Geometry& g = geometry;
  if (kind == kKingKind) return g.king[from];
  if (kind == kKnightKind) return g.knight[from];
  uint64_t targets = 0;
  int first = kind == kBishopKind ? 4 : 0, last = kind == kRookKind ? 4 : 8;
  for (int d = first; d < last; d++)
    for (const int8_t* s = g.ray[d][from]; *s >= 0; s++) {
      targets |= Bit(*s);
      if (occ & Bit(*s)) break;
    }
  return targets;
}

// Whether pawn `i` stands where a two-square step of its own has just put it (the two squares it
// passed are empty).
inline bool JustStepped(const Material& m, const int* sq, uint64_t occ, int i) {
  if (m.kind[i] != kPawnKind) return false;
  int p = sq[i];
  if (m.colour[i] == 0) return RankOf(p) == 3 && !(occ & (Bit(p - 8) | Bit(p - 16)));
  return RankOf(p) == 4 && !(occ & (Bit(p + 8) | Bit(p + 16)));
}

// Whether a pawn of the other colour stands beside pawn `i` on its rank.
inline bool PawnBeside(const Material& m, const int* sq, int i) {
  for (int c = 0; c < m.men; c++)
    if (m.colour[c] != m.colour[i] && m.kind[c] == kPawnKind && RankOf(sq[c]) == RankOf(sq[i]) &&
        (sq[c] == sq[i] - 1 || sq[c] == sq[i] + 1))
      return true;
  return false;
}

}  // namespace tbgen
