// The transposition table (three-entry buckets, self-checking entries) and the
// pawn hash table's clearing; both are shared by every search thread without a
// lock.
#include <atomic>
#include <cstring>

#include "driver.h"
#include "search.h"

// Keeps search results by position key, with value, depth, move, threat flag, type and age packed
// into one 64-bit word. StoreHashEntry prefers slot 0 for deeper results or to replace those of
// another age, and uses slots 1 and 2 for the rest; ProbeHashEntry looks in slot 0 and the one
// other slot the key selects. The second word of an entry is its key XORed with its data, so code
// that alters the data must also rewrite the check.
int hash_age = 0;

namespace {

// Fields of a data word.
constexpr int kValueBits = 17;
constexpr uint64_t kValueMask = (uint64_t(1) << kValueBits) - 1;
// The bias keeps the 17-bit field unsigned: -100 is stored as 65436 and 0 as 65536. A field of
// zero bits therefore reads as -65536, not as 0.
constexpr int kValueBias = 65536;
constexpr int kDepthShift = 17;
constexpr uint64_t kDepthMask = 0x7fff;
constexpr int kMoveShift = 32;
constexpr uint64_t kMoveMask = 0x1fffff;
constexpr int kThreatShift = 58;
constexpr int kTypeShift = 59;
constexpr int kAgeShift = 61;
// Age 7 keeps an emptied slot apart from age 0, which ResetHashScores and StorePvMoveInHash leave
// alone in slot 0.
constexpr uint64_t kClearedWord = uint64_t(7) << kAgeShift;

// Each word is read and written whole, so another thread's half-written entry
// only fails its check.
inline uint64_t LoadWord(uint64_t& word) {
  return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
}
inline void SaveWord(uint64_t& word, uint64_t value) {
  std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}
inline void SaveEntry(TranspositionEntry& entry, uint64_t data, uint64_t key) {
  SaveWord(entry.data_word, data);
  SaveWord(entry.key_check, key ^ data);
}

inline int EntryValue(uint64_t data) {
  return int(data & kValueMask) - kValueBias;
}
inline int EntryDepth(uint64_t data) {
  return int((data >> kDepthShift) & kDepthMask);
}
inline MoveWord EntryMove(uint64_t data) {
  return MoveWord((data >> kMoveShift) & kMoveMask);
}
inline int EntryThreat(uint64_t data) {
  return int((data >> kThreatShift) & 1);
}
inline int EntryType(uint64_t data) {
  return int((data >> kTypeShift) & 3);
}
inline int EntryAge(uint64_t data) {
  return int((data >> kAgeShift) & 7);
}

inline TranspositionBucket& BucketOf(uint64_t key) {
  return hash_table[HashBucketIndex(key)];
}
// The always-replace slot is chosen by the first key bit above the index bits.
inline int AlwaysSlotOf(uint64_t key) {
  // Only the low 32 key bits are used, so an index of 32 bits leaves none to choose with. With
  // hash_log2 at 20, bit 20 picks slot 1 or 2.
  if (hash_log2 >= 32) return 1;
  return 1 + int(((key & 0xffffffffu) >> hash_log2) & 1);
}

// Mate scores are kept relative to the node, so a mate keeps its distance
// wherever it is met.
inline int RebaseForStore(int value, int ply) {
  // A mate score v found at ply 5 is stored as v + 4; probed at ply 3 it comes back as v + 2,
  // because the same mate now lies two plies nearer the root.
  if (value > kMateThreshold) return value + ply - 1;
  if (value < -kMateThreshold) return value - (ply - 1);
  return value;
}
inline int RebaseForProbe(int value, int ply) {
  if (value > kMateThreshold) return value - (ply - 1);
  if (value < -kMateThreshold) return value + (ply - 1);
  return value;
}

inline int NullReduction(const SearchBlock* block, int depth, int wtm) {
  int pieces = wtm ? block->pos.white_pieces : block->pos.black_pieces;
  return (depth > 360 && pieces > 8) ? null_depth_max : null_depth_min;
}

}  // namespace

void StoreHashEntry(SearchBlock* block, int ply, int depth, int wtm, int type, int value,
                    int threat) {
  if (!hash_table) return;
  // An upper bound is stored with move 0, since no move there proved best. An exact score takes
  // its move from the path only if the path reaches this ply.
  MoveWord move = 0;
  if (type == kHashExact) {
    if (block->pv_stack[ply].pathl >= ply) move = block->pv_stack[ply].pv_moves[ply];
  } else if (type == kHashLower) {
    move = block->searched_move[ply];
  }
  // The clamp to 0..32767 keeps the depth out of the move bits above it.
  if (depth < 0) depth = 0;
  if (depth > int(kDepthMask)) depth = int(kDepthMask);
  uint64_t data = (uint64_t(threat ? 1 : 0) << kThreatShift) | (uint64_t(type & 3) << kTypeShift) |
                  (uint64_t(hash_age & 7) << kAgeShift) |
                  (uint64_t(move & kMoveMask) << kMoveShift);
  value = RebaseForStore(value, ply);
  data |= (uint64_t(value + kValueBias) & kValueMask) | (uint64_t(depth) << kDepthShift);

  uint64_t key = TranspositionKey(block, wtm);
  TranspositionBucket& bucket = BucketOf(key);
  TranspositionEntry& slot0 = bucket.entries[0];
  uint64_t old_data = LoadWord(slot0.data_word);
  uint64_t old_check = LoadWord(slot0.key_check);
  int old_age = EntryAge(old_data);
  // An entry of another age gives way whatever its depth, except age 0, which yields only to equal
  // or greater depth like one of the current age. Against a stored depth of 300, a result of depth
  // 240 goes to the always-replace slot.
  if ((old_age != 0 && old_age != hash_age) || depth >= EntryDepth(old_data)) {
    // The displaced entry keeps a place in the always-replace slot of its own
    // key.
    if (old_check != (key ^ data)) {
      // Data XOR check gives back the old key, which picks the slot where a later probe for that
      // position will look.
      uint64_t old_key = old_data ^ old_check;
      TranspositionEntry& spill = bucket.entries[AlwaysSlotOf(old_key)];
      SaveWord(spill.data_word, old_data);
      SaveWord(spill.key_check, old_check);
    }
    SaveEntry(slot0, data, key);
  } else {
    SaveEntry(bucket.entries[AlwaysSlotOf(key)], data, key);
  }
}

// Returns 3 or 5 for an exact score, 2 for an upper bound at or below alpha, 1 for a lower bound
// at or above beta, 4 when a stored value below beta speaks against a null move, and otherwise 0.
// Threat is written only on a match.
int ProbeHashEntry(SearchBlock* block, int ply, int depth, int wtm, int* alpha, int* beta,
                   int* threat) {
  // Cleared before the table test, so a move left by an earlier node at this ply cannot linger.
  block->table_move[ply] = 0;
  block->hash_probes++;
  if (!hash_table) return 0;
  int reduction = NullReduction(block, depth, wtm);
  uint64_t key = TranspositionKey(block, wtm);
  TranspositionBucket& bucket = BucketOf(key);
  int result = 0;
  int found = 0, deep_enough = 0;
  int slots[2] = {0, AlwaysSlotOf(key)};
  for (int i = 0; i < 2; i++) {
    TranspositionEntry& entry = bucket.entries[slots[i]];
    uint64_t data = LoadWord(entry.data_word);
    uint64_t check = LoadWord(entry.key_check);
    if ((data ^ check) != key) continue;
    if (!found) block->hash_hits++;
    found = 1;
    // The move in slot 0 wins; the second slot only fills in a missing one.
    if (i == 0 || block->table_move[ply] == 0) block->table_move[ply] = EntryMove(data);
    *threat = EntryThreat(data);
    int type = EntryType(data);
    int stored_depth = EntryDepth(data);
    // The null-move test looks at the value as stored.
    if ((type == kHashUpper || type == kHashExact) && stored_depth >= depth - reduction &&
        EntryValue(data) < *beta)
      result = 4;
    // Too shallow to give a score, but its move and null-move hint still count.
    if (stored_depth < depth) continue;
    if (!deep_enough) block->hash_depth_hits++;
    deep_enough = 1;
    int value = RebaseForProbe(EntryValue(data), ply);
    switch (type) {
      case kHashExact:
        *alpha = value;
        block->hash_exact_hits++;
        return stored_depth == kHashTableDepth ? 5 : 3;
      case kHashUpper:
        if (value <= *alpha) {
          *alpha = value;
          block->hash_upper_hits++;
          return 2;
        }
        break;
      case kHashLower:
        if (value >= *beta) {
          *beta = value;
          block->hash_lower_hits++;
          return 1;
        }
        break;
      default:
        break;
    }
  }
  return result;
}

// Writes the path's move at this ply into the table. A matching entry keeps its other fields; if
// neither slot matches, a new entry with score 0 and depth 0 overwrites the always-replace slot.
void StorePvMoveInHash(SearchBlock* block, int ply, int wtm) {
  if (!hash_table) return;
  uint64_t key = TranspositionKey(block, wtm);
  uint64_t move_bits = uint64_t(block->pv_stack[ply].pv_moves[ply] & kMoveMask) << kMoveShift;
  TranspositionBucket& bucket = BucketOf(key);
  TranspositionEntry& slot0 = bucket.entries[0];
  uint64_t data = LoadWord(slot0.data_word);
  if ((data ^ LoadWord(slot0.key_check)) == key && EntryAge(data) != 0) {
    SaveEntry(slot0, (data & ~(kMoveMask << kMoveShift)) | move_bits, key);
    return;
  }
  TranspositionEntry& always = bucket.entries[AlwaysSlotOf(key)];
  data = LoadWord(always.data_word);
  if ((data ^ LoadWord(always.key_check)) == key) {
    SaveEntry(always, (data & ~(kMoveMask << kMoveShift)) | move_bits, key);
    return;
  }
  SaveEntry(always, uint64_t(kValueBias) | (uint64_t(hash_age & 7) << kAgeShift) | move_bits, key);
}

// A block's cached pawn entry may come from a table since cleared or from
// tables since rebuilt; every block (helpers too) looks its pawns up again.
void InvalidatePawnScoreCaches() {
  for (SearchBlock* block : search_blocks)
    if (block) block->pawn_score_cache.pawn_key = 0;
}

void ClearPawnHashTable() {
  // The plain memset is not atomic, so no thread may use the pawn table meanwhile.
  if (pawn_hash_table) std::memset(pawn_hash_table, 0, pawn_hash_entries * sizeof(PawnScoreEntry));
  InvalidatePawnScoreCaches();
}

void ClearHashTables() {
  hash_age = 0;
  if (hash_table) {
    for (uint64_t b = 0; b < hash_bucket_count; b++) {
      for (TranspositionEntry& entry : hash_table[b].entries) {
        SaveWord(entry.data_word, kClearedWord);
        SaveWord(entry.key_check, 0);
      }
    }
  }
  ClearPawnHashTable();
}

void ResetHashScores(int also_pawn_table) {
  if (hash_table) {
    for (uint64_t b = 0; b < hash_bucket_count; b++) {
      for (int i = 0; i < 3; i++) {
        TranspositionEntry& entry = hash_table[b].entries[i];
        uint64_t data = LoadWord(entry.data_word);
        // Entries loaded by position learning (age 0) keep their values.
        if (i == 0 && EntryAge(data) == 0) continue;
        // The key must be recovered before the data changes, as the check depends on both. Setting
        // kValueBias makes a blanked value field read as score 0.
        uint64_t key = data ^ LoadWord(entry.key_check);
        SaveEntry(entry, (data & hash_score_bound_clear) | uint64_t(kValueBias), key);
      }
    }
  }
  if (also_pawn_table)
    ClearPawnHashTable();
  else
    InvalidatePawnScoreCaches();
}
