// Evaluation settings: "evaluation" (the scales and their derived tables), "drawscore", and the
// directory settings "logpath", "bookpath" and "tbpath".
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "evaluate.h"
#include "search.h"

namespace {

// Scales beyond this would push the terms they multiply past any sensible score (and, far
// enough, past the range of an int).
constexpr int kMaxScalePercent = 1000;

struct EvaluationOption {
  const char* word;
  int* setting;
};

// Prints n values as "%3d " in rows of 16, rows joined by a line end and seven blanks.
void ShowTableRows(const int32_t* values, int n) {
  for (int i = 0; i < n; i++) {
    if (i && i % 16 == 0) LogPrint(128, "\n       ");
    LogPrint(128, "%3d ", values[i]);
  }
}

}  // namespace

int CommandEvaluation(SearchBlock* block) {
  if (arg_count < 3) {
    printf("see 'help evaluation' for details on using this command\n");
    return 1;
  }
  const EvaluationOption options[] = {
      {"asymmetry", &eval_asymmetry}, {"bscale", &blocked_pawn_scale},
      {"kscale", &king_safety_scale}, {"ppscale", &passed_pawn_scale},
      {"pscale", &pawn_scale},        {"tropism", &tropism_scale},
  };
  const char* word = arg_words[1];
  const EvaluationOption* chosen = nullptr;
  for (const EvaluationOption& option : options) {
    if (CommandMatches(option.word, word)) {
      chosen = &option;
      break;
    }
  }
  if (chosen) {
    const int value = WordNumber(arg_words[2]);
    if (value < -kMaxScalePercent || value > kMaxScalePercent) {
      LogPrint(4095, "ERROR.  %s must lie between %d and %d.\n", chosen->word, -kMaxScalePercent,
               kMaxScalePercent);
      return 1;
    }
    *chosen->setting = value;
  } else {
    printf("unknown option %s\n", word);
  }
  // The tables are those of a search by the side not to move, as after the engine's next move.
  root_to_move = !wtm;
  PrepareRootEvaluation(block, root_to_move);
  if (CommandMatches("kscale", word) || CommandMatches("asymmetry", word)) {
    LogPrint(128, "modified king-safety values:\nwhite: ");
    ShowTableRows(king_danger_white, 64);
    LogPrint(128, "\n\nblack: ");
    ShowTableRows(king_danger_black, 64);
    LogPrint(128, "\n");
  } else if (CommandMatches("tropism", word)) {
    LogPrint(128, "modified king-tropism values:\n");
    ShowTableRows(tropism_curve, 16);
    LogPrint(128, "\n");
    ShowTableRows(tropism_curve + 16, 16);
    LogPrint(128, "\n");
  } else if (CommandMatches("bscale", word)) {
    LogPrint(128, "modified blocked_pawn values:\n");
    ShowTableRows(pawn_ram_values, 9);
    LogPrint(128, "\n");
  }
  return 1;
}

int CommandDrawscore(SearchBlock*) {
  if (arg_count > 2) {
    printf("usage:  drawscore <n>\n");
    return 1;
  }
  if (arg_count == 2) {
    const int value = WordNumber(arg_words[1]);
    // A draw worth a mate would confuse every score comparison of the search.
    if (value <= -kMateThreshold || value >= kMateThreshold) {
      LogPrint(4095, "ERROR.  draw score must lie between %d and %d.\n", -(kMateThreshold - 1),
               kMateThreshold - 1);
      return 1;
    }
    draw_score_setting = value;
  }
  printf("draw score set to %7.2f pawns.\n", draw_score_setting / 100.0);
  return 1;
}

// "logpath", "bookpath", "tbpath": a directory, or a list of them in parentheses.
int CommandPath(SearchBlock*) {
  const char* typed = arg_words[0];
  if (log_file && (CommandMatches("logpath", typed) || CommandMatches("bookpath", typed)))
    LogPrint(4095, "ERROR -- this must be used on command line only\n");
  arg_count = TokenizeLine(input_line, arg_words, " \t=");
  if (arg_count < 2) {
    printf("usage:  bookpath|logpath|tbpath <path>\n");
    return 1;
  }
  char value[kArgWordSize];
  snprintf(value, sizeof(value), "%s", arg_words[1]);
  if (strchr(value, '(')) {
    char* close = strchr(value, ')');
    if (!close) {
      LogPrint(4095, "ERROR multiple paths must be enclosed in ( and )\n");
      return 1;
    }
    *close = 0;
    const char* open = strchr(value, '(');
    memmove(value, open + 1, strlen(open + 1) + 1);
  }
  // Only the full word names the directory: a leading part that reached this command sets none.
  if (strstr(arg_words[0], "bookpath"))
    SetPathSetting(book_path, value, "bookpath");
  else if (strstr(arg_words[0], "logpath"))
    SetPathSetting(log_path, value, "logpath");
  else if (strstr(arg_words[0], "tbpath") && SetPathSetting(tb_path, value, "tbpath"))
    SetUpEndgameTables(4095);  // the tables of the new directories, at once
  return 1;
}
