// The interpreter frame: word matching, the order of the command table, comments, word limits,
// refusal while a search runs, and the shell escape.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "command_fixture.h"
#include "egtb.h"

namespace {

// Checks the interpreter at two levels: which table entry a line selects, and what happens when
// the whole line is run. The selection tests walk through kSelections and need no game, while the
// others run lines through the command fixture and look at the output, the return value and the
// globals. In those tests 1 means the line is dealt with, 0 hands it back so that it can be tried
// as a move, and 2 refuses it while a search runs. The shell tests use a marker file to tell
// whether a command was carried out.
struct Selection {
  // The whole line is given, not just its first word, because selection also looks further on:
  // "xyz create f.pgn" selects "book", and a position is recognised by its slashes.
  const char* line;
  const char* word;  // the command word that is selected; nullptr: no command
  int entry;         // its place in the table, when the case pins it (0: any)
};

// The abbreviations users and callers rely on, the exact words, and the special rules.
const Selection kSelections[] = {
    {".", ".", 1},
    {"a", "accepted", 2},
    {"b", "batch", 0},
    {"c", "channel", 0},
    {"d", "display", 0},
    {"e", "easy", 0},
    {"f", "flip", 0},
    {"g", "go", 0},
    {"h", "history", 0},
    {"he", "help", 0},
    {"has", "hash", 0},
    {"hashp", "hashp", 0},
    {"i", "ics", 0},
    {"k", "kibitz", 0},
    {"l", "learn", 0},
    {"le", "learn", 0},
    {"lev", "level", 0},
    {"m", "move", 42},
    {"mo", "move", 42},
    {"mod", "mode", 0},
    {"n", "name", 0},
    {"o", "operator", 0},
    {"p", "perf", 0},
    {"perft 3", "perft", 73},
    {"q", "quit", 32},
    {"r", "random", 0},
    {"res 3", "reset", 0},
    {"resi", "resign", 0},
    {"s", "smpgroup", 0},
    {"t", "title", 0},
    {"ti", "title", 0},
    {"tim", "time", 0},
    {"u", "usage", 0},
    {"v", "variant", 0},
    {"w", "whisper", 0},
    {"wh", "whisper", 0},
    {"whi", "whisper", 0},
    {"white", "white", 13},
    {"whit", "white", 116},
    {"x", "xboard", 0},
    {"winb", "winboard", 117},
    {"?", "?", 118},
    // exact words and case
    {"de", nullptr, 0},
    {"delay 5", "delay", 0},
    {"depth 5", "depth", 0},
    {"st 5", "st", 101},
    {"pin 3", nullptr, 0},
    {"hin", nullptr, 0},
    {"pos", nullptr, 0},
    {"undo", "undo", 0},
    {"und", nullptr, 0},
    {"AN", "AN", 66},
    {"an", "analyze", 5},
    {"DR", "DR", 8},
    {"SR", "SR", 89},
    {"SP", "SP", 100},
    {"sp", nullptr, 0},
    {"mt 2", "mt", 61},
    {"reada x", "reada", 85},
    {"rea", "read", 85},
    {"tb", "tbpath", 71},
    // "book" in full, "create" as second word, and "ed"
    {"book", "book", 17},
    {"boo", "bookpath", 71},
    {"bookw", "bookw", 16},
    {"xyz create f.pgn", "book", 17},
    {"ed", nullptr, 0},
    {"edi", "edit", 30},
    // the implicit set-up needs seven '/' in the line and more than three in the first word
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", "(position)", 95},
    {"a/b/c/d", "accepted", 2},
    {"1/2/3/4", nullptr, 0},
    {"setb", "setboard", 94},
    {"savepos x/y/z", "savepos", 90},
    // moves come back as no command
    {"e4", nullptr, 0},
    {"Nf3", nullptr, 0},
    {"O-O", nullptr, 0},
    {"whitex", nullptr, 0},
};

}  // namespace

TEST(CommandTable, EachLineSelectsTheFirstMatchingEntry) {
  for (const Selection& c : kSelections) {
    // The pointer starts empty so that the failure message can print "?" when no word was stored.
    const char* word = nullptr;
    int entry = SelectCommandEntry(c.line, &word);
    if (!c.word) {
      EXPECT_EQ(entry, 0) << c.line << " selected " << (word ? word : "?");
      continue;
    }
    // The word is compared only after an entry was found, and the assertion ends the test before a
    // missing one can be used.
    ASSERT_GT(entry, 0) << c.line;
    EXPECT_STREQ(word, c.word) << c.line;
    // One entry can answer to several words: "tb" gives tbpath and "boo" gives bookpath, both
    // entry 71. One word can also stand in more than one place: "white" in full is entry 13,
    // "whit" is 116. So the word alone does not always settle which entry was meant.
    if (c.entry) {
      EXPECT_EQ(entry, c.entry) << c.line;
    }
  }
}

// The first argument is the table word and the second what was typed. Anything longer than the
// table word fails, while empty text matches it, so a blank line has to be dealt with before the
// table is searched.
TEST(CommandTable, MatchingIsByLeadingPartAndCaseSensitive) {
  EXPECT_TRUE(CommandMatches("history", "hi"));
  EXPECT_TRUE(CommandMatches("history", "history"));
  EXPECT_TRUE(CommandMatches("history", ""));
  EXPECT_FALSE(CommandMatches("history", "historyx"));
  EXPECT_FALSE(CommandMatches("history", "Hi"));
  EXPECT_FALSE(CommandMatches("AN", "an"));
  // Eight ranks are parted by seven slashes, the number by which a line is known to hold a
  // position.
  EXPECT_EQ(CountSlashes("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"), 7);
  EXPECT_EQ(CountSlashes(""), 0);
}

// Adds nothing to the command fixture; it only groups these tests under a name of their own.
class InterpreterTest : public CommandTest {};

TEST_F(InterpreterTest, EmptyLinesAndCommentsAreDoneAndChangeNothing) {
  std::string before = CurrentFen();
  for (const char* line : {"", "   ", "\t", "#x", "  #x", "# setboard 8/8/8/8/8/8/8/8 b", "#"}) {
    // No test here expects -5 from the interpreter, so finding 1 afterwards shows that the line
    // itself set it. The commented setboard line would change the position if the text after "#"
    // were carried out.
    int result = -5;
    EXPECT_EQ(RunCaptured(line, &result), "") << '"' << line << '"';
    EXPECT_EQ(result, 1) << '"' << line << '"';
  }
  EXPECT_EQ(CurrentFen(), before);
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 1);
}

TEST_F(InterpreterTest, LineIsSplitAtSlashesUnlessItHoldsAFen) {
  // Slash and equals sign part words just as blanks do, so "40/30" gives two arguments.
  RunCaptured("time 40/30");
  EXPECT_EQ(arg_count, 3);
  EXPECT_STREQ(arg_words[1], "40");
  EXPECT_STREQ(arg_words[2], "30");
  RunCaptured("hash=48M");
  EXPECT_EQ(arg_count, 2);
  EXPECT_STREQ(arg_words[1], "48M");
  // Seven slashes mark a position, which must stay one word, yet the semicolon still ends it. The
  // unknown "xyz" makes the line return 0, so only the splitting is at work.
  EXPECT_EQ(Run("xyz 8/8/8/8/8/8/8/k6K;w"), 0);
  EXPECT_STREQ(arg_words[1], "8/8/8/8/8/8/8/k6K");
  EXPECT_STREQ(arg_words[2], "w");
}

TEST_F(InterpreterTest, WordCountAndWordLengthAreBounded) {
  std::string many;
  // "zz" is no command, so the line has no effect beyond filling the word table. Of the 40 words
  // 32 are kept.
  for (int i = 0; i < 40; i++) many += "zz ";
  EXPECT_EQ(Run(many), 0);
  EXPECT_EQ(arg_count, 32);
  // A word of 200 letters is cut to 127, and the rest is dropped instead of running on into the
  // next word, which is still "5".
  std::string long_word(200, 'z');
  EXPECT_EQ(Run(long_word + " 5"), 0);
  EXPECT_EQ(strlen(arg_words[0]), 127u);
  EXPECT_STREQ(arg_words[1], "5");
}

TEST_F(InterpreterTest, TheLastWordsBuiltAnswerForThemselves) {
  // The table words were the last without a handler; abbreviated, they reach their own.
  int result = 0;
  EXPECT_EQ(RunCaptured("swi", &result), "usage:  swindle on|off\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(RunCaptured("cache 1m", &result), "EGTB cache memory =    1M bytes.\n");
  EXPECT_EQ(result, 1);
}

// At the console a line handed back may still be a move, so 0 lets the caller try it. Under xboard
// the same words are finished with 1.
TEST_F(InterpreterTest, IgnoredWordsAreHandedBackAtTheConsoleOnly) {
  for (const char* line : {"random", "bogus", "beep", "r"}) {
    xboard_mode = 0;
    EXPECT_EQ(Run(line), 0) << line;
    xboard_mode = 1;
    EXPECT_EQ(Run(line), 1) << line;
  }
}

// Every command that needs the search stopped, typed while the engine thinks or ponders.
const char* const kRefusedLines[] = {
    "analyze",
    "annotateh games.pgn",
    "white",
    "whit",
    "black",
    "display knight",
    "easy",
    "edit",
    "evaluation kscale 150",
    "evtest suite.epd",
    "flip",
    "flop",
    "go",
    "move",
    "SP",
    "hash 1m",
    "hashp 1m",
    "import x.lrn",
    "input cmds.txt",
    "load probs.txt t1",
    "perf",
    "perft 3",
    "bench",
    "ponder on",
    "reset 1",
    "read game.001",
    "reada game.001",
    "remove",
    "search e4",
    "settc 40 300 300",
    "setboard 8/8/8/8/8/8/8/k6K b",
    "8/8/8/8/8/8/8/k6K b",
    "score",
    "store 1",
    "test suite.epd",
    "time 100",
    "undo",
    "variant normal",
    "cache 1m",
    "egtb",
    "tbpath x",
    "savepos",
    "savepos *",
};

TEST_F(InterpreterTest, RefusedCommandsReturnTwoAndChangeNothingDuringASearch) {
  game_file = tmpfile();
  // The text "marker" and the move number 7 are planted so that a refused command which still
  // touched the game would show.
  snprintf(initial_fen, sizeof(initial_fen), "marker");
  move_number = 7;
  std::string before = CurrentFen();
  // The whole list runs once with the engine thinking and once with it pondering, since either
  // search must be protected.
  for (int flag = 0; flag < 2; flag++) {
    thinking = flag == 0;
    pondering = flag == 1;
    for (const char* line : kRefusedLines) {
      int result = 0;
      EXPECT_EQ(RunCaptured(line, &result), "") << line;
      EXPECT_EQ(result, 2) << line << (flag ? " (pondering)" : " (thinking)");
    }
  }
  EXPECT_EQ(CurrentFen(), before);
  EXPECT_EQ(move_number, 7);
  EXPECT_EQ(wtm, 1);
  EXPECT_STREQ(initial_fen, "marker");
  char slot[16];
  // "white" and "black" could have recorded a pass, so slot 0 must still be empty.
  EXPECT_FALSE(ReadGameSlot(0, slot, sizeof(slot)));
}

TEST_F(InterpreterTest, SettingCommandsAreNotRefusedDuringASearch) {
  // These commands really act during the test, so the globals they change are saved here and put
  // back at the end.
  int saved_display = display_options, saved_post = post_mode, saved_ping = ping_value;
  // "egtb" with a number changes only a setting once the tables are set up.
  const int saved_tables = egtb_initialized, saved_pieces = egtb_max_pieces;
  egtb_initialized = 1;
  thinking = 1;
  // The argument can decide: "display knight" is refused during a search but "display time" is
  // not, and "egtb" is refused alone but not with a number.
  for (const char* line :
       {"display time", "display no", "display *", "egtb 5", "logp", "bookp", "post", "ping 7"}) {
    int result = 0;
    RunCaptured(line, &result);
    EXPECT_EQ(result, 1) << line;
  }
  // The same "time 100" is refused at the console, while under xboard it has to be taken during a
  // search, when the driver reports the clock.
  xboard_mode = 1;
  int result = 0;
  RunCaptured("time 100", &result);
  EXPECT_EQ(result, 1) << "time under xboard";
  display_options = saved_display;
  post_mode = saved_post;
  ping_value = saved_ping;
  egtb_initialized = saved_tables;
  egtb_max_pieces = saved_pieces;
}

// Gives each test a fresh directory and the name of a marker file in it that does not exist yet.
// The shell lines try to create that file with touch, so its presence tells whether the shell was
// reached.
class ShellEscapeTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // mkdtemp writes the final name over the X letters, so the pattern must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/malvox-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    marker = dir + "/ran";
  }
  void TearDown() override {
    // The marker goes first because rmdir removes only an empty directory. When the file was not
    // created, unlink just fails and nothing depends on it.
    unlink(marker.c_str());
    rmdir(dir.c_str());
    // A test may have left the input pointing at a file of its own, so it returns to stdin before
    // the base class cleans up.
    input_stream = stdin;
    CommandTest::TearDown();
  }
  bool MarkerExists() {
    struct stat info;
    return stat(marker.c_str(), &info) == 0;
  }
  std::string dir, marker;
};

TEST_F(ShellEscapeTest, LinesFromFilesOrTheDriverNeverReachTheShell) {
  FILE* file = tmpfile();
  input_stream = file;  // as while the start-up file or an "input" file is read
  // The line counts as dealt with and returns 1, but the marker shows that nothing was run. The
  // second half repeats this with stdin as the input and xboard mode on, so each condition is seen
  // to be enough by itself.
  EXPECT_EQ(Run("!touch " + marker), 1);
  EXPECT_FALSE(MarkerExists());
  input_stream = stdin;
  xboard_mode = 1;
  EXPECT_EQ(Run("!touch " + marker), 1);
  EXPECT_FALSE(MarkerExists());
  fclose(file);
}

TEST_F(ShellEscapeTest, ALeadingBlankMakesItAnOrdinaryLine) {
  // The "!" is looked for only at the very start of the line. After a blank the line goes through
  // the command table, matches nothing and returns 0.
  EXPECT_EQ(Run(" !touch " + marker), 0);
  EXPECT_FALSE(MarkerExists());
}
