// Masked printing to the console and the log, and the diagnostic printers.
#include <cstdarg>
#include <cstdio>

#include "driver.h"

extern int display_options;
extern int time_target;
extern int engine_time_left;

void LogPrint(int mask, const char* format, ...) {
  va_list args;
  if (mask & display_options) {
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
  }
  fflush(stdout);
  if (!log_file) return;
  // With little time left only what must be seen is logged.
  if (time_target < 100 && engine_time_left <= 6000 && mask != 4095) return;
  va_start(args, format);
  vfprintf(log_file, format, args);
  va_end(args);
  fflush(log_file);
}

void PrintBoardDiagram(FILE* file, BoardState position) {
  if (!file) return;
  static const char* const kRule = "       +---+---+---+---+---+---+---+---+\n";
  fprintf(file, "\n%s", kRule);
  for (int rank = 7; rank >= 0; rank--) {
    fprintf(file, "   %2d  ", rank + 1);
    for (int file_index = 0; file_index < 8; file_index++) {
      int code = position.board[rank * 8 + file_index];
      char a = ' ', b = ' ';
      if (code > 0) {
        a = kPieceLetters[code];
      } else if (code < 0) {
        a = '*';
        b = kPieceLetters[-code];
      }
      fprintf(file, "| %c%c", a, b);
    }
    fprintf(file, "|\n%s", kRule);
  }
  fprintf(file, "         a   b   c   d   e   f   g   h\n\n");
}

void LogMoveFields(const char* label, MoveWord move) {
  LogPrint(4095, "%s  piece=%d, from=%d, to=%d, captured=%d, promote=%d\n", label, MovePiece(move),
           MoveFrom(move), MoveTo(move), MoveCaptured(move), MovePromote(move));
}

void PrintBitboardPair(Bitboard a, Bitboard b) {
  for (int rank = 7; rank >= 0; rank--) {
    int first = rank * 8;
    printf("  %2d ", first);
    for (int f = 0; f < 8; f++) printf("%s", (a & square_bit[first + f]) ? "X " : "- ");
    printf("     %2d ", first);
    for (int f = 0; f < 8; f++) printf("%s", (b & square_bit[first + f]) ? "X " : "- ");
    printf("\n");
  }
}
