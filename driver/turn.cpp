// The game turn: for now only the opponent's move is recorded and made (the engine's reply comes
// with the search).
#include <cstdio>

#include "driver.h"

// Writes a move's text into its ten-byte slot of the game-record file.
static void WriteMoveSlot(const char* text) {
  if (!game_file) return;
  long offset = 20L * (move_number - 1) + (wtm ? 0 : 10);
  if (fseek(game_file, offset, SEEK_SET) != 0) return;
  fprintf(game_file, "%9.9s\n", text);
  fflush(game_file);
}

void PlayGameTurn(SearchBlock* block, MoveWord move, int ponder_result, int value) {
  (void)ponder_result;
  (void)value;
  if (!move) return;  // thinking now waits for the search
  WriteMoveSlot(FormatSanMove(block, move, 0, wtm));
  ApplyGameMove(block, move, wtm);
  last_opponent_move = move;
  game_in_progress = 1;
  wtm = !wtm;
  if (wtm) move_number++;
}
