// Test helpers for the endgame-table index: positions as lists of men, a small attack test of its
// own (independent of the board code), legality, and random legal positions of a table.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "egtb.h"

namespace egtb_test {

// Kinds by letter p n b r q, then the king; colour 0 is the table's first side.
enum Kind { kP, kN, kB, kR, kQ, kK };
constexpr const char* kLetters = "pnbrqk";

struct Man {
  int colour;
  int kind;
  int sq;
};

struct Position {
  int count = 0;
  Man men[8];
};

struct Lists {
  int32_t side[2][kEgtbListSize];
};

inline int TableNumber(const char* signature) {
  for (int t = 1; t < kEgtbTableCount; t++)
    if (!strcmp(egtb_signatures[t].signature, signature)) return t;
  return -1;
}

inline uint64_t Entries(int table, int side) {
  return side == 0 ? egtb_signatures[table].positions_wtm : egtb_signatures[table].positions_btm;
}

// The men of a signature, kings first, every man on a1.
inline Position MenOf(const char* signature) {
  Position p;
  p.men[p.count++] = {0, kK, 0};
  p.men[p.count++] = {1, kK, 0};
  int colour = -1;
  for (const char* c = signature; *c; c++) {
    if (*c == 'k') {
      colour++;
      continue;
    }
    p.men[p.count++] = {colour, int(strchr(kLetters, *c) - kLetters), 0};
  }
  return p;
}

inline Lists ListsOf(const Position& p) {
  Lists l;
  for (auto& side : l.side)
    for (auto& sq : side) sq = -1;  // unused slots are never read
  int used[2][5] = {};
  for (int i = 0; i < p.count; i++) {
    const Man& m = p.men[i];
    int slot = m.kind == kK ? kEgtbKingSlot : m.kind * 3 + used[m.colour][m.kind]++;
    l.side[m.colour][slot] = m.sq;
  }
  return l;
}

// "Ke1 Pe2 Ng1": one side's men in board coordinates.
inline void AddMen(Position* p, int colour, const char* text) {
  for (const char* c = text; *c;) {
    while (*c == ' ') c++;
    if (!*c) break;
    int kind = int(strchr("PNBRQK", c[0]) - "PNBRQK");
    p->men[p->count++] = {colour, kind, (c[2] - '1') * 8 + (c[1] - 'a')};
    c += 3;
  }
}

inline int SquareAt(const char* name) {
  return (name[1] - '1') * 8 + (name[0] - 'a');
}

// The first side's pawns move toward rank 8 unless the colours are reversed.
inline int Forward(int colour, int reversed) {
  return (colour == 0) != (reversed != 0) ? 8 : -8;
}

inline bool Attacks(const Man& m, int target, uint64_t occupied, int reversed) {
  int df = (target & 7) - (m.sq & 7), dr = (target >> 3) - (m.sq >> 3);
  int adf = std::abs(df), adr = std::abs(dr);
  switch (m.kind) {
    case kP:
      return dr * 8 == Forward(m.colour, reversed) && adf == 1;
    case kN:
      return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case kK:
      return adf <= 1 && adr <= 1 && adf + adr > 0;
    default:
      break;
  }
  bool diagonal = adf == adr && adf > 0, straight = (df == 0) != (dr == 0);
  if ((m.kind == kB && !diagonal) || (m.kind == kR && !straight) || (!diagonal && !straight))
    return false;
  int step = ((df > 0) - (df < 0)) + 8 * ((dr > 0) - (dr < 0));
  for (int s = m.sq + step; s != target; s += step)
    if (occupied >> s & 1) return false;
  return true;
}

inline uint64_t Occupied(const Position& p) {
  uint64_t o = 0;
  for (int i = 0; i < p.count; i++) o |= uint64_t(1) << p.men[i].sq;
  return o;
}

inline int KingOf(const Position& p, int colour) {
  for (int i = 0; i < p.count; i++)
    if (p.men[i].kind == kK && p.men[i].colour == colour) return p.men[i].sq;
  return -1;
}

// Legal with `mover` to move: distinct squares, kings apart, pawns on ranks 2-7, and the side not
// to move not in check.
inline bool Legal(const Position& p, int mover, int reversed = 0) {
  uint64_t occupied = 0;
  for (int i = 0; i < p.count; i++) {
    const Man& m = p.men[i];
    if (occupied >> m.sq & 1) return false;
    if (m.kind == kP && (m.sq < 8 || m.sq > 55)) return false;
    occupied |= uint64_t(1) << m.sq;
  }
  int king = KingOf(p, mover ^ 1);
  for (int i = 0; i < p.count; i++)
    if (p.men[i].colour == mover && Attacks(p.men[i], king, occupied, reversed)) return false;
  return true;
}

inline uint64_t IndexOf(int table, int side, const Position& p, int ep = kEgtbNoEnPassant,
                        int reversed = 0) {
  Lists l = ListsOf(p);
  const EgtbSignatureRecord& r = egtb_signatures[table];
  return (side == 0 ? r.index_wtm : r.index_btm)(l.side[0], l.side[1], ep, reversed);
}

// The en-passant squares open to `mover` in p: behind an other-side pawn on its fourth rank with
// both squares it crossed empty and a mover's pawn beside it. Returns how many were stored.
inline int EnPassantSquares(const Position& p, int mover, int reversed, int out[2]) {
  uint64_t occupied = Occupied(p);
  int n = 0;
  for (int i = 0; i < p.count; i++) {
    const Man& pawn = p.men[i];
    if (pawn.kind != kP || pawn.colour == mover) continue;
    int forward = Forward(pawn.colour, reversed);
    int fourth = forward > 0 ? 3 : 4;
    if ((pawn.sq >> 3) != fourth) continue;
    int e = pawn.sq - forward, origin = e - forward;
    if ((occupied >> e & 1) || (occupied >> origin & 1)) continue;
    bool beside = false;
    for (int j = 0; j < p.count; j++) {
      const Man& c = p.men[j];
      beside |= c.kind == kP && c.colour == mover && (c.sq >> 3) == fourth &&
                std::abs((c.sq & 7) - (pawn.sq & 7)) == 1;
    }
    if (beside && n < 2) out[n++] = e;
  }
  return n;
}

// A random legal position of the signature with `mover` to move.
inline Position RandomLegal(const char* signature, int mover, std::mt19937_64& rng,
                            int reversed = 0) {
  Position p = MenOf(signature);
  for (;;) {
    for (int i = 0; i < p.count; i++)
      p.men[i].sq = p.men[i].kind == kP ? 8 + int(rng() % 48) : int(rng() % 64);
    int a = p.men[0].sq, b = p.men[1].sq;
    if (std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1) continue;
    if (Legal(p, mover, reversed)) return p;
  }
}

// The position seen with ranks flipped and colours exchanged: the same table side with the
// colours-reversed flag toggled.
inline Position FlipRanks(Position p) {
  for (int i = 0; i < p.count; i++) p.men[i].sq ^= 56;
  return p;
}

inline Position Transform(Position p, int (*f)(int)) {
  for (int i = 0; i < p.count; i++) p.men[i].sq = f(p.men[i].sq);
  return p;
}

}  // namespace egtb_test
