// Search and evaluation: the globals other subsystems read, the tables and the node search.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstdint>

#include "block.h"
#include "platform.h"

// History counters, indexed by from-square + 64 x to-square; shared by all search threads.
extern int32_t history_white[4096];
extern int32_t history_black[4096];

// Lazy-evaluation margins (raised by the evaluation, reset with each new position). Every search
// thread raises them with an atomic maximum; relaxed order, as they only tune the lazy exits.
extern std::atomic<int> lazy_eval_margin;
extern std::atomic<int> lazy_eval_margin2;

// Game phase flags set by the root evaluation set-up.
extern int opening_phase;
extern int middle_game_phase;
extern int end_game_phase;

// ---- lines through the board (the exchange evaluation and the legality test) ----
// The rays by step (step + 9 indexes them: +-1 rank, +-8 file, +-7 and +-9 diagonals).
struct StepRays {
  const Bitboard* ray[19];
  bool straight[19];
};
constexpr StepRays MakeStepRays() {
  StepRays t{};
  t.ray[9 + 8] = ray_north;
  t.ray[9 - 8] = ray_south;
  t.ray[9 + 1] = ray_east;
  t.ray[9 - 1] = ray_west;
  t.ray[9 + 9] = ray_northeast;
  t.ray[9 - 9] = ray_southwest;
  t.ray[9 + 7] = ray_northwest;
  t.ray[9 - 7] = ray_southeast;
  t.straight[9 + 8] = t.straight[9 - 8] = t.straight[9 + 1] = t.straight[9 - 1] = true;
  return t;
}
inline constexpr StepRays step_rays = MakeStepRays();

// The nearest man to sq along a step (a line_direction value, not 0) as a one-square set, or 0
// when the ray is empty: the lowest-numbered square on a rising step, the highest on a falling one.
inline Bitboard NearestManOnRay(Bitboard occupied, int sq, int step) {
  const Bitboard on_ray = step_rays.ray[step + 9][sq] & occupied;
  if (on_ray == 0) return 0;
  return square_bit[step > 0 ? FindLowestSquare(on_ray) : FindHighestSquare(on_ray)];
}
// The sliders that move along a step's kind of line.
inline Bitboard SlidersAlong(const BoardState& p, int step) {
  return step_rays.straight[step + 9] ? p.rooks_queens : p.bishops_queens;
}

// Whether the move just made left the mover's own king attacked, the position before it out of
// check. Then only a line opened through the square the man left can expose the king, unless the
// king itself moved or a pawn captured (en passant empties a second square): those get the full
// test.
inline int MoveLeavesKingAttacked(const SearchBlock* block, int wtm, MoveWord move) {
  const int king = wtm ? block->pos.white_king : block->pos.black_king;
  if (MovePiece(move) == kKing || (MovePiece(move) == kPawn && MoveCaptured(move)))
    return IsSquareAttacked(block, king, !wtm);
  const int step = line_direction[king][MoveFrom(move)];
  if (step == 0) return 0;
  const BoardState& p = block->pos;
  const Bitboard enemy = wtm ? p.black_occupied : p.white_occupied;
  return (NearestManOnRay(p.white_occupied | p.black_occupied, king, step) & SlidersAlong(p, step) &
          enemy) != 0;
}

// Whether the move just made gives check. The enemy king was not attacked before it, so only the
// man on the target square or a line opened through the square it left can attack it now;
// king moves (castling moves a rook too) and pawn captures (en passant) get the full test. A
// slider checks from the target square when it shares a line of its kind with the king and
// nothing stands between them.
inline int MoveGivesCheck(const SearchBlock* block, int wtm, MoveWord move) {
  const int king = wtm ? block->pos.black_king : block->pos.white_king;
  if (MovePiece(move) == kKing || (MovePiece(move) == kPawn && MoveCaptured(move)))
    return IsSquareAttacked(block, king, wtm);
  const BoardState& p = block->pos;
  const Bitboard occupied = p.white_occupied | p.black_occupied;
  const int to = MoveTo(move);
  const int kind = MovePromote(move) ? MovePromote(move) : MovePiece(move);
  if (kind == kPawn) {
    if ((wtm ? pawn_attacks_black[king] : pawn_attacks_white[king]) & square_bit[to]) return 1;
  } else if (kind == kKnight) {
    if (knight_targets[king] & square_bit[to]) return 1;
  } else {
    const int step = line_direction[king][to];
    if (step != 0 && (squares_between[king][to] & occupied) == 0 &&
        (kind == kQueen || step_rays.straight[step + 9] == (kind == kRook)))
      return 1;
  }
  const int step = line_direction[king][MoveFrom(move)];
  if (step == 0) return 0;
  const Bitboard own = wtm ? p.white_occupied : p.black_occupied;
  return (NearestManOnRay(occupied, king, step) & SlidersAlong(p, step) & own) != 0;
}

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
inline uint64_t TranspositionKey(const SearchBlock* block, int wtm) {
  return wtm ? block->pos.hash_key : ~block->pos.hash_key;
}
// The child's transposition key after a move, worked out before the move is made, so that its
// bucket can be asked for early. Exact unless the move castles, captures en passant, leaves an
// en-passant square or changes a castling right; those get a near key, harmless for a prefetch.
inline uint64_t ChildKeyAfterMove(const SearchBlock* block, int ply, MoveWord move, int wtm) {
  const int mover = wtm ? 0 : 1;
  const int from = MoveFrom(move), to = MoveTo(move), piece = MovePiece(move);
  const int promote = MovePromote(move), captured = MoveCaptured(move);
  uint64_t key = block->pos.hash_key ^ piece_square_keys[mover][kKeyIndex[piece]][from] ^
                 piece_square_keys[mover][kKeyIndex[promote ? promote : piece]][to];
  if (captured) key ^= piece_square_keys[1 - mover][kKeyIndex[captured]][to];
  const int ep = block->ply_states[ply].ep_square;
  if (ep) key ^= ep_square_keys[ep];
  return wtm ? ~key : key;  // the child has the other side to move
}
// The pawn key after a move, made the same way (exact but for en passant).
inline uint64_t PawnKeyAfterMove(const SearchBlock* block, MoveWord move, int wtm) {
  const int mover = wtm ? 0 : 1;
  uint64_t key = block->pos.pawn_hash_key;
  if (MovePiece(move) == kPawn) {
    key ^= piece_square_keys[mover][0][MoveFrom(move)];
    if (!MovePromote(move)) key ^= piece_square_keys[mover][0][MoveTo(move)];
  }
  if (MoveCaptured(move) == kPawn) key ^= piece_square_keys[1 - mover][0][MoveTo(move)];
  return key;
}
void StoreHashEntry(SearchBlock* block, int ply, int depth, int wtm, int type, int value,
                    int threat);
// 0 no cutoff, 1 lower-bound cutoff (beta set), 2 upper-bound cutoff (alpha set), 3 exact (alpha
// set), 4 no cutoff and no null move worth trying, 5 exact endgame-table value (alpha set).
int ProbeHashEntry(SearchBlock* block, int ply, int depth, int wtm, int* alpha, int* beta,
                   int* threat);
void StorePvMoveInHash(SearchBlock* block, int ply, int wtm);
void ClearHashTables();
void ResetHashScores(int also_pawn_table);
// Empties the pawn hash table; both calls also drop every block's pawn_score_cache, so no block
// reuses an entry computed under old tables.
void ClearPawnHashTable();
void InvalidatePawnScoreCaches();

// ---- move selection, killers and history (search/movepick.cpp) ----
// Phase number of the move left in searched_move[ply]; 0 when none is left.
int SelectNextMove(SearchBlock* block, int ply, int wtm);
int SelectNextEvasion(SearchBlock* block, int ply, int wtm);
void UpdateHistoryAndKillers(SearchBlock* block, int ply, int depth, int wtm, MoveWord move);
// The move the selector will most likely hand out next at ply, or 0 when that takes work to
// know (the list is not generated yet, or a history pick would need a scan).
inline MoveWord PeekNextMove(const SearchBlock* block, int ply) {
  const NextStatus& status = block->next_status[ply];
  switch (status.phase) {
    case 3:  // a capture of the good ones is still left at the cursor
      return *status.list_cursor;
    case 4:
      return block->killer_moves[ply][0] != block->table_move[ply] ? block->killer_moves[ply][0]
                                                                   : 0;
    case 5:
      return block->killer_moves[ply][1] != block->table_move[ply] ? block->killer_moves[ply][1]
                                                                   : 0;
    case 10:
      for (const MoveWord* m = status.list_cursor; m < block->list_end[ply]; m++)
        if (*m) return *m;
      return 0;
    default:
      return 0;
  }
}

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

// Node-search settings (search/alphabeta.cpp), depth units of 1/60 ply. "selective" and
// "extensions" may change them while both search threads read them: atomics.
extern std::atomic<int> null_depth_min;
extern std::atomic<int> null_depth_max;
extern std::atomic<int> ext_check;
extern std::atomic<int> ext_onerep;
extern std::atomic<int> ext_pushpp;
extern std::atomic<int> ext_recapture;
extern std::atomic<int> ext_mate;
extern const int8_t pushpp_squares[64];
// Time test: nodes between two tests, and the countdown every thread lowers.
extern int time_check_interval;
extern OwnCacheLine<int> time_check_countdown;
// Each thread hands its nodes to the shared countdown in batches, so the threads do not fight
// over its cache line at every node. The countdown after this node's batch, or 1 between batches.
constexpr int kCountdownBatch = 256;
inline int CountDownNode() {
  static thread_local int tally = 0;
  if (++tally < kCountdownBatch) return 1;
  tally = 0;
  return time_check_countdown.fetch_sub(kCountdownBatch, std::memory_order_relaxed) -
         kCountdownBatch;
}
// Stop flags of the running search: read by every thread.
extern OwnCacheLine<int> stop_search;
extern std::atomic<int> time_stop_count;

// Set by the iteration driver (search/iterate.cpp, root.cpp).
extern int iteration;
extern int root_window_low;
extern int root_window_high;
extern int egtb_piece_limit;

// ---- parallel search (search/smp.cpp) ----
// Split settings ("smpgroup", "smpmin", "smproot"): changed by commands while a search runs.
extern std::atomic<int> max_thread_group;
extern std::atomic<int> min_thread_depth;
extern std::atomic<int> split_at_root;
// Threads idle in their wait loop; read without a lock to decide whether to try a split.
extern OwnCacheLine<int> idle_thread_count;
extern std::atomic<int> threads_quit;  // the program ends: every thread leaves its wait loop
// Statistics of one search, under lock_smp.
extern uint64_t split_count;
extern uint64_t split_stop_count;
extern int split_blocks_peak;
// Lock order: lock_smp, split locks from parent to copy, lock_root, lock_io.
// lock_smp: thread_slots hand-out, idle count, block pool, helper_count, children.
// lock_io: progress and variation lines, thread messages.
// lock_root: root list, root_score, easy_move, block 0's pv_stack[0].
extern OwnLineLockWord lock_smp;
extern OwnLineLockWord lock_io;
extern OwnLineLockWord lock_root;
// Per thread: nullptr idle, a block to search, or ThreadLeaveMarker() to leave the wait loop.
extern std::atomic<SearchBlock*> thread_slots[kMaxThreads];
inline SearchBlock* ThreadLeaveMarker() {
  return reinterpret_cast<SearchBlock*>(intptr_t(-1));
}
extern int threads_started;                      // main thread only
extern uint64_t thread_work_start[kMaxThreads];  // each thread's own: its time when it took work
extern uint64_t thread_busy_time;                // thread time all threads spent working; lock_smp
// 1 when the remaining moves of the node were searched by a split, 0 when no split took place.
int SplitSearch(SearchBlock* block);
// A free block of 1-32 holding a copy of the parent's split node, or nullptr. Under lock_smp.
SearchBlock* AllocSplitBlock(SearchBlock* parent);
// Searches work handed to the thread; returns when waited_block has no copies left working (with
// nullptr: when the thread must leave).
int WaitForSplitWork(int thread, SearchBlock* waited_block);
// Takes moves from the parent's list and searches them on the copy; the result is in split_best.
int SearchSplitPoint(SearchBlock* copy, int alpha, int beta, int value, int wtm, int depth, int ply,
                     int mate_threat, int recapture);
// Folds a finished copy into its parent and frees it. Under lock_smp and the parent's split_lock.
void MergeSplitBlock(SearchBlock* parent, SearchBlock* copy);
void ClearLockWords();
int HelperThreadStart(int thread);
void StopSplitBlock(SearchBlock* block);
// Ends the helper threads and waits until they have returned. Outside a search (quitting 0) they
// leave through their slots; with quitting 1 ("end", "quit", any search state) stop_search and
// threads_quit are set first. A later two-thread search starts a new helper.
void StopHelperThreads(int quitting);
// Moves still in a block's list at a ply (entries not cleared to 0) and the list's length. The
// caller must own the block or hold its split lock.
void CountListMoves(const SearchBlock* block, int ply, int* left, int* length);
// The "." status display of the main thread asks the thread that searches a block for its counts
// (its lists are written without a lock); 0 when no answer came (the block was just finished).
int AskMoveCounts(SearchBlock* block, int ply, int* left, int* length);
// Set while such a question waits; a thread that searches the asked block, or a copy below it,
// answers with AnswerMoveCounts(its block).
extern OwnCacheLine<SearchBlock*> move_count_request;
void AnswerMoveCounts(SearchBlock* current);
// Extension of a move just made at ply, in 1/60 ply (alphabeta.cpp); child_recapture is set for a
// recapture.
int MoveExtension(SearchBlock* block, int ply, int wtm, MoveWord move, int mate_threat,
                  int recapture, int first_in_check_with_one_reply, int* child_recapture);

// ---- calls into other parts of the program ----
int TimeIsUp(SearchBlock* block, int at_root);                          // search/timectl.cpp
int EgtbLookupScore(SearchBlock* block, int ply, int wtm, int* score);  // egtb/probe.cpp
// The table probe the search calls (root list, tree and iteration stop): EgtbLookupScore, or a
// stand-in of a test that gives table values without table files.
using TableProbeFunction = int (*)(SearchBlock* block, int ply, int wtm, int* score);
extern TableProbeFunction egtb_search_probe;
void ProcessInputDuringSearch(int ply);  // driver/ponder.cpp

// ==== the search driver: clocks, root, iterations, root set-up, output ====

// Spin lock on a LockWord (printing, root bookkeeping); held only for short stretches.
inline void AcquireLock(LockWord& lock) {
  while (lock.held.exchange(1, std::memory_order_acquire)) {
    while (lock.held.load(std::memory_order_relaxed)) CpuRelax();
  }
}
inline void ReleaseLock(LockWord& lock) {
  lock.held.store(0, std::memory_order_release);
}

// ---- clocks and time allocation (search/timectl.cpp), centiseconds ----
extern int clock_kind;             // 1 wall clock, 0 the thread's processor time ("time")
extern int operator_time;          // reserve per move still to be played ("operator")
extern int time_surplus;           // "surplus"
extern int fixed_move_time;        // "st"; 0 none
extern int time_ceiling;           // the search never runs past it
extern int progress_refresh_time;  // elapsed time at which the progress line is printed again
// kind != 0: the wall clock; 0: the calling thread's processor time.
int64_t ReadTimer(int kind);
// Sets time_target and time_ceiling; type 2 is the short search for a move to ponder on.
void AllocateMoveTime(int type);

// ---- root move list and root search (search/root.cpp) ----
extern int root_score;          // best root score so far in this iteration
extern int easy_move;           // one root move is clearly best
extern int root_is_table_draw;  // the root is a table draw the engine tries to win
extern int root_table_flag;     // keeps a table-won root from ending the search early
extern int forced_root_move;    // > 0 search only this move, < 0 never this one; 0 after a search
extern int swindle_mode;        // "swindle"
// The search has printed, or may print, variation lines; set by either thread at a root split.
extern std::atomic<int> output_started;
void PrepareRootMoves(int wtm);
int RootSearch(SearchBlock* block, int alpha, int beta, int wtm, int depth);
// 11 when a root move was handed out (searched_move[1], root_move_index), 0 when the iteration
// must end.
int SelectNextRootMove(SearchBlock* block, SearchBlock* print_block, int wtm);
int RootSplitAllowed();
void RecordRootBestMove(SearchBlock* block, int value, int beta);
// Prints the best move the helper last recorded at a root split and the main thread has not
// printed yet; root_block stands at the root position. Main thread only.
void PrintPendingVariation(SearchBlock* root_block);
int PendingVariationReady();
// The list entry of a root move, found by its move word (RecordRootBestMove reorders the list, so
// an index taken earlier may name another move); nullptr when absent. Under lock_root.
RootMoveEntry* FindRootMoveEntry(MoveWord move);

// ---- iterative deepening (search/iterate.cpp) ----
extern int root_to_move;
extern int64_t search_start_time;
extern std::atomic<int64_t> search_time_now;  // written by either thread at a root split
extern int64_t search_wall_start;
extern int search_wall_elapsed;
extern int nodes_per_second;
extern int search_depth_limit;      // "sd"; 0 none
extern uint64_t search_node_limit;  // "sn"; 0 none
extern int noise_level;             // nodes before any progress output ("noise")
extern int trace_level;
extern MoveWord solution_moves[10];  // test suites: the answer of the current position
extern int solution_count;
extern int solution_avoid;  // 1: solution_moves are moves to avoid
extern int test_exit_count;
// Settings of later parts that the search reads (owned here until those parts land).
extern int annotate_mode;     // annotation runs
extern int book_move_search;  // the book's own search among book moves runs
extern int test_mode;         // test suites, "evtest" or the benchmark run
// IterativeSearch calls running (the book's own search runs inside one); main thread only.
extern int search_nesting;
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
// The least and the greatest value of each king-danger curve, kept with the curves: they bound
// the king-safety score before it is worked out.
struct KingDangerSpan {
  int32_t white_low, white_high, black_low, black_high;
};
extern KingDangerSpan king_danger_span;
extern int32_t tropism_curve[128];
extern int32_t pawn_ram_values[9];  // not a byte: "bscale" above 132 would overflow one
extern int last_root_side, last_trojan_check, last_clear_move;
extern int last_opening_phase, last_middle_game_phase, last_end_game_phase;
void PrepareRootEvaluation(SearchBlock* block, int side);
void UpdateGamePhase();
// Fills pawn_square_values and its Black copy; start-up runs it so that an evaluation before the
// first search sees them.
void BuildPawnSquareValues();

// ---- search output (driver/searchout.cpp) ----
// Report types: 1 mate, 2 after the engine's move, 3 end of search, 4 book move, 5 end of an
// iteration, 6 new best move or a fail high.
void PrintVariation(SearchBlock* block, int type, int wtm, int time, int value, PvRecord pv);
void SendKibitzReport(int type, int wtm, int depth, int time, int value, uint64_t nodes, int extra,
                      int tb_hits, const char* text);
const char* FormatVariation(SearchBlock* block, int wtm, PvRecord pv);
void PrintSearchProgress(SearchBlock* block, int start_ply, int indent, int last_ply);

// ---- later parts the driver calls (stubs until they land) ----
extern int egtb_max_pieces;  // largest tables loaded; 0 none (egtb/probe.cpp)
int Book(SearchBlock* block, int wtm, int root_list_ready);  // book/probe.cpp: 1 a book move
void LoadPositionLearning();                                 // book/poslearn.cpp
