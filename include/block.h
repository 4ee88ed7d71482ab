// The search block: the whole state of one line of search, and the records it holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board.h"
#include "types.h"

// Lock word of a split point; a plain spin lock so blocks stay simple records.
struct LockWord {
  std::atomic<int> held{0};
};

// A shared value alone on its cache line: a word one thread writes often must not share its line
// with words the other threads read at every node.
template <typename T>
struct alignas(64) OwnCacheLine : std::atomic<T> {
  using std::atomic<T>::atomic;
  using std::atomic<T>::operator=;
};
struct alignas(64) OwnLineLockWord : LockWord {};

// One slot of the pawn hash table, and each block's cache of its last pawn result (24 bytes).
struct PawnScoreEntry {
  uint64_t pawn_key;
  int16_t pawn_score;
  uint8_t black_pawn_files;
  uint8_t black_kside_weakness;
  uint8_t black_qside_weakness;
  uint8_t black_passer_files;
  uint8_t black_candidate_files;
  uint8_t white_pawn_files;
  uint8_t white_kside_weakness;
  uint8_t white_qside_weakness;
  uint8_t white_passer_files;
  uint8_t white_candidate_files;
  uint8_t outside_flags;
  uint8_t pawnless_files;
  // In a table slot: even when the slot is whole, odd while a thread fills it (see
  // ReadPawnHashSlot). Meaningless in a block's cache.
  uint16_t slot_version;
};
static_assert(sizeof(PawnScoreEntry) == 24, "pawn hash entries are 24 bytes");
static_assert(offsetof(PawnScoreEntry, slot_version) == 22, "the version is the slot's last bytes");

// Move-selection state of one ply. A history pick also notes the picks that would follow it while
// no history counter changes, with the count of history updates it saw (see SelectNextMove).
struct NextStatus {
  int32_t phase;
  int32_t history_picks;
  MoveWord* list_cursor;
  MoveWord* history_order[3];
  int32_t history_order_count;
  uint64_t history_stamp;
};

// A principal variation: pv_moves[p..pathl] is the line from ply p.
struct PvRecord {
  MoveWord pv_moves[kMaxPly];
  uint8_t pv_source;  // 0 normal end, 1 exact hash hit, 2 endgame-table value
  uint8_t pathl;      // ply of the last move
  uint8_t pv_depth;   // iteration that found it; 0 = none
};
static_assert(sizeof(PvRecord) == 264, "PvRecord is 264 bytes");

struct RootMoveEntry {
  uint64_t root_nodes;
  MoveWord root_move;
  uint8_t root_status;  // 0x01 failed low, 0x02 failed high, 0x40 big subtree, 0x80 searched
};
static_assert(sizeof(RootMoveEntry) == 16, "RootMoveEntry is 16 bytes");

struct SearchBlock {
  BoardState pos;
  PawnScoreEntry pawn_score_cache;
  NextStatus next_status[kMaxPly];
  uint64_t hash_key_stack[kMaxPlyStates];
  uint64_t repetition_keys[kRepetitionSize];
  int32_t repetition_base;
  Bitboard pawn_squares;
  uint64_t node_count;
  PlyState ply_states[kMaxPlyStates];
  uint64_t pawn_key_stack[kMaxPlyStates];
  // The position before the move made at each ply: taking a move back copies it back.
  BoardState position_stack[kMaxPlyStates];
  int32_t restored_ply;  // ply of the last move taken back (its slot then holds the position)
  MoveWord searched_move[kMaxPly];
  MoveWord table_move[kMaxPly];
  MoveWord* list_end[kMaxPly];
  PvRecord pv_stack[kMaxPly];
  // statistics
  uint32_t fail_highs, first_move_fail_highs, evaluation_count;
  uint32_t hash_probes, hash_hits, hash_depth_hits, hash_upper_hits, hash_lower_hits,
      hash_exact_hits;
  uint32_t pawn_table_probes, pawn_table_hits, egtb_probe_count, egtb_hit_count;
  uint32_t ext_check_count, ext_recapture_count, ext_passed_pawn_count, ext_one_reply_count,
      ext_mate_threat_count;
  MoveWord killer_moves[kMaxPly][2];
  MoveWord move_buffer[kMoveBufferSize];
  int32_t order_scores[256];
  int8_t ply_in_check[kMaxPly];
  int8_t ply_phase[kMaxPly];
  int32_t split_best;
  int32_t king_safety_index[2];
  int32_t tropism_king_square[2];
  int32_t skip_king_safety;
  int32_t root_move_index;
  LockWord split_lock;
  int32_t thread_number;
  std::atomic<int8_t> stop_flag;
  char root_move_san[16];
  char progress_text[16];
  SearchBlock* children[kMaxThreads];
  SearchBlock* parent_block;  // nullptr: no parent (the main block)
  std::atomic<int32_t> helper_count;
  int32_t split_alpha, split_beta, split_value, split_wtm, split_depth, split_ply,
      split_mate_threat, split_recapture;
  int32_t in_use;
};

// Whether side (1 White, 0 Black) attacks square; inline, as every node asks it.
inline int IsSquareAttacked(const SearchBlock* block, int square, int side) {
  return SquareAttackedBy(block->pos, square, side);
}
// Every man of either colour that attacks square (the exchange evaluation's start).
inline Bitboard FindAttackersOfSquare(const SearchBlock* block, int square) {
  const BoardState& p = block->pos;
  return (pawn_attacks_white[square] & p.b_pawn) | (pawn_attacks_black[square] & p.w_pawn) |
         (knight_targets[square] & (p.w_knight | p.b_knight)) |
         (AttacksBishop(p, square) & p.bishops_queens) | (AttacksRook(p, square) & p.rooks_queens) |
         (king_targets[square] & (square_bit[p.white_king] | square_bit[p.black_king]));
}

// Block 0 is the main search block; 1..32 are split-point copies.
extern SearchBlock* search_blocks[kMaxBlocks];
extern PvRecord last_pv;
extern RootMoveEntry root_move_list[256];
extern int root_move_count;

// Allocates a zeroed block (nullptr when memory is short); blocks live for the whole run.
SearchBlock* AllocateSearchBlock();
