// The ordinary endgame-table index: orientation by the board's symmetry, the king pair, the mover's
// men through the square maps, and the other side's men as mixed-radix digits.
#include "egtb.h"

#include "egtb/index_layout.h"

// Turns a placement of men into the number of its entry in a table side's file. EgtbBuildLayouts
// first derives a layout per table and side from the signature; it needs the pair offsets and
// totals, so it runs after them. EgtbTableIndex then picks the layout, checks the squares and
// passes on to the en-passant or the ordinary index. The ordinary index starts from the king
// pair's offset plus the code of group G, and multiplies in one digit for each remaining group of
// the other side. Lookups only read the layouts.
EgtbLayout egtb_layouts[kEgtbTableCount][2];

namespace {

// Any letter without a case of its own counts as a pawn.
int LetterKind(char c) {
  switch (c) {
    case 'n':
      return 1;
    case 'b':
      return 2;
    case 'r':
      return 3;
    case 'q':
      return 4;
    default:
      return 0;
  }
}

// Counts each side's letters of "k<first side>k<second side>"; false for a malformed signature.
bool CountMen(const char* signature, int8_t first[kEgtbLetterKinds],
              int8_t second[kEgtbLetterKinds]) {
  if (signature[0] != 'k') return false;
  int8_t* side = first;
  int men = 0;
  for (const char* c = signature + 1; *c; c++) {
    if (*c == 'k') {
      if (side == second) return false;
      side = second;
      continue;
    }
    // A piece list has three slots a kind, and EgtbLayout::men holds four men over both sides.
    if (++side[LetterKind(*c)] > 3 || ++men > 4) return false;
  }
  return side == second;
}

// Combination of the groups' map kinds in non-increasing order (groups already hold higher kinds
// first within equal sizes, so only a sort of at most three kinds is needed).
int16_t ComboOf(const EgtbManGroup* groups, int n) {
  // Unused places stay -1 and sort to the end: two knights and a queen give 2, 2, 5, which becomes
  // 5, 2, 2.
  int kinds[3] = {-1, -1, -1}, k = 0;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < groups[i].count && k < 3; j++) kinds[k++] = groups[i].kind;
  for (int i = 0; i < 3; i++)
    for (int j = i + 1; j < 3; j++)
      if (kinds[j] > kinds[i]) std::swap(kinds[i], kinds[j]);
  return int16_t(EgtbCombo(kinds[0], kinds[1], kinds[2]));
}

// The mover's men of the given letter kinds as map-kind groups in digit order: groups of two or
// three first, higher kind first, then single men, higher kind first.
int MoverGroups(const int8_t count[kEgtbLetterKinds], int lowest_letter, EgtbManGroup* out) {
  int n = 0;
  for (int pass = 0; pass < 2; pass++)
    for (int lk = kEgtbLetterKinds - 1; lk >= lowest_letter; lk--) {
      // The first pass takes kinds with two or more men, the second the single ones.
      if (count[lk] == 0 || (pass == 0) != (count[lk] >= 2)) continue;
      // The map kind is the letter kind plus one, since map kind 0 is the pawns of the side not to
      // move. A queen and two knights give {2, 2, 3} and then {5, 1, 12}.
      out[n++] = {int8_t(lk + 1), count[lk], int8_t(lk * 3), true};
    }
  return n;
}

void BuildLayout(const EgtbSignatureRecord& record, int side, EgtbLayout* layout) {
  EgtbLayout l{};
  int8_t counts[2][kEgtbLetterKinds] = {};
  // The zeroed layout has valid false, so every lookup in such a table side ends in kEgtbNoIndex.
  if (record.table_number == 0 || !CountMen(record.signature, counts[0], counts[1])) {
    *layout = l;
    return;
  }
  for (int lk = 0; lk < kEgtbLetterKinds; lk++) {
    l.mover_count[lk] = counts[side][lk];
    l.other_count[lk] = counts[side ^ 1][lk];
  }
  int mover_men = 0, mover_pieces = 0;
  for (int lk = 0; lk < kEgtbLetterKinds; lk++) mover_men += l.mover_count[lk];
  mover_pieces = mover_men - l.mover_count[0];
  int pawns = l.mover_count[0] + l.other_count[0];
  for (int lk = 0; lk < kEgtbLetterKinds; lk++)
    for (int side_men = 0; side_men < 2; side_men++) {
      int n = side_men == 0 ? l.mover_count[lk] : l.other_count[lk];
      for (int i = 0; i < n; i++)
        l.men[l.man_count++] = {side_men == 0, lk == 0, int8_t(lk * 3 + i)};
    }
  l.has_pawns = pawns > 0;
  l.ep_table = l.mover_count[0] > 0 && l.other_count[0] > 0;
  int numbering = l.has_pawns ? kEgtbPairs1806 : kEgtbPairs462;
  bool ok = true;

  // A bare king to move leaves G free, so the other side's pawns take it, counted through map kind
  // 0.
  bool g_other_pawns = mover_men == 0 && l.other_count[0] > 0;
  if (mover_men > 0) {
    l.g_groups = int8_t(MoverGroups(l.mover_count, 0, l.g));
  } else if (g_other_pawns) {
    l.g[0] = {0, l.other_count[0], 0, false};
    l.g_groups = 1;
  }
  l.g_combo = l.g_groups ? ComboOf(l.g, l.g_groups) : -1;
  l.turned = side == 1 && (l.mover_count[0] > 0 || g_other_pawns);

  // Without pawns single pieces are placed before groups; with pawns, queen to knight.
  for (int pass = 0; pass < 2; pass++)
    for (int lk = kEgtbLetterKinds - 1; lk >= 1; lk--) {
      int c = l.other_count[lk];
      if (c == 0) continue;
      if (!l.has_pawns && (pass == 0) != (c == 1)) continue;
      if (l.has_pawns && pass == 1) continue;
      l.place[l.places++] = {int8_t(lk), int8_t(c), int8_t(lk * 3), false};
    }
  l.other_pawn_digit = l.other_count[0] > 0 && !g_other_pawns;

  if (l.ep_table) {
    l.ep_groups = int8_t(MoverGroups(l.mover_count, 1, l.ep_g));
    l.ep_combo = l.ep_groups ? ComboOf(l.ep_g, l.ep_groups) : -1;
    // A combination that was never built has a null offset array; the table side is then invalid
    // instead of being indexed through null.
    ok = l.ep_combo < 0 || egtb_pair_offsets[kEgtbPairs1806][l.ep_combo];
    uint64_t range = uint64_t(egtb_pair_total[kEgtbPairs1806][l.g_combo]);
    // Must count the same men as the placed set in OrdinaryIndex, or the range and the digits
    // disagree. With one pawn each and a rook for the other side, 4 squares are taken, so the
    // rook's factor is 60 and the other pawn's 47.
    int placed = 2 + pawns + mover_pieces;
    for (int i = 0; i < l.places; i++) {
      range *= EgtbChoose(64 - placed, l.place[i].count);
      placed += l.place[i].count;
    }
    range *= EgtbChoose(48 - l.mover_count[0], l.other_count[0]);
    l.ordinary_range = range;
  }
  l.valid = ok && (l.g_combo < 0 || egtb_pair_offsets[numbering][l.g_combo]);
  *layout = l;
}

constexpr uint64_t Bit(int sq) {
  return uint64_t(1) << sq;
}

// Every listed man on a square of the board, no two on one square, pawns on ranks 2-7.
bool MenOnBoard(const EgtbLayout& l, const int32_t* mover, const int32_t* other) {
  int mover_king = mover[kEgtbKingSlot], other_king = other[kEgtbKingSlot];
  if (mover_king < 0 || mover_king > 63 || other_king < 0 || other_king > 63 ||
      mover_king == other_king)
    return false;
  uint64_t occupied = Bit(mover_king) | Bit(other_king);
  for (int i = 0; i < l.man_count; i++) {
    const EgtbManSlot& m = l.men[i];
    int sq = (m.mover ? mover : other)[m.slot];
    // The range test comes before Bit, which must not shift by a negative count or by more than
    // 63.
    if (sq < 0 || sq > 63 || (occupied & Bit(sq))) return false;
    if (m.pawn && (sq < A2 || sq > H7)) return false;
    occupied |= Bit(sq);
  }
  return true;
}

// Squares as the index sees them: plain for the other side's digits, turned for G and the kings.
struct Orientation {
  // The xor mirrors first and the transposition follows; turn then flips the ranks once more.
  int x = 0;
  bool transpose = false;
  int turn = 0;
  int Plain(int q) const { return transpose ? egtb_transpose[q ^ x] : q ^ x; }
  int Turned(int q) const { return Plain(q) ^ turn; }
};

uint64_t OrdinaryIndex(const EgtbLayout& l, const int32_t* mover, const int32_t* other,
                       int reversed) {
  int mover_king = mover[kEgtbKingSlot], other_king = other[kEgtbKingSlot];
  Orientation o;
  if (!l.has_pawns) {
    // The xor brings the mover's king to files a-d and ranks 1-4, the transposition below the
    // diagonal: g6 (46) ^ 63 is b3 (17), which transposes to c2 (10). With the king on the
    // diagonal the other king decides; if both stand on it, nothing is transposed.
    o.x = egtb_symmetry_xor[mover_king];
    int a = mover_king ^ o.x, b = other_king ^ o.x;
    o.transpose = !egtb_in_triangle[a] || (!egtb_off_diagonal[a] && !egtb_on_or_below_diagonal[b]);
  } else {
    // Pawns rule out transposing. A reversed position also has its ranks flipped, and turn can
    // undo that for G and the kings: g2 (14) ^ 63 is b7 (49), turned b2 (9).
    o.x = egtb_file_mirror[mover_king] ^ egtb_colour_flip[reversed];
    o.turn = l.turned ? 56 : 0;
  }
  int a = o.Turned(mover_king), b = o.Turned(other_king);
  int numbering = l.has_pawns ? kEgtbPairs1806 : kEgtbPairs462;
  int kp = (l.has_pawns ? egtb_king_pairs_1806 : egtb_king_pairs_462)[a][b];
  // After the orientation only touching kings lack a pair number.
  if (kp == kEgtbNoPair) return kEgtbNoIndex;

  uint64_t index = uint64_t(kp);
  if (l.g_combo >= 0) {
    // Each group's size depends on where both kings stand, so the blocks of the king pairs differ
    // in length and their starts come from the offset table. With G empty the pair number alone
    // starts the index.
    uint64_t g = 0;
    for (int i = 0; i < l.g_groups; i++) {
      const EgtbManGroup& group = l.g[i];
      const int32_t* list = group.mover ? mover : other;
      int squares[3];
      for (int j = 0; j < group.count; j++) squares[j] = o.Turned(list[group.slot + j]);
      uint64_t code, size;
      // Fails, for instance, when a man of the mover would check the other king from an adjoining
      // square.
      if (!EgtbMappedCode(group.kind, squares, group.count, a, b, &code, &size))
        return kEgtbNoIndex;
      g = g * size + code;
    }
    index = uint64_t(egtb_pair_offsets[numbering][l.g_combo][kp]) + g;
  }

  // The other side's men outside G, in the plain orientation. Placed first: the kings, every pawn
  // and the mover's pieces.
  uint64_t placed = Bit(o.Plain(mover_king)) | Bit(o.Plain(other_king)), mover_pawns = 0;
  for (int i = 0; i < l.man_count; i++) {
    const EgtbManSlot& m = l.men[i];
    if (!m.pawn && !m.mover) continue;
    uint64_t bit = Bit(o.Plain((m.mover ? mover : other)[m.slot]));
    placed |= bit;
    if (m.pawn && m.mover) mover_pawns |= bit;
  }

  // Kept by letter kind because placing order and digit order can differ: without pawns a single
  // bishop is placed before two rooks, yet the rooks' digit comes first.
  uint64_t codes[kEgtbLetterKinds] = {}, sizes[kEgtbLetterKinds] = {};
  for (int i = 0; i < l.places; i++) {
    const EgtbManGroup& group = l.place[i];
    int n = 64 - std::popcount(placed);
    uint32_t r[3] = {};
    uint64_t group_squares = 0;
    for (int j = 0; j < group.count; j++) {
      int q = o.Plain(other[group.slot + j]);
      // The rank among the free squares: square 10 with men on 4 and 9 gets 8. Men of the same
      // group are added to placed only after the loop, so their order in the list does not matter.
      r[j] = uint32_t(q - EgtbCountBelow(placed, q));
      group_squares |= Bit(q);
    }
    // Ranks 3 and 7 give 3 + C(7, 2) = 24, whichever is listed first.
    codes[group.kind] = EgtbGroupCode(r, group.count);
    sizes[group.kind] = EgtbChoose(uint64_t(n), group.count);
    placed |= group_squares;
  }
  if (l.other_pawn_digit) {
    uint32_t r[3] = {};
    for (int j = 0; j < l.other_count[0]; j++) {
      int q = o.Plain(other[kEgtbPawnSlot + j]);
      // Pawns count over the 48 squares of ranks 2-7, less the mover's pawns; pieces do not matter
      // here, as they were ranked around the pawns. A pawn on a3 (16) with a mover's pawn on b2
      // (9) gets 7.
      r[j] = uint32_t(q - 8 - EgtbCountBelow(mover_pawns, q));
    }
    codes[0] = EgtbGroupCode(r, l.other_count[0]);
    sizes[0] = EgtbChoose(uint64_t(48 - l.mover_count[0]), l.other_count[0]);
  }
  // Queen to knight and then the pawns, so the last digit varies fastest.
  for (int lk = kEgtbLetterKinds - 1; lk >= 1; lk--)
    if (l.other_count[lk]) index = index * sizes[lk] + codes[lk];
  if (l.other_pawn_digit) index = index * sizes[0] + codes[0];
  return index;
}

}  // namespace

void EgtbBuildLayouts() {
  for (int t = 0; t < kEgtbTableCount; t++)
    for (int side = 0; side < 2; side++)
      BuildLayout(egtb_signatures[t], side, &egtb_layouts[t][side]);
}

// first and second follow the signature's order, not the colours; side says which of them is to
// move, and reversed asks for the rank flip in tables with pawns.
uint64_t EgtbTableIndex(int table, int side, const int32_t* first, const int32_t* second, int ep,
                        int reversed) {
  if (!egtb_index_tables_built || table <= 0 || table >= kEgtbTableCount || side < 0 || side > 1 ||
      reversed < 0 || reversed > 1 || !first || !second)
    return kEgtbNoIndex;
  const EgtbLayout& l = egtb_layouts[table][side];
  if (!l.valid) return kEgtbNoIndex;
  const int32_t* mover = side == 0 ? first : second;
  const int32_t* other = side == 0 ? second : first;
  if (!MenOnBoard(l, mover, other)) return kEgtbNoIndex;
  // Without pawns on both sides ep is ignored and the position takes its ordinary index.
  if (l.ep_table && ep != kEgtbNoEnPassant)
    return EgtbEnPassantIndex(l, side, mover, other, ep, reversed);
  return OrdinaryIndex(l, mover, other, reversed);
}
