// The capture search below the horizon: stand pat on the static evaluation,
// then the captures and queen promotions that can still matter, best first.
#include "board.h"
#include "driver.h"
#include "evaluate.h"
#include "search.h"

int QuiescenceSearch(SearchBlock* block, int alpha, int beta, int wtm, int ply) {
  if (ply >= 64) return beta;
  block->node_count++;
  block->list_end[ply] = block->list_end[ply - 1];
  CountDownNode();

  const int original_alpha = alpha;
  int value = EvaluatePosition(block, ply, wtm, alpha, beta);
  if (value > alpha) {
    if (value >= beta) return value;
    alpha = value;
    PvRecord& pv = block->pv_stack[ply];
    pv.pv_source = 0;
    pv.pathl = uint8_t(ply - 1);
    pv.pv_depth = uint8_t(iteration);
  }

  MoveWord* start = block->list_end[ply - 1];
  if (block->move_buffer + kMoveBufferSize - start >= move_list_room) {
    MoveWord* end = GenerateCaptureMoves(block, ply, wtm, start);
    const BoardState& pos = block->pos;
    int material = wtm ? pos.material_evaluation : -pos.material_evaluation;
    int threshold = alpha - lazy_eval_margin2 - material;
    int opponent_pieces = wtm ? pos.black_pieces : pos.white_pieces;
    const int key_room = int(sizeof(block->order_scores) / sizeof(block->order_scores[0]));
    int count = 0;
    for (MoveWord* m = start; m < end && count < key_room; m++) {
      MoveWord move = *m;
      int captured = piece_values[MoveCaptured(move)];
      int gain = piece_values[MovePromote(move)] + captured;
      // Futile captures are dropped unless they strip the opponent down to a
      // minor piece.
      if (gain < threshold && !(opponent_pieces <= 12 && 100 * opponent_pieces - captured <= 300))
        continue;
      if (MoveCaptured(move) == kKing) return beta;
      int moving = piece_values[MovePiece(move)];
      int key;
      if (moving < captured) {
        key = captured;
      } else if (moving == captured && threshold <= 0) {
        key = captured;
      } else {
        key = ComputeStaticExchange(block, MoveFrom(move), MoveTo(move), wtm);
        if (key < 0) continue;
      }
      start[count] = move;
      block->order_scores[count] = key;
      count++;
    }
    block->list_end[ply] = start + count;

    // Stable insertion sort, highest key first.
    for (int i = 1; i < count; i++) {
      MoveWord move = start[i];
      int32_t key = block->order_scores[i];
      int j = i - 1;
      while (j >= 0 && block->order_scores[j] < key) {
        start[j + 1] = start[j];
        block->order_scores[j + 1] = block->order_scores[j];
        j--;
      }
      start[j + 1] = move;
      block->order_scores[j + 1] = key;
    }

    for (int i = 0; i < count; i++) {
      MoveWord move = start[i];
      // The next capture's pawn slot loads while this one's subtree is searched.
      if (i + 1 < count) PrefetchPawnHashSlot(PawnKeyAfterMove(block, start[i + 1], wtm));
      block->searched_move[ply] = move;
      ApplyMove(block, ply, move, wtm);
      PrefetchPawnSlotOfChild(block);
      value = -QuiescenceSearch(block, -beta, -alpha, !wtm, ply + 1);
      UndoMove(block, ply, move, wtm);
      if (value > alpha) {
        if (value >= beta) return value;
        alpha = value;
      }
      if (block->stop_flag.load(std::memory_order_relaxed)) return 0;
    }
  }

  if (alpha != original_alpha) BackUpVariation(block, ply);
  return alpha;
}
