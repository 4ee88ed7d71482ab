// "info": the version, the table sizes, the time control, the book weights, and the settings that
// the chess-server and opponent commands change.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "search.h"

namespace {

void ShowTimeControl() {
  switch (sudden_death) {
    case 0:
      LogPrint(128, "%d moves/%d minutes %d seconds primary time control\n", moves_per_control,
               control_time / 6000, control_time / 100 % 60);
      LogPrint(128, "%d moves/%d minutes %d seconds secondary time control\n", secondary_moves,
               secondary_time / 6000, secondary_time / 100 % 60);
      if (increment) LogPrint(128, "increment %d seconds.\n", increment / 100);
      break;
    case 1:
      LogPrint(128, " game/%d minutes primary time control\n", control_time / 6000);
      LogPrint(128, "increment %d seconds.\n", increment / 100 % 60);
      break;
    default:
      LogPrint(128, "%d moves/%d minutes primary time control\n", moves_per_control,
               control_time / 6000);
      LogPrint(128, "game/%d minutes secondary time control\n", secondary_time / 6000);
      LogPrint(128, "increment %d seconds.\n", increment / 100);
      break;
  }
}

const char* SelectionBookName() {
  if (!active_books_file) return "none";
  if (active_books_file == books_file) return "books.bin";
  if (active_books_file == bookc_file) return "bookc.bin";
  return "special opening book";
}

// One line of the settings listing: the label padded with dots to column 30, then the value.
void ShowSetting(const char* label, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ShowSetting(const char* label, const char* format, ...) {
  char value[160];
  va_list args;
  va_start(args, format);
  vsnprintf(value, sizeof(value), format, args);
  va_end(args);
  char dots[31] = "..............................";
  const size_t length = strlen(label);
  dots[length < 30 ? 30 - length : 0] = 0;
  LogPrint(128, "%s%s%s\n", label, dots, value);
}

// What a server operator sets in the start-up file ("ics", "name", "rating", "computer", the
// lists), so that it can be checked before the first game.
void ShowOpponentSettings() {
  ShowSetting("players", "%s vs %s", white_player, black_player);
  ShowSetting("ratings", "%d (Malvox), %d (opponent)", own_rating, opponent_rating);
  ShowSetting("draw score", "%.2f pawns", draw_score_setting / 100.0);
  ShowSetting("computer opponent", "%s", computer_opponent ? "yes" : "no");
  ShowSetting("chess server mode", "%s", ics_mode ? "on" : "off");
  ShowSetting(kibitz_mode & 16 ? "whisper level" : "kibitz level", "%d", kibitz_mode & 15);
  ShowSetting("resign", "%d pawns, %d searches", resign_pawns, resign_count);
  ShowSetting("draws", "offer after %d searches, %s", draw_count,
              accept_draws ? "accepted" : "accepted only when lost");
  ShowSetting("book width", "%d", book_width);
  ShowSetting("book selection file", "%s", SelectionBookName());
  ShowSetting("blocked pawn scale", "%d", blocked_pawn_scale);
}

}  // namespace

int CommandInfo(SearchBlock*) {
  LogPrint(128, "Malvox version %s\n", version_text);
  LogPrint(128, "hash table memory =      %s bytes.\n",
           FormatMemorySize(hash_bucket_count * kTranspositionBucketBytes));
  LogPrint(128, "pawn hash table memory = %s bytes.\n",
           FormatMemorySize(pawn_hash_entries * sizeof(PawnScoreEntry)));
  LogPrint(128, "EGTB cache memory =      %s bytes.\n", FormatMemorySize(egtb_cache_size));
  ShowTimeControl();
  ShowBookWeights();
  ShowOpponentSettings();
  return 1;
}
