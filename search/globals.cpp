// Globals of the search and evaluation shared with the other subsystems.
#include "search.h"

#include <cstdlib>
#include <new>

// Defines the state that the search and evaluation share, with starting values, and creates the
// blocks the search works in.
SearchBlock* search_blocks[kMaxBlocks];
PvRecord last_pv;
RootMoveEntry root_move_list[256];
int root_move_count;

int32_t history_white[4096];
int32_t history_black[4096];
std::atomic<int> lazy_eval_margin{200};
std::atomic<int> lazy_eval_margin2{300};
TableProbeFunction egtb_search_probe = EgtbLookupScore;
int opening_phase = 1;
int middle_game_phase = 0;
int end_game_phase = 0;

// Returns nullptr when memory runs out; the constructor runs on zeroed memory taken with calloc,
// not new.
SearchBlock* AllocateSearchBlock() {
  void* memory = std::calloc(1, sizeof(SearchBlock));
  if (!memory) return nullptr;
  return new (memory) SearchBlock();
}
