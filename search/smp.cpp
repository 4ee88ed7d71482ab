// The parallel search: the thread slots and the wait loop, split points and their copies, merging
// and stopping, the lock words, and starting and ending the helper thread.
#include <cstring>

#include "driver.h"
#include "platform.h"
#include "search.h"

std::atomic<int> max_thread_group{2};
std::atomic<int> min_thread_depth{180};
std::atomic<int> split_at_root{1};
// The idle count is read at every node after a move, the locks are written at every split or
// root move: apart, so that neither slows the other.
OwnCacheLine<int> idle_thread_count{0};
std::atomic<int> threads_quit{0};
uint64_t split_count = 0;
uint64_t split_stop_count = 0;
int split_blocks_peak = 0;
OwnLineLockWord lock_smp;
OwnLineLockWord lock_io;
OwnLineLockWord lock_root;
std::atomic<SearchBlock*> thread_slots[kMaxThreads];
OwnCacheLine<SearchBlock*> move_count_request{nullptr};
int threads_started = 0;
uint64_t thread_work_start[kMaxThreads];
uint64_t thread_busy_time = 0;

namespace {

// The question of AskMoveCounts: the ply is stored before the request is published; the answer
// before answer_ready.
std::atomic<int> count_request_ply{0};
std::atomic<int> count_answer_ready{0};
int count_answer_left = 0;
int count_answer_length = 0;

constexpr int kFirstSplitBlock = 1;
constexpr int kLastSplitBlock = 32;

// Only a thread in its wait loop may look idle to a split: a helper that was never started (or
// has ended), and the main thread before its first split, hold the marker.
const int slots_marked = [] {
  for (std::atomic<SearchBlock*>& slot : thread_slots) slot = ThreadLeaveMarker();
  return 1;
}();

inline int Stopped(const SearchBlock* block) {
  return stop_search.load(std::memory_order_relaxed) ||
         block->stop_flag.load(std::memory_order_relaxed);
}

inline int KingSquare(const SearchBlock* block, int side) {
  return side ? block->pos.white_king : block->pos.black_king;
}

inline int64_t ProcessorTime() {
  return ReadTimer(0);
}

void ClearCounters(SearchBlock* block) {
  block->fail_highs = block->first_move_fail_highs = block->evaluation_count = 0;
  block->hash_probes = block->hash_hits = block->hash_depth_hits = 0;
  block->hash_upper_hits = block->hash_lower_hits = block->hash_exact_hits = 0;
  block->pawn_table_probes = block->pawn_table_hits = 0;
  block->egtb_probe_count = block->egtb_hit_count = 0;
  block->ext_check_count = block->ext_recapture_count = block->ext_passed_pawn_count = 0;
  block->ext_one_reply_count = block->ext_mate_threat_count = 0;
}

void AddCounters(SearchBlock* to, const SearchBlock* from) {
  to->node_count += from->node_count;
  to->fail_highs += from->fail_highs;
  to->first_move_fail_highs += from->first_move_fail_highs;
  to->evaluation_count += from->evaluation_count;
  to->hash_probes += from->hash_probes;
  to->hash_hits += from->hash_hits;
  to->hash_depth_hits += from->hash_depth_hits;
  to->hash_upper_hits += from->hash_upper_hits;
  to->hash_lower_hits += from->hash_lower_hits;
  to->hash_exact_hits += from->hash_exact_hits;
  to->pawn_table_probes += from->pawn_table_probes;
  to->pawn_table_hits += from->pawn_table_hits;
  to->egtb_probe_count += from->egtb_probe_count;
  to->egtb_hit_count += from->egtb_hit_count;
  to->ext_check_count += from->ext_check_count;
  to->ext_recapture_count += from->ext_recapture_count;
  to->ext_passed_pawn_count += from->ext_passed_pawn_count;
  to->ext_one_reply_count += from->ext_one_reply_count;
  to->ext_mate_threat_count += from->ext_mate_threat_count;
}

void PrintThreadExiting(int thread) {
  AcquireLock(lock_io);
  LogPrint(128, "thread %d exiting\n", thread);
  ReleaseLock(lock_io);
}

// Spins first, then gives the processor away; only a thread with no split point of its own to
// wait for ever sleeps, so a helper between searches costs no processor.
struct Backoff {
  int rounds = 0;
  void Pause(int may_sleep) {
    if (rounds < 4000) rounds++;
    if (rounds < 2000) {
      CpuRelax();
    } else if (!may_sleep || rounds < 4000) {
      YieldProcessor();
    } else {
      SleepMicroseconds(200);
    }
  }
};

// Only the main thread tests the clock and input. While it waits at its split point the helper's
// nodes run the shared countdown down, so it makes the test here in place of a node.
void PollWhileWaiting(SearchBlock* waited) {
  // At a root split the waited block stands at the root: the helper's new best moves print here,
  // under its split lock, as merges add into its counts.
  if (waited->split_ply == 1 && PendingVariationReady()) {
    AcquireLock(waited->split_lock);
    PrintPendingVariation(waited);
    ReleaseLock(waited->split_lock);
  }
  if (time_check_countdown.load(std::memory_order_relaxed) > 0 || stop_search.load()) return;
  time_check_countdown.store(time_check_interval, std::memory_order_relaxed);
  if (IsInputPending()) ProcessInputDuringSearch(waited->split_ply);
  // Merges add into the waited block's counts under its split lock.
  AcquireLock(waited->split_lock);
  const int up = TimeIsUp(waited, 0);
  ReleaseLock(waited->split_lock);
  if (up) {
    time_stop_count.fetch_add(1);
    stop_search.store(1);
  }
}

}  // namespace

SearchBlock* AllocSplitBlock(SearchBlock* parent) {
  SearchBlock* copy = nullptr;
  int number = 0;
  for (int i = kFirstSplitBlock; i <= kLastSplitBlock; i++) {
    if (search_blocks[i] && !search_blocks[i]->in_use) {
      copy = search_blocks[i];
      number = i;
      break;
    }
  }
  if (!copy) {
    AcquireLock(lock_io);
    LogPrint(128, "ERROR.  no SMP block can be allocated\n");
    ReleaseLock(lock_io);
    return nullptr;
  }
  if (number > split_blocks_peak) split_blocks_peak = number;
  copy->in_use = 1;
  copy->stop_flag = 0;
  for (SearchBlock*& child : copy->children) child = nullptr;
  copy->helper_count = 0;

  const int sp = parent->split_ply;
  copy->pos = parent->pos;
  copy->pv_stack[sp - 1] = parent->pv_stack[sp - 1];
  copy->pv_stack[sp] = parent->pv_stack[sp];
  copy->next_status[sp] = parent->next_status[sp];
  copy->hash_key_stack[sp] = parent->hash_key_stack[sp];
  copy->pawn_key_stack[sp] = parent->pawn_key_stack[sp];
  copy->restored_ply = -1;  // its position slots are stale: the first move saves afresh
  copy->repetition_base = parent->repetition_base;
  std::memcpy(copy->repetition_keys, parent->repetition_keys, sizeof copy->repetition_keys);
  copy->table_move[sp] = parent->table_move[sp];
  for (int p = 1; p <= sp + 1; p++) {
    copy->ply_states[p] = parent->ply_states[p];
    copy->searched_move[p] = parent->searched_move[p];
    copy->ply_in_check[p] = parent->ply_in_check[p];
    copy->ply_phase[p] = parent->ply_phase[p];
  }
  std::memcpy(copy->killer_moves[1], parent->killer_moves[1], 64 * sizeof copy->killer_moves[0]);
  copy->split_alpha = parent->split_alpha;
  copy->split_beta = parent->split_beta;
  copy->split_value = parent->split_value;
  copy->split_wtm = parent->split_wtm;
  copy->split_depth = parent->split_depth;
  copy->split_ply = parent->split_ply;
  copy->split_mate_threat = parent->split_mate_threat;
  copy->split_recapture = parent->split_recapture;
  std::memcpy(copy->root_move_san, parent->root_move_san, sizeof copy->root_move_san);
  std::memcpy(copy->progress_text, parent->progress_text, sizeof copy->progress_text);
  copy->list_end[sp] = copy->move_buffer;
  copy->node_count = 0;
  ClearCounters(copy);
  copy->split_best = 0;
  // The copy may come from an earlier search made under other evaluation tables.
  copy->pawn_score_cache.pawn_key = 0;
  return copy;
}

int SplitSearch(SearchBlock* block) {
  AcquireLock(lock_smp);
  int idle = 0;
  for (int t = 0; t < kMaxThreads; t++) idle |= thread_slots[t].load() == nullptr;
  if (!idle || block->stop_flag) {
    ReleaseLock(lock_smp);
    return 0;
  }
  split_count++;
  const int own = block->thread_number;
  thread_slots[own] = nullptr;  // the splitting thread searches a copy too
  block->helper_count = 0;
  SearchBlock* copies[kMaxThreads] = {};
  int made = 0;
  for (int t = 0; t < kMaxThreads && made < max_thread_group; t++) {
    block->children[t] = nullptr;
    if (thread_slots[t].load() != nullptr) continue;
    SearchBlock* copy = AllocSplitBlock(block);
    if (!copy) continue;
    block->children[t] = copy;
    copy->thread_number = t;
    copy->parent_block = block;
    block->helper_count.fetch_add(1);
    copies[t] = copy;
    made++;
  }
  block->split_best = block->split_value;
  if (!made) {
    thread_slots[own] = block;
    ReleaseLock(lock_smp);
    return 0;
  }
  for (int t = 0; t < kMaxThreads; t++)
    if (copies[t]) thread_slots[t] = copies[t];
  ReleaseLock(lock_smp);
  WaitForSplitWork(own, block);
  return 1;
}

int WaitForSplitWork(int thread, SearchBlock* waited_block) {
  for (;;) {
    AcquireLock(lock_smp);
    thread_busy_time += uint64_t(ProcessorTime()) - thread_work_start[thread];
    idle_thread_count.fetch_add(1);
    ReleaseLock(lock_smp);

    // A helper leaves even a split point of its own when the program ends (the main thread may
    // be searching a copy of it and waiting for the helper to end). The main thread sets the flag
    // itself and never comes back here; it always waits for its copies to be merged.
    const int may_quit = thread != 0;
    Backoff backoff;
    while (thread_slots[thread].load() == nullptr && !(may_quit && threads_quit.load()) &&
           !(waited_block && waited_block->helper_count.load() == 0)) {
      if (thread == 0 && waited_block) PollWhileWaiting(waited_block);
      if (thread != 0 && waited_block && move_count_request.load(std::memory_order_relaxed))
        AnswerMoveCounts(waited_block);
      backoff.Pause(waited_block == nullptr);
    }
    if (may_quit && threads_quit.load()) {
      AcquireLock(lock_smp);
      SearchBlock* handed = thread_slots[thread].load();
      if (handed && handed != ThreadLeaveMarker()) {
        // Work handed over just now goes back unsearched, so that no thread waits for it.
        SearchBlock* parent = handed->parent_block;
        AcquireLock(parent->split_lock);
        handed->stop_flag = 1;
        MergeSplitBlock(parent, handed);
        parent->children[thread] = nullptr;
        parent->helper_count.fetch_sub(1);
        ReleaseLock(parent->split_lock);
        thread_slots[thread] = nullptr;
      }
      idle_thread_count.fetch_sub(1);
      ReleaseLock(lock_smp);
      return 0;
    }

    AcquireLock(lock_smp);
    SearchBlock* work = thread_slots[thread].load();
    if (work == nullptr) {
      work = waited_block;  // the waited split point is finished
      thread_slots[thread] = work;
    }
    idle_thread_count.fetch_sub(1);
    thread_work_start[thread] = uint64_t(ProcessorTime());
    ReleaseLock(lock_smp);

    if (work == waited_block) return 0;
    if (work == ThreadLeaveMarker()) {
      PrintThreadExiting(thread);
      return 0;
    }
    SearchSplitPoint(work, work->split_alpha, work->split_beta, work->split_value, work->split_wtm,
                     work->split_depth, work->split_ply, work->split_mate_threat,
                     work->split_recapture);
    AcquireLock(lock_smp);
    SearchBlock* parent = work->parent_block;
    AcquireLock(parent->split_lock);
    MergeSplitBlock(parent, work);
    parent->children[thread] = nullptr;
    thread_slots[thread] = nullptr;
    // This search's share is counted now, before the waiting thread may end the search.
    const int64_t now = ProcessorTime();
    thread_busy_time += uint64_t(now) - thread_work_start[thread];
    thread_work_start[thread] = uint64_t(now);
    // Last: the thread waiting at the parent may go on once the count reaches 0.
    parent->helper_count.fetch_sub(1);
    ReleaseLock(parent->split_lock);
    ReleaseLock(lock_smp);
  }
}

int SearchSplitPoint(SearchBlock* copy, int alpha, int beta, int /*value*/, int wtm, int depth,
                     int ply, int mate_threat, int recapture) {
  SearchBlock* parent = copy->parent_block;
  const int in_check = copy->ply_in_check[ply];
  int stopped = 0;
  // The best value this copy has found itself. Alpha, its search bound, also rises to the best
  // value a sibling copy has found: the parent's split_alpha, raised under its split lock (the
  // parent's thread does not read it while the split lasts).
  int best = alpha;
  for (;;) {
    AcquireLock(parent->split_lock);
    int phase;
    if (ply == 1) {
      phase = SelectNextRootMove(parent, copy, wtm);
      copy->root_move_index = parent->root_move_index;
    } else {
      phase = in_check ? SelectNextEvasion(parent, ply, wtm) : SelectNextMove(parent, ply, wtm);
    }
    const MoveWord move = parent->searched_move[ply];
    if (parent->split_alpha > alpha && parent->split_alpha < beta) alpha = parent->split_alpha;
    ReleaseLock(parent->split_lock);
    if (phase == 0) break;
    copy->ply_phase[ply] = int8_t(phase);
    copy->searched_move[ply] = move;

    ApplyMove(copy, ply, move, wtm);
    if (!in_check && IsSquareAttacked(copy, KingSquare(copy, wtm), !wtm)) {
      UndoMove(copy, ply, move, wtm);
      copy->split_best = best;
      continue;
    }
    // No one-reply extension here, and none for a recapture at the root.
    int child_recapture;
    const int extension = MoveExtension(copy, ply, wtm, move, mate_threat, ply == 1 || recapture, 0,
                                        &child_recapture);
    const int d = depth - 60 + extension;
    const uint64_t nodes_before = copy->node_count;
    auto search = [&](int a, int b) {
      return d >= 60 ? -AlphaBetaSearch(copy, -b, -a, !wtm, d, ply + 1, 1, child_recapture)
                     : -QuiescenceSearch(copy, -b, -a, !wtm, ply + 1);
    };
    int value = search(alpha, alpha + 1);
    if (!Stopped(copy) && value > alpha && value < beta) value = search(alpha, beta);
    if (Stopped(copy)) {
      UndoMove(copy, ply, move, wtm);
      stopped = 1;
      break;
    }
    if (ply == 1) {
      AcquireLock(lock_root);
      if (RootMoveEntry* entry = FindRootMoveEntry(move))
        entry->root_nodes = copy->node_count - nodes_before;
      if (value > alpha && value > root_score) {
        RecordRootBestMove(copy, value, beta);
        root_score = value;
      }
      ReleaseLock(lock_root);
    }
    if (value >= beta) {
      UndoMove(copy, ply, move, wtm);
      copy->split_best = value;
      AcquireLock(lock_smp);
      split_stop_count++;
      if (!copy->stop_flag.load()) {
        AcquireLock(parent->split_lock);
        for (SearchBlock* sibling : parent->children)
          if (sibling && sibling != copy) StopSplitBlock(sibling);
        ReleaseLock(parent->split_lock);
      }
      ReleaseLock(lock_smp);
      break;
    }
    if (value > alpha) {
      best = alpha = value;
      AcquireLock(parent->split_lock);
      if (value > parent->split_alpha) parent->split_alpha = value;
      ReleaseLock(parent->split_lock);
    }
    UndoMove(copy, ply, move, wtm);
    copy->split_best = best;
  }
  // An abandoned root move is given back, so that a search of this iteration again takes it.
  if (stopped && ply == 1) {
    AcquireLock(lock_root);
    if (RootMoveEntry* entry = FindRootMoveEntry(copy->searched_move[1]))
      entry->root_status &= uint8_t(~0x80);
    ReleaseLock(lock_root);
  }
  return 0;
}

void MergeSplitBlock(SearchBlock* parent, SearchBlock* copy) {
  // The parent's: the copy's own split fields describe its latest split point, perhaps deeper.
  const int sp = parent->split_ply;
  if (copy->node_count && !Stopped(copy) && copy->split_best > parent->split_best) {
    parent->pv_stack[sp] = copy->pv_stack[sp];
    parent->split_best = copy->split_best;
    std::memcpy(parent->killer_moves[1], copy->killer_moves[1],
                64 * sizeof parent->killer_moves[0]);
    // The parent's history, killer and table updates then name the move that cut off.
    if (copy->split_best >= parent->split_beta) parent->searched_move[sp] = copy->searched_move[sp];
  }
  AddCounters(parent, copy);
  copy->in_use = 0;
}

void StopSplitBlock(SearchBlock* block) {
  AcquireLock(block->split_lock);
  block->stop_flag.store(1);
  for (SearchBlock* child : block->children)
    if (child) StopSplitBlock(child);
  ReleaseLock(block->split_lock);
}

int HelperThreadStart(int thread) {
  thread_work_start[thread] = uint64_t(ProcessorTime());
  WaitForSplitWork(thread, nullptr);
  return 0;
}

void StopHelperThreads(int quitting) {
  if (quitting) {
    stop_search.store(1);
    threads_quit.store(1);
  } else {
    AcquireLock(lock_smp);
    for (int t = 1; t < kMaxThreads; t++) thread_slots[t] = ThreadLeaveMarker();
    ReleaseLock(lock_smp);
  }
  for (int t = 1; t < kMaxThreads; t++) {
    JoinThread(t);
    thread_slots[t] = ThreadLeaveMarker();
  }
  threads_started = 0;
}

void ClearLockWords() {
  lock_smp.held.store(0);
  lock_io.held.store(0);
  lock_root.held.store(0);
  for (SearchBlock* block : search_blocks)
    if (block) block->split_lock.held.store(0);
}

void CountListMoves(const SearchBlock* block, int ply, int* left, int* length) {
  *left = *length = 0;
  if (ply < 1 || ply >= kMaxPly) return;
  const MoveWord* begin = block->list_end[ply - 1];
  const MoveWord* end = block->list_end[ply];
  if (!begin || !end || end < begin) return;
  *length = int(end - begin);
  for (const MoveWord* m = begin; m < end; m++)
    if (*m) ++*left;
}

int AskMoveCounts(SearchBlock* block, int ply, int* left, int* length) {
  count_request_ply.store(ply, std::memory_order_relaxed);
  count_answer_ready.store(0, std::memory_order_relaxed);
  move_count_request.store(block, std::memory_order_release);
  const int64_t start = ReadTimer(1);
  while (!count_answer_ready.load(std::memory_order_acquire)) {
    // The searching thread meets a node within microseconds; a block that is no longer searched
    // is never answered for.
    if (ReadTimer(1) - start > 5 && move_count_request.exchange(nullptr) != nullptr) return 0;
    CpuRelax();
  }
  *left = count_answer_left;
  *length = count_answer_length;
  return 1;
}

void AnswerMoveCounts(SearchBlock* current) {
  SearchBlock* asked = move_count_request.load(std::memory_order_acquire);
  if (!asked) return;
  // Only a block this thread is searching, itself or above its copy: that block stays in use
  // until this thread returns.
  const SearchBlock* b = current;
  while (b && b != asked) b = b->parent_block;
  if (!b || !move_count_request.compare_exchange_strong(asked, nullptr)) return;
  AcquireLock(asked->split_lock);  // copies may be taking moves from its list at its split ply
  CountListMoves(asked, count_request_ply.load(std::memory_order_relaxed), &count_answer_left,
                 &count_answer_length);
  ReleaseLock(asked->split_lock);
  count_answer_ready.store(1, std::memory_order_release);
}
