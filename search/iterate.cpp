// The iterative deepening driver: the search as the rest of the program sees it.
#include <cinttypes>
#include <cstdio>

#include "board.h"
#include "driver.h"
#include "platform.h"
#include "search.h"

// Searches the root position one iteration deeper at a time until a limit, a stop or a decisive
// result ends it. IterativeSearch resets the shared clocks, counters and stop flags, tries the
// book, prepares the root moves and then loops. Each pass seeds the last variation into the
// transposition table, calls RootSearch in a narrow window that is widened on failure, and
// reorders the root list by node counts for the next pass. Best line and score are left in the
// first block's pv_stack[0] and previous_root_score, while the root list, window and clocks are
// globals shared with the rest of the program.
int iteration = 0;
// The full window lies outside the mate scores of -32767 and 32767, so none of those can fail
// against it.
int root_window_low = -32769;
int root_window_high = 32769;
int root_to_move = 1;
int egtb_piece_limit = 0;
int64_t search_start_time = 0;
std::atomic<int64_t> search_time_now{0};
int64_t search_wall_start = 0;
int search_wall_elapsed = 0;
int nodes_per_second = 10000;
int search_depth_limit = 0;
uint64_t search_node_limit = 0;
int noise_level = 100000;
int trace_level = 0;
MoveWord solution_moves[10];
int solution_count = 0;
int solution_avoid = 0;
// The loop stops at iteration 60, so 99 answers in a row cannot be reached and the test exit stays
// off until this is lowered.
int test_exit_count = 99;
int annotate_mode = 0;
int book_move_search = 0;
int test_mode = 0;
int search_nesting = 0;

namespace {

// Consecutive iterations whose first move answered the test position.
int correct_count = 0;

// False when an en-passant capture could still change the root's table value.
int EnPassantGuard(const SearchBlock* block) {
  const BoardState& p = block->pos;
  // En passant needs a pawn of each colour; without both, the table value can be relied on.
  if (!p.w_pawn || !p.b_pawn) return 1;
  const int w = FindLowestSquare(p.w_pawn);
  const int b = FindLowestSquare(p.b_pawn);
  const int df = FileOf(w) - FileOf(b);
  if (df != 1 && df != -1) return 1;
  // A white pawn on its starting rank may still advance two squares beside a black pawn on an
  // adjacent file. White e2 against black d4 gives a file difference of 1 and returns 0; the next
  // test mirrors this for black.
  if (RankOf(w) == 1 && RankOf(b) >= 3) return 0;
  if (RankOf(b) == 6 && RankOf(w) <= 4) return 0;
  if (block->ply_states[1].ep_square) return 0;
  return 1;
}

void ClearStatistics(SearchBlock* block) {
  block->evaluation_count = 0;
  block->hash_probes = block->hash_hits = block->hash_depth_hits = 0;
  block->hash_upper_hits = block->hash_lower_hits = block->hash_exact_hits = 0;
  block->pawn_table_probes = block->pawn_table_hits = 0;
  block->egtb_probe_count = block->egtb_hit_count = 0;
  block->ext_check_count = block->ext_recapture_count = block->ext_passed_pawn_count = 0;
  block->ext_one_reply_count = block->ext_mate_threat_count = 0;
}

void ReadSearchClocks() {
  move_start_time = search_start_time = ReadTimer(clock_kind);
  search_wall_start = ReadTimer(1);
}

// The whole must not be zero, which is why callers add 1 to counts that may be empty. The result
// is rounded down.
int Percent(uint64_t part, uint64_t whole) {
  return int(part * 100 / whole);
}

// Puts the moves of the last variation into the table so that the next iteration tries them first.
void SeedPrincipalVariation(SearchBlock* block, int wtm) {
  const int length = block->pv_stack[0].pathl;
  int side = wtm;
  int made = 0;
  for (int p = 1; p <= length && p < kMaxPly - 1; p++) {
    // StorePvMoveInHash reads the move from the variation of its own ply, so the line is copied
    // down one ply at a time.
    block->pv_stack[p] = block->pv_stack[p - 1];
    const MoveWord move = block->pv_stack[p].pv_moves[p];
    // The line may come from an earlier search, so each move is tested on the board before it is
    // stored or made.
    if (!IsMoveLegal(block, p, side, move)) {
      LogPrint(4095, "ERROR, not installing bogus move at ply=%d\n", p);
      LogPrint(4095, "not installing from=%d  to=%d  piece=%d\n", MoveFrom(move), MoveTo(move),
               MovePiece(move));
      break;
    }
    // Must come before ApplyMove: the move belongs to the key of the position it is played from.
    StorePvMoveInHash(block, p, side);
    ApplyMove(block, p, move, side);
    made = p;
    side = !side;
  }
  // Undoes just the moves that were made, last first. If ply 3 was rejected, made is 2 and plies 2
  // and 1 are taken back, with the side flipped before each one.
  for (int p = made; p >= 1; p--) {
    side = !side;
    UndoMove(block, p, block->pv_stack[p].pv_moves[p], side);
  }
}

// Returns how many nodes may pass between clock checks; shorter time targets get more frequent
// checks. Times are in hundredths of a second, so at 400000 nodes per second, capped to 300000, a
// target of 80 outside auto232 gives 15000 nodes.
int TimeCheckInterval() {
  int n = nodes_per_second;
  if (n < 5000) n = 5000;
  if (n > 300000) n = 300000;
  if (analyze_mode) return 5000;
  if (time_target > 300) return auto232 ? n / 10 : n;
  if (time_target > 100) return n / 10;
  if (auto232) return n / 10;
  return time_target > 50 ? n / 20 : n / 100;
}

void PrintMoveNumberPrefix(int mask, int wtm) {
  if (!(display_options & kDisplayMoveNum)) return;
  LogPrint(mask, "%d. ", move_number);
  if (!wtm) LogPrint(mask, "... ");
}

void PrintFailHigh(SearchBlock* block, int wtm, int value) {
  search_time_now = ReadTimer(clock_kind);
  const int elapsed = int(search_time_now - search_start_time);
  const MoveWord move = block->pv_stack[1].pv_moves[1];
  LogPrint(2, "               %2i   %s     ++   ", iteration, FormatTime(unsigned(elapsed)));
  PrintMoveNumberPrefix(2, wtm);
  const char* san = FormatSanMove(block, move, 1, wtm);
  LogPrint(2, "%s!!\n", san);
  // Holds the length written so far, so each later part is appended after it within the space
  // left. For move 12, " 12." makes it 4.
  int n = 0;
  kibitz_text[0] = 0;
  if (display_options & kDisplayMoveNum) {
    n += snprintf(kibitz_text, sizeof kibitz_text, " %d.", move_number);
    if (!wtm) n += snprintf(kibitz_text + n, sizeof kibitz_text - n, " ...");
  }
  snprintf(kibitz_text + n, sizeof kibitz_text - n, " %s!!", san);
  SendKibitzReport(6, wtm, iteration, elapsed, value, block->node_count, -1, block->egtb_hit_count,
                   kibitz_text);
}

void PrintFailLow(SearchBlock* block, int wtm) {
  search_time_now = ReadTimer(clock_kind);
  LogPrint(4, "               %2i   %s     --   ", iteration,
           FormatTime(unsigned(search_time_now - search_start_time)));
  PrintMoveNumberPrefix(4, wtm);
  LogPrint(4, "%s\n", FormatSanMove(block, root_move_list[0].root_move, 1, wtm));
}

void SortRootListByNodes() {
  // Stable adjacent swaps after the best move, so equal counts keep their order.
  for (int done = 0; !done;) {
    done = 1;
    // Starts at 1 so that the best move stays first whatever its count. Counts of 500, 10, 30 and
    // 40 become 500, 40, 30 and 10.
    for (int i = 1; i + 1 < root_move_count; i++) {
      if (root_move_list[i].root_nodes < root_move_list[i + 1].root_nodes) {
        const RootMoveEntry t = root_move_list[i];
        root_move_list[i] = root_move_list[i + 1];
        root_move_list[i + 1] = t;
        done = 0;
      }
    }
  }
}

void RootListHousekeeping(SearchBlock* block, int wtm) {
  search_time_now = ReadTimer(clock_kind);
  SortRootListByNodes();
  // The fail-high and fail-low marks are shown before the statuses are cleared.
  if (display_options & kDisplayNodes) {
    uint64_t total = 0;
    LogPrint(128, "       move       nodes      hi/low\n");
    for (int i = 0; i < root_move_count; i++) {
      const RootMoveEntry& e = root_move_list[i];
      LogPrint(128, " %10s  %10" PRIu64 "       %d   %d\n",
               FormatSanMove(block, e.root_move, 1, wtm), e.root_nodes, (e.root_status & 2) ? 1 : 0,
               (e.root_status & 1) ? 1 : 0);
      total += e.root_nodes;
    }
    LogPrint(256, "      total  %10" PRIu64 "\n", total);
  }
  for (int i = 0; i < root_move_count; i++) root_move_list[i].root_status = 0;
  const uint64_t first = root_move_count ? root_move_list[0].root_nodes : 0;
  // Marks moves that took more than a third of the first move's nodes: with 3000 for the first,
  // another needs over 1000. At or below 1000 nodes the counts are too small to compare. The
  // statuses must already be cleared, or old marks would remain.
  if (first > 1000) {
    for (int i = 0; i < root_move_count && i < 16; i++)
      if (root_move_list[i].root_nodes > first / 3) root_move_list[i].root_status |= 0x40;
  }
  // Zeroed last, since the sort, the printout and the marks all read them; the next iteration then
  // counts from nothing.
  for (int i = 0; i < root_move_count; i++) root_move_list[i].root_nodes = 0;
}

int IterationAnswersTest(const SearchBlock* block) {
  const MoveWord move = block->pv_stack[0].pv_moves[1];
  int listed = 0;
  for (int i = 0; i < solution_count && i < 10; i++)
    if (solution_moves[i] == move) listed = 1;
  // With solution_avoid set the list names moves to avoid, so any unlisted move is a correct
  // answer.
  return solution_avoid ? !listed : listed;
}

uint64_t CountCurrentAgeEntries() {
  if (!hash_table) return 0;
  uint64_t count = 0;
  // Walks the table as one flat array, which relies on a bucket being exactly three entries with
  // no padding.
  const auto* entries = reinterpret_cast<const TranspositionEntry*>(hash_table);
  for (uint64_t i = 0; i < 3 * hash_bucket_count; i++)
    if (int(entries[i].data_word >> 61) == hash_age) count++;
  return count;
}

void PrintStatistics(SearchBlock* block, uint64_t saturation, uint64_t busy_time) {
  // Adding one to both counts keeps the division below from dividing by zero; 9 of 10 then prints
  // as 10 of 11, or 90%. The block's counters are changed by this, and the next search resets
  // them.
  block->fail_highs++;
  block->first_move_fail_highs++;
  LogPrint(8, "              time=%s  cpu=%d%%  mat=%d",
           FormatTimeShort(unsigned(search_time_now - search_start_time)), cpu_percent,
           block->pos.material_evaluation / 100);
  LogPrint(8, "  n=%" PRIu64, block->node_count);
  LogPrint(8, "  fh=%u%%",
           unsigned(uint64_t(block->first_move_fail_highs) * 100 / block->fail_highs));
  LogPrint(8, "  nps=%dk\n", nodes_per_second / 1000);
  LogPrint(16, "              ext-> chk=%u cap=%u pp=%u 1rep=%u mate=%u\n", block->ext_check_count,
           block->ext_recapture_count, block->ext_passed_pawn_count, block->ext_one_reply_count,
           block->ext_mate_threat_count);
  LogPrint(16, "              predicted=%d  nodes=%" PRIu64 "  evals=%u\n", predicted,
           block->node_count, block->evaluation_count);
  LogPrint(16, "              endgame tablebase-> probes done=%u  successful=%u\n",
           block->egtb_probe_count, block->egtb_hit_count);
  const uint64_t probes = uint64_t(block->hash_probes) + 1;
  LogPrint(16, "              hashing-> %d%%(raw) %d%%(depth)  %d%%(sat)  %d%%(pawn)\n",
           Percent(block->hash_hits, probes), Percent(block->hash_depth_hits, probes),
           Percent(saturation, 3 * hash_bucket_count + 1),
           Percent(block->pawn_table_hits, uint64_t(block->pawn_table_probes) + 1));
  LogPrint(16, "              hashing-> %d%%(exact)  %d%%(lower)  %d%%(upper)\n",
           Percent(block->hash_exact_hits, probes), Percent(block->hash_lower_hits, probes),
           Percent(block->hash_upper_hits, probes));
  LogPrint(16, "              SMP->  split=%" PRIu64 "  stop=%" PRIu64 "  data=%d/%d  ",
           uint64_t(split_count), uint64_t(split_stop_count), split_blocks_peak, 32);
  LogPrint(16, "cpu=%s  ", FormatTimeShort(unsigned(busy_time)));
  LogPrint(16, "elap=%s\n", FormatTimeShort(unsigned(search_wall_elapsed)));
}

void StartHelperThreads() {
  // The calling thread counts as one, so nothing is started when the idle helpers already make up
  // the rest.
  if (idle_thread_count + 1 >= max_threads) return;
  threads_quit = 0;  // left set by a stop that ended the last helper
  for (int t = threads_started + 1; t < max_threads && t < kMaxThreads; t++) {
    LogPrint(128, "starting thread %d\n", t);
    thread_slots[t] = nullptr;
    if (!StartThread(HelperThreadStart, t)) {
      thread_slots[t] = ThreadLeaveMarker();  // no thread: never hand it work
      LogPrint(4095, "ERROR.  thread %d could not be started\n", t);
      // The failed index is not counted in threads_started, so a later call begins with it again.
      return;
    }
    threads_started++;
  }
}

// The helper adds its share under lock_smp when it finishes a copy.
void AddBusyTime(uint64_t time) {
  AcquireLock(lock_smp);
  thread_busy_time += time;
  ReleaseLock(lock_smp);
}
uint64_t BusyTime() {
  AcquireLock(lock_smp);
  const uint64_t time = thread_busy_time;
  ReleaseLock(lock_smp);
  return time;
}

int RootListHolds(MoveWord move) {
  for (int i = 0; i < root_move_count; i++)
    if (root_move_list[i].root_move == move) return 1;
  return 0;
}

int EndSearch() {
  move_end_time = ReadTimer(clock_kind);
  // A forced move applies to one search only and is dropped on the way out.
  forced_root_move = 0;
  return previous_root_score;
}

}  // namespace

// Returns the score of the last iteration that ended inside its window, or 0 for a book move. If
// no iteration got that far, the score from before the call is returned. A caller that passes
// root_list_ready must have filled root_move_list itself.
int IterativeSearch(int wtm, int time_type, int root_list_ready) {
  struct Nesting {
    Nesting() { search_nesting++; }
    // Runs on each of the returns below, keeping the nesting count balanced.
    ~Nesting() { search_nesting--; }
  } nesting;
  SearchBlock* block = search_blocks[0];
  // Both margins shrink by a quarter per search down to their floors, so widening left by an
  // earlier search fades: 800 becomes 600, 450, 337 and then 300.
  lazy_eval_margin2 = lazy_eval_margin2 * 3 / 4 > 300 ? lazy_eval_margin2 * 3 / 4 : 300;
  lazy_eval_margin = lazy_eval_margin * 3 / 4 > 200 ? lazy_eval_margin * 3 / 4 : 200;
  // A draw is worth opposite amounts to the two sides, so the setting is negated for the opponent.
  draw_score[wtm] = draw_score_setting;
  draw_score[!wtm] = -draw_score_setting;

  time_stop_count = 0;
  stop_search = 0;
  book_move = 0;
  ReadSearchClocks();
  AcquireLock(lock_smp);
  thread_busy_time = 0;
  ReleaseLock(lock_smp);
  root_to_move = wtm;
  // Every position of the search has at most the root's material: its move lists need no more.
  move_list_room = MoveListRoomFor(block->pos);
  PrepareRootEvaluation(block, wtm);
  best_move_iteration = 0;
  split_count = 0;
  split_stop_count = 0;
  split_blocks_peak = 0;
  block->node_count = 0;
  block->fail_highs = 0;
  block->first_move_fail_highs = 0;
  correct_count = 0;
  // Taken while the block still holds the root position; the table exit at the end of the loop
  // uses it.
  const int ep_guard = EnPassantGuard(block);

  if (!book_move_search && Book(block, wtm, root_list_ready)) {
    book_move = 1;
    previous_root_score = root_score = 0;
    // The book leaves its line at ply 1, while the final variation is read from ply 0.
    block->pv_stack[0] = block->pv_stack[1];
    if (analyze_mode) SendKibitzReport(4, wtm, 0, 0, 0, 0, 0, 0, kibitz_text);
    return EndSearch();
  }
  if (stop_search) return EndSearch();
  if (!root_list_ready) PrepareRootMoves(wtm);
  // Checked only now because the root list has to exist first.
  if (forced_root_move > 0 && !RootListHolds(MoveWord(forced_root_move))) {
    LogPrint(4095,
             "ERROR.  the move to search is not a legal root move: every move is searched.\n");
    forced_root_move = 0;
  }

  // Already drawn by the tables, the root is searched without them in swindle mode. A limit of 0
  // also disables the table exit further down.
  egtb_piece_limit = (root_is_table_draw && !puzzling && swindle_mode) ? 0 : egtb_max_pieces;
  if (egtb_max_pieces && !egtb_piece_limit) LogPrint(128, "Drawn at root, trying for swindle.\n");
  progress_refresh_time = 1500;
  // Ages run from 1 to 7 and wrap to 1, skipping 0, which is kept for entries loaded by position
  // learning.
  hash_age = hash_age >= 7 ? 1 : hash_age + 1;

  ReadSearchClocks();
  cpu_percent = 0;
  time_check_countdown = time_check_interval;
  ClearStatistics(block);

  if (root_move_count == 0) {
    block->pv_stack[0].pathl = 0;
    block->pv_stack[0].pv_depth = 10;
    // With no legal move, an attacked king means mate and scores -32767; otherwise it is stalemate
    // and the side's draw score applies.
    root_score = IsSquareAttacked(block, wtm ? block->pos.white_king : block->pos.black_king, !wtm)
                     ? -32767
                     : draw_score[wtm];
    LogPrint(6, "              depth   time  score   variation\n");
    LogPrint(6, "                                    (no moves)\n");
    block->node_count = 1;
    if (!puzzling) previous_root_score = root_score;
    // Called for its clock and forced-move updates; the score is returned directly, as
    // previous_root_score is not updated while puzzling.
    EndSearch();
    return root_score;
  }

  AllocateMoveTime(time_type);
  // Resumes after a variation kept from earlier: one of depth 8 starts iteration 9, in a window of
  // 40 either side of last_value.
  iteration = last_pv.pv_depth > 1 ? last_pv.pv_depth + 1 : 1;
  LogPrint(6, "              depth   time  score   variation (%d)\n", iteration);
  time_stop_count = 0;
  stop_search = 0;
  ReadSearchClocks();
  LoadPositionLearning();
  block->pv_stack[0] = last_pv;
  if (iteration > 1) {
    root_window_low = last_value - 40;
    root_window_high = last_value + 40;
  } else {
    root_window_low = -32769;
    root_window_high = 32769;
  }
  root_score = root_window_low;
  if (max_threads > 1) StartHelperThreads();
  output_started = 0;

  for (; iteration <= 60; iteration++) {
    SeedPrincipalVariation(block, wtm);
    if (trace_level) {
      printf("==================================\n");
      printf("=      search iteration %2d       =\n", iteration);
      printf("==================================\n");
    }
    // Without nodes there is no measured speed yet, so the previous interval stays in force.
    if (block->node_count) time_check_interval = TimeCheckInterval();

    int value;
    for (;;) {
      thread_slots[0] = block;
      thread_work_start[0] = uint64_t(ReadTimer(0));
      // Depth is counted in units of 60 per iteration, so iteration 9 asks for 540.
      value = RootSearch(block, root_window_low, root_window_high, wtm, 60 * iteration);
      output_started = block->node_count > uint64_t(noise_level);
      AddBusyTime(uint64_t(ReadTimer(0)) - thread_work_start[0]);
      if (stop_search || time_stop_count) break;
      RootMoveEntry& first = root_move_list[0];
      if (value >= root_window_high) {
        first.root_status = uint8_t((first.root_status | 0x02) & ~0x80);
        // After a window of -30 to 50, a fail high searches again from 49 to 32769. If the same
        // move had already failed low, the lower bound opens fully as well.
        root_window_low = (first.root_status & 0x01) ? -32769 : root_window_high - 1;
        root_window_high = 32769;
        root_score = root_window_low;
        first.root_nodes = 0;
        if (output_started) PrintFailHigh(block, wtm, value);
        continue;
      }
      if (value <= root_window_low) {
        // A fail low after a fail high is accepted as it stands; widening again could alternate
        // between the two without end.
        if (first.root_status & 0x02) break;
        first.root_status = uint8_t((first.root_status | 0x01) & ~0x80);
        first.root_nodes = 0;
        // The expected score did not hold, so the move no longer counts as easy.
        easy_move = 0;
        root_window_low = root_score = -32769;
        if (output_started) PrintFailLow(block, wtm);
        continue;
      }
      break;
    }

    const int stopped = stop_search || time_stop_count;
    // Each failure sets root_score to the lower bound, so a search stopped before finding a better
    // score leaves the previous one standing.
    if (root_window_low < root_score && root_score < root_window_high)
      previous_root_score = root_score;
    if (solution_count) correct_count = IterationAnswersTest(block) ? correct_count + 1 : 0;
    RootListHousekeeping(block, wtm);
    const int elapsed = int(search_time_now - search_start_time);
    // Elapsed time is in hundredths of a second: 50000 nodes in 200 give 25000 per second. Very
    // short times are too coarse to divide by.
    nodes_per_second = elapsed > 10 ? int(block->node_count * 100 / uint64_t(elapsed)) : 10000;
    if (!stopped && (value > kMateThreshold ||
                     (value != -32767 && (output_started || correct_count >= test_exit_count ||
                                          block->pv_stack[0].pv_source == 2))))
      PrintVariation(block, 5, wtm, elapsed, value, block->pv_stack[0]);
    root_window_low = root_score = value - 40;
    root_window_high = value + 40;

    // Ends on a mate within the depth searched, provided it beats the mate already known: at
    // iteration 7 the score must be at least 32760.
    if (iteration > 3 && value > kMateThreshold && value >= 32767 - iteration &&
        value > last_mate_score)
      break;
    if (search_depth_limit && iteration >= search_depth_limit) break;
    if (stopped) break;
    if (thinking && elapsed >= time_target) break;
    if (correct_count >= test_exit_count) break;
    // The root itself is covered by the tables, so a successful probe makes deeper iterations
    // needless. This does not hold where en passant could alter the result, which ep_guard rules
    // out.
    if (iteration > 3 && block->pos.TotalPieces <= egtb_max_pieces && ep_guard &&
        egtb_piece_limit && !root_table_flag) {
      int table_value;
      if (egtb_search_probe(block, 1, wtm, &table_value)) break;
    }
    if (search_node_limit && block->node_count > search_node_limit) break;
  }

  const uint64_t saturation = CountCurrentAgeEntries();
  search_time_now = ReadTimer(clock_kind);
  search_wall_elapsed = int(ReadTimer(1) - search_wall_start);
  if (search_wall_elapsed) {
    // Busy time is summed over the threads, so this can pass 100: 300 busy in 200 elapsed gives
    // 150%.
    cpu_percent = int(BusyTime() * 100 / uint64_t(search_wall_elapsed));
    if (search_wall_elapsed > 10)
      nodes_per_second = int(block->node_count * 100 / uint64_t(search_wall_elapsed));
  } else {
    cpu_percent = 100;
  }
  if (!block->evaluation_count) block->evaluation_count = 1;
  // Running out of time still prints the statistics; a stop without the time flag skips them.
  const int stopped_by_input = stop_search && !time_stop_count;
  if (!stopped_by_input && !puzzling) PrintStatistics(block, saturation, BusyTime());
  return EndSearch();
}
