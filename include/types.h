// Shared types of every subsystem: squares, bitboards, piece codes, move words, scores, depth
// units.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using MoveWord = uint32_t;  // 21 bits used; 0 = no move

// Squares: a1 = 0, b1 = 1, ..., h8 = 63; 64 = no square in 65-entry tables.
using Square = int;
constexpr int kNoSquare = 64;
constexpr int FileOf(int sq) {
  return sq & 7;
}
constexpr int RankOf(int sq) {
  return sq >> 3;
}
constexpr int MakeSquare(int file, int rank) {
  return rank * 8 + file;
}

// clang-format off
enum : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8
};
// clang-format on

// Piece codes; board[] holds the code for White and its negation for Black. 4 names no piece.
enum PieceCode : int {
  kEmpty = 0,
  kPawn = 1,
  kKnight = 2,
  kKing = 3,
  kBishop = 5,
  kRook = 6,
  kQueen = 7
};
constexpr const char* kPieceLetters = " PNK BRQ";

// Side to move: 1 White, 0 Black.
constexpr int kWhite = 1;
constexpr int kBlack = 0;

// Move word fields.
constexpr int MoveFrom(MoveWord m) {
  return int(m & 63);
}
constexpr int MoveTo(MoveWord m) {
  return int((m >> 6) & 63);
}
constexpr int MovePiece(MoveWord m) {
  return int((m >> 12) & 7);
}
constexpr int MoveCaptured(MoveWord m) {
  return int((m >> 15) & 7);
}
constexpr int MovePromote(MoveWord m) {
  return int((m >> 18) & 7);
}
constexpr MoveWord MakeMove(int from, int to, int piece, int captured = 0, int promote = 0) {
  return MoveWord(from) | (MoveWord(to) << 6) | (MoveWord(piece) << 12) |
         (MoveWord(captured) << 15) | (MoveWord(promote) << 18);
}

// Scores in centipawns from the side to move's view.
constexpr int kMateScore = 32768;      // mate found n plies from the root scores 32768 - n
constexpr int kMateThreshold = 32468;  // |score| >= this is a mate score
constexpr int kInfinity = 32769;       // the full window is -32769..32769

// Search depth in sixtieths of a ply.
constexpr int kPly = 60;

// Plies: 0 is the game position, 1 the root; per-ply arrays have 65 entries, state arrays 67.
constexpr int kMaxPly = 65;
constexpr int kMaxPlyStates = 67;
constexpr int kScratchPly = 65;  // legality and notation work here
constexpr int kMoveBufferSize = 5120;
constexpr int kRepetitionSize = 256;
constexpr int kMaxBlocks = 33;
constexpr int kMaxThreads = 2;
