// Display commands: "display" (message classes, the board, the evaluation's square tables),
// "output", "score", the console switches "alarm", "ansi", "batch", and "perf".
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board.h"
#include "driver.h"
#include "evaluate.h"
#include "search.h"

namespace {

// The rows come in pairs that share one bit: the plain word sets it and its "no" form clears it. A
// new display class therefore needs two rows in kDisplayOptions and one in kDisplayBitLines, or
// "display *" will not list it.
struct DisplayOption {
  const char* word;
  int bit;
  int set;  // 1 sets the bit, 0 clears it
  const char* message;
};

// In matching order: a leading part selects the first option it matches ("n" is "notime").
constexpr DisplayOption kDisplayOptions[] = {
    {"time", kDisplayTime, 1, "display time for moves played in game.\n"},
    {"notime", kDisplayTime, 0, "don't display time for moves played in game.\n"},
    {"changes", kDisplayChanges, 1, "display PV each time it changes.\n"},
    {"nochanges", kDisplayChanges, 0, "don't display PV each time it changes.\n"},
    {"variation", kDisplayVariation, 1, "display PV at end of each iteration.\n"},
    {"novariation", kDisplayVariation, 0, "don't display PV at end of each iteration.\n"},
    {"stats", kDisplayStats, 1, "display statistics at end of each search.\n"},
    {"nostats", kDisplayStats, 0, "don't.display statistics at end of each search.\n"},
    {"extstats", kDisplayExtStats, 1, "display extended statistics at end of each search.\n"},
    {"noextstats", kDisplayExtStats, 0,
     "don't display extended statistics at end of each search.\n"},
    {"movenum", kDisplayMoveNum, 1, "display move numbers in variations.\n"},
    {"nomovenum", kDisplayMoveNum, 0, "don't display move numbers in variations.\n"},
    {"moves", kDisplayMoves, 1, "display ply-1 moves as they are searched.\n"},
    {"nomoves", kDisplayMoves, 0, "don't display ply-1 moves as they are searched.\n"},
    {"general", kDisplayGeneral, 1, "display informational messages.\n"},
    {"nogeneral", kDisplayGeneral, 0, "don't display informational messages.\n"},
    {"nodes", kDisplayNodes, 1, "display ply-1 node counts after each iteration.\n"},
    {"nonodes", kDisplayNodes, 0, "don't display ply-1 node counts after each iteration.\n"},
    {"ply1", kDisplayPly1, 1, "display ply-1 moves/evaluations.\n"},
    {"noply1", kDisplayPly1, 0, "don't display ply-1 moves/evaluations.\n"},
};

// "display *": one line per bit set, in bit order.
constexpr struct {
  int bit;
  const char* line;
} kDisplayBitLines[] = {
    {kDisplayTime, "display time for moves\n"},
    {kDisplayChanges, "display variation when it changes.\n"},
    {kDisplayVariation, "display variation at end of iteration.\n"},
    {kDisplayStats, "display basic search stats.\n"},
    {kDisplayExtStats, "display extended search stats.\n"},
    {kDisplayMoves, "display ply-1 moves as they are searched.\n"},
    {kDisplayMoveNum, "display move numbers in variations.\n"},
    {kDisplayGeneral, "display general messages.\n"},
    {kDisplayNodes, "display ply-1 node counts every iteration.\n"},
    {kDisplayPly1, "display ply-1 moves and evaluations.\n"},
};

// The evaluation's tables as the engine's next search would build them: for the side not to
// move, from the game position.
void PrepareTablesForDisplay(SearchBlock* block) {
  block->ply_states[1] = block->ply_states[0];
  // This overwrites the global root_to_move and leaves it changed, so callers get the tables and
  // the side together.
  root_to_move = !wtm;
  PrepareRootEvaluation(block, root_to_move);
}

// A word that matches no piece prints nothing, though the tables are still rebuilt for the current
// position first.
void ShowSquareTables(SearchBlock* block, const char* word) {
  PrepareTablesForDisplay(block);
  const struct {
    const char* name;
    const int8_t* white;
    const int8_t* black;
  } pieces[] = {
      {"pawn", pawn_square_values, pawn_square_values_black},
      {"knight", knight_square_values, knight_square_values_black},
      {"bishop", bishop_square_values, bishop_square_values_black},
      {"rook", rook_square_values, rook_square_values_black},
      {"queen", queen_square_values, queen_square_values_black},
  };
  // The loop does not stop at a match, and the king is tested separately afterwards, so a short
  // word can print several sets: "k" gives the knight tables and then the king's, while "kn" gives
  // the knight's alone.
  for (const auto& piece : pieces)
    if (CommandMatches(piece.name, word)) PrintSquareTables(piece.white, piece.black);
  // The king has three pairs of tables, chosen by where the pawns stand, so it does not fit the
  // one-pair rows above.
  if (CommandMatches("king", word)) {
    printf("kings with pawns on both wings\n");
    PrintSquareTables(king_square_values_both_wings, king_square_values_both_wings_black);
    printf("kings with pawns on kingside\n");
    PrintSquareTables(king_square_values_kingside, king_square_values_kingside_black);
    printf("kings with pawns on queenside\n");
    PrintSquareTables(king_square_values_queenside, king_square_values_queenside_black);
  }
}

// "on" and "off" must be typed in full: 1 on, 0 off, -1 neither.
int OnOffWord(const char* word) {
  if (!strcmp(word, "on")) return 1;
  if (!strcmp(word, "off")) return 0;
  return -1;
}

}  // namespace

// Uses the same tests as CommandDisplay without changing any setting. A result of 0 means that
// CommandDisplay would take the word for a piece name.
int DisplayWordIsOption(const char* word) {
  if (!strcmp(word, "*")) return 1;
  for (const DisplayOption& option : kDisplayOptions)
    if (CommandMatches(option.word, word)) return 1;
  return 0;
}

// The order of the tests settles ambiguous words. Options come before square tables, so "p"
// selects "ply1" and the pawn tables need at least "pa".
int CommandDisplay(SearchBlock* block) {
  if (arg_count < 2) {
    PrintBoardDiagram(stdout, saved_position);
    return 1;
  }
  const char* word = arg_words[1];
  if (!strcmp(word, "*")) {
    for (const auto& entry : kDisplayBitLines)
      if (display_options & entry.bit) printf("%s", entry.line);
    return 1;
  }
  // The first match ends the search, so row order is part of the command's behaviour. "move"
  // selects "movenum", which stands earlier, and only the full word "moves" reaches the ply-1
  // moves option.
  for (const DisplayOption& option : kDisplayOptions) {
    if (!CommandMatches(option.word, word)) continue;
    // Setting touches one bit only. Clearing masks with kDisplayAll as well, so it also drops any
    // bit outside that mask.
    if (option.set)
      display_options |= option.bit;
    else
      display_options &= ~option.bit & kDisplayAll;
    LogPrint(128, "%s", option.message);
    return 1;
  }
  ShowSquareTables(block, word);
  return 1;
}

int CommandOutput(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  output long|short\n");
    return 1;
  }
  if (!strcmp(arg_words[1], "long")) {
    long_algebraic = 1;
  } else if (!strcmp(arg_words[1], "short")) {
    long_algebraic = 0;
  } else {
    printf("usage:  output long|short\n");
  }
  // Also reached after an unknown word: the usage line is then followed by the setting still in
  // force.
  LogPrint(128, long_algebraic ? "output moves in long algebraic format\n"
                               : "output moves in short algebraic format\n");
  return 1;
}

// Evaluates the position once for the total, then calls the scoring routines again one by one to
// split that total into lines.
int CommandScore(SearchBlock* block) {
  // Must come before any scoring, since the evaluation reads the tables built here.
  PrepareTablesForDisplay(block);
  // Every term from White's side: the total is evaluated with White to move.
  const int total = EvaluatePosition(block, 1, 1, -99999, 99999);
  const BoardState& p = block->pos;
  const int material = ScoreMaterial(block);
  const int development =
      opening_phase ? ScoreDevelopmentBlack(block, 1) + ScoreDevelopmentWhite(block, 1) : 0;
  // These stay 0 when neither side has a pawn, so their lines are still printed and the
  // subtraction below still holds.
  int pawns = 0, passed = 0, race = 0;
  if (p.w_pawn | p.b_pawn) {
    pawns = ProbePawnStructure(block);
    passed = ScorePassedPawns(block);
    race = ScorePassedPawnRace(block, wtm);
  }
  // Without pawns the evaluation ends before king safety, and the block's flag is an old one.
  const int king =
      (p.w_pawn | p.b_pawn) && !block->skip_king_safety ? ScoreKingSafety(block, 0) : 0;
  // Piece activity is not computed directly; it is whatever the other terms leave over, so the
  // lines always add up to the total. With total 45, material 30, development 5, pawns 4, passed
  // 0, race 0 and king -6, it is 45 - 30 - 5 - 4 + 6 = 12. A term added to the evaluation without
  // a line of its own shows up here.
  const int pieces = total - material - development - pawns - passed - race - king;
  // Each label is itself the format string of its LogPrint call, so it must hold exactly one %s
  // and no other conversion.
  const struct {
    const char* label;
    int score;
  } lines[] = {
      {"material evaluation.................%s\n", material},
      {"development.........................%s\n", development},
      {"pawn evaluation.....................%s\n", pawns},
      {"passed pawn evaluation..............%s\n", passed},
      {"passed pawn race evaluation.........%s\n", race},
      {"king safety evaluation..............%s\n", king},
      {"interactive piece evaluation........%s\n", pieces},
      {"total evaluation....................%s\n", total},
  };
  LogPrint(128, "note: scores are for the white side\n");
  for (const auto& line : lines) LogPrint(128, line.label, FormatScore(line.score, 1));
  return 1;
}

// One variable holds both the switch and the character: 7 is the ASCII bell, and 0 means off.
int CommandAlarm(SearchBlock*) {
  const int on = OnOffWord(arg_words[1]);
  if (on < 0)
    printf("usage:  alarm on|off\n");
  else
    alarm_char = on ? 7 : 0;
  return 1;
}

// Any word other than "on" or "off" leaves the colours as they were, without a message.
int CommandAnsi(SearchBlock*) {
  if (arg_count < 2) {
    printf("usage:  ansi on|off\n");
    return 1;
  }
  const int on = OnOffWord(arg_words[1]);
  if (on >= 0) console_colors = on;
  return 1;
}

int CommandBatch(SearchBlock*) {
  const int on = OnOffWord(arg_words[1]);
  // The -1 for an unknown word must be caught here, because the value is stored in batch_mode as
  // it is.
  if (on < 0)
    printf("usage:  batch on|off\n");
  else
    batch_mode = on;
  return 1;
}

namespace {

// This is processor time used by the program, not wall-clock time. Where CLOCKS_PER_SEC is 1000000
// the divisor is 1000, so 2500000 ticks give 2500.
long ProcessorMilliseconds() {
  return long(std::clock() / (CLOCKS_PER_SEC / 1000));
}

// Starts on a fresh tick of the processor clock, so the first interval is a whole one.
long FreshClockTick() {
  const long first = ProcessorMilliseconds();
  long now;
  // The wait has to be a busy one: processor time hardly advances while a program sleeps.
  while ((now = ProcessorMilliseconds()) == first) {
  }
  return now;
}

void ReportRate(const char* what, long long moves, long start) {
  // The clock is read once, before any printing, so both lines rest on the same interval and
  // exclude the output's own cost.
  const double seconds = double(ProcessorMilliseconds() - start) / 1000.0;
  printf("%s %lld moves, time=%.2f seconds\n", what, moves, seconds);
  // An interval that rounds to 0 milliseconds reports a rate of 0 instead of dividing by zero.
  // 40000000 moves in 2.00 seconds give 20000000.
  printf("%s %lld moves per second\n", what, seconds > 0 ? (long long)(moves / seconds) : 0);
}

}  // namespace

// Times move generation alone, then generation with every move made and unmade. The second figure
// includes the generation work too, so the cost of making and unmaking is the difference between
// the two times.
int CommandPerf(SearchBlock* block) {
  constexpr int kRepetitions = 1000000;
  // Has to hold the captures and quiet moves of one position together.
  MoveWord list[kMaxPseudoMoves];
  block->ply_states[1] = block->ply_states[0];
  long start = FreshClockTick();
  MoveWord* end = list;
  for (int i = 0; i < kRepetitions; i++) {
    // Each repetition starts again at the head of the list, and the quiet moves are appended where
    // the captures ended, so the list never grows from one repetition to the next.
    end = GenerateCaptureMoves(block, 0, wtm, list);
    end = GenerateQuietMoves(block, 0, wtm, end);
  }
  // The count of the last repetition stands for all of them, since the position does not change.
  const long long per_generation = end - list;
  ReportRate("generated", per_generation * kRepetitions, start);
  // A new start keeps the first measurement and its printing out of the second.
  start = FreshClockTick();
  for (int i = 0; i < kRepetitions; i++) {
    end = GenerateCaptureMoves(block, 0, wtm, list);
    end = GenerateQuietMoves(block, 0, wtm, end);
    // Moves are applied as generated, with no legality test. Each must be undone before the next,
    // or later moves and repetitions would start from a different board and per_generation would
    // no longer be the right count.
    for (MoveWord* move = list; move < end; move++) {
      ApplyMove(block, 0, *move, wtm);
      UndoMove(block, 0, *move, wtm);
    }
  }
  ReportRate("generated/made/unmade", per_generation * kRepetitions, start);
  return 1;
}
