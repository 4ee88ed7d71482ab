// Shared by the root and two-thread search tests: the engine started once with all its blocks and
// its own hash tables, quiet settings put back after each test, positions through the engine's FEN
// reader, and a fresh state for searches that must repeat exactly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "board.h"
#include "driver.h"
#include "fen_position.h"
#include "search.h"

// Start-up tables, the blocks and the hash tables, once for the whole test program.
inline void InitializeEngineOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int i = 0; i < kMaxBlocks; i++) {
    if (!search_blocks[i]) search_blocks[i] = AllocateSearchBlock();
    search_blocks[i]->in_use = i == 0;
  }
  SearchBlock* block = search_blocks[0];
  block->split_ply = 1;
  InitializeStartupTables();
  block->list_end[0] = block->move_buffer;
  block->list_end[1] = block->move_buffer;
  AllocateHashTables();
}

// The search settings a test may change, put back after each test.
class EngineSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeEngineOnce();
    saved_display = display_options;
    display_options = 0;
    search_depth_limit = 0;
    search_node_limit = 0;
    fixed_move_time = 0;
    forced_root_move = 0;
    last_value = 0;
    last_mate_score = 0;
    last_opponent_move = 0;
    post_mode = 0;
    kibitz_mode = 0;
    move_number = 1;
    test_mode = 1;  // no hash clearing messages from the root set-up
    thinking = 0;
    pondering = 0;
    puzzling = 0;
    analyze_mode = 0;
    annotate_mode = 0;
    book_move_search = 0;
    ics_mode = 0;
    output_started = 0;
    noise_level = 100000;
    draw_score[0] = draw_score[1] = 0;  // a search before sets them from its side and setting
    block = search_blocks[0];
  }
  void TearDown() override {
    display_options = saved_display;
    search_depth_limit = 0;
    fixed_move_time = 0;
    forced_root_move = 0;
    test_mode = 0;
    noise_level = 100000;
    output_started = 0;
    max_threads = 0;
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
  }

  void SetUpFen(const char* fen) {
    ASSERT_EQ(ReadFenOnMainBlock(fen), 1) << fen;
    block->ply_states[1] = block->ply_states[0];
  }

  // Empty tables, history and killers and no earlier variation, as the benchmark starts each
  // search, to the given depth from the position at ply 0.
  void PrepareFreshSearch(int depth) {
    ClearHashTables();
    memset(history_white, 0, sizeof history_white);
    memset(history_black, 0, sizeof history_black);
    memset(block->killer_moves, 0, sizeof block->killer_moves);
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
    search_depth_limit = depth;
    lazy_eval_margin = 200;
    lazy_eval_margin2 = 300;
    block->ply_states[1] = block->ply_states[0];
  }

  // A search to a fixed depth from empty tables, as the benchmark runs it, but as the program's
  // own search: the move time a test sets applies.
  int ThinkToDepth(int depth) {
    PrepareFreshSearch(depth);
    thinking = 1;
    const int value = IterativeSearch(wtm, 1, 0);
    thinking = 0;
    return value;
  }

  SearchBlock* block = nullptr;
  int saved_display = 0;
};
