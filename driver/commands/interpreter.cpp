// The command interpreter: word matching, the ordered table of command words, refusal while a
// search runs, and the dispatch of one line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "driver.h"
#include "egtb.h"
#include "learning.h"

int CountSlashes(const char* text) {
  int count = 0;
  for (; *text; text++) count += *text == '/';
  return count;
}

int CommandMatches(const char* command, const char* typed) {
  size_t length = strlen(typed);
  return length <= strlen(command) && strncmp(command, typed, length) == 0;
}

namespace {

enum MatchKind : int {
  kAbbreviable,  // the typed word equals the command word or is a leading part of it
  kExact,        // only the whole word
  kBookRule,     // "book" in full, or any first word when the second word is "create"
  kEditRule,     // abbreviable, but not the word "ed"
  kImplicitFen,  // a first word holding more than three '/'
};

using CommandHandler = int (*)(SearchBlock* block);
using RefusalTest = int (*)();

struct CommandEntry {
  const char* words[3];  // aliases, tested in order; unused ones are nullptr
  MatchKind kind;
  CommandHandler handler;  // nullptr: the command is not available yet
  RefusalTest refused;     // nullptr: carried out also while a search runs
};

int SearchRunning() {
  return thinking || pondering;
}

// Only the "tbpath" alias of the path entry touches the running search's tables.
int TablePathRefused() {
  return SearchRunning() && CommandMatches("tbpath", arg_words[0]) &&
         !CommandMatches("logpath", arg_words[0]) && !CommandMatches("bookpath", arg_words[0]);
}

// 1 when the second word of the line, split at blanks only, is "create": a book's file name may
// hold '/' ("books/openings create games.pgn 60").
int SecondWordIsCreate(const char* line) {
  if (!strstr(line, "create")) return 0;
  char words[kArgWordCount][kArgWordSize];
  return TokenizeLine(line, words, " \t;") >= 2 && !strcmp(words[1], "create");
}

// Building a book plays its games on a board of its own, but it must not race the search for the
// processor, the book files and the tag settings: it waits until no search runs.
int BookBuildRefused() {
  return SearchRunning() && (!strcmp(arg_words[1], "create") || SecondWordIsCreate(input_line));
}

// "egtb" with a number only changes a setting once the tables are set up; otherwise it sets
// them up or reads them.
int TableCommandRefused() {
  const char* word = arg_words[1];
  if (*word == '+' || *word == '-') word++;
  return SearchRunning() && (!egtb_initialized || !(*word >= '0' && *word <= '9'));
}

// "display" with an option word only changes display bits; any other word rebuilds evaluation
// tables that the search is reading.
int DisplayTablesRefused() {
  return SearchRunning() && arg_count >= 2 && !DisplayWordIsOption(arg_words[1]);
}

// The console form of "time" resets the clocks of the running search.
int ConsoleTimeRefused() {
  return SearchRunning() && !xboard_mode;
}

int IgnoredWord(SearchBlock*) {
  return xboard_mode;
}

constexpr RefusalTest kRefused = SearchRunning;

// The order is the matching order: abbreviations select the first entry they match.
constexpr CommandEntry kCommands[] = {
    {{"."}, kAbbreviable, CommandStatus, nullptr},
    {{"accepted"}, kAbbreviable, CommandAccepted, nullptr},
    {{"adaptive"}, kAbbreviable, CommandAdaptive, nullptr},
    {{"alarm"}, kAbbreviable, CommandAlarm, nullptr},
    {{"analyze"}, kAbbreviable, CommandAnalyze, kRefused},
    {{"annotateh"}, kAbbreviable, CommandAnnotate, kRefused},
    {{"ansi"}, kAbbreviable, CommandAnsi, nullptr},
    {{"auto232", "DR"}, kAbbreviable, CommandAuto232, nullptr},
    {{"batch"}, kAbbreviable, CommandBatch, nullptr},
    {{"beep"}, kAbbreviable, IgnoredWord, nullptr},
    {{"bench"}, kAbbreviable, CommandBench, kRefused},
    {{"bk"}, kAbbreviable, CommandBk, nullptr},
    {{"white"}, kExact, CommandWhite, kRefused},
    {{"black"}, kExact, CommandBlack, kRefused},
    {{"bogus"}, kAbbreviable, IgnoredWord, nullptr},
    {{"bookw"}, kExact, CommandBookWeights, nullptr},
    {{"book"}, kBookRule, CommandBook, BookBuildRefused},
    {{"channel"}, kAbbreviable, CommandChannel, nullptr},
    {{"cache"}, kAbbreviable, CommandCache, kRefused},
    {{"clock"}, kAbbreviable, CommandClock, nullptr},
    {{"computer"}, kAbbreviable, CommandComputer, nullptr},
    {{"display"}, kAbbreviable, CommandDisplay, DisplayTablesRefused},
    {{"delay"}, kExact, CommandDelay, nullptr},
    {{"depth"}, kExact, CommandSearchDepth, nullptr},
    {{"draw"}, kAbbreviable, CommandDraw, nullptr},
    {{"drawscore"}, kAbbreviable, CommandDrawscore, nullptr},
    {{"easy"}, kAbbreviable, CommandEasy, kRefused},
    {{"echo"}, kAbbreviable, CommandIgnored, nullptr},
    {{"title"}, kAbbreviable, CommandIgnored, nullptr},
    {{"edit"}, kEditRule, CommandEdit, kRefused},
    {{"egtb"}, kAbbreviable, CommandEgtb, TableCommandRefused},
    {{"end", "quit"}, kAbbreviable, CommandEnd, nullptr},
    {{"eot"}, kAbbreviable, CommandIgnored, nullptr},
    // Rebuilds the root tables and root_to_move, which a running search reads.
    {{"evaluation"}, kAbbreviable, CommandEvaluation, kRefused},
    {{"evtest"}, kAbbreviable, CommandEvtest, kRefused},
    {{"exit"}, kAbbreviable, CommandExit, nullptr},
    {{"extensions"}, kAbbreviable, CommandExtensions, nullptr},
    {{"flag"}, kExact, CommandFlag, nullptr},
    {{"flip"}, kAbbreviable, CommandFlip, kRefused},
    {{"flop"}, kAbbreviable, CommandFlop, kRefused},
    {{"force"}, kAbbreviable, CommandForce, nullptr},  // 3 ends a running search
    {{"go", "move"}, kAbbreviable, CommandGo, kRefused},
    {{"history"}, kAbbreviable, CommandHistory, nullptr},
    {{"hard"}, kAbbreviable, CommandHard, nullptr},
    {{"hash"}, kAbbreviable, CommandHash, kRefused},
    {{"hashp"}, kAbbreviable, CommandHashp, kRefused},
    {{"help"}, kAbbreviable, CommandHelp, nullptr},
    {{"hint"}, kExact, CommandHint, nullptr},
    {{"ics"}, kAbbreviable, CommandIcs, nullptr},
    {{"import"}, kAbbreviable, CommandImport, kRefused},
    {{"input"}, kAbbreviable, CommandInput, kRefused},
    {{"info"}, kAbbreviable, CommandInfo, nullptr},
    {{"kibitz"}, kAbbreviable, CommandKibitz, nullptr},
    {{"learn"}, kAbbreviable, CommandLearn, nullptr},
    {{"level"}, kAbbreviable, CommandLevel, nullptr},
    {{"list"}, kAbbreviable, CommandList, nullptr},
    {{"load"}, kAbbreviable, CommandLoad, kRefused},
    {{"log"}, kAbbreviable, CommandLog, nullptr},
    {{"smpgroup"}, kAbbreviable, CommandSmpGroup, nullptr},
    {{"smpmin"}, kAbbreviable, CommandSmpMin, nullptr},
    {{"smpmt", "mt"}, kAbbreviable, CommandSmpMt, nullptr},  // 3 ends a running search
    {{"smproot"}, kAbbreviable, CommandSmpRoot, nullptr},
    {{"mn"}, kAbbreviable, CommandMoveNumber, nullptr},
    {{"mode"}, kAbbreviable, CommandMode, nullptr},
    {{"name"}, kAbbreviable, CommandName, nullptr},
    {{"new", "AN"}, kAbbreviable, CommandNew, nullptr},  // 3 ends a running search
    {{"noise"}, kAbbreviable, CommandNoise, nullptr},
    {{"operator"}, kAbbreviable, CommandOperator, nullptr},
    {{"otime"}, kAbbreviable, CommandOtime, nullptr},
    {{"output"}, kAbbreviable, CommandOutput, nullptr},
    {{"logpath", "bookpath", "tbpath"}, kAbbreviable, CommandPath, TablePathRefused},
    {{"perf"}, kAbbreviable, CommandPerf, kRefused},
    {{"perft"}, kAbbreviable, CommandPerft, kRefused},
    {{"pgn"}, kAbbreviable, CommandPgn, nullptr},
    {{"ping"}, kExact, CommandPing, nullptr},
    {{"playother"}, kExact, CommandPlayother, nullptr},
    {{"ponder"}, kAbbreviable, CommandPonder, kRefused},
    {{"post"}, kExact, CommandPost, nullptr},
    {{"nopost"}, kExact, CommandNopost, nullptr},
    {{"protover"}, kExact, CommandProtover, nullptr},
    {{"random"}, kAbbreviable, IgnoredWord, nullptr},
    {{"rating"}, kAbbreviable, CommandRating, nullptr},
    {{"remove"}, kExact, CommandRemove, kRefused},
    {{"reset"}, kAbbreviable, CommandReset, kRefused},
    {{"read", "reada"}, kAbbreviable, CommandRead, kRefused},
    {{"rejected"}, kAbbreviable, CommandRejected, nullptr},
    {{"resign"}, kAbbreviable, CommandResign, nullptr},
    {{"result"}, kAbbreviable, CommandResult, nullptr},
    {{"savegame", "SR"}, kAbbreviable, CommandSavegame, nullptr},
    // Refused during a search: the main block then holds a search node, not the game position.
    {{"savepos"}, kAbbreviable, CommandSavepos, kRefused},
    {{"search"}, kAbbreviable, CommandSearchMove, kRefused},
    {{"selective"}, kAbbreviable, CommandSelective, nullptr},
    {{"settc"}, kAbbreviable, CommandSettc, kRefused},
    {{"setboard"}, kAbbreviable, CommandSetboard, kRefused},
    {{nullptr}, kImplicitFen, CommandImplicitSetup, kRefused},
    {{"score"}, kAbbreviable, CommandScore, kRefused},
    {{"sd"}, kAbbreviable, CommandSearchDepth, nullptr},
    {{"show"}, kAbbreviable, CommandShow, nullptr},
    {{"sn"}, kAbbreviable, CommandSearchNodes, nullptr},
    {{"SP"}, kAbbreviable, CommandSP, kRefused},
    {{"st"}, kExact, CommandSt, nullptr},
    {{"store"}, kAbbreviable, CommandStore, kRefused},
    {{"surplus"}, kAbbreviable, CommandSurplus, nullptr},
    {{"swindle"}, kAbbreviable, CommandSwindle, nullptr},
    {{"tags"}, kAbbreviable, CommandTags, nullptr},
    {{"test"}, kAbbreviable, CommandTest, kRefused},
    {{"time"}, kAbbreviable, CommandTime, ConsoleTimeRefused},
    {{"timeleft"}, kAbbreviable, CommandTimeleft, nullptr},
    {{"trace"}, kAbbreviable, CommandTrace, nullptr},
    // "tt" charges the clocks that a running search is timed by.
    {{"tt"}, kAbbreviable, CommandTt, kRefused},
    {{"undo"}, kExact, CommandUndo, kRefused},
    {{"usage"}, kAbbreviable, CommandUsage, nullptr},
    {{"variant"}, kAbbreviable, CommandVariant, kRefused},
    {{"whisper"}, kAbbreviable, CommandWhisper, nullptr},
    {{"wild"}, kAbbreviable, CommandWild, nullptr},
    // "white" again, abbreviable: "whit" reaches it, "w" to "whi" went to "whisper" above.
    {{"white"}, kAbbreviable, CommandWhite, kRefused},
    {{"xboard", "winboard"}, kAbbreviable, CommandXboard, nullptr},
    {{"?"}, kAbbreviable, CommandMoveNow, nullptr},
};
static_assert(std::size(kCommands) == kCommandEntryCount, "every command word has its entry");

// Index of the first entry the words of line select, with the alias that matched; -1 when none.
int FindCommandEntry(const char* first, const char* second, const char* line, const char** alias) {
  for (int i = 0; i < kCommandEntryCount; i++) {
    const CommandEntry& entry = kCommands[i];
    *alias = entry.words[0];
    switch (entry.kind) {
      case kImplicitFen:
        if (CountSlashes(first) > 3) return i;
        continue;
      case kBookRule:
        if (!strcmp(first, "book") || !strcmp(second, "create") || SecondWordIsCreate(line))
          return i;
        continue;
      case kEditRule:
        if (strcmp(first, "ed") && CommandMatches(entry.words[0], first)) return i;
        continue;
      case kExact:
      case kAbbreviable:
        for (const char* word : entry.words) {
          if (!word) break;
          int hit = entry.kind == kExact ? !strcmp(word, first) : CommandMatches(word, first);
          if (hit) {
            *alias = word;
            return i;
          }
        }
        continue;
    }
  }
  return -1;
}

// Splits a line the way the first split of the interpreter does.
int SplitCommandLine(const char* line, char words[][128]) {
  return TokenizeLine(line, words, CountSlashes(line) >= 7 ? " \t;=" : " \t;=/");
}

// The EPD command set is offered each line first once the command-line words are done.
int EpdCommandRecognised() {
  return EPDGlueIsCommand(input_line);
}
// The EPD command reads its words again from the whole line, at blanks only.
void RunEpdCommand() {
  char line[kInputLineSize];
  snprintf(line, sizeof(line), "%s", input_line);
  EPDGlueDispatch(line);
}

void RunShellEscape(const char* command) {
  // Only a person at the console may run shell commands: never a file, a pipe or the driver.
  if (xboard_mode || !LineFromInteractiveConsole()) return;
  fflush(stdout);
  if (system(command) == -1) printf("unable to run the command shell.\n");
}

}  // namespace

int InterpretCommand(SearchBlock* block) {
  arg_count = SplitCommandLine(input_line, arg_words);
  if (arg_count == 0 || arg_words[0][0] == '#') return 1;
  if (args_processed && EpdCommandRecognised()) {
    if (SearchRunning()) return 2;
    RunEpdCommand();
    return 1;
  }
  if (input_line[0] == '!') {
    RunShellEscape(input_line + 1);
    return 1;
  }
  const char* alias = nullptr;
  int index = FindCommandEntry(arg_words[0], arg_words[1], input_line, &alias);
  if (index < 0) return 0;
  const CommandEntry& entry = kCommands[index];
  if (entry.refused && entry.refused()) return 2;
  if (!entry.handler) {
    printf("command \"%s\" is not available yet.\n", alias);
    return 1;
  }
  return entry.handler(block);
}

int SelectCommandEntry(const char* line, const char** word) {
  char words[kArgWordCount][kArgWordSize];
  *word = nullptr;
  if (SplitCommandLine(line, words) == 0 || words[0][0] == '#') return -1;
  const char* alias = nullptr;
  int index = FindCommandEntry(words[0], words[1], line, &alias);
  if (index < 0) return 0;
  *word = alias ? alias : "(position)";
  return index + 1;
}
