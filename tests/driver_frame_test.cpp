// The driver's frame: text formatters, LogPrint's console and log rules, line input, log numbering.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "file_text.h"
#include "driver.h"

namespace {

// Scores are in hundredths of a pawn for the side to move and are printed from White's side, so
// 150 with Black to move reads -1.50. Mates count down from 32768 in plies and are shown in moves:
// 32768 - 6 is Mat03, and 32468, 300 plies away, is Mat150. One point lower, 32467 is still a
// plain 324.67.
TEST(Formatters, ScoresInPawnsAndMates) {
  // The padded form puts no plus before plain scores and the signed form does. Neither writes a
  // plus before a mate, and both write one before infinity. Padding fills to 7 characters, but
  // Mat150 and the infinities take 8.
  struct Case {
    int score, wtm;
    const char* padded;
    const char* signed_text;
  } cases[] = {
      {150, 1, "   1.50", "+1.50"},          {150, 0, "  -1.50", "-1.50"},
      {-5, 1, "  -0.05", "-0.05"},           {0, 1, "   0.00", "+0.00"},
      {32467, 1, " 324.67", "+324.67"},      {32768 - 6, 1, "  Mat03", "Mat03"},
      {32768 - 6, 0, " -Mat03", "-Mat03"},   {-(32768 - 6), 1, " -Mat03", "-Mat03"},
      {-(32768 - 6), 0, "  Mat03", "Mat03"}, {32468, 1, "  Mat150", "Mat150"},
      {32766, 1, "   Mate", "Mate"},         {32766, 0, "  -Mate", "-Mate"},
      {-32767, 1, "  -Mate", "-Mate"},       {-32767, 0, "   Mate", "Mate"},
      {32769, 1, " +infnty", "+infnty"},     {32769, 0, " -infnty", "-infnty"},
      {-32769, 0, " +infnty", "+infnty"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FormatScore(c.score, c.wtm), c.padded) << c.score << " wtm " << c.wtm;
    EXPECT_STREQ(FormatScoreSigned(c.score, c.wtm), c.signed_text) << c.score << " wtm " << c.wtm;
  }
}

// Times are in hundredths of a second, and what does not fit the format is dropped, not rounded:
// 12345 is 123.45 seconds and reads 2:03. From 6000 on, minutes replace the fraction. 1234567 is
// 12345 whole seconds, so 205:45, or 3:25 in hours and minutes.
TEST(Formatters, TimesAndSizes) {
  struct TimeCase {
    unsigned cs;
    const char *time, *short_time, *hours;
  } times[] = {
      {0, "  0.00", "0.00", "  0:00"},       {5999, " 59.99", "59.99", "  0:00"},
      {6000, "  1:00", "1:00", "  0:01"},    {12345, "  2:03", "2:03", "  0:02"},
      {360000, " 60:00", "60:00", "  1:00"}, {1234567, "205:45", "205:45", "  3:25"},
  };
  for (const TimeCase& c : times) {
    EXPECT_STREQ(FormatTime(c.cs), c.time) << c.cs;
    EXPECT_STREQ(FormatTimeShort(c.cs), c.short_time) << c.cs;
    EXPECT_STREQ(FormatHours(c.cs), c.hours) << c.cs;
  }
  // Below 1024 the plain number is shown, then K, then M, with no larger unit: 4096 times 1048576
  // reads 4096M. That product is 2 to the power 32, hence the 64-bit factor.
  struct SizeCase {
    uint64_t bytes;
    const char* text;
  } sizes[] = {
      {1000, " 1000"},  {1023, " 1023"},        {1024, "   1K"},
      {49152, "  48K"}, {3 * 1048576, "   3M"}, {uint64_t(4096) * 1048576, "4096M"},
  };
  for (const SizeCase& c : sizes) EXPECT_STREQ(FormatMemorySize(c.bytes), c.text) << c.bytes;
}

// Captures standard output and a log file around LogPrint calls.
class LogPrintTest : public ::testing::Test {
 protected:
  // Standard output is flushed before it is redirected, or text still buffered from earlier output
  // would land in the captured file. The duplicate keeps the real output for TearDown.
  void SetUp() override {
    saved_options = display_options;
    saved_target = time_target;
    saved_clock = engine_time_left;
    fflush(stdout);
    saved_stdout = dup(STDOUT_FILENO);
    console = tmpfile();
    dup2(fileno(console), STDOUT_FILENO);
    log_file = tmpfile();
  }
  // Flushes first, so that late output goes to the capture file and not to the real console.
  // log_file is cleared because it is program-wide and would otherwise point to a closed stream.
  void TearDown() override {
    fflush(stdout);
    dup2(saved_stdout, STDOUT_FILENO);
    close(saved_stdout);
    fclose(console);
    fclose(log_file);
    log_file = nullptr;
    display_options = saved_options;
    time_target = saved_target;
    engine_time_left = saved_clock;
  }
  static std::string Contents(FILE* file) { return StreamText(file); }
  int saved_options, saved_target, saved_clock, saved_stdout;
  FILE* console;
};

// The console shows a message if its mask shares a bit with the options; the log ignores the
// options. Time is short when the target is below 100 and the clock is low, and then the log takes
// mask 4095 alone. Worked example: 0xcff & 0xf40 is 0xc40, which has no bit in common with 128 or
// 6 but does with 4095.
TEST_F(LogPrintTest, DisplayMaskAndShortTimeDecideConsoleAndLog) {
  struct Case {
    int options, target, clock, mask;
    bool shown, logged;
  } cases[] = {
      {0xcff, 100, 180000, 128, true, true},
      {0xcff, 100, 180000, 256, false, true},  // nodes is off at load, but still logged
      {0xcff, 50, 5000, 128, true, false},     // time short: only mask 4095 is logged
      {0xcff, 50, 5000, 4095, true, true},
      {0xcff, 50, 6001, 128, true, true},              // a clock above a minute is not short
      {0xcff, 100, 5000, 128, true, true},             // a target of a second is not short
      {0xcff & 0xf40, 100, 180000, 128, false, true},  // after "xboard": general to the log only
      {0xcff & 0xf40, 100, 180000, 4095, true, true},
      {0xcff & 0xf40, 100, 180000, 6, false, true},
  };
  for (const Case& c : cases) {
    display_options = c.options;
    time_target = c.target;
    engine_time_left = c.clock;
    // Both files grow from case to case, so the length before the call marks where the new text
    // begins.
    long console_before = long(Contents(console).size());
    long log_before = long(Contents(log_file).size());
    // Reading moved the file position. Standard output shares its offset with the console stream
    // through dup2, so without this seek the next message could overwrite earlier text; a stream
    // also needs a seek between reading and writing.
    fseek(console, 0, SEEK_END);
    fseek(log_file, 0, SEEK_END);
    LogPrint(c.mask, "m%d\n", c.mask);
    std::string shown = Contents(console).substr(size_t(console_before));
    std::string logged = Contents(log_file).substr(size_t(log_before));
    fseek(console, 0, SEEK_END);
    fseek(log_file, 0, SEEK_END);
    char expected_text[16];
    snprintf(expected_text, sizeof(expected_text), "m%d\n", c.mask);
    std::string expected = expected_text;
    EXPECT_EQ(shown, c.shown ? expected : "") << "mask " << c.mask << " options " << c.options;
    EXPECT_EQ(logged, c.logged ? expected : "") << "mask " << c.mask << " options " << c.options;
  }
}

TEST_F(LogPrintTest, LongMessagesAreWholeAndHighlightNeverReachesTheLog) {
  std::string long_text(10000, 'v');
  // The bar behind the 10000 letters shows that the tail arrived, not just a long beginning.
  LogPrint(128, "%s|\n", long_text.c_str());
  EXPECT_EQ(Contents(console), long_text + "|\n");
  EXPECT_EQ(Contents(log_file), long_text + "|\n");
  fseek(log_file, 0, SEEK_END);
  long before = long(Contents(log_file).size());
  fseek(log_file, 0, SEEK_END);
  // The escape sequences are passed as arguments, as a caller would pass the highlight strings.
  // The log must hold the bare word.
  LogPrint(128, "%sstalemate%s\n", "\033[7m", "\033[0m");
  EXPECT_EQ(Contents(log_file).substr(size_t(before)), "stalemate\n");
  // Standard output is a file here, so the highlight prints nothing at all.
  EXPECT_STREQ(ConsoleHighlightOn(), "");
  EXPECT_STREQ(ConsoleHighlightOff(), "");
}

// Standard input replaced by a pipe (or a pseudo-terminal) for the line reader.
class InputTest : public ::testing::Test {
 protected:
  // Descriptor 0 takes over the read end, so the spare copy is closed. The write end stays the
  // single one in the test, so closing it gives the reader an end of input. Bytes buffered by an
  // earlier test are dropped.
  void SetUp() override {
    saved_stdin = dup(STDIN_FILENO);
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    input_stream = stdin;
    ClearPendingInput();
    xboard_mode = 0;
  }
  // fds[1] is -1 after CloseWriter and must not be closed twice. A test that failed while reading
  // a file leaves input_stream on that file, so it is closed here and the mode flags are cleared
  // for the next test.
  void TearDown() override {
    if (fds[1] >= 0) close(fds[1]);
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    if (input_stream != stdin) fclose(input_stream);
    input_stream = stdin;
    ClearPendingInput();
    xboard_mode = 0;
    batch_mode = 0;
  }
  // Has to return void, because the ASSERT macros leave the function with a plain return. A caller
  // therefore goes on after a failed write.
  void Send(const std::string& text) {
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
  }
  void CloseWriter() {
    close(fds[1]);
    fds[1] = -1;
  }
  // Keeps the reader's result beside the text, since an empty string alone is ambiguous: 1 is a
  // line, 0 means none is complete yet, -1 is the end. With wait 1 the text must have been sent or
  // the writer closed beforehand, as nothing else feeds the pipe.
  std::string Line(int wait = 1) {
    char line[kInputLineSize];
    last_result = ReadInputLine(wait, line);
    return line;
  }
  int saved_stdin, fds[2], last_result = 0;
};

TEST_F(InputTest, TwoLinesInOneReadComeOutOneByOne) {
  Send("new\nprotover 2\n");
  EXPECT_EQ(Line(), "new");
  // Input from a pipe is polled in xboard mode, so the mode is needed before IsInputPending can
  // report the second line.
  xboard_mode = 1;
  EXPECT_NE(IsInputPending(),
            0);  // the second line is buffered though the pipe is empty
  EXPECT_EQ(Line(0), "protover 2");
  EXPECT_EQ(last_result, 1);
  EXPECT_EQ(IsInputPending(), 0);
  batch_mode = 1;
  Send("x\n");
  EXPECT_EQ(IsInputPending(), 0);  // batch mode never reports input
}

// The blank at the end of the first line is the former carriage return. "go" has no line feed yet,
// so two reads without waiting return 0 and must neither hand it out nor lose it.
TEST_F(InputTest, CarriageReturnBecomesBlankAndPartialLineWaits) {
  xboard_mode = 1;
  Send("usermove e2e4\r\ngo");
  EXPECT_EQ(Line(), "usermove e2e4 ");
  EXPECT_EQ(Line(0), "");
  EXPECT_EQ(last_result, 0);
  EXPECT_EQ(Line(0), "");
  EXPECT_EQ(last_result, 0);
  Send("\n");
  EXPECT_EQ(Line(0), "go");
  EXPECT_EQ(last_result, 1);
}

TEST_F(InputTest, RedirectedConsoleInputIsNeverPolled) {
  Send("quit\n");
  EXPECT_EQ(IsInputPending(),
            0);  // not xboard, and standard input is no terminal
  // The line is already in the pipe, yet a read without waiting reports nothing. The waiting read
  // that follows still gets it, so the refusal costs no input.
  EXPECT_EQ(Line(0), "");
  EXPECT_EQ(last_result, 0);
  EXPECT_EQ(Line(), "quit");
}

// 1300 characters exceed the line buffer. The part that does not fit is dropped up to the line
// feed; otherwise it would come out as a line of its own before "next".
TEST_F(InputTest, OverLongLineIsCutAndItsRestDropped) {
  std::string long_line(1300, 'x');
  Send(long_line + "\nnext\n");
  std::string first = Line();
  EXPECT_EQ(first, std::string(kInputLineSize - 1, 'x'));
  EXPECT_EQ(Line(), "next");
  CloseWriter();
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(last_result, -1);
}

TEST_F(InputTest, LastLineWithoutNewlineIsALineOfItsOwn) {
  Send("first\nlast");
  CloseWriter();
  EXPECT_EQ(Line(), "first");
  // The end of input closes the unfinished line: the result is 1 for the text, and the end itself
  // is reported by the read after it.
  EXPECT_EQ(Line(), "last");
  EXPECT_EQ(last_result, 1);
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(last_result, -1);
}

TEST_F(InputTest, FileEndsIntoStandardInputWithoutMixingLines) {
  char name[] = "/tmp/malvox_input_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "one\ntwo", 7), 7);
  close(fd);
  input_stream = fopen(name, "rb");
  ASSERT_NE(input_stream, nullptr);
  // This line waits in the pipe while the file is read. The file's last line has no line feed, so
  // a reader that ignored the file's end would return "twothree".
  Send("three\n");
  EXPECT_EQ(Line(), "one");
  EXPECT_EQ(Line(), "two");
  // The file is read until its last line has been handed out (a command file that runs itself is
  // found out); its end is reported as that of a file whose last line has a line feed.
  EXPECT_NE(input_stream, stdin);
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(last_result, -1);
  EXPECT_EQ(input_stream, stdin);  // the file was closed at its end
  EXPECT_EQ(Line(), "three");
  unlink(name);
}

// Counterpart with a final line feed: one line, then the end, without an empty line between them.
// Both kinds of file give the caller the same sequence.
TEST_F(InputTest, FileEndingWithNewlineReportsItsEnd) {
  char name[] = "/tmp/malvox_input_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "one\n", 4), 4);
  close(fd);
  input_stream = fopen(name, "rb");
  ASSERT_NE(input_stream, nullptr);
  EXPECT_EQ(Line(), "one");
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(last_result, -1);
  EXPECT_EQ(input_stream, stdin);
  unlink(name);
}

TEST_F(InputTest, OnlyTypedConsoleLinesCountAsInteractive) {
  // A pipe is no console.
  Send("!echo hi\n");
  // LineFromInteractiveConsole takes no argument and judges input_line, so the line read has to be
  // copied there before it is asked.
  snprintf(input_line, sizeof(input_line), "%s", Line().c_str());
  EXPECT_EQ(LineFromInteractiveConsole(), 0);

  // The master side plays the person typing and the other side becomes standard input. O_NOCTTY
  // keeps the terminal from becoming the controlling one of the test process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  dup2(terminal, STDIN_FILENO);
  ASSERT_EQ(write(master, "!echo hi\n", 9), 9);
  snprintf(input_line, sizeof(input_line), "%s", Line().c_str());
  EXPECT_STREQ(input_line, "!echo hi");
  EXPECT_EQ(LineFromInteractiveConsole(), 1);
  // The same typed line loses its standing under xboard mode and, separately, under server mode,
  // where the text comes from a program or a server.
  xboard_mode = 1;
  EXPECT_EQ(LineFromInteractiveConsole(), 0);
  xboard_mode = 0;
  ics_mode = 1;
  EXPECT_EQ(LineFromInteractiveConsole(), 0);
  ics_mode = 0;
  // A line some other reader put into input_line (a test suite, a PGN file) is not typed.
  snprintf(input_line, sizeof(input_line), "!rm -rf x");
  EXPECT_EQ(LineFromInteractiveConsole(), 0);

  // A line from a file is not typed either, even its last line that ends at the file's end.
  char name[] = "/tmp/malvox_input_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "!echo file", 10), 10);
  close(fd);
  input_stream = fopen(name, "rb");
  snprintf(input_line, sizeof(input_line), "%s", Line().c_str());
  EXPECT_STREQ(input_line, "!echo file");
  EXPECT_EQ(LineFromInteractiveConsole(), 0);
  // Reading the end puts input_stream back on standard input, which is still the terminal here.
  // input_line keeps the file's text, and it must not pass for typed because of that switch.
  Line();  // the end of the file
  EXPECT_EQ(input_stream, stdin);
  EXPECT_EQ(LineFromInteractiveConsole(), 0);
  unlink(name);
  close(terminal);
  close(master);
}

// Log numbering in a scratch directory.
class LogNumberTest : public ::testing::Test {
 protected:
  // log_path is program-wide, so it is saved and pointed at an empty directory. Numbering then
  // starts from 1 whatever logs lie in the working directory.
  void SetUp() override {
    char pattern[] = "/tmp/malvox_logs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory = pattern;
    snprintf(saved_path, sizeof(saved_path), "%s", log_path);
    snprintf(log_path, sizeof(log_path), "%s", directory.c_str());
  }
  // The log files are closed before their directory is removed, and the pointers cleared so that
  // later tests do not use closed streams.
  void TearDown() override {
    if (log_file) fclose(log_file);
    if (game_file) fclose(game_file);
    log_file = game_file = nullptr;
    snprintf(log_path, sizeof(log_path), "%s", saved_path);
    std::string command = "rm -rf '" + directory + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  // Makes a file such as log.007. The default text "old" lets a test tell a file left alone from
  // one that was opened for writing and emptied.
  void Touch(const char* name, int number, const char* text = "old") {
    std::string path = directory + "/" + name + "." + Three(number);
    FILE* file = fopen(path.c_str(), "wb");
    fputs(text, file);
    fclose(file);
  }
  bool Exists(const char* name, int number) {
    return access((directory + "/" + name + "." + Three(number)).c_str(), F_OK) == 0;
  }
  std::string Read(const char* name, int number) {
    return ReadFileText(directory + "/" + name + "." + Three(number));
  }
  static std::string Three(int n) {
    char text[16];
    snprintf(text, sizeof(text), "%03d", n);
    return text;
  }
  std::string directory;
  char saved_path[kPathSize];
};

// A number is free when neither the log nor the game file has it. 1 and 3 are taken by logs and 2
// by a game record, so the first pair is 4; a game.005 made meanwhile pushes the next pair to 6.
TEST_F(LogNumberTest, NextGameSkipsNumbersTakenByEitherFile) {
  Touch("log", 1);
  Touch("game", 2);  // a game record without its log
  Touch("log", 3);
  OpenLogFiles(0);
  EXPECT_EQ(log_number, 4);
  ASSERT_NE(log_file, nullptr);
  ASSERT_NE(game_file, nullptr);
  Touch("game", 5);
  OpenNextLogFiles();
  EXPECT_EQ(log_number, 6);
  EXPECT_TRUE(Exists("log", 6));
  EXPECT_EQ(Read("game", 5), "old");
  EXPECT_EQ(Read("log", 1), "old");
  EXPECT_EQ(Read("game", 2), "old");
}

TEST_F(LogNumberTest, LoggingOffRewritesOnlyItsOwnGameRecord) {
  OpenLogFiles(0);
  ASSERT_EQ(log_number, 1);
  fclose(log_file);  // "log off"
  log_file = nullptr;
  // Something must be in the record, so that the empty file found below proves it was started
  // afresh. With logging off the number stays 1 and no second log appears.
  fputs("x", game_file);
  OpenNextLogFiles();
  EXPECT_EQ(log_number, 1);
  EXPECT_EQ(log_file, nullptr);
  ASSERT_NE(game_file, nullptr);
  EXPECT_EQ(Read("game", 1), "");
  EXPECT_FALSE(Exists("log", 2));
}

TEST_F(LogNumberTest, NoFreeNumberMeansNoLogFilesAndNothingOverwritten) {
  // Odd numbers get a log and even ones a game record, so each number is half taken. 299 is odd:
  // its log must survive, and no game.299 may be added beside it.
  for (int n = 1; n <= kMaxLogNumber; n++) Touch(n % 2 ? "log" : "game", n);
  OpenLogFiles(0);
  EXPECT_EQ(log_file, nullptr);
  EXPECT_EQ(game_file, nullptr);
  EXPECT_EQ(Read("log", 299), "old");
  EXPECT_FALSE(Exists("game", 299));
  EXPECT_FALSE(Exists("log", 300));
}

TEST_F(LogNumberTest, ContinueWithoutAWholePairKeepsTheOldFiles) {
  Touch("log", 1, "first game");
  // Argument 1 asks to continue the last game, which takes both files of a pair. log.001 stands
  // alone, so a new pair 2 is opened and the old log keeps its text.
  OpenLogFiles(1);
  EXPECT_EQ(log_number, 2);
  EXPECT_EQ(Read("log", 1), "first game");
  EXPECT_FALSE(Exists("game", 1));
  EXPECT_TRUE(Exists("log", 2));
}

TEST_F(LogNumberTest, NewGameRestoresDefaultsAndTakesTheNextPair) {
  char saved_book_path[kPathSize];
  snprintf(saved_book_path, sizeof(saved_book_path), "%s", book_path);
  // The start-up below opens the book and position files through this path, so it is pointed at
  // the scratch directory that TearDown removes.
  snprintf(book_path, sizeof(book_path), "%s", directory.c_str());
  if (!search_blocks[0]) search_blocks[0] = AllocateSearchBlock();
  ASSERT_NE(search_blocks[0], nullptr);
  // The table sizes a program starts with; other tests size the tables to their needs.
  hash_bucket_count = 65536;
  pawn_hash_entries = 32768;
  InitializeProgram(0);
  EXPECT_EQ(log_number, 1);
  EXPECT_NE(hash_table, nullptr);
  // The masks are one less than the entry counts, 65536 and 32768, which picks a valid index
  // because both counts are powers of two.
  EXPECT_EQ(hash_index_mask, 65535u);
  EXPECT_EQ(pawn_hash_mask, 32767u);
  EXPECT_EQ(uintptr_t(hash_table) % 16, 0u);

  resign_pawns = 3;
  // Argument 1 stores the present settings as defaults. resign_pawns is 3 at this moment, so the
  // later 7 must go back to 3, while book_width, untouched so far, must go from 9 back to 5.
  ResetForNewGame(1);  // the settings of start-up become the defaults
  resign_pawns = 7;
  book_width = 9;
  control_time = 30000;
  moves_per_control = 40;
  wtm = 0;
  move_number = 12;
  // Together with the move number this stands for a game that was played, so the reset moves on to
  // pair 2. The later reset finds no such game and keeps that pair.
  game_in_progress = 1;
  ResetForNewGame(0);
  EXPECT_EQ(resign_pawns, 3);
  EXPECT_EQ(book_width, 5);
  // The time control is not among the settings put back: it was changed after the defaults were
  // stored, yet the new 30000 and 40 are what both clocks and the move count start from.
  EXPECT_EQ(engine_time_left, 30000);
  EXPECT_EQ(opponent_time_left, 30000);
  EXPECT_EQ(moves_to_control, 40);
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 1);
  EXPECT_EQ(game_in_progress, 0);
  EXPECT_EQ(log_number, 2);
  EXPECT_TRUE(Exists("log", 2));
  EXPECT_TRUE(Exists("game", 2));
  // The game just ended left its result, a draw offer and a set-up start with its pass.
  snprintf(game_result, sizeof(game_result), "1-0");
  draw_offer_pending = 1;
  snprintf(initial_fen, sizeof(initial_fen), "4k3/8/8/8/8/8/8/R3K3 b Q");
  initial_move_number = 5;
  WriteGameSlot(0, "pass");
  ResetForNewGame(0);  // nothing was recorded: the same pair stays open
  EXPECT_EQ(log_number, 2);
  EXPECT_FALSE(Exists("log", 3));
  EXPECT_STREQ(game_result, "*");
  EXPECT_EQ(draw_offer_pending, 0);
  EXPECT_STREQ(initial_fen, "");
  EXPECT_EQ(initial_move_number, 1);
  // The pair stays, but its game record is emptied, or the pass of the old set-up would open the
  // next game.
  EXPECT_EQ(Read("game", 2), "");

  // Closed and cleared by hand because these streams are program-wide and their directory is about
  // to go. active_books_file can point to one of them, so it is set to null and not closed a
  // second time.
  for (FILE** file : {&book_file, &books_file, &bookc_file, &book_lrn_file, &position_bin_file,
                      &position_lrn_file}) {
    if (*file) fclose(*file);
    *file = nullptr;
  }
  active_books_file = nullptr;
  snprintf(book_path, sizeof(book_path), "%s", saved_book_path);
  // Values set for this test that no reset puts back: 180000 hundredths of a second is 30 minutes,
  // for 60 moves.
  control_time = engine_time_left = opponent_time_left = 180000;
  moves_per_control = moves_to_control = 60;
}

// kPathSize characters leave no room for the terminating zero, so that path is refused and the
// setting stays "."; one character less just fits. Standard output goes to a scratch file
// meanwhile, to keep what the refusal prints out of the test report.
TEST(Paths, OverLongPathIsRefusedNotCut) {
  char setting[kPathSize] = ".";
  std::string long_path(kPathSize, 'd');
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  FILE* sink = tmpfile();
  dup2(fileno(sink), STDOUT_FILENO);
  EXPECT_EQ(SetPathSetting(setting, long_path.c_str(), "MALVOX_LOG_PATH"), 0);
  EXPECT_STREQ(setting, ".");
  std::string fits(kPathSize - 1, 'd');
  EXPECT_EQ(SetPathSetting(setting, fits.c_str(), "MALVOX_LOG_PATH"), 1);
  EXPECT_EQ(std::string(setting), fits);
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  fclose(sink);
  // The extra 32 bytes hold the name after the longest path; "/log.299" needs 8 of them.
  char name[kPathSize + 32];
  EXPECT_EQ(BuildNumberedPath(name, sizeof(name), setting, "log", 299), 1);
  EXPECT_EQ(std::string(name), fits + "/log.299");
  char small[16];
  // A buffer that is too small yields 0 and an empty string, not a cut path that could name some
  // other file.
  EXPECT_EQ(BuildNumberedPath(small, sizeof(small), setting, "log", 1), 0);
  EXPECT_STREQ(small, "");
}

}  // namespace
