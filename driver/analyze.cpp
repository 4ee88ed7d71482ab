// Analyze mode: the engine searches the game position without end while moves, "back" and other
// commands walk through a game, at the console or under a driving program's analysis mode.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "driver.h"
#include "evaluate.h"
#include "search.h"

namespace {

int analyzing = 0;  // the analyze loop runs (the commands it runs see analyze_mode 0)

void PrintAnalyzePrompt() {
  if (xboard_mode) return;
  printf("analyze.%s(%d): ", wtm ? "White" : "Black", move_number);
  fflush(stdout);
}

// Waits for the next line that is not a clock update; 0 at the end of input.
int ReadAnalyzeLine() {
  for (;;) {
    if (ReadInputLine(1, input_line) < 0) return 0;
    LogPrint(kDisplayGeneral, "%s\n", input_line);
    arg_count = TokenizeLine(input_line, arg_words, " \t;");
    if (arg_count == 0 || !strstr(arg_words[0], "timeleft")) return 1;
    PrintAnalyzePrompt();
  }
}

// "back [n]": n half-moves back (one by default), never before the start of the game (a set-up
// with Black to move, or a renumbered start, included).
void TakeBackHalfMoves(SearchBlock* block) {
  const int count = arg_count > 1 ? WordNumber(arg_words[1]) : 1;
  ResetGameToSlots(block, SlotsBack(2 * move_number - 1 - wtm, count > 0 ? count : 0));
}

// A move of the side to move: recorded, made, and the turn passes. 0 when the line is no move.
int MakeAnalyzedMove(SearchBlock* block) {
  // The interpreter split the line at '=' and '/' too: "e8=Q" is one word here.
  arg_count = TokenizeLine(input_line, arg_words, " \t;");
  const MoveWord move = arg_count == 1 ? ParseSanMove(block, arg_words[0], 0, wtm, 1, 0) : 0;
  if (!move) return 0;
  char san[32];
  snprintf(san, sizeof(san), "%s", FormatSanMove(block, move, 0, wtm));
  WriteGameSlot(2 * move_number - 1 - wtm, san);
  game_in_progress = 1;
  LogPrint(kDisplayGeneral, "%s(%d): ", wtm ? "White" : "Black", move_number);
  LogPrint(kDisplayGeneral, "%s\n", san);
  ApplyGameMove(block, move, wtm);
  saved_position = block->pos;
  last_mate_score = 0;
  if (log_file) PrintBoardDiagram(log_file, block->pos);
  wtm = !wtm;
  if (wtm) move_number++;
  return 1;
}

// A "ping" that the interpreter stored (no search ran) is answered at once: the driving program
// waits for its "pong" and the analysis does not return to the game loop that would answer it.
void AnswerPendingPing() {
  if (!ping_value) return;
  LogPrint(kDisplayAll, "pong %s\n", ping_word);
  ping_value = 0;
}

// "new" under the protocol starts a game the engine is to play: analysis ends with it.
int LineStartsNewGame() {
  const char* word = nullptr;
  if (SelectCommandEntry(input_line, &word) <= 0 || !word) return 0;
  return !strcmp(word, "new") || !strcmp(word, "AN");
}

}  // namespace

int AnalyzeExitRequested(const char* line) {
  char words[kArgWordCount][kArgWordSize];
  return analyze_mode && TokenizeLine(line, words, " \t;") > 0 && !strcmp(words[0], "exit");
}

void RunAnalyzeMode() {
  SearchBlock* block = search_blocks[0];
  analyzing = 1;
  analyze_mode = 1;
  const int saved_swindle = swindle_mode;
  const int saved_asymmetry = eval_asymmetry;
  const int saved_bias = root_bias_terms;
  swindle_mode = 0;
  eval_asymmetry = 0;
  root_bias_terms = 0;
  ponder_move = 0;
  if (!xboard_mode) display_options |= kDisplayTime | kDisplayChanges | kDisplayVariation;
  printf("Analyze Mode: type \"exit\" to terminate.\n");
  fflush(stdout);
  for (;;) {
    pondering = 1;  // no time limit: only input ends the search
    last_pv.pathl = 0;
    last_pv.pv_depth = 0;
    block->ply_states[1] = block->ply_states[0];
    interrupt_state = 0;
    IterativeSearch(wtm, 1, 0);
    pondering = 0;
    if (book_move) moves_out_of_book = 0;
    PrintAnalyzePrompt();

    if (interrupt_state) {
      // The line that stopped the search waits in input_line.
      arg_count = TokenizeLine(input_line, arg_words, " \t;");
    } else if (!ReadAnalyzeLine()) {
      break;
    }
    if (arg_count == 0) continue;  // an empty line only restarts the search
    if (!strcmp(arg_words[0], "exit")) break;
    if (CommandMatches("back", arg_words[0])) {
      TakeBackHalfMoves(block);
      saved_position = block->pos;
      continue;
    }
    const int new_game = xboard_mode && LineStartsNewGame();
    // A command runs as outside the mode: the test suites, the benchmark, annotation and the EPD
    // passes search to their time limits, which analysis switches off.
    analyze_mode = 0;
    const int result = InterpretCommand(block);
    analyze_mode = 1;
    if (result != 0) {
      saved_position = block->pos;
      AnswerPendingPing();
      if (new_game) break;
      continue;
    }
    if (!MakeAnalyzedMove(block)) {
      printf("illegal move: %s\n", input_line);
      fflush(stdout);
      saved_position = block->pos;
    }
  }
  analyze_mode = 0;
  analyzing = 0;
  printf("analyze complete.\n");
  fflush(stdout);
  pondering = 0;
  swindle_mode = saved_swindle;
  eval_asymmetry = saved_asymmetry;
  root_bias_terms = saved_bias;
}

int CommandAnalyze(SearchBlock*) {
  // Asked again while analysing (a driving program that restarts its analysis): the running
  // analysis simply goes on with the position it has.
  if (!analyzing) RunAnalyzeMode();
  return 1;
}
