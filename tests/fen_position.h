// Test positions from FEN text on block 0: through the engine's own reader, or placed directly
// for the positions the reader refuses and a test wants all the same.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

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

// The same position with the board mirrored by rank and the colours, the side
// to move, the castling rights and the en-passant square exchanged.
inline std::string MirrorFen(const std::string& fen) {
  std::string fields[6];
  int count = 0;
  for (size_t i = 0; i < fen.size() && count < 6; i++) {
    if (fen[i] == ' ') {
      if (!fields[count].empty()) count++;
    } else {
      fields[count] += fen[i];
    }
  }
  std::string ranks[8], board;
  int rank = 0;
  for (char c : fields[0]) {
    if (c == '/')
      rank++;
    else if (rank < 8)
      ranks[rank] += char(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  for (int r = 7; r >= 0; r--) {
    board += ranks[r];
    if (r) board += '/';
  }
  std::string side(1, fields[1] == "b" ? 'w' : 'b');
  std::string castling;
  for (char want : std::string("KQkq")) {
    char from = char(want >= 'a' ? want - 32 : want + 32);
    if (fields[2].find(from) != std::string::npos) castling += want;
  }
  if (castling.empty()) castling.push_back('-');
  std::string ep = fields[3];
  if (ep.empty()) ep.push_back('-');
  if (ep.size() == 2) ep[1] = char('1' + ('8' - ep[1]));
  std::string mirrored = board;
  for (const std::string* field : {&side, &castling, &ep, &fields[4], &fields[5]}) {
    if (field->empty()) continue;
    mirrored += ' ';
    mirrored += *field;
  }
  return mirrored;
}
