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
    const BoardState& pos = block->pos;
    int material = wtm ? pos.material_evaluation : -pos.material_evaluation;
    int threshold = alpha - lazy_eval_margin2 - material;
    int opponent_pieces = wtm ? pos.black_pieces : pos.white_pieces;
    // Captures of men too small to matter (see the filter below) are not generated at all: the
    // filter would drop them.
    auto matters = [&](int value) {
      return value >= threshold || (opponent_pieces <= 12 && 100 * opponent_pieces - value <= 300);
    };
    Bitboard targets = wtm ? pos.black_occupied : pos.white_occupied;
    if (!matters(100)) {
      targets &= ~(wtm ? pos.b_pawn : pos.w_pawn);
      if (!matters(300)) {
        targets &= ~(wtm ? pos.b_knight | pos.b_bishop : pos.w_knight | pos.w_bishop);
        if (!matters(500)) {
          targets &= ~(wtm ? pos.b_rook : pos.w_rook);
          if (!matters(900)) targets &= ~(wtm ? pos.b_queen : pos.w_queen);
        }
      }
    }
    MoveWord* end = GenerateCapturesOf(block, ply, wtm, targets, start);
    const int key_room = int(sizeof(block->order_scores) / sizeof(block->order_scores[0]));
    // The captures are searched in the order of a stable sort by value, highest first. Most nodes
    // cut off on their first capture, so an exchange is worked out only when its capture could
    // come next: until then it counts as the captured man's value, which it cannot exceed.
    // A key holds twice the value, plus one while it stands for an exchange not yet worked out,
    // in bits 8 and up, and 255 - list index below them, so that equal values keep the list's
    // order and no two keys are equal. The keys stay in this frame: the children use the block's
    // order_scores. A list longer than the room (set-up positions only) gets every exchange at
    // once, so the room is filled with the same moves as ever.
    int32_t keys[key_room];
    const bool lazy = end - start <= key_room;
    // The enemy's pawns (and the squares from which they attack a square), and its knights.
    const Bitboard enemy_pawns = wtm ? pos.b_pawn : pos.w_pawn;
    const Bitboard* const pawn_attacked_from = wtm ? pawn_attacks_white : pawn_attacks_black;
    const Bitboard enemy_knights = wtm ? pos.b_knight : pos.w_knight;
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
        key = 2 * captured;
      } else if (moving == captured && threshold <= 0) {
        key = 2 * captured;
      } else if (moving - captured > 100 && (pawn_attacked_from[MoveTo(move)] & enemy_pawns)) {
        // A pawn retakes: the exchange is worth at most captured - moving + 100 (the pawn), a
        // loss, so it is dropped as working it out would drop it.
        continue;
      } else if (moving - captured > 300 && (knight_targets[MoveTo(move)] & enemy_knights)) {
        continue;
      } else if (lazy) {
        key = 2 * captured + 1;
      } else {
        key = ComputeStaticExchange(block, MoveFrom(move), MoveTo(move), wtm);
        if (key < 0) continue;
        key *= 2;
      }
      start[count] = move;
      keys[count] = key << 8 | (255 - count);
      count++;
    }
    block->list_end[ply] = start + count;

    // Insertion sort, highest key first (no two keys are equal).
    for (int i = 1; i < count; i++) {
      MoveWord move = start[i];
      int32_t key = keys[i];
      int j = i - 1;
      while (j >= 0 && keys[j] < key) {
        start[j + 1] = start[j];
        keys[j + 1] = keys[j];
        j--;
      }
      start[j + 1] = move;
      keys[j + 1] = key;
    }

    for (int i = 0; i < count;) {
      MoveWord move = start[i];
      if (keys[i] & 256) {
        // The exchange could come first: worked out, it is dropped when it loses or moves down to
        // its place, and the first capture left is looked at again.
        const int key = ComputeStaticExchange(block, MoveFrom(move), MoveTo(move), wtm);
        if (key < 0) {
          i++;
          continue;
        }
        const int32_t exact = (2 * key) << 8 | (keys[i] & 255);
        int j = i;
        for (; j + 1 < count && keys[j + 1] > exact; j++) {
          start[j] = start[j + 1];
          keys[j] = keys[j + 1];
        }
        start[j] = move;
        keys[j] = exact;
        continue;
      }
      i++;
      // The next capture's pawn slot loads while this one's subtree is searched.
      if (i < count) PrefetchPawnHashSlot(PawnKeyAfterMove(block, start[i], wtm));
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
