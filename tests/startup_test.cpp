// The program from the outside: start-up, the start-up file, command-line words, log numbering and
// the input loop, run as the built binary in a scratch directory through pipes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "file_text.h"
#include "engine_session.h"

namespace {

// What one run leaves behind. A run that never starts keeps the defaults, an empty text and -1, so
// a check for exit status 0 fails.
struct Outcome {
  std::string out;
  int status = -1;  // exit status; -1 killed or failed
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/malvox_startup_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Replaces the whole map, so a variable that a test adds or changes lasts only until the next
    // SetUp.
    env = {{"MALVOX_LOG_PATH", dir}, {"MALVOX_RC_PATH", dir}, {"MALVOX_BOOK_PATH", dir}};
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  // Runs the engine with the words and input, in dir, with env; gives up after fifteen seconds.
  // With interrupt_after, the engine gets SIGINT once it has printed that text, before its input.
  Outcome Start(const std::vector<std::string>& words, const std::string& input,
                const std::string& interrupt_after = "") {
    Outcome run;
    EngineSessionOptions options;
    options.dir = dir;
    options.env = env;
    EngineSession engine(words, options);
    if (!engine.Started()) return run;
    if (!interrupt_after.empty()) {
      engine.ReadThrough(interrupt_after);
      engine.Interrupt();
    }
    engine.SendText(input);
    run.status = engine.Finish();
    run.out = engine.Output();
    return run;
  }

  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteFileText(dir + "/" + name, text)) << name;
  }
  std::string Read(const std::string& name) { return ReadFileText(dir + "/" + name); }
  bool Exists(const std::string& name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }

  std::string dir;
  std::map<std::string, std::string> env;
};

const char kBanner[] = "\nMalvox v19.3 (1 cpus)\n\n";

TEST_F(StartupTest, XboardAnnouncesFeatureDoneFirst) {
  Outcome by_word = Start({"xboard"}, "quit\n");
  EXPECT_EQ(by_word.status, 0);
  // The expected line is 15 characters long with its newline. Comparing the start of the output,
  // not searching in it, proves that nothing is printed earlier.
  EXPECT_EQ(by_word.out.substr(0, 15), "feature done=0\n") << by_word.out;
  env["MALVOX_XBOARD"] = "";
  Outcome by_env = Start({}, "quit\n");
  EXPECT_EQ(by_env.status, 0);
  EXPECT_EQ(by_env.out.substr(0, 15), "feature done=0\n") << by_env.out;
  // Start passes env to each engine it runs, so the variable has to go before the console run.
  env.erase("MALVOX_XBOARD");
  Outcome console = Start({}, "quit\n");
  EXPECT_EQ(console.out.find("feature done"), std::string::npos) << console.out;
}

TEST_F(StartupTest, InterruptSignalIsIgnoredInXboardMode) {
  Outcome run = Start({"xboard"}, "quit\n", "feature done=0\n");
  // Status 0 shows that the engine outlived the signal and still read "quit" afterwards.
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(StartupTest, StartUpFileRunsBeforeTheBannerAndItsLastLineNeedsNoNewline) {
  Write("malvox.rc", "# a comment\nzzzz one\r\nqqqq");
  Outcome run = Start({"yyyy"}, "quit\n");
  EXPECT_EQ(run.status, 0);
  size_t word = run.out.find("ERROR \"yyyy\" is unknown command-line option\n");
  // The line in the file ends in "\r\n"; the message shows a space where the carriage return
  // stood.
  size_t first = run.out.find("ERROR \"zzzz one \" is unknown rc-file option\n");
  size_t last = run.out.find("ERROR \"qqqq\" is unknown rc-file option\n");
  size_t banner = run.out.find(kBanner);
  ASSERT_NE(word, std::string::npos) << run.out;
  ASSERT_NE(first, std::string::npos) << run.out;
  ASSERT_NE(last, std::string::npos) << run.out;
  ASSERT_NE(banner, std::string::npos) << run.out;
  // Pins the order: command-line words first, then the start-up file from top to bottom, then the
  // banner.
  EXPECT_LT(word, first);
  EXPECT_LT(first, last);
  EXPECT_LT(last, banner);
  // The start-up file's lines are not read again from standard input.
  EXPECT_EQ(run.out.find("qqqq", last + 10), std::string::npos) << run.out;
}

TEST_F(StartupTest, QuitEndAndEndOfInputExitCleanly) {
  // The last two inputs hold no command to leave, so the end of input alone must end the program
  // with status 0.
  for (const char* input : {"quit\n", "end\n", "", "zzzz\n"}) {
    Outcome run = Start({}, input);
    EXPECT_EQ(run.status, 0) << "input '" << input << "': " << run.out;
    EXPECT_NE(run.out.find(kBanner), std::string::npos) << run.out;
  }
}

TEST_F(StartupTest, StartUpCreatesTheFirstPairAndTheLearningFiles) {
  Outcome run = Start({}, "zzzz\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Exists("log.001"));
  EXPECT_TRUE(Exists("game.001"));
  EXPECT_FALSE(Exists("log.002"));
  std::string log = Read("log.001");
  EXPECT_NE(log.find("Malvox v19.3 (1 cpus)"), std::string::npos) << log;
  EXPECT_NE(log.find("White(1): zzzz\n"), std::string::npos) << log;
  EXPECT_NE(run.out.find("White(1): "),
            std::string::npos);  // the console prompt
  EXPECT_NE(run.out.find("unable to open book file [" + dir + "/book.bin].\nbook is disabled\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("unable to open book file [" + dir + "/books.bin].\n"), std::string::npos);
  // The length is given because the leading zero bytes would otherwise end the string at once.
  EXPECT_EQ(Read("position.bin"), std::string("\0\0\0\0\xff\xff\xff\xff", 8));
  EXPECT_EQ(Read("position.lrn"), "position\n");
  EXPECT_TRUE(Exists("book.lrn"));
}

TEST_F(StartupTest, LogNumberingNeverOverwrites) {
  // Number 3 has only its game file and number 4 only its log. A number counts as free when both
  // names are, so the first usable one is 5.
  for (const char* name : {"log.001", "game.001", "log.002", "game.002", "game.003", "log.004"})
    Write(name, "old");
  Outcome run = Start({}, "quit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Exists("log.005"));
  EXPECT_TRUE(Exists("game.005"));
  for (const char* name : {"log.001", "game.001", "log.002", "game.002", "game.003", "log.004"})
    EXPECT_EQ(Read(name), "old") << name;
}

TEST_F(StartupTest, ContinueWithNothingToContinueStartsAFreshPair) {
  Outcome run = Start({"c"}, "quit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\nsorry.  nothing to continue.\n\n"), std::string::npos) << run.out;
  EXPECT_TRUE(Exists("log.001"));
  EXPECT_TRUE(Exists("game.001"));

  // A log without its game record cannot be continued: the old log stays as it was.
  TearDown();
  // Running the fixture's steps by hand gives an empty directory in mid-test; the framework's own
  // TearDown later removes this second one.
  SetUp();
  Write("log.001", "earlier log");
  run = Start({"c"}, "quit\n");
  EXPECT_NE(run.out.find("sorry.  nothing to continue."), std::string::npos) << run.out;
  EXPECT_EQ(Read("log.001"), "earlier log");
  // Number 1 is taken by the old log, so the new pair moves on to 2.
  EXPECT_TRUE(Exists("log.002"));
}

TEST_F(StartupTest, ContinueKeepsTheEarlierLogText) {
  Write("log.001", "earlier log\n");
  Write("game.001", "       e4\n");
  Outcome run = Start({"c"}, "quit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("sorry"), std::string::npos) << run.out;
  // Only the first 12 characters, the old text with its newline, are compared, since the engine
  // may add its own lines behind them.
  EXPECT_EQ(Read("log.001").substr(0, 12), "earlier log\n");
  EXPECT_FALSE(Exists("log.002"));
}

TEST_F(StartupTest, AllNumbersTakenRunsWithoutLogFiles) {
  // Fills every log number up to 299, the last one the engine may use; it must then neither reuse
  // one nor go on to 300.
  for (int n = 1; n <= 299; n++) {
    char name[24];
    snprintf(name, sizeof(name), "log.%03d", n);
    Write(name, "old");
  }
  Outcome run = Start({}, "quit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("running without log files"), std::string::npos) << run.out;
  EXPECT_EQ(Read("log.299"), "old");
  EXPECT_FALSE(Exists("game.299"));
  EXPECT_FALSE(Exists("log.300"));
}

// A directory named malvox.rc opens, but reading it fails: it is no start-up file, and the
// program starts as without one.
TEST_F(StartupTest, AStartUpFileThatIsADirectoryIsLeftOut) {
  ASSERT_EQ(mkdir((dir + "/malvox.rc").c_str(), 0755), 0);
  Outcome run = Start({}, "xboard\nping 3\nquit\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(kBanner), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("pong 3\n"), std::string::npos) << run.out;
}

// A log directory that cannot be written: the game is still recorded (in a private file), so it
// is listed, taken back and saved whole, and the program says where its record is not.
TEST_F(StartupTest, AnUnwritableLogDirectoryStillRecordsTheGame) {
  env["MALVOX_LOG_PATH"] = dir + "/missing";
  Outcome run = Start(
      {}, "xboard\nforce\ne4\ne5\nNf3\nundo\nhistory\nsavegame " + dir + "/saved.pgn\nquit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("ERROR.  unable to create " + dir +
                         "/missing/game.001, the game is recorded in a temporary file.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    white       black\n  1  e4          e5        \n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("cannot be replayed"), std::string::npos) << run.out;
  const std::string saved = Read("saved.pgn");
  EXPECT_NE(saved.find("\n\n1. e4 e5 *\n"), std::string::npos) << saved;
  EXPECT_FALSE(Exists("missing"));
}

TEST_F(StartupTest, OverLongPathsAreRefusedNotCut) {
  // The last part alone has 150 characters, so the path passes the limit of 127 however short the
  // scratch directory's name is.
  std::string long_dir = dir + "/" + std::string(150, 'p');
  env["MALVOX_LOG_PATH"] = long_dir;
  Outcome run = Start({}, "quit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("MALVOX_LOG_PATH is longer than 127 characters"), std::string::npos)
      << run.out;
  EXPECT_TRUE(Exists("log.001"));  // the log stays in the directory the program runs in

  std::string word = "logpath=" + long_dir;
  run = Start({word}, "quit\n");
  EXPECT_EQ(run.status, 0);
  // env still holds the long path, so this run may complain about the variable too. The text
  // searched for here belongs to the command-line word alone.
  EXPECT_NE(run.out.find("names a path longer than 127 characters"), std::string::npos) << run.out;
}

TEST_F(StartupTest, LinesAreCutNotEndedAndMovesAreRecorded) {
  // "sd 1": the engine answers e4 at once; the next lines are White's again.
  std::string input = std::string(600, 'x') + "\nsd 1\ne4\nzzzz\nNf6\n";
  Outcome run = Start({}, input);
  EXPECT_EQ(run.status, 0);
  std::string log = Read("log.001");
  // The rest of the long line is dropped, not read as a line of its own.
  size_t long_line = log.find("White(1): " + std::string(511, 'x') + "\n");
  // Of the 600 characters 511 are kept and 89 dropped. Had the rest been read as another line, the
  // next search would find a second prompt followed by x.
  ASSERT_NE(long_line, std::string::npos) << log;
  EXPECT_EQ(log.find("White(1): x", long_line + 1), std::string::npos) << log;
  EXPECT_NE(log.find("\nWhite(1): e4\n"), std::string::npos) << log;
  EXPECT_NE(log.find("White(2): zzzz\n"), std::string::npos) << log;
  EXPECT_NE(log.find("White(2): Nf6\n"), std::string::npos) << log;
  // Each half-move takes a ten-byte line, seven blanks, "e4" and a newline for the first. Twenty
  // bytes therefore also show that neither "zzzz" nor the impossible Nf6 was recorded.
  std::string record = Read("game.001");
  EXPECT_EQ(record.size(), 20u) << record;  // e4 and the engine's answer
  EXPECT_EQ(record.substr(0, 10), "       e4\n");
  EXPECT_NE(run.out.find("White(2): "), std::string::npos);
}

TEST_F(StartupTest, TimeControlWordsAreConsumedTogether) {
  // "40 xboard": the second word is the minutes, not a command.
  Outcome run = Start({"40", "xboard"}, "quit\n");
  EXPECT_EQ(run.status, 0);
  // Had "xboard" been taken as a command, its feature line would appear; the prompt checked next
  // confirms console mode.
  EXPECT_EQ(run.out.find("feature"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("White(1): "), std::string::npos) << run.out;
}

}  // namespace
