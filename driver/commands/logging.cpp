// "log": logging on and off during a game, and the tail of the current log file.
#include <cstdio>
#include <cstring>

#include "driver.h"

namespace {

int CurrentLogName(char* name, size_t size) {
  return BuildNumberedPath(name, size, log_path, "log", log_number);
}

// The game record is kept: its moves belong to the game being played. Only the log of the same
// number is opened (appended to, never emptied); the next game gets a new pair as usual.
void LogOn() {
  char name[kPathSize + 32];
  if (log_file) {
    if (CurrentLogName(name, sizeof(name))) printf("logging is already on (%s).\n", name);
    return;
  }
  if (!game_file) {
    // Nothing of this game is recorded: a new pair, found as at start-up.
    OpenLogFiles(0);
    return;
  }
  if (CurrentLogName(name, sizeof(name))) log_file = fopen(name, "ab");
  if (!log_file) printf("ERROR.  unable to open log file %s.\n", name);
}

void LogOff() {
  // With no log open the file of this number may be an earlier game's: it is left alone.
  if (!log_file) return;
  fclose(log_file);
  log_file = nullptr;
  char name[kPathSize + 32];
  if (CurrentLogName(name, sizeof(name))) remove(name);
}

// Pieces of at most 127 characters, each counted as a line; the file is read twice, so any count
// needs no more memory than one piece.
void ShowLogTail(long long count, const char* destination) {
  char name[kPathSize + 32];
  if (!CurrentLogName(name, sizeof(name))) return;
  if (log_file) fflush(log_file);
  FILE* log = fopen(name, "rb");
  if (!log) return;
  char piece[128];
  long long pieces = 0;
  while (fgets(piece, sizeof(piece), log)) pieces++;
  FILE* out = stdout;
  if (destination) {
    out = fopen(destination, "wb");
    if (!out) {
      printf("unable to open %s for write.\n", destination);
      fclose(log);
      return;
    }
  }
  rewind(log);
  for (long long skip = pieces - count; skip > 0 && fgets(piece, sizeof(piece), log); skip--) {
  }
  while (fgets(piece, sizeof(piece), log)) {
    piece[strcspn(piece, "\n")] = 0;
    fprintf(out, "%s\n", piece);
  }
  fclose(log);
  if (destination) fclose(out);
}

}  // namespace

int CommandLog(SearchBlock*) {
  // File names may hold '/'.
  arg_count = TokenizeLine(input_line, arg_words, " \t;=");
  if (arg_count < 2) {
    printf("usage:  log on|off|n [filename]\n");
    return 1;
  }
  const char* word = arg_words[1];
  if (!strcmp(word, "on")) {
    LogOn();
  } else if (!strcmp(word, "off")) {
    LogOff();
  } else {
    const int count = WordNumber(word);
    if (count < 1) {
      printf("usage:  log on|off|n [filename]\n");
      return 1;
    }
    ShowLogTail(count, arg_count > 2 ? arg_words[2] : nullptr);
  }
  return 1;
}
