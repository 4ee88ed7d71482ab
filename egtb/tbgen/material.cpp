// The generator's own model of a table: its men, the dense index over their squares, and the
// board symmetries it folds away.
#include <cstring>

#include "egtb.h"
#include "egtb/tbgen/tbgen.h"

namespace tbgen {

namespace {

constexpr int File(int sq) {
  return sq & 7;
}
constexpr int Rank(int sq) {
  return sq >> 3;
}
// Swaps file and rank, which mirrors the board in the a1-h8 diagonal: b1 (1) becomes a2 (8).
constexpr int Transpose(int sq) {
  return File(sq) * 8 + Rank(sq);
}

// The White king's dense code: the ten squares of a1-d1-d4 without pawns, files a-d with pawns.
struct KingCodes {
  // Square to code, with -1 for a square the king never holds once the position is oriented. The
  // first subscript is 1 for tables with pawns.
  int8_t code[2][64];
  int8_t square[2][32];
  constexpr KingCodes() : code(), square() {
    int n = 0;
    for (int sq = 0; sq < 64; sq++) {
      bool home = File(sq) <= 3 && Rank(sq) <= File(sq);
      code[0][sq] = home ? int8_t(n) : int8_t(-1);
      if (home) square[0][n++] = int8_t(sq);
      // With pawns the code packs four files to a rank: c2, square 10, gets 2 + 4 * 1 = 6.
      code[1][sq] = File(sq) <= 3 ? int8_t(File(sq) + 4 * Rank(sq)) : int8_t(-1);
      if (File(sq) <= 3) square[1][File(sq) + 4 * Rank(sq)] = int8_t(sq);
    }
  }
};
constexpr KingCodes kKingCodes;

int KindOfLetter(char c) {
  switch (c) {
    case 'p':
      return kPawnKind;
    case 'n':
      return kKnightKind;
    case 'b':
      return kBishopKind;
    case 'r':
      return kRookKind;
    case 'q':
      return kQueenKind;
    default:
      return -1;
  }
}

}  // namespace

// On false, *m may be cleared or half filled, so callers must not use it.
bool MakeMaterial(const char* signature, Material* m) {
  *m = Material{};
  int table = -1;
  for (int t = 1; t < kEgtbTableCount; t++)
    if (!strcmp(egtb_signatures[t].signature, signature)) table = t;
  if (table < 0 || signature[0] != 'k') return false;
  snprintf(m->signature, sizeof(m->signature), "%s", signature);
  m->table = table;
  m->symmetric = (egtb_signatures[table].table_flags & kEgtbSymmetric) != 0;
  m->colour[0] = 0;
  m->kind[0] = kKingKind;
  m->colour[1] = 1;
  m->kind[1] = kKingKind;
  m->men = 2;
  int colour = 0;
  bool pawn[2] = {false, false};
  // The second 'k' switches the colour, so the kings keep slots 0 and 1 and the rest follow in
  // signature order: "kqkr" gives both kings, the queen, then the rook.
  for (const char* c = signature + 1; *c; c++) {
    if (*c == 'k') {
      colour = 1;
      continue;
    }
    int kind = KindOfLetter(*c);
    if (kind < 0 || m->men >= 5) return false;  // six-man tables are beyond the dense arrays
    m->colour[m->men] = int8_t(colour);
    m->kind[m->men] = int8_t(kind);
    if (kind == kPawnKind) pawn[colour] = true;
    m->men++;
  }
  m->pawns = pawn[0] || pawn[1];
  m->ep = pawn[0] && pawn[1];
  m->size = 1;
  for (int i = 0; i < m->men; i++) {
    // A pawn needs only the 48 squares of ranks 2 to 7. So kqk has 10 * 64 * 64 = 40960 indices
    // and kpk 32 * 64 * 48 = 98304.
    m->radix[i] = i == 0 ? (m->pawns ? 32 : 10) : (m->kind[i] == kPawnKind ? 48 : 64);
    m->size *= m->radix[i];
  }
  return true;
}

// Peels digits off from the last man, the reverse of EncodeSquares; what remains is the king's
// code. The index must be below m.size.
void DecodeSquares(const Material& m, uint64_t index, int* sq) {
  for (int i = m.men - 1; i > 0; i--) {
    int code = int(index % m.radix[i]);
    index /= m.radix[i];
    sq[i] = m.kind[i] == kPawnKind ? code + 8 : code;
  }
  sq[0] = kKingCodes.square[m.pawns][index];
}

// The position must have been through Orient: a king outside its home squares has code -1, which
// would wrap to a huge index.
uint64_t EncodeSquares(const Material& m, const int* sq) {
  uint64_t index = uint64_t(kKingCodes.code[m.pawns][sq[0]]);
  for (int i = 1; i < m.men; i++)
    index = index * m.radix[i] + uint64_t(m.kind[i] == kPawnKind ? sq[i] - 8 : sq[i]);
  return index;
}

void Orient(const Material& m, int* sq) {
  int k = sq[0];
  // XOR with 7 mirrors the files, with 56 the ranks. Pawns have a direction, so their tables allow
  // only the file mirror. Without pawns, a king on g6 (46) goes to b3 (17) here, then to c2 (10)
  // by the transpose below.
  int x = (File(k) >= 4 ? 7 : 0) ^ (!m.pawns && Rank(k) >= 4 ? 56 : 0);
  if (x)
    for (int i = 0; i < m.men; i++) sq[i] ^= x;
  if (m.pawns) return;
  bool transpose = Rank(sq[0]) > File(sq[0]);
  if (Rank(sq[0]) == File(sq[0])) {
    // The king on the diagonal: of the position and its mirror image in the diagonal, the one
    // whose men (in index order) first stand lower.
    for (int i = 1; i < m.men; i++)
      if (Transpose(sq[i]) != sq[i]) {
        transpose = Transpose(sq[i]) < sq[i];
        break;
      }
  }
  if (transpose)
    for (int i = 0; i < m.men; i++) sq[i] = Transpose(sq[i]);
}

// Several indices can still describe one position when the king is on the diagonal; MarkLegal
// keeps those that pass here and marks the others illegal.
bool Oriented(const Material& m, const int* sq) {
  int turned[kMaxMen];
  memcpy(turned, sq, sizeof(int) * size_t(m.men));
  Orient(m, turned);
  return !memcmp(turned, sq, sizeof(int) * size_t(m.men));
}

int SymmetryCount(const Material& m) {
  return m.pawns ? 2 : 8;
}

// Bit 0 of g mirrors files, bit 1 ranks, bit 2 transposes afterwards. Keeping g below
// SymmetryCount leaves pawn tables with the file mirror alone.
void ApplySymmetry(const Material& m, int g, const int* sq, int* out) {
  int x = (g & 1 ? 7 : 0) ^ (g & 2 ? 56 : 0);
  for (int i = 0; i < m.men; i++) {
    int q = sq[i] ^ x;
    out[i] = g & 4 ? Transpose(q) : q;
  }
}

// Takes the men in the table's slot order, in any orientation; it turns a copy, so the caller's
// squares stay as they were.
uint8_t LookUp(const Solved& s, const int* sq, int side) {
  int oriented[kMaxMen];
  memcpy(oriented, sq, sizeof(int) * size_t(s.m.men));
  Orient(s.m, oriented);
  return s.val[side][EncodeSquares(s.m, oriented)];
}

}  // namespace tbgen
