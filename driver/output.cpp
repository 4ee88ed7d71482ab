// Masked printing to the console and the log, the text formatters, and the diagnostic printers.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "platform.h"

// Writes text to the log without the terminal's highlight escapes, which belong to the screen only.
static void WriteLogText(const char* text) {
  const char* escape;
  // Each pass writes the text before an escape byte and resumes after the sequence. An escape not
  // followed by '[' loses just that one byte.
  while ((escape = strchr(text, '\033')) != nullptr) {
    fwrite(text, 1, size_t(escape - text), log_file);
    text = escape + 1;
    if (*text == '[') {
      // Parameters run up to a final byte from '@' to '~': for "[1m" the loop stops at 'm', and
      // the step after it drops that too.
      text++;
      while (*text && !(*text >= '@' && *text <= '~')) text++;
      if (*text) text++;
    }
  }
  fputs(text, log_file);
}

void LogPrint(int mask, const char* format, ...) {
  char local[4096];
  char* text = local;
  va_list args;
  va_start(args, format);
  int length = vsnprintf(local, sizeof(local), format, args);
  va_end(args);
  if (length < 0) return;
  // The returned length leaves out the terminating zero, so 4095 characters fit the local buffer
  // and 4096 need the heap.
  if (size_t(length) >= sizeof(local)) {
    text = static_cast<char*>(malloc(size_t(length) + 1));
    if (!text) return;
    // The first vsnprintf used up args, so it must be started again for the second pass.
    va_start(args, format);
    vsnprintf(text, size_t(length) + 1, format, args);
    va_end(args);
  }
  if (mask & display_options) fputs(text, stdout);
  fflush(stdout);
  // With little time left only what must be seen is logged.
  bool time_short = time_target < 100 && engine_time_left <= 6000;
  // The log ignores display_options. When time is short the mask must equal kDisplayAll; sharing
  // some of its bits is not enough.
  if (log_file && (!time_short || mask == kDisplayAll)) {
    WriteLogText(text);
    fflush(log_file);
  }
  if (text != local) free(text);
}

// Scores come in from the side to move and are shown from White's side: 150 with Black to move
// gives "  -1.50". The static buffer is overwritten by the next call, so the text must be used or
// copied first.
const char* FormatScore(int score, int wtm) {
  static char score_text[32];
  int s = wtm ? score : -score;
  int magnitude = score < 0 ? -score : score;
  if (magnitude < kMateThreshold) {
    snprintf(score_text, sizeof(score_text), "%7.2f", s / 100.0);
  } else if (magnitude > kMateScore) {
    snprintf(score_text, sizeof(score_text), "%s", s >= 0 ? " +infnty" : " -infnty");
  } else if (score == 32766) {
    snprintf(score_text, sizeof(score_text), "%s", wtm ? "   Mate" : "  -Mate");
  } else if (score == -32767) {
    snprintf(score_text, sizeof(score_text), "%s", wtm ? "  -Mate" : "   Mate");
  } else {
    // The distance to kMateScore counts plies, two to a move: 6 below it gives 3, printed as
    // "Mat03".
    int moves = (kMateScore - magnitude) / 2;
    bool white_wins = (score > 0) == (wtm != 0);
    snprintf(score_text, sizeof(score_text), white_wins ? "  Mat%.2d" : " -Mat%.2d", moves);
  }
  return score_text;
}

// Works as FormatScore does, but unpadded and with a plus sign: 150 with White to move gives
// "+1.50". Its own buffer lets one print call use both.
const char* FormatScoreSigned(int score, int wtm) {
  static char score_text_signed[32];
  int s = wtm ? score : -score;
  int magnitude = score < 0 ? -score : score;
  if (magnitude < kMateThreshold) {
    snprintf(score_text_signed, sizeof(score_text_signed), "%+.2f", s / 100.0);
  } else if (magnitude > kMateScore) {
    snprintf(score_text_signed, sizeof(score_text_signed), "%s", s >= 0 ? "+infnty" : "-infnty");
  } else if (score == 32766) {
    snprintf(score_text_signed, sizeof(score_text_signed), "%s", wtm ? "Mate" : "-Mate");
  } else if (score == -32767) {
    snprintf(score_text_signed, sizeof(score_text_signed), "%s", wtm ? "-Mate" : "Mate");
  } else {
    int moves = (kMateScore - magnitude) / 2;
    bool white_wins = (score > 0) == (wtm != 0);
    snprintf(score_text_signed, sizeof(score_text_signed), white_wins ? "Mat%.2d" : "-Mat%.2d",
             moves);
  }
  return score_text_signed;
}

// From one minute up the hundredths are dropped: 5999 gives " 59.99", but 12345 gives "  2:03".
const char* FormatTime(unsigned cs) {
  static char time_text[32];
  if (cs > 5999)
    snprintf(time_text, sizeof(time_text), "%3u:%02u", cs / 6000, (cs / 100) % 60);
  else
    snprintf(time_text, sizeof(time_text), "%6.2f", cs / 100.0);
  return time_text;
}

const char* FormatTimeShort(unsigned cs) {
  static char time_text_short[32];
  if (cs > 5999)
    snprintf(time_text_short, sizeof(time_text_short), "%u:%02u", cs / 6000, (cs / 100) % 60);
  else
    snprintf(time_text_short, sizeof(time_text_short), "%.2f", cs / 100.0);
  return time_text_short;
}

// An hour is 360000 hundredths and a minute 6000, so 1234567 gives "  3:25" with the seconds
// dropped.
const char* FormatHours(unsigned cs) {
  static char hours_text[32];
  snprintf(hours_text, sizeof(hours_text), "%3u:%02u", cs / 360000, (cs / 6000) % 60);
  return hours_text;
}

// Units are powers of 1024 and the division rounds down: 1572864 bytes print as "   1M".
const char* FormatMemorySize(uint64_t bytes) {
  static char memory_size_text[32];
  if (bytes >= 1048576)
    snprintf(memory_size_text, sizeof(memory_size_text), "%4" PRIu64 "M", bytes / 1048576);
  else if (bytes >= 1024)
    snprintf(memory_size_text, sizeof(memory_size_text), "%4" PRIu64 "K", bytes / 1024);
  else
    snprintf(memory_size_text, sizeof(memory_size_text), "%5" PRIu64, bytes);
  return memory_size_text;
}

const char* ConsoleHighlightOn() {
  return console_colors ? TerminalHighlightOn() : "";
}
const char* ConsoleHighlightOff() {
  return console_colors ? TerminalHighlightOff() : "";
}

void PrintBoardDiagram(FILE* file, BoardState position) {
  if (!file) return;
  static const char* const kRule = "       +---+---+---+---+---+---+---+---+\n";
  fprintf(file, "\n%s", kRule);
  for (int rank = 7; rank >= 0; rank--) {
    fprintf(file, "   %2d  ", rank + 1);
    for (int file_index = 0; file_index < 8; file_index++) {
      // Squares count from a1 as 0, rank by rank. The sign gives the colour: a positive code
      // prints its letter alone, a negative one a star before the letter, and zero leaves the cell
      // blank.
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

// Rows run from the eighth rank down, each labelled with the index of its first square, 56 at the
// top. The output goes to stdout alone, not to the log.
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

void PrintSquareTables(const int8_t white_table[64], const int8_t black_table[64]) {
  printf("                 white                      ");
  printf("                 black\n");
  // Both tables are read with the same index, without mirroring for Black, so a printed row shows
  // the same squares in each.
  for (int rank = 7; rank >= 0; rank--) {
    for (int f = 0; f < 8; f++) printf("%4d ", white_table[rank * 8 + f]);
    printf("    ");
    for (int f = 0; f < 8; f++) printf("%4d ", black_table[rank * 8 + f]);
    printf("\n");
  }
}
