// Rules the game turn applies after every move: draws by rule, draws by material, and charging a
// move's time to a clock.
#include <climits>
#include <cstdint>

#include "driver.h"

int GameDrawByRule(const SearchBlock* block) {
  if (block->ply_states[0].fifty_count > 99) return 2;
  // Keys of the same side to move lie two apart; the current position is stored at the base.
  int count = 0;
  for (int i = block->repetition_base; i >= 0; i -= 2)
    count += block->repetition_keys[i] == block->pos.hash_key;
  return count == 3 ? 1 : 0;  // a fourth occurrence was announced already
}

int MaterialDraw(const SearchBlock* block, int value) {
  const BoardState& p = block->pos;
  if (p.white_pawns || p.black_pawns || value != draw_score[wtm]) return 0;
  const int w = p.white_pieces, b = p.black_pieces;
  if (w < 5 && b < 5) return 2;
  if (w == 5 || w > 6 || b == 5 || b > 6) return 0;
  if (w == 6 && !p.w_bishop && p.material_evaluation > 0) return 2;
  if (b == 6 && !p.b_bishop && p.material_evaluation < 0) return 2;
  return w == b ? 1 : 0;
}

int NoMatePossible(const SearchBlock* block) {
  const BoardState& p = block->pos;
  if (p.w_pawn | p.b_pawn | p.w_rook | p.b_rook | p.w_queen | p.b_queen) return 0;
  const Bitboard knights = p.w_knight | p.b_knight;
  const Bitboard bishops = p.w_bishop | p.b_bishop;
  const int minors = CountSetBits(knights | bishops);
  if (minors <= 1) return 1;
  // Only bishops, all on squares of one colour.
  if (knights) return 0;
  return !(bishops & light_squares) || !(bishops & dark_squares);
}

namespace {

// Clocks may stand near the largest int ("time", "otim" take any number): additions saturate.
int AddToClock(int clock, int time) {
  const int64_t sum = int64_t(clock) + int64_t(time);
  return sum > INT_MAX ? INT_MAX : sum < 0 ? 0 : int(sum);
}

}  // namespace

void UpdateClocksAfterMove(int time_used, int opponent_flag) {
  if (time_used < 0) time_used = 0;
  if (opponent_flag) {
    opponent_time_left -= time_used < opponent_time_left ? time_used : opponent_time_left;
    if (increment) opponent_time_left = AddToClock(opponent_time_left, increment);
    return;
  }
  engine_time_left -= time_used < engine_time_left ? time_used : engine_time_left;
  moves_to_control--;
  if (moves_to_control <= 0) {
    if (sudden_death == 2) sudden_death = 1;
    // A control of no moves would leave the count at 0 and the next control never reached.
    moves_to_control = secondary_moves > 0 ? secondary_moves : 1;
    opponent_time_left = AddToClock(opponent_time_left, secondary_time);
    engine_time_left = AddToClock(engine_time_left, secondary_time);
    LogPrint(4095, "time control reached\n");
  }
  if (increment) engine_time_left = AddToClock(engine_time_left, increment);
}
