// The table probe: the men of a search block as two piece lists, the table and its orientation
// from the material tree, the entry through the table side's index and the block cache, and the
// entry as a search score.
#include "board.h"
#include "driver.h"
#include "egtb.h"
#include "egtb/files.h"
#include "search.h"

int egtb_max_pieces = 0;
int egtb_initialized = 0;

namespace {

constexpr int kListSlot[5] = {kEgtbPawnSlot, kEgtbKnightSlot, kEgtbBishopSlot, kEgtbRookSlot,
                              kEgtbQueenSlot};
constexpr int kMostOfAKind = 3;  // slots per kind in a piece list
constexpr int kMostMen = 4;      // besides the kings: six-man tables at most

// The squares of one kind into its slots, lowest first; false when they do not fit the tables.
bool ListKind(Bitboard men, int32_t* list, int slot, int* count) {
  *count = CountSetBits(men);
  if (*count > kMostOfAKind) return false;
  for (int i = 0; men; i++) {
    int sq = FindLowestSquare(men);
    list[slot + i] = sq;
    men &= ~SquareBit(sq);
  }
  return true;
}

// Ray from `from` in direction (df, dr) reaches a man of `sliders` before any other man.
bool RayHits(int from, int df, int dr, Bitboard occupied, Bitboard sliders) {
  for (int f = FileOf(from) + df, r = RankOf(from) + dr; f >= 0 && f < 8 && r >= 0 && r < 8;
       f += df, r += dr) {
    Bitboard bit = SquareBit(MakeSquare(f, r));
    if (occupied & bit) return (sliders & bit) != 0;
  }
  return false;
}

// Whether the side to move's king is left attacked after its pawn on `from` takes en passant on
// `ep` (the pawn that stepped stands on `stepped`).
bool EnPassantExposesKing(const BoardState& p, int wtm, int from, int ep, int stepped) {
  const int king = wtm ? p.white_king : p.black_king;
  const Bitboard enemy = wtm ? p.black_occupied : p.white_occupied;
  Bitboard occupied = p.white_occupied | p.black_occupied;
  occupied &= ~(SquareBit(from) | SquareBit(stepped));
  occupied |= SquareBit(ep);
  const Bitboard enemy_pawns = (wtm ? p.b_pawn : p.w_pawn) & ~SquareBit(stepped);
  const Bitboard enemy_knights = wtm ? p.b_knight : p.w_knight;
  if ((wtm ? pawn_attacks_white[king] : pawn_attacks_black[king]) & enemy_pawns) return true;
  if (knight_targets[king] & enemy_knights) return true;
  const Bitboard straight = p.rooks_queens & enemy, diagonal = p.bishops_queens & enemy;
  static const int kDirections[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                        {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int d = 0; d < 8; d++)
    if (RayHits(king, kDirections[d][0], kDirections[d][1], occupied, d < 4 ? straight : diagonal))
      return true;
  return false;
}

}  // namespace

int EgtbEnPassantSquare(const SearchBlock* block, int ply, int wtm) {
  const int ep = block->ply_states[ply].ep_square;
  if (ep == 0 || ep > 63) return kEgtbNoEnPassant;
  const BoardState& p = block->pos;
  // White to move takes on rank 6 a black pawn that has just stepped to rank 5; Black the mirror.
  if (RankOf(ep) != (wtm ? 5 : 2)) return kEgtbNoEnPassant;
  const int stepped = wtm ? ep - 8 : ep + 8;
  if (p.board[stepped] != (wtm ? -kPawn : kPawn) || p.board[ep] != 0) return kEgtbNoEnPassant;
  const int own_pawn = wtm ? kPawn : -kPawn;
  for (int df = -1; df <= 1; df += 2) {
    if (FileOf(stepped) + df < 0 || FileOf(stepped) + df > 7) continue;
    const int from = stepped + df;
    if (p.board[from] == own_pawn && !EnPassantExposesKing(p, wtm, from, ep, stepped)) return ep;
  }
  return kEgtbNoEnPassant;
}

int EgtbProbeIndex(int t, int s, uint64_t index) {
  if (t <= 0 || t >= kEgtbTableCount || s < 0 || s > 1) return kEgtbNoValue;
  const EgtbTable& r = egtb_registry[t];
  if (r.table_flags & kEgtbSymmetric) s = 0;  // the first side's data serves both sides
  if (!cache_entries || !r.cache_buckets[s]) return kEgtbNoValue;
  // An index the side has no entry for (no legal position has one) is never read from the file.
  if (index >= EgtbSideEntries(r, s)) return kEgtbNoValue;
  if (r.table_flags & kEgtbWideEntries) {
    const uint64_t block = index >> 12;
    const uint32_t offset = uint32_t(index & 4095) * 2;
    const int low = EgtbCacheRead(t, s, block, offset);
    const int high = low == kEgtbNoValue ? low : EgtbCacheRead(t, s, block, offset + 1);
    if (low == kEgtbNoValue || high == kEgtbNoValue) return kEgtbNoValue;
    const int value = high * 256 + (low & 255);
    // Below the lowest value the scale has (a loss in 0): no value.
    return value <= -32767 ? kEgtbNoValue : value;
  }
  if (t == 36 && s == 1) {
    // Seven entries of "kppkp" whose stored bytes are wrong: their true value.
    static const uint64_t kMended[] = {56802428, 56811076, 56849992, 56858640,
                                       59592489, 67775659, 71071628};
    for (uint64_t m : kMended)
      if (index == m) return -32639;
  }
  const int e = EgtbCacheRead(t, s, index >> 13, uint32_t(index & 8191));
  if (e == kEgtbNoValue) return kEgtbNoValue;
  if (e == 0) return 0;
  if (e > 0) return 32640 + e;  // 127 gives 32767: no value
  if (e >= -126) return e - 32640;
  return e == -127 ? -32640 : 32640;
}

int EgtbLookupScore(SearchBlock* block, int ply, int wtm, int* score) {
  const BoardState& p = block->pos;
  int32_t white[kEgtbListSize] = {}, black[kEgtbListSize] = {};
  int counts[10], men = 0;
  const Bitboard white_sets[5] = {p.w_pawn, p.w_knight, p.w_bishop, p.w_rook, p.w_queen};
  const Bitboard black_sets[5] = {p.b_pawn, p.b_knight, p.b_bishop, p.b_rook, p.b_queen};
  // More than six men, or more of a kind than a list has slots for: no table.
  for (int k = 0; k < 5; k++) {
    if (!ListKind(white_sets[k], white, kListSlot[k], &counts[k])) return 0;
    if (!ListKind(black_sets[k], black, kListSlot[k], &counts[k + 5])) return 0;
    men += counts[k] + counts[k + 5];
  }
  if (men > kMostMen) return 0;
  white[kEgtbKingSlot] = p.white_king;
  black[kEgtbKingSlot] = p.black_king;

  const int material_class = EgtbFindMaterialClass(counts);
  if (material_class == 0) return 0;
  const int t = material_class > 0 ? material_class : -material_class;
  const int reversed = material_class < 0;
  const int32_t* first = reversed ? black : white;
  const int32_t* second = reversed ? white : black;
  const int s = reversed ? (wtm ? 1 : 0) : (wtm ? 0 : 1);
  const EgtbTable& r = egtb_registry[t];
  const int registered_side = (r.table_flags & kEgtbSymmetric) ? 0 : s;
  if (!egtb_registered_parts[t][registered_side].load(std::memory_order_relaxed)) return 0;

  const int ep = EgtbEnPassantSquare(block, ply, wtm);
  const EgtbIndexFunction index_of = s == 0 ? r.index_wtm : r.index_btm;
  if (!index_of) return 0;
  const uint64_t index = index_of(first, second, ep, reversed);
  if (index == kEgtbNoIndex) return 0;
  const int v = EgtbProbeIndex(t, s, index);
  if (v == kEgtbNoValue) return 0;
  if (v > 0)
    *score = 2 * v - 32766;
  else if (v < 0)
    *score = 2 * v + 32764;
  else
    *score = draw_score[wtm];
  return 1;
}
