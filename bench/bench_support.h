// Shared by the search benchmarks: engine start-up, and one search of a position to a fixed depth
// from empty tables, so that repeated runs do the same work.
#pragma once

#include <cstdint>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "search.h"

struct BenchPosition {
  const char* fen;
  int depth;
};

struct BenchResult {
  int time;  // centiseconds of wall time
  int cpu;   // processor time of all threads, percent of the wall time
  uint64_t nodes;
  MoveWord move;
  int score;
};

// The search blocks, the start-up tables and the hash tables: the small ones of a fresh program,
// or (game_tables) those of a real game ("hash 48M", "hashp 1536K"), which deep searches need.
inline int InitializeBenchEngine(int game_tables) {
  for (int i = 0; i < kMaxBlocks; i++) {
    search_blocks[i] = AllocateSearchBlock();
    if (!search_blocks[i]) return 0;
    search_blocks[i]->in_use = i == 0;
  }
  SearchBlock* block = search_blocks[0];
  block->split_ply = 1;
  InitializeStartupTables();
  SetStartPosition(&block->ply_states[0]);
  block->list_end[0] = block->move_buffer;
  block->list_end[1] = block->move_buffer;
  if (game_tables) {
    hash_bucket_count = uint64_t(1) << 20;
    pawn_hash_entries = uint64_t(1) << 16;
  }
  display_options = 0;
  fixed_move_time = 90000;
  test_mode = 1;
  return AllocateHashTables();
}

// Sets up a FEN in the main block; 0 when it is refused.
inline int SetBenchPosition(const char* fen) {
  char words[kArgWordCount][kArgWordSize];
  const int count = TokenizeLine(fen, words, " ");
  return SetPositionFromFen(&search_blocks[0]->ply_states[0], count, words, 0);
}

// One search to the given depth from empty tables, history and killers; 0 when the FEN is refused.
inline int SearchBenchPosition(const char* fen, int depth, BenchResult* result) {
  SearchBlock* block = search_blocks[0];
  if (!SetBenchPosition(fen)) return 0;
  search_depth_limit = depth < 1 ? 1 : depth;
  ClearHashTables();
  std::memset(history_white, 0, sizeof history_white);
  std::memset(history_black, 0, sizeof history_black);
  for (auto& pair : block->killer_moves) pair[0] = pair[1] = 0;
  last_pv.pathl = 0;
  last_pv.pv_depth = 0;
  block->ply_states[1] = block->ply_states[0];
  lazy_eval_margin = 200;
  lazy_eval_margin2 = 300;
  const int side = wtm;
  const int64_t start = ReadTimer(1);
  thinking = 1;
  result->score = IterativeSearch(side, 1, 0);
  thinking = 0;
  result->time = int(ReadTimer(1) - start);
  result->nodes = block->node_count;
  result->cpu = cpu_percent;
  result->move = block->pv_stack[0].pv_moves[1];
  return 1;
}

// The move in SAN for the position of fen (a static buffer), "-" for none.
inline const char* BenchMoveText(const char* fen, MoveWord move) {
  if (!move || !SetBenchPosition(fen)) return "-";
  return FormatSanMove(search_blocks[0], move, 1, wtm);
}
