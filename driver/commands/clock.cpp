// Clock and time-control commands: the xboard clock updates, the console time controls, the
// operator reserve and the other settings of time allocation, the "tt" test loop, "flag", "mode".
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver.h"
#include "search.h"

// These handlers turn typed or driver-sent words into the clock globals, which are kept in
// centiseconds and clamped so that they fit an int. Word parsers feed the handlers, which store
// the limits, the remaining times and the counts of moves, then log the result. Setting a control
// under "level" can also resize the hash tables, and that step comes last because it allocates
// time from the clocks just stored. The flag below is switched by "flag" and read when "otime"
// reports the opponent's clock.
int flag_enabled = 0;

namespace {

// Minutes beyond this would overflow a clock in centiseconds; nobody plays longer controls.
constexpr int kMaxMinutes = 100000;
// 100000 minutes make 600,000,000 centiseconds, which still fits a 32-bit int.
constexpr int kMaxCentiseconds = kMaxMinutes * 6000;
// Stored as the count of moves when no count applies; it is also the upper limit for counts given
// to "level" and "settc".
constexpr int kWholeGame = 1000;  // the moves of a sudden-death control

// Takes 64 bits so that callers can multiply first and have the product limited before it is
// narrowed to int.
int ClampInt(int64_t value, int low, int high) {
  return value < low ? low : value > high ? high : int(value);
}

// The clamp comes before the multiplication, so the product cannot pass kMaxCentiseconds; negative
// minutes give 0.
int MinutesToCentiseconds(int64_t minutes) {
  return ClampInt(minutes, 0, kMaxMinutes) * 6000;
}

// A clock text read as minutes (or hours:minutes).
int ClockMinutesText(const char* text) {
  return MinutesToCentiseconds(ParseClockText(text));
}

// A number of seconds, fraction allowed, in centiseconds.
int SecondsToCentiseconds(const char* word) {
  // "2.5" gives 250. A word that is no number reads as 0.
  double seconds = atof(word);
  // Written as a negated test so that a NaN, which atof accepts as a word, also ends as 0.
  if (!(seconds > 0)) return 0;
  // Compared as a double, because converting a double too large for int is undefined.
  if (seconds * 100 > kMaxCentiseconds) return kMaxCentiseconds;
  return int(seconds * 100);
}

// The base of "level": minutes, or minutes:seconds as driving programs send controls with seconds.
int LevelBase(const char* word) {
  // The colon changes the unit: "5" is 5 minutes, 30000, while "1:30" parses to 90, is taken as
  // seconds and gives 9000. ClockMinutesText reads the same "1:30" as 90 minutes.
  if (!strchr(word, ':')) return MinutesToCentiseconds(WordNumber(word));
  return ClampInt(int64_t(ParseClockText(word)) * 100, 0, kMaxCentiseconds);
}

// The format must hold exactly one %s, for the formatted time. Nothing is logged while the target
// time per move is under one second, which keeps fast games from filling the log.
void LogClockLine(const char* format, int centiseconds) {
  if (log_file && time_target > 99) {
    fprintf(log_file, format, FormatTime(unsigned(centiseconds)));
    fflush(log_file);
  }
}

// sudden_death has three states here: 0 for move controls throughout, 1 for the whole game in the
// primary time, 2 for a primary control by moves followed by the rest of the game in the secondary
// time.
void LogControls(int base) {
  if (sudden_death == 1) {
    LogPrint(128, " game/%d minutes primary time control\n", base / 6000);
  } else {
    LogPrint(128, "%d moves/%d minutes primary time control\n", moves_per_control, base / 6000);
    if (sudden_death == 2)
      LogPrint(128, "game/%d minutes secondary time control\n", secondary_time / 6000);
    else
      LogPrint(128, "%d moves/%d minutes secondary time control\n", secondary_moves,
               secondary_time / 6000);
  }
  if (increment) LogPrint(128, "increment %d seconds.\n", increment / 100);
}

// Sizes both hash tables for the time per move of the new control.
void AdaptHashSizes(SearchBlock* block) {
  // Refreshes time_target from the new control; the size below is derived from it.
  AllocateMoveTime(1);
  const int64_t seconds = time_target > 0 ? time_target / 100 : 0;
  // Works out to two bytes for each node expected in a move: 10 seconds at 1,000,000 nodes per
  // second ask for 20,000,000 bytes, before the bounds apply.
  const double wanted = double(seconds) * double(adaptive_nps) / 16 * 32;
  uint64_t bytes = wanted > 1e18 ? uint64_t(1e18) : uint64_t(wanted);
  if (bytes < adaptive_hash_min) bytes = adaptive_hash_min;
  if (bytes > adaptive_hash_max) bytes = adaptive_hash_max;
  // The resize goes through the interpreter as a typed "hash=" command, so the caller's input_line
  // is lost.
  snprintf(input_line, kInputLineSize, "hash=%llu", static_cast<unsigned long long>(bytes));
  InterpretCommand(block);
  // The pawn table scales with the size the hash table really has now, not with the size
  // requested. With bounds of 100 and 300 and 200 obtained, it lands halfway between its own
  // minimum and maximum.
  const double obtained = double(kTranspositionBucketBytes) * double(hash_bucket_count);
  const double span = double(adaptive_hash_max) - double(adaptive_hash_min);
  double pawn_bytes = double(adaptive_hashp_min);
  // Equal bounds leave no range to scale in: the pawn table takes its minimum.
  if (span > 0)
    pawn_bytes += (obtained - double(adaptive_hash_min)) / span *
                  (double(adaptive_hashp_max) - double(adaptive_hashp_min));
  // A hash table smaller than its minimum makes the interpolation fall below the pawn minimum.
  if (pawn_bytes < double(adaptive_hashp_min)) pawn_bytes = double(adaptive_hashp_min);
  if (pawn_bytes > 1e18) pawn_bytes = 1e18;
  snprintf(input_line, kInputLineSize, "hashp=%llu", static_cast<unsigned long long>(pawn_bytes));
  InterpretCommand(block);
}

// "time" at the console: a control given as moves, minutes, secondary moves, secondary minutes and
// increment seconds ("time 40/30/20/10/5").
void SetConsoleControls() {
  // Defaults for words not given. In the example "40/30/20/10/5" the primary control becomes 40
  // moves in 180000, the secondary 20 moves in 60000, and the increment 500.
  int moves = 60, minutes = 30;
  sudden_death = 0;
  if (!strcmp(arg_words[1], "sd")) {
    sudden_death = 1;
    moves = kWholeGame;
  } else if (arg_count >= 3) {
    moves = WordNumber(arg_words[1]);
  }
  if (arg_count >= 3) minutes = ClampInt(WordNumber(arg_words[2]), 0, kMaxMinutes);
  // No moves at all is no control of moves: the whole game.
  if (moves < 1) {
    sudden_death = 1;
    moves = kWholeGame;
  }
  // Unless later words say otherwise, the secondary control repeats the primary one.
  int second_moves = moves, second_minutes = minutes;
  const bool second_sd = arg_count >= 4 && !strcmp(arg_words[3], "sd");
  if (second_sd) {
    // A game already in sudden death from the start stays so; state 2 would bring back a primary
    // control by moves.
    if (sudden_death != 1) sudden_death = 2;
    second_moves = kWholeGame;
  }
  if (arg_count >= 5) {
    second_minutes = ClampInt(WordNumber(arg_words[4]), 0, kMaxMinutes);
    if (!second_sd) second_moves = WordNumber(arg_words[3]);
    if (second_moves < 1) {
      if (sudden_death != 1) sudden_death = 2;
      second_moves = kWholeGame;
    }
  }
  increment = arg_count >= 6 ? SecondsToCentiseconds(arg_words[5]) : 0;
  moves_per_control = moves_to_control = moves;
  control_time = engine_time_left = opponent_time_left = minutes * 6000;
  secondary_moves = second_moves;
  secondary_time = second_minutes * 6000;
  LogControls(control_time);
  // A sixth of the primary time: 30 minutes start with a surplus of 5.
  time_surplus = control_time / 6;
}

}  // namespace

// Reads groups in base 60 and leaves the unit to the caller: "1:30" is 90, be it minutes or
// seconds. An illegal character is reported and skipped, so parsing goes on and a minus sign has
// no effect. Empty text gives 0.
int ParseClockText(const char* text) {
  const int64_t kCap = int64_t(1) << 40;  // far beyond any clock; keeps the sums in range
  int64_t total = 0, group = 0;
  for (const char* c = text; *c; c++) {
    if (*c >= '0' && *c <= '9') {
      group = group * 10 + (*c - '0');
      // Capping at each digit keeps the later multiplication by 60 within 64 bits however long the
      // text is.
      if (group > kCap) group = kCap;
    } else if (*c == ':') {
      total = total * 60 + group;
      if (total > kCap) total = kCap;
      group = 0;
    } else {
      LogPrint(4095, "illegal character in time, please re-enter\n");
    }
  }
  int64_t value = total * 60 + group;
  return value > INT_MAX ? INT_MAX : int(value);
}

// Under a driving program the word is the engine's remaining centiseconds; at the console the same
// command chooses the clock kind or sets whole controls.
int CommandTime(SearchBlock*) {
  if (xboard_mode || ics_mode) {
    if (arg_count < 2) {
      printf("usage:  time <time(unit=.01 secs))>\n");
      return 1;
    }
    engine_time_left = ClampInt(WordNumber(arg_words[1]), 0, INT_MAX);
    LogClockLine("time remaining: %s (malvox).\n", engine_time_left);
    return 1;
  }
  if (arg_count == 2) {
    if (!strcmp(arg_words[1], "cpu")) {
      clock_kind = 0;
      LogPrint(128, "using cpu time\n");
    } else if (!strcmp(arg_words[1], "elapsed")) {
      clock_kind = 1;
      LogPrint(128, "using elapsed time\n");
    } else {
      printf("usage:  time cpu|elapsed|<controls>\n");
    }
    return 1;
  }
  SetConsoleControls();
  return 1;
}

int CommandOtime(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  otime <time(unit=.01 secs))>\n");
    return 1;
  }
  opponent_time_left = ClampInt(WordNumber(arg_words[1]), 0, INT_MAX);
  LogClockLine("time remaining: %s (opponent).\n", opponent_time_left);
  // One centisecond or less counts as run out. The result line names the side opposite to
  // engine_side as the loser.
  if (flag_enabled && xboard_mode && opponent_time_left <= 1) {
    if (engine_side == kWhite)
      LogPrint(128, "1-0 {Black ran out of time}\n");
    else
      LogPrint(128, "0-1 {White ran out of time}\n");
  }
  return 1;
}

int CommandTimeleft(SearchBlock*) {
  if (arg_count < 3) {
    printf("usage:  timeleft <wtime> <btime>\n");
    return 1;
  }
  int white = ClampInt(WordNumber(arg_words[1]), 0, INT_MAX);
  int black = ClampInt(WordNumber(arg_words[2]), 0, INT_MAX);
  // The words come in the order White, Black and are assigned by the engine's colour.
  engine_time_left = engine_side == kWhite ? white : black;
  opponent_time_left = engine_side == kWhite ? black : white;
  if (log_file) {
    fprintf(log_file, "time remaining: %s (malvox).\n", FormatTime(unsigned(engine_time_left)));
    fprintf(log_file, "time remaining: %s (opponent).\n", FormatTime(unsigned(opponent_time_left)));
    fflush(log_file);
  }
  return 1;
}

// Sets the primary and secondary controls alike, so sudden_death is only 0 or 1 here. The
// increment, moves_to_control and the opponent's clock are left to the caller. "0" and "5" give
// sudden death with 1000 moves and 30000 centiseconds.
void SetControlWords(const char* moves_word, const char* base_word) {
  // A negative count of moves reads as the whole game, like 0.
  const int moves = ClampInt(WordNumber(moves_word), 0, kWholeGame);
  sudden_death = moves == 0;
  moves_per_control = secondary_moves = moves == 0 ? kWholeGame : moves;
  control_time = secondary_time = engine_time_left = LevelBase(base_word);
}

int CommandLevel(SearchBlock* block) {
  if (arg_count < 4) {
    printf("usage:  level <nmoves> <stime> <inc>\n");
    return 1;
  }
  SetControlWords(arg_words[1], arg_words[2]);
  const int base = control_time;
  increment = SecondsToCentiseconds(arg_words[3]);
  moves_to_control = moves_per_control;
  opponent_time_left = base;
  LogControls(base);
  // The tables cannot be replaced, nor the allocation redone, under a running search.
  if (adaptive_nps && !thinking && !pondering) AdaptHashSizes(block);
  return 1;
}

// Restores a position within a control: only the moves left and both clocks change, not the
// control itself. Clock words are minutes or hours:minutes.
int CommandSettc(SearchBlock*) {
  if (arg_count < 4) {
    printf("usage:  settc <moves> <ctime> <otime>\n");
    return 1;
  }
  // The control is at least the next move away: the clock update counts down to it.
  moves_to_control = ClampInt(WordNumber(arg_words[1]), 1, kWholeGame);
  engine_time_left = ClockMinutesText(arg_words[2]);
  opponent_time_left = ClockMinutesText(arg_words[3]);
  LogPrint(128, "time remaining: %s (malvox).\n", FormatTime(unsigned(engine_time_left)));
  LogPrint(128, "time remaining: %s (opponent).\n", FormatTime(unsigned(opponent_time_left)));
  LogPrint(128, "%d moves to next time control (Malvox)\n", moves_to_control);
  return 1;
}

int CommandClock(SearchBlock*) {
  if (arg_count >= 2) engine_time_left = ClockMinutesText(arg_words[1]);
  // Checked even when no time is given, so a bare "clock" can also drop a reserve that has reached
  // the remaining time.
  if (engine_time_left <= operator_time) {
    LogPrint(4095, "ERROR:  remaining time less than operator time\n");
    LogPrint(4095, "ERROR:  resetting operator time to 0:00.\n");
    LogPrint(4095, "ERROR:  use \"operator n\" command to correct after time control\n");
    operator_time = 0;
  }
  if (arg_count >= 3) opponent_time_left = ClockMinutesText(arg_words[2]);
  LogPrint(128, "time remaining %s (Malvox)", FormatHours(unsigned(engine_time_left)));
  LogPrint(128, "  %s (opponent).\n", FormatHours(unsigned(opponent_time_left)));
  LogPrint(128, "%d moves to next time control (Malvox)\n", moves_to_control);
  return 1;
}

int CommandOperator(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  operator <seconds>\n");
    return 1;
  }
  // A plain number is seconds and "1:30" is 90 of them, 9000 in all. The product is formed in 64
  // bits since a capped parse result times 100 would overflow an int.
  operator_time = ClampInt(int64_t(ParseClockText(arg_words[1])) * 100, 0, kMaxCentiseconds);
  LogPrint(128, "reserving %d seconds per move for operator overhead.\n", operator_time / 100);
  return 1;
}

int CommandSurplus(SearchBlock*) {
  if (arg_count == 2) time_surplus = MinutesToCentiseconds(WordNumber(arg_words[1]));
  LogPrint(128, "time surplus set to %s.\n", FormatTime(unsigned(time_surplus)));
  return 1;
}

int CommandUsage(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  usage <percentage>\n");
    return 1;
  }
  usage_level = ClampInt(WordNumber(arg_words[1]), -50, 50);
  LogPrint(128, "time usage up front set to %d percent increase/(-)decrease.\n", usage_level);
  return 1;
}

int CommandSt(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  st <time>\n");
    return 1;
  }
  fixed_move_time = SecondsToCentiseconds(arg_words[1]);
  LogPrint(128, "search time set to %.2f.\n", fixed_move_time / 100.0);
  return 1;
}

// Simulates a game's time use: each round allocates a move, asks for the time spent, charges it to
// both clocks and shows them. It ends when input ends or a negative time is entered.
int CommandTt(SearchBlock* block) {
  for (;;) {
    AllocateMoveTime(1);
    printf("time used? ");
    fflush(stdout);
    if (ReadInputLine(1, input_line) < 0) break;
    // A blank line means the move took exactly its target time. The value is taken before
    // input_line is reused for "clock" below.
    const int used = input_line[strspn(input_line, " \t")] ? WordNumber(input_line) : time_target;
    UpdateClocksAfterMove(used, 1);
    UpdateClocksAfterMove(used, 0);
    snprintf(input_line, kInputLineSize, "clock");
    InterpretCommand(block);
    if (move_number < kMaxMoveNumber) move_number++;
    if (used < 0) break;
  }
  return 1;
}

int CommandFlag(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  flag on|off\n");
    return 1;
  }
  if (!strcmp(arg_words[1], "on"))
    flag_enabled = 1;
  else if (!strcmp(arg_words[1], "off"))
    flag_enabled = 0;
  // Any other word leaves the setting alone, and this line reports the current one.
  LogPrint(128, flag_enabled ? "end game on time forfeits\n" : "ignore time forfeits\n");
  return 1;
}

int CommandMode(SearchBlock*) {
  if (arg_count < 2) {
    printf(tournament_mode ? "tournament mode.\n" : "normal mode.\n");
    return 1;
  }
  if (!strcmp(arg_words[1], "tournament")) {
    tournament_mode = 1;
    printf("use 'settc' command if a game is restarted after malvox\n");
    printf("has been terminated for any reason.\n");
    printf("tournament mode.\n");
    return 1;
  }
  if (strcmp(arg_words[1], "normal") != 0) printf("usage:  mode normal|tournament\n");
  tournament_mode = 0;
  printf("normal mode.\n");
  return 1;
}
