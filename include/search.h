// Search and evaluation: the globals other subsystems read, the tables and the node search.
#pragma once

#include <atomic>
#include <cstdint>

#include "block.h"

// History counters, indexed by from-square + 64 x to-square; shared by all search threads.
extern int32_t history_white[4096];
extern int32_t history_black[4096];

// Lazy-evaluation margins (raised by the evaluation, reset with each new position).
extern int lazy_eval_margin;
extern int lazy_eval_margin2;

// Game phase flags set by the root evaluation set-up.
extern int opening_phase;
extern int middle_game_phase;
extern int end_game_phase;

// ---- transposition table (search/hash.cpp; the size globals live in driver/globals.cpp) ----
// An entry belongs to a key when data_word ^ key_check equals it, so a half-written entry misses.
struct TranspositionEntry {
  uint64_t data_word;
  uint64_t key_check;
};
// Slot 0 is kept by depth, slots 1 and 2 are replaced always.
struct TranspositionBucket {
  TranspositionEntry entries[3];
};
static_assert(sizeof(TranspositionBucket) == 48, "a bucket is 48 bytes");
// Entry types (bits 59-60 of the data word).
enum : int { kHashLower = 1, kHashUpper = 2, kHashExact = 3 };
// Stored depth that marks an endgame-table value.
constexpr int kHashTableDepth = 32000;
extern int hash_age;  // 1-7 during a search; 0 after a clear

// The position's key with the side to move folded in (complemented for Black).
uint64_t TranspositionKey(const SearchBlock* block, int wtm);
void StoreHashEntry(SearchBlock* block, int ply, int depth, int wtm, int type, int value,
                    int threat);
// 0 no cutoff, 1 lower-bound cutoff (beta set), 2 upper-bound cutoff (alpha set), 3 exact (alpha
// set), 4 no cutoff and no null move worth trying, 5 exact endgame-table value (alpha set).
int ProbeHashEntry(SearchBlock* block, int ply, int depth, int wtm, int* alpha, int* beta,
                   int* threat);
void StorePvMoveInHash(SearchBlock* block, int ply, int wtm);
void ClearHashTables();
void ResetHashScores(int also_pawn_table);

// ---- move selection, killers and history (search/movepick.cpp) ----
// Phase number of the move left in searched_move[ply]; 0 when none is left.
int SelectNextMove(SearchBlock* block, int ply, int wtm);
int SelectNextEvasion(SearchBlock* block, int ply, int wtm);
void UpdateHistoryAndKillers(SearchBlock* block, int ply, int depth, int wtm, MoveWord move);

// ---- quiescence and node search (search/quiesce.cpp, alphabeta.cpp, repetition.cpp) ----
int QuiescenceSearch(SearchBlock* block, int alpha, int beta, int wtm, int ply);
int AlphaBetaSearch(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply,
                    int do_null, int recapture);
int DetectSearchRepetition(SearchBlock* block, int ply);

// Variation bookkeeping of a node at ply (written into pv_stack[ply - 1]).
// The node ends the variation itself: repetition, mate, table value, stand-pat.
inline void EndVariation(SearchBlock* block, int ply, int source, int depth_found) {
  PvRecord& pv = block->pv_stack[ply - 1];
  pv.pv_moves[ply - 1] = block->searched_move[ply - 1];
  pv.pathl = uint8_t(ply - 1);
  pv.pv_source = uint8_t(source);
  pv.pv_depth = uint8_t(depth_found);
}
// The node's value lies inside its window: its variation becomes its parent's.
inline void BackUpVariation(SearchBlock* block, int ply) {
  const PvRecord& from = block->pv_stack[ply];
  PvRecord& to = block->pv_stack[ply - 1];
  for (int p = ply; p <= from.pathl && p < kMaxPly; p++) to.pv_moves[p] = from.pv_moves[p];
  to.pv_source = from.pv_source;
  to.pathl = from.pathl;
  to.pv_depth = from.pv_depth;
  to.pv_moves[ply - 1] = block->searched_move[ply - 1];
}

// Node-search settings (search/alphabeta.cpp), depth units of 1/60 ply.
extern int null_depth_min;
extern int null_depth_max;
extern int ext_check;
extern int ext_onerep;
extern int ext_pushpp;
extern int ext_recapture;
extern int ext_mate;
extern const int8_t pushpp_squares[64];
// Time test: nodes between two tests, and the countdown every thread lowers.
extern int time_check_interval;
extern std::atomic<int> time_check_countdown;
// Stop flags of the running search: read by every thread.
extern std::atomic<int> stop_search;
extern std::atomic<int> time_stop_count;

// Set by the iteration driver (search/iterate.cpp, root.cpp).
extern int iteration;
extern int root_window_low;
extern int root_window_high;
extern int egtb_piece_limit;

// ---- parallel search (search/smp.cpp; one thread for now) ----
extern int max_thread_group;
extern int min_thread_depth;
extern int split_at_root;
extern std::atomic<int> idle_thread_count;
extern std::atomic<int> threads_quit;
extern uint64_t split_count;
extern uint64_t split_stop_count;
extern int split_blocks_peak;
extern LockWord lock_smp;
extern LockWord lock_io;
extern LockWord lock_root;
// Per thread: nullptr idle, a block to search, or ThreadLeaveMarker() to leave the wait loop.
extern std::atomic<SearchBlock*> thread_slots[kMaxThreads];
inline SearchBlock* ThreadLeaveMarker() {
  return reinterpret_cast<SearchBlock*>(intptr_t(-1));
}
extern int threads_started;
extern uint64_t thread_work_start[kMaxThreads];  // thread time when it last took work
extern uint64_t thread_busy_time;                // thread time all threads spent working
// 1 when the remaining moves of the node were searched by a split, 0 when no split took place.
int SplitSearch(SearchBlock* block);
void ClearLockWords();
int HelperThreadStart(int thread);
void StopSplitBlock(SearchBlock* block);

// ---- calls into other parts of the program ----
int TimeIsUp(SearchBlock* block, int at_root);                          // search/timectl.cpp
int EgtbLookupScore(SearchBlock* block, int ply, int wtm, int* score);  // egtb/probe.cpp
void ProcessInputDuringSearch(int ply);                                 // driver/ponder.cpp

// ==== the search driver: clocks, root, iterations, root set-up, output ====

// Spin lock on a LockWord (printing, root bookkeeping); held only for short stretches.
inline void AcquireLock(LockWord& lock) {
  while (lock.held.exchange(1, std::memory_order_acquire)) {
  }
}
inline void ReleaseLock(LockWord& lock) { lock.held.store(0, std::memory_order_release); }

// ---- clocks and time allocation (search/timectl.cpp), centiseconds ----
extern int clock_kind;        // 1 wall clock, 0 the thread's processor time ("time")
extern int operator_time;     // reserve per move still to be played ("operator")
extern int time_surplus;      // "surplus"
extern int fixed_move_time;   // "st"; 0 none
extern int time_ceiling;      // the search never runs past it
extern int progress_refresh_time;  // elapsed time at which the progress line is printed again
// kind != 0: the wall clock; 0: the calling thread's processor time.
int ReadTimer(int kind);
// Sets time_target and time_ceiling; type 2 is the short search for a move to ponder on.
void AllocateMoveTime(int type);

// ---- root move list and root search (search/root.cpp) ----
extern int root_score;          // best root score so far in this iteration
extern int easy_move;           // one root move is clearly best
extern int root_is_table_draw;  // the root is a table draw the engine tries to win
extern int root_table_flag;     // keeps a table-won root from ending the search early
extern int forced_root_move;    // > 0 search only this move, < 0 never this one; 0 after a search
extern int swindle_mode;        // "swindle"
extern int output_started;      // the search has printed, or may print, variation lines
void PrepareRootMoves(int wtm);
int RootSearch(SearchBlock* block, int alpha, int beta, int wtm, int depth);
// 11 when a root move was handed out (searched_move[1], root_move_index), 0 when the iteration
// must end.
int SelectNextRootMove(SearchBlock* block, SearchBlock* print_block, int wtm);
int RootSplitAllowed();
void RecordRootBestMove(SearchBlock* block, int value, int beta);

// ---- iterative deepening (search/iterate.cpp) ----
extern int root_to_move;
extern int search_start_time;
extern int search_time_now;
extern int search_wall_start;
extern int search_wall_elapsed;
extern int nodes_per_second;
extern int search_depth_limit;       // "sd"; 0 none
extern uint64_t search_node_limit;   // "sn"; 0 none
extern int noise_level;              // nodes before any progress output ("noise")
extern int trace_level;
extern MoveWord solution_moves[10];  // test suites: the answer of the current position
extern int solution_count;
extern int solution_avoid;  // 1: solution_moves are moves to avoid
extern int test_exit_count;
// Settings of later parts that the search reads (owned here until those parts land).
extern int annotate_mode;     // annotation runs
extern int book_move_search;  // the book's own search among book moves runs
extern int test_mode;         // test suites, "evtest" or the benchmark run
// The score of the last completed iteration; 0 after a book move.
int IterativeSearch(int wtm, int time_type, int root_list_ready);

// ---- root evaluation set-up and game phase (search/eval/rootprep.cpp) ----
extern int king_safety_scale;   // "kscale"
extern int eval_asymmetry;      // "asymmetry"
extern int tropism_scale;       // "tropism"
extern int blocked_pawn_scale;  // "bscale"
extern const int32_t king_danger_base[64];
extern const int32_t tropism_base[128];
extern int8_t pawn_square_values[64];        // White's view, a1 = 0
extern int8_t pawn_square_values_black[64];  // the same with the ranks mirrored
extern int32_t king_danger_white[64];
extern int32_t king_danger_black[64];
extern int32_t tropism_curve[128];
extern int8_t pawn_ram_values[9];
extern int last_root_side, last_trojan_check, last_clear_move;
extern int last_opening_phase, last_middle_game_phase, last_end_game_phase;
void PrepareRootEvaluation(SearchBlock* block, int side);
void UpdateGamePhase();

// ---- search output (driver/searchout.cpp) ----
// Report types: 1 mate, 2 after the engine's move, 3 end of search, 4 book move, 5 end of an
// iteration, 6 new best move or a fail high.
void PrintVariation(SearchBlock* block, int type, int wtm, int time, int value, PvRecord pv);
void SendKibitzReport(int type, int wtm, int depth, int time, int value, uint64_t nodes,
                      int extra, int tb_hits, const char* text);
const char* FormatVariation(SearchBlock* block, int wtm, PvRecord pv);
void PrintSearchProgress(SearchBlock* block, int start_ply, int indent, int last_ply);

// ---- later parts the driver calls (stubs until they land) ----
extern int egtb_max_pieces;  // largest tables loaded; 0 none (egtb/probe.cpp)
int Book(SearchBlock* block, int wtm, int root_list_ready);  // book/probe.cpp: 1 a book move
void LoadPositionLearning();                                  // book/poslearn.cpp
