// The command interpreter: word matching, the ordered table of command words, refusal while a
// search runs, and the dispatch of one line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "driver.h"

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

// "egtb" with a number only changes a setting; without one it sets up or reads the tables.
int TableCommandRefused() {
  const char* word = arg_words[1];
  if (*word == '+' || *word == '-') word++;
  return SearchRunning() && !(*word >= '0' && *word <= '9');
}

// "display" with an option word only changes display bits; any other word rebuilds evaluation
// tables that the search is reading.
int DisplayTablesRefused() {
  static constexpr const char* kOptions[] = {
      "time",    "notime",    "changes",    "nochanges", "variation", "novariation", "stats",
      "nostats", "extstats",  "noextstats", "movenum",   "nomovenum", "moves",       "nomoves",
      "general", "nogeneral", "nodes",      "nonodes",   "ply1",      "noply1",      "*"};
  if (!SearchRunning() || arg_count < 2) return 0;
  for (const char* option : kOptions)
    if (CommandMatches(option, arg_words[1])) return 0;
  return 1;
}

// The console form of "time" resets the clocks of the running search.
int ConsoleTimeRefused() {
  return SearchRunning() && !xboard_mode;
}

int IgnoredWord(SearchBlock*) {
  return xboard_mode;
}

constexpr RefusalTest kRefused = SearchRunning;
// Commands that must end a running search (result 3 once they are built) are refused until then.
constexpr RefusalTest kEndsSearch = SearchRunning;

// The order is the matching order: abbreviations select the first entry they match.
constexpr CommandEntry kCommands[] = {
    {{"."}, kAbbreviable, nullptr, nullptr},
    {{"accepted"}, kAbbreviable, nullptr, nullptr},
    {{"adaptive"}, kAbbreviable, nullptr, nullptr},
    {{"alarm"}, kAbbreviable, nullptr, nullptr},
    {{"analyze"}, kAbbreviable, nullptr, kRefused},
    {{"annotateh"}, kAbbreviable, nullptr, kRefused},
    {{"ansi"}, kAbbreviable, nullptr, nullptr},
    {{"auto232", "DR"}, kAbbreviable, nullptr, nullptr},
    {{"batch"}, kAbbreviable, nullptr, nullptr},
    {{"beep"}, kAbbreviable, IgnoredWord, nullptr},
    {{"bench"}, kAbbreviable, nullptr, kRefused},
    {{"bk"}, kAbbreviable, nullptr, nullptr},
    {{"white"}, kExact, nullptr, kRefused},
    {{"black"}, kExact, nullptr, kRefused},
    {{"bogus"}, kAbbreviable, IgnoredWord, nullptr},
    {{"bookw"}, kExact, nullptr, nullptr},
    {{"book"}, kBookRule, nullptr, nullptr},
    {{"channel"}, kAbbreviable, nullptr, nullptr},
    {{"cache"}, kAbbreviable, nullptr, kRefused},
    {{"clock"}, kAbbreviable, nullptr, nullptr},
    {{"computer"}, kAbbreviable, nullptr, nullptr},
    {{"display"}, kAbbreviable, nullptr, DisplayTablesRefused},
    {{"delay"}, kExact, nullptr, nullptr},
    {{"depth"}, kExact, nullptr, nullptr},
    {{"draw"}, kAbbreviable, nullptr, nullptr},
    {{"drawscore"}, kAbbreviable, nullptr, nullptr},
    {{"easy"}, kAbbreviable, nullptr, kRefused},
    {{"echo"}, kAbbreviable, nullptr, nullptr},
    {{"title"}, kAbbreviable, nullptr, nullptr},
    {{"edit"}, kEditRule, nullptr, kRefused},
    {{"egtb"}, kAbbreviable, nullptr, TableCommandRefused},
    {{"end", "quit"}, kAbbreviable, CommandEnd, nullptr},
    {{"eot"}, kAbbreviable, nullptr, nullptr},
    {{"evaluation"}, kAbbreviable, nullptr, nullptr},
    {{"evtest"}, kAbbreviable, nullptr, kRefused},
    {{"exit"}, kAbbreviable, nullptr, nullptr},
    {{"extensions"}, kAbbreviable, nullptr, nullptr},
    {{"flag"}, kExact, nullptr, nullptr},
    {{"flip"}, kAbbreviable, nullptr, kRefused},
    {{"flop"}, kAbbreviable, nullptr, kRefused},
    {{"force"}, kAbbreviable, nullptr, kEndsSearch},
    {{"go", "move"}, kAbbreviable, nullptr, kRefused},
    {{"history"}, kAbbreviable, nullptr, nullptr},
    {{"hard"}, kAbbreviable, nullptr, nullptr},
    {{"hash"}, kAbbreviable, nullptr, kRefused},
    {{"hashp"}, kAbbreviable, nullptr, kRefused},
    {{"help"}, kAbbreviable, nullptr, nullptr},
    {{"hint"}, kExact, nullptr, nullptr},
    {{"ics"}, kAbbreviable, nullptr, nullptr},
    {{"import"}, kAbbreviable, nullptr, kRefused},
    {{"input"}, kAbbreviable, nullptr, kRefused},
    {{"info"}, kAbbreviable, nullptr, nullptr},
    {{"kibitz"}, kAbbreviable, nullptr, nullptr},
    {{"learn"}, kAbbreviable, nullptr, nullptr},
    {{"level"}, kAbbreviable, nullptr, nullptr},
    {{"list"}, kAbbreviable, nullptr, nullptr},
    {{"load"}, kAbbreviable, nullptr, kRefused},
    {{"log"}, kAbbreviable, nullptr, nullptr},
    {{"smpgroup"}, kAbbreviable, nullptr, nullptr},
    {{"smpmin"}, kAbbreviable, nullptr, nullptr},
    {{"smpmt", "mt"}, kAbbreviable, nullptr, kEndsSearch},
    {{"smproot"}, kAbbreviable, nullptr, nullptr},
    {{"mn"}, kAbbreviable, nullptr, nullptr},
    {{"mode"}, kAbbreviable, nullptr, nullptr},
    {{"name"}, kAbbreviable, nullptr, nullptr},
    {{"new", "AN"}, kAbbreviable, nullptr, kEndsSearch},
    {{"noise"}, kAbbreviable, nullptr, nullptr},
    {{"operator"}, kAbbreviable, nullptr, nullptr},
    {{"otime"}, kAbbreviable, nullptr, nullptr},
    {{"output"}, kAbbreviable, nullptr, nullptr},
    {{"logpath", "bookpath", "tbpath"}, kAbbreviable, nullptr, TablePathRefused},
    {{"perf"}, kAbbreviable, nullptr, kRefused},
    {{"perft"}, kAbbreviable, CommandPerft, kRefused},
    {{"pgn"}, kAbbreviable, nullptr, nullptr},
    {{"ping"}, kExact, nullptr, nullptr},
    {{"playother"}, kExact, nullptr, nullptr},
    {{"ponder"}, kAbbreviable, nullptr, kRefused},
    {{"post"}, kExact, nullptr, nullptr},
    {{"nopost"}, kExact, nullptr, nullptr},
    {{"protover"}, kExact, nullptr, nullptr},
    {{"random"}, kAbbreviable, IgnoredWord, nullptr},
    {{"rating"}, kAbbreviable, nullptr, nullptr},
    {{"remove"}, kExact, nullptr, kRefused},
    {{"reset"}, kAbbreviable, nullptr, kRefused},
    {{"read", "reada"}, kAbbreviable, nullptr, kRefused},
    {{"rejected"}, kAbbreviable, nullptr, nullptr},
    {{"resign"}, kAbbreviable, nullptr, nullptr},
    {{"result"}, kAbbreviable, nullptr, nullptr},
    {{"savegame", "SR"}, kAbbreviable, nullptr, nullptr},
    // Refused during a search: the main block then holds a search node, not the game position.
    {{"savepos"}, kAbbreviable, CommandSavepos, kRefused},
    {{"search"}, kAbbreviable, nullptr, kRefused},
    {{"selective"}, kAbbreviable, nullptr, nullptr},
    {{"settc"}, kAbbreviable, nullptr, kRefused},
    {{"setboard"}, kAbbreviable, CommandSetboard, kRefused},
    {{nullptr}, kImplicitFen, CommandImplicitSetup, kRefused},
    {{"score"}, kAbbreviable, nullptr, kRefused},
    {{"sd"}, kAbbreviable, nullptr, nullptr},
    {{"show"}, kAbbreviable, nullptr, nullptr},
    {{"sn"}, kAbbreviable, nullptr, nullptr},
    {{"SP"}, kAbbreviable, nullptr, kRefused},
    {{"st"}, kExact, nullptr, nullptr},
    {{"store"}, kAbbreviable, nullptr, kRefused},
    {{"surplus"}, kAbbreviable, nullptr, nullptr},
    {{"swindle"}, kAbbreviable, nullptr, nullptr},
    {{"tags"}, kAbbreviable, nullptr, nullptr},
    {{"test"}, kAbbreviable, nullptr, kRefused},
    {{"time"}, kAbbreviable, nullptr, ConsoleTimeRefused},
    {{"timeleft"}, kAbbreviable, nullptr, nullptr},
    {{"trace"}, kAbbreviable, nullptr, nullptr},
    {{"tt"}, kAbbreviable, nullptr, nullptr},
    {{"undo"}, kExact, nullptr, kRefused},
    {{"usage"}, kAbbreviable, nullptr, nullptr},
    {{"variant"}, kAbbreviable, nullptr, kRefused},
    {{"whisper"}, kAbbreviable, nullptr, nullptr},
    {{"wild"}, kAbbreviable, nullptr, nullptr},
    // "white" again, abbreviable: "whit" reaches it, "w" to "whi" went to "whisper" above.
    {{"white"}, kAbbreviable, nullptr, kRefused},
    {{"xboard", "winboard"}, kAbbreviable, nullptr, nullptr},
    {{"?"}, kAbbreviable, nullptr, nullptr},
};
static_assert(std::size(kCommands) == kCommandEntryCount, "every command word has its entry");

// Index of the first entry the words select, with the alias that matched; -1 when none.
int FindCommandEntry(const char* first, const char* second, const char** alias) {
  for (int i = 0; i < kCommandEntryCount; i++) {
    const CommandEntry& entry = kCommands[i];
    *alias = entry.words[0];
    switch (entry.kind) {
      case kImplicitFen:
        if (CountSlashes(first) > 3) return i;
        continue;
      case kBookRule:
        if (!strcmp(first, "book") || !strcmp(second, "create")) return i;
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

// The EPD command set is offered each line first once the command-line words are done; until
// it is built it recognises no line.
int EpdCommandRecognised() {
  return 0;
}
void RunEpdCommand() {}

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
  int index = FindCommandEntry(arg_words[0], arg_words[1], &alias);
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
  int index = FindCommandEntry(words[0], words[1], &alias);
  if (index < 0) return 0;
  *word = alias ? alias : "(position)";
  return index + 1;
}
