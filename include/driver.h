// Game driver: game state, settings, printing and the command interpreter.
// (The driver's globals and their load-time values are defined in driver/globals.cpp.)
#pragma once

#include <cstdint>
#include <cstdio>

#include "block.h"

// ---- game state used across subsystems ----
extern int wtm;                // side to move in the game position: 1 White, 0 Black
extern int move_number;
extern int moves_out_of_book;
extern int last_mate_score;
extern int auto232;
extern FILE* log_file;
extern FILE* game_file;
extern MoveWord ponder_replies[256];  // the opponent's replies saved when pondering began
extern int ponder_reply_count;

// ---- printing (driver/output.cpp) ----
// Display classes of display_options.
enum : int {
  kDisplayTime = 1, kDisplayChanges = 2, kDisplayVariation = 4, kDisplayStats = 8,
  kDisplayExtStats = 16, kDisplayMoves = 32, kDisplayMoveNum = 64, kDisplayGeneral = 128,
  kDisplayNodes = 256, kDisplayPly1 = 512, kDisplayAll = 4095
};
void LogPrint(int mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintBoardDiagram(FILE* file, BoardState position);
void LogMoveFields(const char* label, MoveWord move);
void PrintBitboardPair(Bitboard a, Bitboard b);

// ---- word splitting (driver/commands/interpreter.cpp) ----
// Splits line at runs of the separator characters into word buffers of 128 bytes; returns the count.
int TokenizeLine(const char* line, char words[][128], const char* separators);

// ---- perft (driver/perft.cpp) ----
extern uint64_t perft_leaves;
// Adds the legal leaves depth plies below the block's position at ply (side wtm to move).
void PerftCount(SearchBlock* block, int ply, int depth, int wtm);
