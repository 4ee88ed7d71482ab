// "help": the summary of the console commands in three pages, and the topic pages
// (driver/commands/helptopics.cpp). Pages pause at "more..." until a line is entered.
#include <cstdio>
#include <cstring>

#include "driver.h"

namespace {

// One line of the summary: the entry padded to column 26, then its description; an empty entry
// is a continuation line (26 blanks).
struct SummaryLine {
  const char* entry;
  const char* description;
  // The character that fills the gap up to the description. Entries that leave it out get dots,
  // while "list" and "load" pass a blank. It has no effect on an empty entry, which is always
  // filled with blanks.
  char pad = '.';
};

// Descriptions start after this many characters. An entry needs to be shorter than this to keep a
// gap before its description.
constexpr int kSummaryColumn = 26;

// The order here is the printed order, and a continuation line has to stay directly below the
// entry it continues, as the one under "hash n" does. The tables are plain text with no tie to the
// interpreter's command table, so a command added or renamed there must be edited here by hand.
constexpr SummaryLine kSummaryPage1[] = {
    {"!command", "passes command to a shell."},
    {"adaptive NPS a b c d", "enables adaptive hash mode."},
    {"alarm on|off", "turns audible alarm on/off."},
    {"analyze", "analyze a game in progress."},
    {"annotate", "annotates a game file [help]."},
    {"ansi", "turns move highlighting on/off."},
    {"bench", "runs the built-in benchmark."},
    {"book", "controls the opening book [help]."},
    {"black", "sets black to move."},
    {"cache=n", "sets tablebase cache size."},
    {"clock", "displays or sets the chess clocks."},
    {"display", "displays the chess board."},
    {"display <n>", "sets display options [help]."},
    {"draw accept|decline", "decline always declines."},
    {"draw offer|nooffer", "nooffer never offers a draw."},
    {"drawscore n", "sets the value of a draw."},
    {"echo", "echos output to display."},
    {"edit", "edits the board position [help]."},
    {"epdhelp", "info about EPD facility."},
    {"egtb", "enables endgame table probes."},
    {"end", "terminates the program."},
    {"exit", "restores STDIN to key."},
    {"evaluation", "adjusts evaluation terms [help]."},
    {"force <move>", "forces a specific move."},
    {"help [command]", "displays help (for a command)."},
    {"hash n", "sets the transposition table size"},
    {"", "(n bytes, nK bytes or nM bytes)."},
    {"hashp n", "sets the pawn hash table size."},
    {"history", "displays the moves of the game."},
    {"import <filename>", "imports learning data."},
    {"info", "displays the program's settings."},
};

constexpr SummaryLine kSummaryPage2[] = {
    {"input <filename> [title]", "sets STDIN to <filename>."},
    {"", "(and positions to [title] record.)"},
    {"kibitz <n>", "sets the kibitz level on a server."},
    {"level <m> <t> <i>", "sets ICS time controls."},
    {"learn <n>", "enables/disables learning."},
    {"list", "update/display GM/IM/computer lists.", ' '},
    {"load <file> <title>", "load a position from problem file.", ' '},
    {"log on|off", "turns logging on/off."},
    {"mode normal|tournament", "sets the playing mode."},
    {"move", "starts a search (as go does)."},
    {"mt n", "sets the number of search threads."},
    {"mtmin n", "don't thread last n plies."},
    {"mtmax n", "keep threads within n plies."},
    {"name", "sets the opponent's name."},
    {"new", "starts a new game."},
    {"noise n", "no progress output before n nodes."},
    {"operator <minutes>", "allocates operator time."},
    {"perf", "times the move generator/make_move."},
    {"perft", "tests the move generator/make_move."},
    {"pgn option value", "sets PGN header information [help]."},
    {"ponder on|off", "turns pondering on/off."},
    {"ponder move", "ponder \"move\" as predicted move."},
    {"read <filename>", "reads moves (from <filename>)."},
    {"reada <filename>", "reads moves (from <filename>)."},
    {"", "(appends to current game history.)"},
    {"reset n", "resets the game to move n."},
    {"resign <m> <n>", "<m> = resign threshold in pawns."},
    {"", "<n> = # of moves before resigning."},
};

constexpr SummaryLine kSummaryPage3[] = {
    {"savegame <filename>", "saves the game in PGN format."},
    {"savepos <filename>", "saves the position as FEN."},
    {"score", "shows the evaluation of the position."},
    {"sd n", "sets the search depth limit."},
    {"search <move>", "searches only the given move."},
    {"selective min max", "sets the null-move reductions."},
    {"setboard <FEN>", "sets the board position [help]."},
    {"settc", "sets the time controls."},
    {"show book", "toggles book statistics."},
    {"sn n", "sets the search node limit."},
    {"st n", "sets the search time per move."},
    {"store <val>", "stores position/score (position.bin)."},
    {"swindle on|off", "turns swindle mode on/off."},
    {"test <file> [N]", "runs a test suite [help]."},
    {"tags", "lists the PGN header tags."},
    {"time", "sets time controls [help]."},
    {"trace n", "traces the search to depth n."},
    {"usage <percentage>", "adjusts malvox's time usage up or down."},
    {"whisper n", "sets the whisper level on a server."},
    {"wild n", "sets ICS wild position (7 for now)."},
    {"white", "sets white to move."},
    {"xboard", "sets xboard compatibility mode."},
};

// Taking the array by reference lets the compiler deduce N, so the pages can differ in length and
// a line can be added without updating a count.
template <size_t N>
void PrintSummaryPage(const SummaryLine (&lines)[N]) {
  for (const SummaryLine& line : lines) {
    // One byte more than the widest padding, which an empty entry needs in full, for the
    // terminating zero.
    char padding[kSummaryColumn + 1];
    const size_t length = strlen(line.entry);
    // The lengths are unsigned, so subtracting an entry longer than the column would wrap to a
    // huge width and overrun padding in the memset. Such an entry gets width 0 instead, and its
    // description follows at once. "history" has 7 characters and gets 19 dots; "input <filename>
    // [title]" has 24 and gets 2.
    const size_t width = length < kSummaryColumn ? kSummaryColumn - length : 0;
    memset(padding, line.entry[0] ? line.pad : ' ', width);
    padding[width] = 0;
    printf("%s%s%s\n", line.entry, padding, line.description);
  }
}

}  // namespace

// Shared by the summary and the topic pages. It waits for a whole line, so the caller prints
// nothing more until one has been read.
void HelpPageBreak() {
  printf("more...");
  // The prompt has no newline, so without the flush it could stay in the stdio buffer while the
  // program already waits for input.
  fflush(stdout);
  // The line typed here only turns the page: it is not run.
  ReadInputLine(1, input_line);
  // The read went into the same buffer that held the "help" command, so the typed text is dropped
  // here and no later reader of input_line can take it for a command.
  input_line[0] = 0;
}

// Prints count entries in order. No newline is added, so each text has to bring its own.
void PrintHelpPage(const char* const* lines, int count) {
  for (int i = 0; i < count; i++) {
    // This compares addresses, not characters: a page table must hold the kHelpPageBreak pointer
    // itself to cause a pause. Other entries go through "%s", so a percent sign in a help text is
    // printed as it stands.
    if (lines[i] == kHelpPageBreak)
      HelpPageBreak();
    else
      printf("%s", lines[i]);
  }
  fflush(stdout);
}

// Returns 1 on both paths, even for an unknown topic, because 0 would tell the interpreter's
// caller that the command word itself was not recognised. Its table entry has no refusal test, so
// help also runs during a search.
int CommandHelp(SearchBlock*) {
  if (arg_count < 2) {
    PrintSummaryPage(kSummaryPage1);
    // Breaks stand only between pages, so the last one returns to the console without asking for
    // another line.
    HelpPageBreak();
    PrintSummaryPage(kSummaryPage2);
    HelpPageBreak();
    PrintSummaryPage(kSummaryPage3);
    fflush(stdout);
    return 1;
  }
  // A zero result from PrintHelpTopic means that no topic matched the word.
  if (!PrintHelpTopic(arg_words[1])) printf("no help available for that command\n");
  return 1;
}
