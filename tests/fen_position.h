// Test positions from FEN text on block 0: through the engine's own reader, or placed directly
// for the positions the reader refuses and a test wants all the same.
#pragma once

#include <cstdint>
#include <cstring>

#include "block.h"
#include "board.h"
#include "driver.h"

// Sets up block 0 (allocated by the caller) through SetPositionFromFen, as "setboard" does; 1 when
// the reader took the position, 0 when it refused it (it says why and changes nothing).
inline int ReadFenOnMainBlock(const char* fen) {
  char words[kArgWordCount][kArgWordSize];
  const int count = TokenizeLine(fen, words, " ");
  return SetPositionFromFen(&search_blocks[0]->ply_states[0], count, words, 0);
}

// Fills block 0's board[] from the placement field (the text up to the first blank) with no
// checks at all: any men on any squares. Unknown letters and squares off the board are skipped.
// The caller sets the ply state and calls DeriveBitboards.
inline void PlaceMenUnchecked(const char* fen) {
  static const char kLetters[] = "pnkbrq";
  static const int kCodes[] = {kPawn, kKnight, kKing, kBishop, kRook, kQueen};
  int8_t* board = search_blocks[0]->pos.board;
  std::memset(board, 0, 64);
  int rank = 7, file = 0;
  for (const char* c = fen; *c && *c != ' '; c++) {
    if (*c == '/') {
      rank--;
      file = 0;
    } else if (*c >= '1' && *c <= '8') {
      file += *c - '0';
    } else {
      const char lower = char(*c | 0x20);
      const char* at = std::strchr(kLetters, lower);
      if (at && rank >= 0 && file < 8) {
        const int code = kCodes[at - kLetters];
        board[MakeSquare(file, rank)] = int8_t(*c == lower ? -code : code);
      }
      file++;
    }
  }
}
