// Shared set-up for the evaluation tests: a position from FEN text on block 0
// with the root tables built for a chosen program side, its colour-mirrored
// twin, and neutral settings.
#pragma once

#include <string>

#include "evaluate.h"
#include "fen_position.h"
#include "search_fixture.h"

namespace eval_test {

inline void InitializeEvaluationOnce() {
  static bool done = false;
  search_test::InitializeTablesOnce();
  if (done) return;
  done = true;
  InitializeBlackSquareTables();
  BuildPawnSquareValues();
  search_test::UseHashTables(8);
}

// The settings at load, with the terms that favour the program's side off.
inline void NeutralSettings() {
  root_bias_terms = 0;
  eval_asymmetry = 0;
  king_safety_scale = 100;
  tropism_scale = 100;
  blocked_pawn_scale = 100;
  passed_pawn_scale = 100;
  pawn_scale = 100;
  computer_opponent = 0;
  draw_score[0] = draw_score[1] = 0;
}

// The load-time values, restored after each test so that other tests see them.
inline void LoadSettings() {
  NeutralSettings();
  root_bias_terms = 1;
  eval_asymmetry = -40;
}

// Every evaluation test starts from the neutral settings and an empty pawn table: other tests
// swap the tables behind the engine's back, so entries stored under other settings may be left.
class EvaluationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeEvaluationOnce();
    NeutralSettings();
    ClearPawnHashTable();
  }
  void TearDown() override { LoadSettings(); }
};

// Sets the position and builds the root tables as a search for program_side
// would (-1: the program plays the side to move); returns the side to move.
inline int SetUpEvaluation(const char* fen, int program_side = -1) {
  InitializeEvaluationOnce();
  const int side = search_test::SetPosition(fen);
  lazy_eval_margin = 200;
  lazy_eval_margin2 = 300;
  const int saved_display = display_options, saved_test_mode = test_mode;
  display_options = 0;
  test_mode = 1;
  root_to_move = program_side < 0 ? side : program_side;
  PrepareRootEvaluation(search_blocks[0], root_to_move);
  display_options = saved_display;
  test_mode = saved_test_mode;
  return side;
}

// The score from the side to move's view, with a window that never takes the
// lazy exit.
inline int EvaluateFen(const char* fen, int program_side = -1) {
  const int side = SetUpEvaluation(fen, program_side);
  return EvaluatePosition(search_blocks[0], 1, side, -99999, 99999);
}

using ::MirrorFen;

}  // namespace eval_test
