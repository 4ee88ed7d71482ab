// Shared set-up of the board tests: the start-up tables once, positions on block 0 from FEN text,
// and a walk over every move of a perft tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "block.h"
#include "board.h"
#include "driver.h"
#include "fen_position.h"

namespace board_test {

inline SearchBlock* MainBlock() {
  static bool ready = false;
  if (!ready) {
    ready = true;
    if (!search_blocks[0]) search_blocks[0] = AllocateSearchBlock();
    InitializeStartupTables();
  }
  return search_blocks[0];
}

// Sets block 0 through SetPositionFromFen; returns its result.
inline int SetFen(const char* fen) {
  MainBlock();
  return ReadFenOnMainBlock(fen);
}

// Like SetFen, but for positions the set-up refuses: the placement goes straight into board[]
// (the side to move stays as it was; ep square and rights as given by the arguments).
inline void SetBoardUnchecked(const char* placement, int white_rights = 0, int black_rights = 0,
                              int ep_square = 0) {
  SearchBlock* block = MainBlock();
  PlaceMenUnchecked(placement);
  PlyState& state = block->ply_states[0];
  state.ep_square = uint8_t(ep_square);
  state.castle_rights[0] = int8_t(white_rights);
  state.castle_rights[1] = int8_t(black_rights);
  state.fifty_count = 0;
  DeriveBitboards(&state);
}

inline int KingOf(const SearchBlock* block, int side) {
  return side ? block->pos.white_king : block->pos.black_king;
}

// Legal by the definition: after the move the mover's king is not attacked.
inline bool LegalByMake(SearchBlock* block, int ply, int side, MoveWord move) {
  ApplyMove(block, ply, move, side);
  bool legal = !IsSquareAttacked(block, KingOf(block, side), 1 - side);
  UndoMove(block, ply, move, side);
  return legal;
}

inline int LegalMoveCount(SearchBlock* block, int ply, int side) {
  MoveWord list[kMaxPseudoMoves];
  MoveWord* end = GenerateCaptureMoves(block, ply, side, list);
  end = GenerateQuietMoves(block, ply, side, end);
  int count = 0;
  for (MoveWord* m = list; m < end; m++) count += LegalByMake(block, ply, side, *m);
  return count;
}

// Calls visit(block, ply, side, move, legal) for every pseudo-legal move of the tree depth plies
// deep below the position at ply; returns the number of legal leaves (the perft count).
template <class Visit>
uint64_t WalkTree(SearchBlock* block, int ply, int side, int depth, Visit& visit) {
  MoveWord list[kMaxPseudoMoves];
  MoveWord* end = GenerateCaptureMoves(block, ply, side, list);
  end = GenerateQuietMoves(block, ply, side, end);
  uint64_t leaves = 0;
  for (MoveWord* m = list; m < end; m++) {
    bool legal = LegalByMake(block, ply, side, *m);
    visit(block, ply, side, *m, legal);
    if (!legal) continue;
    if (depth == 1) {
      leaves++;
      continue;
    }
    ApplyMove(block, ply, *m, side);
    leaves += WalkTree(block, ply + 1, 1 - side, depth - 1, visit);
    UndoMove(block, ply, *m, side);
  }
  return leaves;
}

// Published perft totals (also stockfish's), deep enough to reach castling, en passant, pins and
// promotions of both colours.
struct PerftCase {
  const char* fen;
  int depth;
  uint64_t leaves;
};
inline constexpr PerftCase kPerftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3, 8902},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, 43238},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 3, 9467},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
};

}  // namespace board_test
