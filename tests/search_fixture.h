// Shared set-up for the search tests: start-up tables, a position from FEN text
// on block 0, small hash tables, and settings that keep the time test out of
// the way.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "evaluate.h"
#include "search.h"

namespace search_test {

inline void InitializeTablesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!search_blocks[0]) search_blocks[0] = AllocateSearchBlock();
  InitializeStartupTables();
  InitializeBlackSquareTables();
}

// Small tables owned by the tests (2^bucket_log2 buckets, 2^10 pawn entries).
inline void UseHashTables(int bucket_log2) {
  static void* buckets = nullptr;
  static void* pawns = nullptr;
  std::free(buckets);
  std::free(pawns);
  hash_bucket_count = uint64_t(1) << bucket_log2;
  hash_log2 = bucket_log2;
  hash_index_mask = hash_bucket_count - 1;
  buckets = std::aligned_alloc(64, hash_bucket_count * sizeof(TranspositionBucket));
  hash_table = static_cast<TranspositionBucket*>(buckets);
  pawn_hash_entries = 1024;
  pawn_hash_log2 = 10;
  pawn_hash_mask = pawn_hash_entries - 1;
  pawns = std::aligned_alloc(64, pawn_hash_entries * sizeof(PawnScoreEntry));
  pawn_hash_table = static_cast<PawnScoreEntry*>(pawns);
  ClearHashTables();
}

// Sets block 0 to the position of a FEN text (board, side, castling, en
// passant, fifty-move count) and makes it ready for a search from ply 1;
// returns the side to move.
inline int SetPosition(const char* fen) {
  InitializeTablesOnce();
  SearchBlock* block = search_blocks[0];
  std::memset(block->pos.board, 0, sizeof(block->pos.board));
  int rank = 7, file = 0;
  const char* c = fen;
  for (; *c && *c != ' '; c++) {
    if (*c == '/') {
      rank--;
      file = 0;
    } else if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else {
      static const char letters[] = "pnkbrq";
      static const int codes[] = {kPawn, kKnight, kKing, kBishop, kRook, kQueen};
      int lower = *c | 0x20;
      const char* at = std::strchr(letters, lower);
      int code = at ? codes[at - letters] : 0;
      block->pos.board[MakeSquare(file, rank)] = int8_t(*c == lower ? -code : code);
      file++;
    }
  }
  int side = 1;
  while (*c == ' ') c++;
  if (*c == 'b') side = 0;
  if (*c) c++;
  while (*c == ' ') c++;
  PlyState& state = block->ply_states[0];
  state.castle_rights[0] = state.castle_rights[1] = 0;
  state.ep_square = 0;
  state.fifty_count = 0;
  for (; *c && *c != ' '; c++) {
    if (*c == 'K') state.castle_rights[0] |= 1;
    if (*c == 'Q') state.castle_rights[0] |= 2;
    if (*c == 'k') state.castle_rights[1] |= 1;
    if (*c == 'q') state.castle_rights[1] |= 2;
  }
  while (*c == ' ') c++;
  if (*c >= 'a' && *c <= 'h') state.ep_square = uint8_t(MakeSquare(c[0] - 'a', c[1] - '1'));
  while (*c && *c != ' ') c++;
  while (*c == ' ') c++;
  if (*c) state.fifty_count = uint8_t(std::atoi(c));
  DeriveBitboards(&state);
  block->repetition_base = -1;
  block->ply_states[1] = state;
  block->list_end[0] = block->move_buffer;
  block->list_end[1] = block->move_buffer;
  block->searched_move[0] = 0;
  block->thread_number = 0;
  block->stop_flag = 0;
  block->node_count = 0;
  std::memset(block->killer_moves, 0, sizeof(block->killer_moves));
  std::memset(block->pv_stack, 0, sizeof(block->pv_stack));
  block->pawn_score_cache.pawn_key = 0;
  int side_king = side ? block->pos.white_king : block->pos.black_king;
  block->ply_in_check[1] = int8_t(IsSquareAttacked(block, side_king, !side));
  wtm = side;
  return side;
}

// Quiet settings for a search run from a test: no time test, no draw bias,
// fresh tables.
inline void PrepareSearch(int depth_plies) {
  time_check_interval = INT_MAX / 2;
  time_check_countdown = INT_MAX / 2;
  stop_search = 0;
  time_stop_count = 0;
  draw_score[0] = draw_score[1] = 0;
  iteration = depth_plies;
  root_window_low = -kInfinity;
  root_window_high = kInfinity;
  egtb_piece_limit = 0;
  max_threads = 0;
  std::memset(history_white, 0, sizeof(history_white));
  std::memset(history_black, 0, sizeof(history_black));
  lazy_eval_margin = 200;
  lazy_eval_margin2 = 300;
  ClearHashTables();
  hash_age = 1;
}

inline MoveWord Move(const char* from, const char* to, int piece, int captured = 0,
                     int promote = 0) {
  return MakeMove(MakeSquare(from[0] - 'a', from[1] - '1'), MakeSquare(to[0] - 'a', to[1] - '1'),
                  piece, captured, promote);
}

}  // namespace search_test
