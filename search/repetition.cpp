// Draws by the fifty-move rule and by repetition, tested at every node of the
// search.
#include "search.h"

int DetectSearchRepetition(SearchBlock* block, int ply) {
  int fifty = block->ply_states[ply].fifty_count;
  if (fifty > 99) return 1;
  int index = block->repetition_base + ply - 1;
  // A path that would run past the key list is not tested (and not recorded).
  if (index < 0 || index >= kRepetitionSize) return 0;
  uint64_t key = block->pos.hash_key;
  block->repetition_keys[index] = key;
  if (ply > 3) {
    int oldest = index - fifty;
    if (oldest < 0) oldest = 0;
    for (int i = index - 2; i >= oldest; i -= 2)
      if (block->repetition_keys[i] == key) return 1;
    return 0;
  }
  // Next to the root only a real threefold repetition counts.
  int seen = 0;
  for (int i = index - 2; i >= 0; i -= 2) seen += (block->repetition_keys[i] == key);
  return seen >= 2;
}
