// The numbered log and game-record files: finding a free number, creating and reopening a pair.
#include <cstdio>

#include "driver.h"

int BuildNumberedPath(char* buffer, size_t size, const char* dir, const char* name, int number) {
  int length = snprintf(buffer, size, "%s/%s.%03d", dir, name, number);
  if (length < 0 || size_t(length) >= size) {
    if (size) buffer[0] = 0;
    return 0;
  }
  return 1;
}

static int FileExists(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  fclose(file);
  return 1;
}

// First number from first on (up to 299) at which neither the log nor the game-record file exists,
// so that no earlier record is ever overwritten; 0 when every number is taken.
static int FindFreeLogNumber(int first) {
  char log_name[kPathSize + 32], game_name[kPathSize + 32];
  for (int n = first < 1 ? 1 : first; n <= kMaxLogNumber; n++) {
    if (!BuildNumberedPath(log_name, sizeof(log_name), log_path, "log", n) ||
        !BuildNumberedPath(game_name, sizeof(game_name), log_path, "game", n))
      return 0;
    if (!FileExists(log_name) && !FileExists(game_name)) return n;
  }
  return 0;
}

// Creates the pair numbered number (the log only when with_log); a log that cannot be created is
// left out and the program runs without it. The game record is where history, undo, reset and
// savegame find the moves: one that cannot be created in the log directory is kept in a private
// temporary file instead, removed when it is closed.
static void CreateLogPair(int number, int with_log) {
  char name[kPathSize + 32];
  if (with_log && BuildNumberedPath(name, sizeof(name), log_path, "log", number))
    log_file = fopen(name, "wb+");
  int named = BuildNumberedPath(name, sizeof(name), log_path, "game", number);
  if (named) game_file = fopen(name, "wb+");
  if (game_file) return;
  game_file = tmpfile();
  static int reported = 0;
  if (game_file && !reported) {
    reported = 1;
    printf("ERROR.  unable to create %s, the game is recorded in a temporary file.\n",
           named ? name : "the game record");
  }
}

static void OpenFreshLogPair(int first) {
  int number = FindFreeLogNumber(first);
  if (!number) {
    printf("ERROR.  no free log number up to %d, running without log files.\n", kMaxLogNumber);
    return;
  }
  log_number = number;
  CreateLogPair(number, 1);
}

// The pair "c" continues: the one before the first number without a log file.
static int LastLogNumber() {
  char name[kPathSize + 32];
  int n = 1;
  while (n < kMaxLogNumber + 1 && BuildNumberedPath(name, sizeof(name), log_path, "log", n) &&
         FileExists(name))
    n++;
  return n - 1;
}

void OpenLogFiles(int continue_flag) {
  if (continue_flag) {
    int last = LastLogNumber();
    char log_name[kPathSize + 32], game_name[kPathSize + 32];
    if (last >= 1 && BuildNumberedPath(log_name, sizeof(log_name), log_path, "log", last) &&
        BuildNumberedPath(game_name, sizeof(game_name), log_path, "game", last)) {
      log_file = fopen(log_name, "rb+");
      game_file = fopen(game_name, "rb+");
    }
    if (log_file && game_file) {
      // The earlier session's log is kept: the continued game's text follows it.
      fseek(log_file, 0, SEEK_END);
      log_number = last;
      snprintf(input_line, sizeof(input_line), "read %s", game_name);
      InterpretCommand(search_blocks[0]);
      return;
    }
    if (log_file) fclose(log_file);
    if (game_file) fclose(game_file);
    log_file = game_file = nullptr;
    printf("\nsorry.  nothing to continue.\n\n");
  }
  OpenFreshLogPair(1);
}

// New files for the next game, once a move of the last one was recorded.
void OpenNextLogFiles() {
  int had_log = log_file != nullptr, had_game = game_file != nullptr;
  if (log_file) fclose(log_file);
  if (game_file) fclose(game_file);
  log_file = game_file = nullptr;
  if (had_log) {
    OpenFreshLogPair(log_number + 1);
  } else if (had_game) {
    // With logging off the game record of the same number is rewritten.
    CreateLogPair(log_number, 0);
  }
}
