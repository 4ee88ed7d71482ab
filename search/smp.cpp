// Parallel-search bookkeeping: thread slots, lock words and the split settings.
// One search thread for now: no split point is ever made.
#include "search.h"

int max_thread_group = 2;
int min_thread_depth = 180;
int split_at_root = 1;
std::atomic<int> idle_thread_count{0};
std::atomic<int> threads_quit{0};
uint64_t split_count = 0;
uint64_t split_stop_count = 0;
int split_blocks_peak = 0;
LockWord lock_smp;
LockWord lock_io;
LockWord lock_root;
std::atomic<SearchBlock*> thread_slots[kMaxThreads];
int threads_started = 0;
uint64_t thread_work_start[kMaxThreads];
uint64_t thread_busy_time = 0;

int SplitSearch(SearchBlock*) {
  return 0;
}

int HelperThreadStart(int) {
  return 0;
}

void StopSplitBlock(SearchBlock* block) {
  block->stop_flag.store(1);
  for (SearchBlock* child : block->children)
    if (child) StopSplitBlock(child);
}

void ClearLockWords() {
  lock_smp.held.store(0);
  lock_io.held.store(0);
  lock_root.held.store(0);
  for (SearchBlock* block : search_blocks)
    if (block) block->split_lock.held.store(0);
}
