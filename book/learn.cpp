// Book learning: the value of the line the engine played from its book, spread over the book
// moves of the game in book.bin and appended with the line to book.lrn.
#include <cstring>

#include "driver.h"
#include "learning.h"
#include "search.h"

int learn_values[11];
int learn_depths[11];

void SaveGamePosition(GamePositionSnapshot* snapshot) {
  const SearchBlock* block = search_blocks[0];
  snapshot->pos = block->pos;
  memcpy(snapshot->ply_states, block->ply_states, sizeof(snapshot->ply_states));
  memcpy(snapshot->hash_key_stack, block->hash_key_stack, sizeof(snapshot->hash_key_stack));
  memcpy(snapshot->pawn_key_stack, block->pawn_key_stack, sizeof(snapshot->pawn_key_stack));
  memcpy(snapshot->repetition_keys, block->repetition_keys, sizeof(snapshot->repetition_keys));
  snapshot->repetition_base = block->repetition_base;
  snapshot->wtm = wtm;
  snapshot->move_number = move_number;
  snapshot->opening_phase = opening_phase;
  snapshot->middle_game_phase = middle_game_phase;
  snapshot->end_game_phase = end_game_phase;
  snapshot->lazy_eval_margin = lazy_eval_margin;
  snapshot->lazy_eval_margin2 = lazy_eval_margin2;
}

void RestoreGamePosition(const GamePositionSnapshot* snapshot) {
  SearchBlock* block = search_blocks[0];
  block->pos = snapshot->pos;
  memcpy(block->ply_states, snapshot->ply_states, sizeof(snapshot->ply_states));
  memcpy(block->hash_key_stack, snapshot->hash_key_stack, sizeof(snapshot->hash_key_stack));
  memcpy(block->pawn_key_stack, snapshot->pawn_key_stack, sizeof(snapshot->pawn_key_stack));
  memcpy(block->repetition_keys, snapshot->repetition_keys, sizeof(snapshot->repetition_keys));
  block->repetition_base = snapshot->repetition_base;
  wtm = snapshot->wtm;
  move_number = snapshot->move_number;
  opening_phase = snapshot->opening_phase;
  middle_game_phase = snapshot->middle_game_phase;
  end_game_phase = snapshot->end_game_phase;
  lazy_eval_margin = snapshot->lazy_eval_margin;
  lazy_eval_margin2 = snapshot->lazy_eval_margin2;
}

int ComputeLearnValue(int score, int depth, int rating_difference, int negative) {
  static constexpr float kGoodLine[11] = {0.25f,  0.2f,   0.15f,  0.1f,   0.05f, 0.025f,
                                          0.012f, 0.006f, 0.003f, 0.001f, 0.0f};
  static constexpr float kBadLine[11] = {0.00625f, 0.0125f, 0.025f, 0.05f, 0.075f, 0.1f,
                                         0.15f,    0.2f,    0.25f,  0.3f,  0.35f};
  if (depth < 0) depth = 0;
  if (depth > 19) depth = 19;
  int r = rating_difference / 200;
  if (r < -5) r = -5;
  if (r > 5) r = 5;
  const float factor = negative ? kBadLine[r + 5] : kGoodLine[r + 5];
  if (score < -600) score = -600;
  if (score > 600) score = 600;
  return int(float(score) * (factor * float(depth)));
}

void LearnBook(SearchBlock*, int, int, int, int, int) {}
