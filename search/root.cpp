// The root of the search: building and ordering the root move list, and searching it once per
// iteration.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "search.h"

int root_score = 0;
int easy_move = 0;
int root_is_table_draw = 0;
int root_table_flag = 0;
int forced_root_move = 0;
int swindle_mode = 1;
std::atomic<int> output_started{0};

namespace {

constexpr int kDropped = -4000000;
constexpr int kDropThreshold = -3000000;
constexpr int kLastPvBonus = 2000000;

int KingSquare(const SearchBlock* block, int side) {
  return side ? block->pos.white_king : block->pos.black_king;
}

int SideInCheck(const SearchBlock* block, int side) {
  return IsSquareAttacked(block, KingSquare(block, side), !side);
}

// The root may be probed when it is small enough and no castling is left.
int TableMaySee(const SearchBlock* block, int ply) {
  return egtb_max_pieces > 0 && block->pos.TotalPieces <= egtb_max_pieces &&
         block->ply_states[ply].castle_rights[0] <= 0 &&
         block->ply_states[ply].castle_rights[1] <= 0;
}

// The scratch list is as long as the block's move buffer: no placement of men yields more.
MoveWord root_scratch[kMoveBufferSize];
int root_scratch_scores[kMoveBufferSize];

// Stable: equal scores keep the generation order.
void SortByScore(MoveWord* moves, int* scores, int count) {
  for (int i = 1; i < count; i++) {
    const MoveWord m = moves[i];
    const int s = scores[i];
    int j = i - 1;
    while (j >= 0 && scores[j] < s) {
      moves[j + 1] = moves[j];
      scores[j + 1] = scores[j];
      j--;
    }
    moves[j + 1] = m;
    scores[j + 1] = s;
  }
}

// Walks the sorted moves of a table-won root: 1 when every move's probe success equals the draw
// score (with a draw score of 0: no move leads to a position the tables know).
int ComputeRootTableFlag(SearchBlock* block, int wtm, const MoveWord* moves, int count) {
  for (int i = 0; i < count; i++) {
    ApplyMove(block, 1, moves[i], wtm);
    int value = 0;
    int found = 0;
    if (block->pos.TotalPieces <= egtb_max_pieces && block->ply_states[1].castle_rights[0] <= 0 &&
        block->ply_states[1].castle_rights[1] <= 0)
      found = egtb_search_probe(block, 2, !wtm, &value);
    UndoMove(block, 1, moves[i], wtm);
    if (found != draw_score[!wtm]) return 0;
  }
  return 1;
}

}  // namespace

void PrepareRootMoves(int wtm) {
  SearchBlock* block = search_blocks[0];
  root_is_table_draw = 0;
  int win_bound = 0;
  int value = 0;
  if (TableMaySee(block, 1) && egtb_search_probe(block, 1, wtm, &value)) {
    const int ahead = wtm ? block->pos.material_evaluation > 0 : block->pos.material_evaluation < 0;
    if (swindle_mode && value == draw_score[wtm] && ahead) root_is_table_draw = 1;
    if (value > kMateThreshold) win_bound = -value - 1;
  }
  easy_move = 0;
  MoveWord* end = GenerateCaptureMoves(block, 1, wtm, root_scratch);
  end = GenerateQuietMoves(block, 1, wtm, end);
  int count = int(end - root_scratch);

  const MoveWord preferred = last_pv.pathl >= 1 ? last_pv.pv_moves[1] : 0;
  for (int i = 0; i < count; i++) {
    const MoveWord move = root_scratch[i];
    block->searched_move[1] = move;
    ApplyMove(block, 1, move, wtm);
    int score;
    int table_value = 0;
    if (SideInCheck(block, wtm)) {
      score = kDropped;
    } else if (root_is_table_draw && TableMaySee(block, 1) &&
               egtb_search_probe(block, 2, !wtm, &table_value) && table_value != draw_score[!wtm]) {
      score = kDropped;  // this move spoils the drawn ending
    } else if (win_bound && TableMaySee(block, 1) &&
               egtb_search_probe(block, 2, !wtm, &table_value) &&
               ((win_bound > draw_score[!wtm] && table_value < win_bound) ||
                (win_bound < draw_score[!wtm] && table_value > win_bound))) {
      score = kDropped;  // does not keep the table win as fast as the root promises
    } else {
      score = -QuiescenceSearch(block, -32768, 32768, !wtm, 2);
      if (move == preferred) score += kLastPvBonus;
      if (MovePromote(move) && MovePromote(move) != kQueen) score -= 50;
    }
    UndoMove(block, 1, move, wtm);
    root_scratch_scores[i] = score;
  }
  SortByScore(root_scratch, root_scratch_scores, count);
  while (count > 0 && root_scratch_scores[count - 1] <= kDropThreshold) count--;
  if (count > 256) count = 256;  // no legal position has more; keep the list inside its table
  if (count > 0 && root_scratch_scores[0] > 1000000) root_scratch_scores[0] -= kLastPvBonus;

  if (count > 1 && root_scratch_scores[0] > root_scratch_scores[1] + 200) {
    const MoveWord first = root_scratch[0];
    const int recaptures = last_opponent_move && MoveTo(first) == MoveTo(last_opponent_move) &&
                           MoveCaptured(first) == MovePiece(last_opponent_move);
    if (recaptures || root_scratch_scores[0] < 100) easy_move = 1;
  }
  if (display_options & kDisplayPly1) {
    LogPrint(512, "%d moves at root\n", count);
    LogPrint(512, "        move   score\n");
    for (int i = 0; i < count; i++) {
      LogPrint(512, "%12s", FormatSanMove(block, root_scratch[i], 1, wtm));
      LogPrint(512, "%8d\n", root_scratch_scores[i]);
    }
  }
  root_table_flag = win_bound ? ComputeRootTableFlag(block, wtm, root_scratch, count) : 0;
  for (int i = 0; i < count; i++) {
    root_move_list[i].root_nodes = 0;
    root_move_list[i].root_move = root_scratch[i];
    root_move_list[i].root_status = 0;
  }
  root_move_count = count;
}

int RootSplitAllowed() {
  int first_untaken = -1;
  for (int i = 0; i < root_move_count; i++) {
    if (!(root_move_list[i].root_status & 0x80)) {
      first_untaken = i;
      break;
    }
  }
  if (first_untaken >= 0 && (root_move_list[first_untaken].root_status & 0x40)) return 0;
  if (root_score >= previous_root_score - 33) return 1;
  if (first_untaken > root_move_count / 3) return 1;
  return 0;
}

RootMoveEntry* FindRootMoveEntry(MoveWord move) {
  for (int i = 0; i < root_move_count; i++)
    if (root_move_list[i].root_move == move) return &root_move_list[i];
  return nullptr;
}

int SelectNextRootMove(SearchBlock* block, SearchBlock* print_block, int wtm) {
  // Only the main thread tests the time (the processor-time clock is its own) and prints.
  const int main_thread = print_block->thread_number == 0;
  if (main_thread) {
    time_stop_count += TimeIsUp(block, 1);
    PrintPendingVariation(print_block);
  }
  if (time_stop_count) return 0;
  if (root_move_count == 1 && iteration > 4 && !annotate_mode && !pondering && !book_move_search) {
    stop_search = 1;
    return 0;
  }
  // At a root split the other thread takes moves and moves a new best one to the front: the
  // list is read and marked under the root lock.
  AcquireLock(lock_root);
  int taken = 0;
  for (int i = 0; i < root_move_count; i++)
    if (root_move_list[i].root_status & 0x80) taken++;
  // The first move failed low: end the iteration so that the driver can widen the window.
  if (taken == 1 && (root_move_list[0].root_status & 0x80) && root_score == root_window_low &&
      !(root_move_list[0].root_status & 0x02)) {
    ReleaseLock(lock_root);
    return 0;
  }

  int index = -1;
  for (int i = 0; i < root_move_count; i++) {
    RootMoveEntry& entry = root_move_list[i];
    if (entry.root_status & 0x80) continue;
    const int move = int(entry.root_move);
    if ((forced_root_move > 0 && move != forced_root_move) ||
        (forced_root_move < 0 && move == -forced_root_move)) {
      entry.root_status |= 0x80;
      continue;
    }
    index = i;
    break;
  }
  if (index < 0) {
    ReleaseLock(lock_root);
    return 0;
  }
  root_move_list[index].root_status |= 0x80;
  const MoveWord move = root_move_list[index].root_move;
  block->root_move_index = index;
  block->searched_move[1] = move;
  ReleaseLock(lock_root);
  if (!main_thread) return 11;

  // The notation's text buffer is shared with the variation printer.
  AcquireLock(lock_io);
  snprintf(print_block->progress_text, sizeof print_block->progress_text, "%d/%d", index + 1,
           root_move_count);
  snprintf(print_block->root_move_san, sizeof print_block->root_move_san, "%s",
           FormatSanMove(print_block, move, 1, wtm));
  if (block->node_count > uint64_t(noise_level) && (display_options & kDisplayMoves)) {
    search_time_now = ReadTimer(clock_kind);
    printf(pondering ? "               %2i   %s%7s?  " : "               %2i   %s%7s*  ", iteration,
           FormatTime(unsigned(search_time_now - search_start_time)), print_block->progress_text);
    if (display_options & kDisplayMoveNum) {
      printf("%d. ", move_number);
      if (wtm != kWhite) printf("... ");
    }
    printf("%s      \r", print_block->root_move_san);
    fflush(stdout);
  }
  ReleaseLock(lock_io);
  return 11;
}

namespace {

// A new best move the helper found at a root split, waiting for the main thread to print it:
// printing reads the game state and the clock, which are the main thread's. Under lock_root;
// the flag lets a waiting main thread look without the lock.
struct PendingVariation {
  int value;
  PvRecord pv;
};
PendingVariation pending_variation;
std::atomic<int> pending_ready{0};

}  // namespace

int PendingVariationReady() {
  return pending_ready.load(std::memory_order_relaxed);
}

void PrintPendingVariation(SearchBlock* root_block) {
  if (!pending_ready.load(std::memory_order_relaxed)) return;
  // The printer reads the root list too: the lock is held throughout, as RecordRootBestMove does.
  AcquireLock(lock_root);
  if (pending_ready.exchange(0)) {
    search_time_now = ReadTimer(clock_kind);
    PrintVariation(root_block, 6, root_to_move, int(search_time_now - search_start_time),
                   pending_variation.value, pending_variation.pv);
  }
  ReleaseLock(lock_root);
}

// Called under lock_root: at a root split both threads record best moves.
void RecordRootBestMove(SearchBlock* block, int value, int beta) {
  const int main_thread = block->thread_number == 0;
  if (main_thread && (block->node_count > uint64_t(noise_level) || value > kMateThreshold ||
                      value < -kMateThreshold))
    output_started = 1;
  if (stop_search) return;
  best_move_iteration = iteration;
  const MoveWord move = block->searched_move[1];
  if (move && root_move_list[0].root_move != move) {
    for (int i = 1; i < root_move_count; i++) {
      if (root_move_list[i].root_move != move) continue;
      const RootMoveEntry best = root_move_list[i];
      for (int j = i; j > 0; j--) root_move_list[j] = root_move_list[j - 1];
      root_move_list[0] = best;
      easy_move = 0;
      break;
    }
  }
  if (value < beta && !main_thread) {
    pending_variation = PendingVariation{value, block->pv_stack[1]};
    pending_ready = 1;
  } else if (value < beta) {
    search_time_now = ReadTimer(clock_kind);
    // The variation is printed from the root, so the root move is taken back meanwhile.
    if (move) UndoMove(block, 1, move, root_to_move);
    PrintVariation(block, 6, root_to_move, int(search_time_now - search_start_time), value,
                   block->pv_stack[1]);
    if (move) ApplyMove(block, 1, move, root_to_move);
  } else if (block->pv_stack[1].pathl < 1 || block->pv_stack[1].pv_moves[1] != move) {
    PvRecord& pv = block->pv_stack[1];
    pv.pv_moves[1] = move;
    pv.pathl = 1;
    pv.pv_source = 0;
    pv.pv_depth = uint8_t(iteration);
  }
  block->pv_stack[0] = block->pv_stack[1];
  search_blocks[0]->pv_stack[0] = block->pv_stack[1];
}

int RootSearch(SearchBlock* block, int alpha, int beta, int wtm, int depth) {
  block->ply_in_check[2] = 0;
  block->ply_in_check[1] = int8_t(SideInCheck(block, wtm));
  block->next_status[1].phase = 11;
  int moves_handed_out = 0;
  int phase;
  while ((phase = SelectNextRootMove(block, block, wtm)) != 0) {
    block->ply_phase[1] = int8_t(phase);
    const MoveWord move = block->searched_move[1];
    const int first = moves_handed_out == 0;
    moves_handed_out++;
    ApplyMove(block, 1, move, wtm);
    int extension = 0;
    // Each move sets its own flag: ply 2 must not see the check of an earlier move.
    block->ply_in_check[2] = int8_t(SideInCheck(block, !wtm));
    if (block->ply_in_check[2]) {
      extension += ext_check;
      block->ext_check_count++;
    }
    if (MovePiece(move) == kPawn && pushpp_squares[MoveTo(move)]) {
      extension += ext_pushpp;
      block->ext_passed_pawn_count++;
    }
    if (extension > 60) extension = 60;
    const uint64_t nodes_before = block->node_count;
    const int d = depth - 60 + extension;
    auto search = [&](int a, int b) {
      return d >= 60 ? -AlphaBetaSearch(block, -b, -a, !wtm, d, 2, 1, 0)
                     : -QuiescenceSearch(block, -b, -a, !wtm, 2);
    };
    int value;
    if (first) {
      value = search(alpha, beta);
    } else {
      value = search(alpha, alpha + 1);
      if (!stop_search && value > alpha && value < beta) value = search(alpha, beta);
    }
    if (stop_search) {
      UndoMove(block, 1, move, wtm);
      return alpha;
    }
    AcquireLock(lock_root);
    if (RootMoveEntry* entry = FindRootMoveEntry(move))
      entry->root_nodes = block->node_count - nodes_before;
    if (value > alpha) {
      RecordRootBestMove(block, value, beta);
      if (value >= beta) {
        root_score = alpha;
        ReleaseLock(lock_root);
        UpdateHistoryAndKillers(block, 1, depth, wtm, move);
        UndoMove(block, 1, move, wtm);
        return value;
      }
      alpha = value;
    }
    root_score = alpha;
    ReleaseLock(lock_root);
    UndoMove(block, 1, move, wtm);

    if (max_threads > 1 && split_at_root && idle_thread_count != 0 && RootSplitAllowed()) {
      block->split_alpha = alpha;
      block->split_beta = beta;
      block->split_value = alpha;
      block->split_wtm = wtm;
      block->split_depth = depth;
      block->split_ply = 1;
      block->split_mate_threat = 0;
      block->split_recapture = 0;
      if (SplitSearch(block)) {
        PrintPendingVariation(block);
        if (stop_search || block->stop_flag) return 0;
        if (block->thread_number == 0 && IsInputPending()) ProcessInputDuringSearch(1);
        const int v = block->split_best;
        if (v > alpha) {
          if (v >= beta) {
            UpdateHistoryAndKillers(block, 1, depth, wtm, block->searched_move[1]);
            block->fail_highs++;
            return v;
          }
          alpha = v;
          break;
        }
      }
    }
  }
  if (stop_search || time_stop_count) return 0;
  if (moves_handed_out == 0) {
    const int value = block->ply_in_check[1] ? -32767 : draw_score[wtm];
    if (alpha <= value && value < beta) {
      for (int p = 0; p <= 1; p++) {
        block->pv_stack[p].pathl = 0;
        block->pv_stack[p].pv_source = 0;
        block->pv_stack[p].pv_depth = uint8_t(iteration);
      }
      block->searched_move[1] = 0;  // no root move is on the board
      AcquireLock(lock_root);
      RecordRootBestMove(block, value, beta);
      ReleaseLock(lock_root);
    }
    return value;
  }
  UpdateHistoryAndKillers(block, 1, depth, wtm, block->pv_stack[1].pv_moves[1]);
  return alpha;
}
