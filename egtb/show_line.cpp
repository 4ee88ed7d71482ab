// The "egtb" line display: best play by the tables from the game position, one move a step, the
// move marked "!" when it alone reaches its value; the position is left as it was found.
#include <cstring>
#include <string>

#include "board.h"
#include "driver.h"
#include "egtb.h"
#include "search.h"

namespace {

constexpr int kMostSteps = 1023;
// A remainder of up to 72 characters goes out whole, and a hard cut takes the same length.
constexpr size_t kLineLength = 72;
constexpr size_t kBreakFirst = 64, kBreakLast = 79;  // columns 65-80

// Everything a step changes in the block, kept to put back.
struct SavedBlock {
  BoardState pos;
  // Slots 0 to 2 cover the game's state at ply 0, the position played from at ply 1 and the one
  // after a trial move at ply 2.
  PlyState states[3];
  BoardState positions[3];
  uint64_t hash_keys[3];
  uint64_t pawn_keys[3];
};

SavedBlock Save(const SearchBlock* block) {
  SavedBlock saved;
  saved.pos = block->pos;
  for (int p = 0; p < 3; p++) {
    saved.states[p] = block->ply_states[p];
    saved.positions[p] = block->position_stack[p];
    saved.hash_keys[p] = block->hash_key_stack[p];
    saved.pawn_keys[p] = block->pawn_key_stack[p];
  }
  return saved;
}

void Restore(SearchBlock* block, const SavedBlock& saved) {
  block->pos = saved.pos;
  for (int p = 0; p < 3; p++) {
    block->ply_states[p] = saved.states[p];
    block->position_stack[p] = saved.positions[p];
    block->hash_key_stack[p] = saved.hash_keys[p];
    block->pawn_key_stack[p] = saved.pawn_keys[p];
  }
}

}  // namespace

// The blank at a cut gives way to the newline, while a hard cut drops nothing. With 100 characters
// left and blanks at offsets 60 and 70, the cut falls at 70 and the other 29 form the last line.
std::string EgtbWrapLine(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (text.size() - at > kLineLength) {
    // The first blank in columns 65-80; failing that the last blank before them, else a hard cut.
    size_t cut = std::string::npos;
    for (size_t i = at + kBreakFirst; i <= at + kBreakLast && i < text.size(); i++)
      if (text[i] == ' ') {
        cut = i;
        break;
      }
    if (cut == std::string::npos)
      for (size_t i = at + kBreakFirst; i > at; i--)
        if (text[i - 1] == ' ') {
          cut = i - 1;
          break;
        }
    if (cut == std::string::npos) {
      out.append(text, at, kLineLength);
      out += '\n';
      at += kLineLength;
      continue;
    }
    out.append(text, at, cut - at);
    out += '\n';
    at = cut + 1;
  }
  out.append(text, at, std::string::npos);
  out += '\n';
  return out;
}

// Prints nothing when the tables are not initialized, a side may still castle or the root has no
// table value.
void EgtbShowLine(SearchBlock* block, int wtm) {
  if (!egtb_initialized) return;
  const SavedBlock saved = Save(block);
  block->ply_states[1] = block->ply_states[0];
  const PlyState& root = block->ply_states[1];
  int value;
  if (root.castle_rights[0] > 0 || root.castle_rights[1] > 0 ||
      !EgtbLookupScore(block, 1, wtm, &value)) {
    Restore(block, saved);
    return;
  }
  const bool numbers = display_options & kDisplayMoveNum;
  char part[32];
  std::string text;
  if (numbers) {
    snprintf(part, sizeof(part), "%d.%s", move_number, wtm ? "" : " ...");
    text = part;
  }
  static uint64_t keys[kMostSteps + 1];
  int side = wtm, number = move_number;
  MoveWord moves[kMaxPseudoMoves];
  for (int step = 1; step <= kMostSteps; step++) {
    keys[step] = block->pos.hash_key;
    MoveWord* end = GenerateCaptureMoves(block, 1, side, moves);
    end = GenerateQuietMoves(block, 1, side, end);
    int best = -kInfinity, legal = 0;
    MoveWord best_move = 0;
    bool tied = false;
    for (MoveWord* m = moves; m < end; m++) {
      ApplyMove(block, 1, *m, side);
      // Read after the move, since the king itself may have moved.
      const int king = side ? block->pos.white_king : block->pos.black_king;
      if (IsSquareAttacked(block, king, !side)) {
        UndoMove(block, 1, *m, side);
        continue;
      }
      legal++;
      int v, reply;
      bool valued = true;
      // Bare kings take the draw score without a lookup. A looked-up value is from the opponent's
      // view, hence the minus sign.
      if (block->pos.TotalPieces == 2) {
        v = draw_score[side];
      } else {
        valued = EgtbLookupScore(block, 2, !side, &reply);
        v = -reply;
      }
      UndoMove(block, 1, *m, side);
      // A move without a value cannot be chosen but still counts in legal. The undo has to come
      // before this exit.
      if (!valued) continue;
      if (v > best) {
        best = v;
        best_move = *m;
        tied = false;
      } else if (v == best) {
        tied = true;
      }
    }
    // Still 0 when no move is legal or no legal move has a value.
    if (!best_move) break;
    if (numbers && step > 1 && side) {
      snprintf(part, sizeof(part), " %d.", number);
      text += part;
    }
    text += ' ';
    text += FormatSanMove(block, best_move, 1, side);
    // A forced move gets no mark, nor does one that shares the best value.
    if (text.find('#') == std::string::npos && legal > 1 && !tied) text += '!';
    ApplyMove(block, 1, best_move, side);
    // The state after the move comes down to ply 1, so the next step again needs only plies 1 and
    // 2.
    block->ply_states[1] = block->ply_states[2];
    if (!side) number++;
    side = !side;
    if (text.find('#') != std::string::npos) break;
    // A position seen before with the same side to move ends the line.
    bool repeated = false;
    // The position now reached would be keys[step + 1], so after step 4 it is compared with
    // keys[3] and keys[1].
    for (int j = step + 1 - 2; j >= 1 && !repeated; j -= 2)
      repeated = keys[j] == block->pos.hash_key;
    if (repeated) break;
  }
  Restore(block, saved);
  fputs(EgtbWrapLine(text).c_str(), stdout);
  fflush(stdout);
}
