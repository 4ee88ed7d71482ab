// The node search below the root: principal-variation alpha-beta with the hash
// probe, null move, internal iterative deepening, extensions and the
// split-point hand-over.
#include "driver.h"
#include "search.h"

// Searches a node with scores from the side to move's view, negated between plies. AlphaBetaSearch
// first tries to finish without a move loop (repetition, hash entry, endgame table, null move),
// then plays moves in turn, lets MoveExtension adjust their depth and goes down through
// SearchChild. The path lives in the block's per-ply arrays, so ply - 1 must be filled before a
// node is entered. Once a stop flag is up, returned scores mean nothing: test Stopped before using
// or storing one.
std::atomic<int> null_depth_min{180};
std::atomic<int> null_depth_max{240};
std::atomic<int> ext_check{60};
std::atomic<int> ext_onerep{45};
std::atomic<int> ext_pushpp{45};
std::atomic<int> ext_recapture{45};
std::atomic<int> ext_mate{45};
int time_check_interval = 10000;
// Each on its own cache line: the countdown is written all the time, the flags
// are read at every node.
OwnCacheLine<int> time_check_countdown{10000};
OwnCacheLine<int> stop_search{0};
std::atomic<int> time_stop_count{0};

// Ranks 2 and 7: a pawn arriving there is one step from promotion.
const int8_t pushpp_squares[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 1, 1, 1, 1, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

inline int Stopped(const SearchBlock* block) {
  return stop_search.load(std::memory_order_relaxed) ||
         block->stop_flag.load(std::memory_order_relaxed);
}

inline int KingSquare(const SearchBlock* block, int side) {
  return side ? block->pos.white_king : block->pos.black_king;
}

// Every time_check_interval nodes, counted over all threads: input and the
// clock. 1 when time is up.
int TimeTest(SearchBlock* block, int ply) {
  block->node_count++;
  if (block->thread_number != 0 && move_count_request.load(std::memory_order_relaxed))
    AnswerMoveCounts(block);
  // Fires at or below zero: the threads step over the exact zero in batches.
  if (CountDownNode() > 0) return 0;
  // Only the main thread tests: input is its own, and so is the processor-time
  // clock the search started with. The helper leaves the countdown run out for
  // it; a main thread waiting at a split point tests there.
  if (block->thread_number != 0) return 0;
  time_check_countdown.store(time_check_interval, std::memory_order_relaxed);
  if (IsInputPending()) ProcessInputDuringSearch(ply);
  if (TimeIsUp(block, 0)) {
    time_stop_count.fetch_add(1);
    stop_search.store(1);
    return 1;
  }
  return 0;
}

inline int SearchChild(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply,
                       int recapture) {
  // One ply is 60: a node at depth 60 without extension passes 0 and its child is quiescence,
  // while depth 120 still gives the child a full search.
  if (depth >= 60)
    return -AlphaBetaSearch(block, -beta, -alpha, !wtm, depth, ply + 1, 1, recapture);
  return -QuiescenceSearch(block, -beta, -alpha, !wtm, ply + 1);
}

}  // namespace

namespace {

// MoveExtension, inline in the node search's move loop.
[[gnu::always_inline]] inline int ExtensionOf(SearchBlock* block, int ply, int wtm, MoveWord move,
                                              int mate_threat, int recapture,
                                              int first_in_check_with_one_reply,
                                              int* child_recapture) {
  int extension = 0;
  *child_recapture = 0;
  if (mate_threat) {
    extension += ext_mate;
    block->ext_mate_threat_count++;
  }
  int gives_check = MoveGivesCheck(block, wtm, move);
  block->ply_in_check[ply + 1] = int8_t(gives_check);
  if (gives_check) {
    extension += ext_check;
    block->ext_check_count++;
  }
  MoveWord previous = block->searched_move[ply - 1];
  if (!mate_threat && !gives_check && !recapture && MoveCaptured(previous) &&
      MoveTo(move) == MoveTo(previous) &&
      (piece_values[MoveCaptured(previous)] == piece_values[MoveCaptured(move)] ||
       MovePromote(previous))) {
    extension += ext_recapture;
    block->ext_recapture_count++;
    *child_recapture = 1;
  }
  if (MovePiece(move) == kPawn && pushpp_squares[MoveTo(move)]) {
    extension += ext_pushpp;
    block->ext_passed_pawn_count++;
  }
  if (first_in_check_with_one_reply) {
    extension += ext_onerep;
    block->ext_one_reply_count++;
  }
  if (extension > 60) extension = 60;
  // Far beyond the nominal depth extensions fade out, so the path cannot run
  // away.
  if (ply > 2 * iteration) {
    if (ply > 4 * iteration)
      extension = 0;
    else
      extension = extension * (4 * iteration - ply) / (2 * iteration);
  }
  return extension;
}

}  // namespace

int MoveExtension(SearchBlock* block, int ply, int wtm, MoveWord move, int mate_threat,
                  int recapture, int first_in_check_with_one_reply, int* child_recapture) {
  return ExtensionOf(block, ply, wtm, move, mate_threat, recapture, first_in_check_with_one_reply,
                     child_recapture);
}

int AlphaBetaSearch(SearchBlock* block, int alpha, int beta, int wtm, int depth, int ply,
                    int do_null, int recapture) {
  if (TimeTest(block, ply)) return 0;
  if (ply >= 64) return beta;

  if (DetectSearchRepetition(block, ply)) {
    int value = draw_score[wtm];
    if (value < beta) EndVariation(block, ply, 0, iteration);
    return value;
  }

  // A null move searched to full depth probes at once: its bucket loads along with this one's.
  if (do_null && depth >= null_depth_min + 60) {
    const int ep = block->ply_states[ply].ep_square;
    const uint64_t key = ep ? block->pos.hash_key ^ ep_square_keys[ep] : block->pos.hash_key;
    PrefetchHashBucket(wtm ? ~key : key);
  }

  int threat = 0;
  switch (ProbeHashEntry(block, ply, depth, wtm, &alpha, &beta, &threat)) {
    case 3:
      if (alpha < beta) EndVariation(block, ply, 1, iteration);
      return alpha;
    case 5:
      if (alpha < beta) EndVariation(block, ply, 2, iteration);
      return alpha;
    case 1:
      return beta;
    case 2:
      return alpha;
    case 4:
      do_null = 0;
      break;
    default:
      break;
  }

  const BoardState& pos = block->pos;
  const PlyState& state = block->ply_states[ply];
  MoveWord into = block->searched_move[ply - 1];
  // Tables know nothing of castling: both sides must have lost their rights.
  if (ply <= iteration && pos.TotalPieces <= egtb_piece_limit && state.castle_rights[0] <= 0 &&
      state.castle_rights[1] <= 0 && (MoveCaptured(into) || MovePromote(into) || ply < 3)) {
    block->egtb_probe_count++;
    int value;
    if (egtb_search_probe(block, ply, wtm, &value)) {
      block->egtb_hit_count++;
      if (value > kMateThreshold || value < -kMateThreshold) {
        value += value <= 0 ? ply : 1 - ply;
      } else if (value == 0) {
        value = draw_score[wtm];
        if (pos.material_evaluation > 0) value += wtm ? 1 : -1;
        if (pos.material_evaluation < 0) value += wtm ? -1 : 1;
      }
      if (value < beta) EndVariation(block, ply, 2, iteration);
      block->pv_stack[ply].pathl = 0;  // the entry carries no move
      StoreHashEntry(block, ply, kHashTableDepth, wtm, kHashExact, value, threat);
      return value;
    }
  }

  // The hash move is searched first, mostly after a null-move search: its bucket has time to come.
  if (block->table_move[ply])
    PrefetchHashBucket(ChildKeyAfterMove(block, ply, block->table_move[ply], wtm));

  block->ply_in_check[ply + 1] = 0;
  block->list_end[ply] = block->list_end[ply - 1];
  if (block->move_buffer + kMoveBufferSize - block->list_end[ply - 1] < move_list_room)
    return QuiescenceSearch(block, alpha, beta, wtm, ply);
  const int pieces = wtm ? pos.white_pieces : pos.black_pieces;
  const int in_check = block->ply_in_check[ply];

  if (do_null && !in_check && pieces != 0 && (pieces > 5 || depth < 420)) {
    int reduction = (depth > 360 && pieces > 8) ? null_depth_max : null_depth_min;
    if (reduction != 0) {
      block->searched_move[ply] = 0;
      block->ply_phase[ply] = 0;
      PlyState& next = block->ply_states[ply + 1];
      next = block->ply_states[ply];
      if (next.fifty_count < 255) next.fifty_count++;
      uint64_t saved_key = block->pos.hash_key;
      if (next.ep_square) {
        block->pos.hash_key ^= ep_square_keys[next.ep_square];
        next.ep_square = 0;
      }
      if (depth - reduction >= 60) PrefetchHashBucket(TranspositionKey(block, !wtm));
      int value;
      if (depth - reduction < 60)
        value = -QuiescenceSearch(block, -beta, 1 - beta, !wtm, ply + 1);
      else
        value = -AlphaBetaSearch(block, -beta, 1 - beta, !wtm, depth - reduction, ply + 1, 0, 0);
      block->pos.hash_key = saved_key;
      if (Stopped(block)) return 0;
      if (value >= beta) {
        StoreHashEntry(block, ply, depth, wtm, kHashLower, value, threat);
        return value;
      }
      if (value == ply - 32766) threat = 1;
    }
  }

  block->next_status[ply].phase = 1;

  // Internal iterative deepening, only on the principal variation (the root
  // window).
  int on_root_window = (ply & 1) ? (alpha == root_window_low && beta == root_window_high)
                                 : (alpha == -root_window_high && beta == -root_window_low);
  if (block->table_move[ply] == 0 && do_null && depth >= 180 && on_root_window) {
    block->searched_move[ply] = 0;
    int value = AlphaBetaSearch(block, alpha, beta, wtm, depth - 120, ply, 1, 0);
    if (value <= alpha)
      value = AlphaBetaSearch(block, -kMateScore, beta, wtm, depth - 120, ply, 1, 0);
    if (Stopped(block)) return 0;
    if (value >= beta)
      block->table_move[ply] = block->searched_move[ply];
    else if (block->pv_stack[ply - 1].pathl >= ply)
      block->table_move[ply] = block->pv_stack[ply - 1].pv_moves[ply];
    block->list_end[ply] = block->list_end[ply - 1];
    block->next_status[ply].phase = 1;
  }

  const int original_alpha = alpha;
  int searched = 0;
  for (;;) {
    int phase = in_check ? SelectNextEvasion(block, ply, wtm) : SelectNextMove(block, ply, wtm);
    block->ply_phase[ply] = int8_t(phase);
    if (phase == 0) break;
    MoveWord move = block->searched_move[ply];
    // The next sibling's bucket (and, where the children evaluate, its pawn slot) loads while
    // this move's subtree is searched.
    if (const MoveWord next = PeekNextMove(block, ply)) {
      PrefetchHashBucket(ChildKeyAfterMove(block, ply, next, wtm));
      if (depth < 120) PrefetchPawnHashSlot(PawnKeyAfterMove(block, next, wtm));
    }
    ApplyMove(block, ply, move, wtm);
    // Asked for every child, before the legality test: the last plies probe most, and only the
    // extension decides there whether the child is a full node; waiting costs more than asking.
    PrefetchHashBucket(TranspositionKey(block, !wtm));
    PrefetchPawnSlotOfChild(block);
    if (!in_check && MoveLeavesKingAttacked(block, wtm, move)) {
      block->node_count++;
      UndoMove(block, ply, move, wtm);
      continue;
    }
    int one_reply =
        searched == 0 && in_check && block->list_end[ply] - block->list_end[ply - 1] == 1;
    int child_recapture;
    int extension =
        ExtensionOf(block, ply, wtm, move, threat, recapture, one_reply, &child_recapture);
    int new_depth = depth - 60 + extension;
    int value;
    if (searched == 0) {
      value = SearchChild(block, alpha, beta, wtm, new_depth, ply, child_recapture);
    } else {
      value = SearchChild(block, alpha, alpha + 1, wtm, new_depth, ply, child_recapture);
      if (value > alpha && value < beta && !Stopped(block))
        value = SearchChild(block, alpha, beta, wtm, new_depth, ply, child_recapture);
    }
    if (Stopped(block)) {
      UndoMove(block, ply, move, wtm);
      return 0;
    }
    if (value >= beta) {
      UpdateHistoryAndKillers(block, ply, depth, wtm, move);
      UndoMove(block, ply, move, wtm);
      StoreHashEntry(block, ply, depth, wtm, kHashLower, value, threat);
      block->fail_highs++;
      if (searched == 0) block->first_move_fail_highs++;
      return value;
    }
    if (value > alpha) alpha = value;
    searched++;
    UndoMove(block, ply, move, wtm);

    // Hand the rest of the node to idle threads (never with one search thread).
    if (max_threads > 1 && idle_thread_count.load(std::memory_order_relaxed) != 0 &&
        depth >= min_thread_depth.load(std::memory_order_relaxed)) {
      block->split_alpha = alpha;
      block->split_beta = beta;
      block->split_value = alpha;
      block->split_wtm = wtm;
      block->split_depth = depth;
      block->split_ply = ply;
      block->split_mate_threat = threat;
      block->split_recapture = recapture;
      if (SplitSearch(block)) {
        if (Stopped(block)) return 0;
        if (block->thread_number == 0 && IsInputPending()) ProcessInputDuringSearch(ply);
        int best = block->split_best;
        if (best <= alpha) continue;
        if (best >= beta) {
          UpdateHistoryAndKillers(block, ply, depth, wtm, block->searched_move[ply]);
          StoreHashEntry(block, ply, depth, wtm, kHashLower, best, threat);
          block->fail_highs++;
          return best;
        }
        alpha = best;
        break;
      }
    }
  }

  if (searched == 0) {
    int value =
        IsSquareAttacked(block, KingSquare(block, wtm), !wtm) ? ply - kMateScore : draw_score[wtm];
    if (alpha <= value && value < beta) EndVariation(block, ply, 0, iteration);
    return value;
  }
  if (alpha == original_alpha) {
    StoreHashEntry(block, ply, depth, wtm, kHashUpper, alpha, threat);
    return alpha;
  }
  BackUpVariation(block, ply);
  UpdateHistoryAndKillers(block, ply, depth, wtm, block->pv_stack[ply].pv_moves[ply]);
  StoreHashEntry(block, ply, depth, wtm, kHashExact, alpha, threat);
  return alpha;
}
