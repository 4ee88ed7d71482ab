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
#include "fen_position.h"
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

// Places the men of a position in which the side not to move is in check: no game reaches it,
// so the reader refuses it, but a few evaluation cases use one on purpose. False (block 0's board
// then undefined) when the placement is not such a position.
inline bool PlaceIllegalPosition(const char* placement, int side) {
  SearchBlock* block = search_blocks[0];
  PlaceMenUnchecked(placement);
  int kings[2] = {0, 0};
  for (int8_t code : block->pos.board) {
    if (code == kKing) kings[1]++;
    if (code == -kKing) kings[0]++;
  }
  if (kings[0] != 1 || kings[1] != 1) return false;
  block->ply_states[0] = PlyState{0, {0, 0}, 0};
  DeriveBitboards(&block->ply_states[0]);
  const int resting_king = side ? block->pos.black_king : block->pos.white_king;
  return IsSquareAttacked(block, resting_king, side);
}

// Sets block 0 to the position of a FEN text (board, side, castling, en
// passant, fifty-move count) and makes it ready for a search from ply 1;
// returns the side to move. The engine's reader sets the position up; it
// ignores the fifty-move count, which is read here.
inline int SetPosition(const char* fen) {
  InitializeTablesOnce();
  SearchBlock* block = search_blocks[0];
  char words[kArgWordCount][kArgWordSize];
  const int count = TokenizeLine(fen, words, " ");
  int side = count > 1 && words[1][0] == 'b' ? 0 : 1;
  if (count > 0 && PlaceIllegalPosition(words[0], side)) {
    EXPECT_TRUE((count < 3 || !std::strcmp(words[2], "-")) &&
                (count < 4 || !std::strcmp(words[3], "-")))
        << "castling or en passant in a position no game reaches: " << fen;
  } else if (ReadFenOnMainBlock(fen)) {
    side = wtm;
  } else {
    ADD_FAILURE() << "the FEN reader refused " << fen;
  }
  PlyState& state = block->ply_states[0];
  if (count > 4) state.fifty_count = uint8_t(std::atoi(words[4]));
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
