// The en-passant index of tables with pawns on both sides: positions in which the mover may capture
// en passant, numbered after all the ordinary indexes of the table side.
#include "egtb.h"

#include "egtb/index_layout.h"

namespace {

constexpr uint64_t Bit(int sq) {
  return uint64_t(1) << sq;
}

constexpr int kCaptureCodes = 14;          // capturing file and direction
constexpr int kRemainingPawnSquares = 44;  // ranks 2-7 less the four squares of the capture

}  // namespace

uint64_t EgtbEnPassantIndex(const EgtbLayout& l, int side, const int32_t* mover,
                            const int32_t* other, int ep, int reversed) {
  if (ep < 0 || ep > 63) return kEgtbNoIndex;
  // The plain orientation only: unlike the ordinary index this one is never turned.
  int x = egtb_file_mirror[mover[kEgtbKingSlot]] ^ egtb_colour_flip[reversed];
  int a = mover[kEgtbKingSlot] ^ x, b = other[kEgtbKingSlot] ^ x;
  int kp = egtb_king_pairs_1806[a][b];
  if (kp == kEgtbNoPair) return kEgtbNoIndex;
  int e = ep ^ x, d = side == 0 ? 8 : -8;

  int mover_pawns[3], other_pawns[3];
  int mover_pawn_count = l.mover_count[0], other_pawn_count = l.other_count[0];
  uint64_t pawns = 0, occupied = Bit(a) | Bit(b);
  for (int i = 0; i < mover_pawn_count; i++) {
    mover_pawns[i] = mover[kEgtbPawnSlot + i] ^ x;
    pawns |= Bit(mover_pawns[i]);
  }
  for (int i = 0; i < other_pawn_count; i++) {
    other_pawns[i] = other[kEgtbPawnSlot + i] ^ x;
    pawns |= Bit(other_pawns[i]);
  }
  occupied |= pawns;
  for (int lk = 1; lk < kEgtbLetterKinds; lk++) {
    for (int i = 0; i < l.mover_count[lk]; i++) occupied |= Bit(mover[lk * 3 + i] ^ x);
    for (int i = 0; i < l.other_count[lk]; i++) occupied |= Bit(other[lk * 3 + i] ^ x);
  }

  // The other side's pawn has just gone from e + d to e - d: both squares it passed are empty.
  if (RankOf(e) != (side == 0 ? 5 : 2) || (occupied & (Bit(e) | Bit(e + d)))) return kEgtbNoIndex;
  int captured = e - d;
  bool found = false;
  for (int i = 0; i < other_pawn_count; i++) found |= other_pawns[i] == captured;
  if (!found) return kEgtbNoIndex;

  // The capturing pawn: the first in square order that stands beside the captured pawn, so the one
  // on the lower file when both could capture.
  for (int i = 1; i < mover_pawn_count; i++)
    for (int j = i; j > 0 && mover_pawns[j - 1] > mover_pawns[j]; j--)
      std::swap(mover_pawns[j - 1], mover_pawns[j]);
  int capturing = -1, code = 0;
  for (int i = 0; i < mover_pawn_count && capturing < 0; i++) {
    int p = mover_pawns[i];
    if (FileOf(p) != 0 && e == p + d - 1) {
      capturing = p;
      code = FileOf(p) - 1;
    } else if (FileOf(p) != 7 && e == p + d + 1) {
      capturing = p;
      code = FileOf(p) + 7;
    }
  }
  if (capturing < 0) return kEgtbNoIndex;

  // The mover's pieces through the square maps, as in the ordinary index.
  uint64_t v = uint64_t(kp);
  if (l.ep_combo >= 0) {
    uint64_t g = 0;
    for (int i = 0; i < l.ep_groups; i++) {
      const EgtbManGroup& group = l.ep_g[i];
      int squares[3];
      for (int j = 0; j < group.count; j++) squares[j] = mover[group.slot + j] ^ x;
      uint64_t c, size;
      if (!EgtbMappedCode(group.kind, squares, group.count, a, b, &c, &size)) return kEgtbNoIndex;
      g = g * size + c;
    }
    v = uint64_t(egtb_pair_offsets[kEgtbPairs1806][l.ep_combo][kp]) + g;
  }

  // The other side's pieces: their ranks pass over each other, though each digit's range leaves out
  // the pieces of the digits before it.
  uint64_t fixed = Bit(a) | Bit(b) | pawns | Bit(e) | Bit(e + d);
  int n = 64 - std::popcount(fixed);
  for (int lk = kEgtbLetterKinds - 1; lk >= 1; lk--) {
    int count = l.other_count[lk];
    if (count == 0) continue;
    uint32_t r[3] = {};
    for (int j = 0; j < count; j++) {
      int q = other[lk * 3 + j] ^ x;
      r[j] = uint32_t(q - EgtbCountBelow(fixed, q));
    }
    v = v * EgtbChoose(uint64_t(n), count) + EgtbGroupCode(r, count);
    n -= count;
  }

  uint64_t capture_squares = Bit(capturing) | Bit(captured) | Bit(e) | Bit(e + d);
  uint64_t rest = pawns & ~(Bit(capturing) | Bit(captured));
  uint32_t ranks[2];
  int remaining = 0;
  while (rest && remaining < 2) {
    int q = std::countr_zero(rest);
    rest &= rest - 1;
    ranks[remaining++] = uint32_t(q - 8 - EgtbCountBelow(capture_squares, q));
  }
  uint64_t base = l.ordinary_range;
  if (remaining == 0) return base + v * kCaptureCodes + uint64_t(code);
  if (remaining == 1)
    return base + (v * kRemainingPawnSquares + ranks[0]) * kCaptureCodes + uint64_t(code);
  // Two pawns left (only with three pawns against one): the table files number them this way,
  // overlapping between neighbouring values of v.
  uint64_t c = ranks[1] - 1, m = side == 0 ? 903 : 946;
  return base + v * kCaptureCodes * m + kCaptureCodes * uint64_t(ranks[0]) + 602 * c * (c - 1) +
         uint64_t(code);
}
