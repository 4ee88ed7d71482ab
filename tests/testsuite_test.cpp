// Test suites in both file formats and the evaluation test: reports as the users read them,
// solutions and their marks, the exit count, and files that hold commands, junk and over-long
// lines, which must run to their end without running anything but positions and search limits.
#include <gtest/gtest.h>

#include <string>

#include "analysis_files.h"
#include "engine_run.h"
#include "engine_session.h"
#include "root_search_fixture.h"

namespace {

constexpr const char* kWac1 = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -";
const std::string kRule(70, '=');

class TestSuiteTest : public EngineSearchTest {
 protected:
  void SetUp() override {
    EngineSearchTest::SetUp();
    display_options = 1;  // the runners' own lines (mask 4095), none of the search's
    test_mode = 0;
    test_exit_count = 99;
    game_file = nullptr;
    fixed_move_time = 3000;  // the depth limits end the searches, not the clocks of other tests
  }
  void TearDown() override {
    test_exit_count = 99;
    solution_count = 0;
    solution_avoid = 0;
    EngineSearchTest::TearDown();
  }
  // Runs a command line; what it printed.
  std::string Run(const std::string& line) {
    testing::internal::CaptureStdout();
    snprintf(input_line, kInputLineSize, "%s", line.c_str());
    InterpretCommand(block);
    return testing::internal::GetCapturedStdout();
  }
  ScratchDirectory dir;
};

TEST_F(TestSuiteTest, LineFormatPrintsBannersSolutionsAndTheSummary) {
  const std::string file = dir.Write("suite.txt", std::string("title the suite\n") +
                                                      "title Qg6 mates\n"
                                                      "sd 5\n"
                                                      "setboard " +
                                                      kWac1 +
                                                      "\n"
                                                      "solution Qg6\n"
                                                      "title avoid it\n"
                                                      "solution Qg6?\n"
                                                      "end\n"
                                                      "solution Qg6\n");
  const std::string out = Run("test " + file);
  const std::string banner = kRule + "\n! Qg6 mates " + std::string(57, ' ') + "!\n" + kRule + "\n";
  EXPECT_NE(out.find(banner + "solution 1. Qg6  \n"), std::string::npos) << out;
  EXPECT_NE(out.find("----------------------> solution correct (1/1).\n"), std::string::npos);
  EXPECT_NE(out.find("solution 1. Qg6? \n"), std::string::npos) << out;
  EXPECT_NE(out.find("----------------------> solution incorrect (1/2).\n"), std::string::npos);
  EXPECT_NE(out.find("\n\n\ntest results summary:\n\n"
                     "total positions searched..........           2\n"
                     "number right......................           1\n"
                     "number wrong......................           1\n"
                     "percentage right..................          50\n"
                     "percentage wrong..................          50\n"
                     "total nodes searched.............."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("average search depth..............         5.0\n"), std::string::npos) << out;
  EXPECT_EQ(Occurrences(out, "solution "), 4u) << "nothing after \"end\" is run";
  EXPECT_EQ(test_mode, 0);
}

// The operations after "bm" and after "id" are not solution moves; the identifier's banner
// closes in column 70; unreadable "am" moves count as right, unreadable "bm" moves as wrong.
TEST_F(TestSuiteTest, EpdLinesAreScoredByTheirBestOrAvoidedMoves) {
  search_depth_limit = 5;
  const std::string wac =
      std::string(kWac1) + " acd 5; bm Qg6; id \"WAC.001\"; ce 32764; dm 2; pv Qg6 h5 Qh7#;\n";
  const std::string file =
      dir.Write("suite.epd", wac + "8/8/8/8/8/8/8/K6k w - - c0 \"no operation\";\n" + kWac1 +
                                 " am Zz9;\n" + kWac1 + " bm Zz9;\n");
  const std::string out = Run("test " + file);
  EXPECT_NE(out.find(kRule + "\n! WAC.001 " + std::string(59, ' ') + "!\n" + kRule +
                     "\nsolution 1. Qg6  \n----------------------> solution correct (1/1).\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Error am/bm field missing, input string follows\n"
                     "8/8/8/8/8/8/8/K6k w - - c0 \"no operation\";\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("solution correct (2/2).\n"), std::string::npos) << out;
  EXPECT_NE(out.find("solution incorrect (2/3).\n"), std::string::npos) << out;
  EXPECT_NE(out.find("total positions searched..........           3\n"), std::string::npos);
}

// An exit count of 3 ends a search after three iterations that chose the solution; the next run
// without one searches to its depth limit again.
TEST_F(TestSuiteTest, ExitCountEndsTheSearchAndIsResetAfterTheRun) {
  const std::string file =
      dir.Write("q.epd",
                "4k3/8/8/3q4/8/8/3Q4/4K3 w - - bm Qxd5;\n4k3/8/8/3q4/8/8/3Q4/4K3 w - - "
                "bm Qxd5;\n");
  search_depth_limit = 30;
  std::string out = Run("test " + file + " 3");
  EXPECT_NE(out.find("average search depth..............         3.0\n"), std::string::npos) << out;
  EXPECT_EQ(test_exit_count, 99);
  search_depth_limit = 5;
  out = Run("test " + file);
  EXPECT_NE(out.find("average search depth..............         5.0\n"), std::string::npos) << out;
}

TEST_F(TestSuiteTest, WordsAndFilesThatAreWrong) {
  struct Case {
    const char* line;
    const char* output;
  } cases[] = {
      {"test", "usage:  test <filename> [exitcnt]\n"},
      {"evtest", "usage:  evtest <filename> [exitcnt]\n"},
      {"test /nonexistent/suite.epd 3", "file /nonexistent/suite.epd does not exist.\n"},
      {"evtest /nonexistent/suite.epd", "file /nonexistent/suite.epd does not exist.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.line), c.output) << c.line;
    EXPECT_EQ(test_exit_count, 99) << c.line;
  }
  // A name longer than a word buffer would be cut into another file's name.
  EXPECT_EQ(Run("test " + dir.Path() + "/" + std::string(200, 'x')),
            "file name too long (at most 127 characters).\n");
}

TEST_F(TestSuiteTest, EvaluationTestScoresEachPositionUntilEnd) {
  const std::string file = dir.Write(
      "ev.txt", std::string("r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq -\n") +
                    "no position\n\n"
                    "r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w - -\n"
                    "end\n"
                    "4k3/8/8/8/8/8/8/4K3 w - -\n");
  const std::string out = Run("evtest " + file);
  EXPECT_EQ(Occurrences(out, "score="), 2u) << out;
  EXPECT_EQ(Occurrences(out, "a   b   c   d   e   f   g   h"), 2u) << out;
  // Castling rights are taken away before the evaluation: both score the same.
  const size_t first = out.find("score=");
  const size_t second = out.find("score=", first + 1);
  EXPECT_EQ(out.substr(first, out.find('\n', first) - first),
            out.substr(second, out.find('\n', second) - second));
  EXPECT_EQ(test_mode, 0);
}

// The evaluation test scores without castling rights but leaves the last position as read: the
// game goes on from it (a key without the rights ended the program at the next move).
TEST(TestSuiteFiles, GameGoesOnFromThePositionAnEvaluationTestLeaves) {
  ScratchDirectory dir;
  const std::string file =
      dir.Write("ev.txt", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n");
  const EngineRun run = RunEngine("", "sd 1\nevtest " + file + "\nsavepos\nd4\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.find("is bad"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Black(1): "), std::string::npos) << "the engine replied to d4";
}

// The log as a suite or a command file: each line read is logged again (or draws a logged
// message), so it was read for ever while it grew.
TEST(TestSuiteFiles, TheLogIsNoSuiteNorCommandFile) {
  EngineSession engine;
  ASSERT_TRUE(engine.Started());
  engine.SendText("sd 1\ntest log.001\nevtest log.001\ninput log.001\nsavepos\n");
  const std::string out = engine.ReadThrough("setboard ");
  EXPECT_EQ(Occurrences(out, "ERROR.  log.001 is the log, which grows as it is read.\n"), 3u)
      << out.substr(0, 2000);
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// Suite files are data: "quit", "savegame" and shell escapes in them are refused, junk and
// over-long lines are read past, a solution of more than ten moves keeps ten, and a run whose
// searches take no measurable time still prints its rate. The program then reads on.
TEST(TestSuiteFiles, HostileFilesRunToTheirEnd) {
  ScratchDirectory dir;
  // Twelve legal moves in each file's position.
  const std::string many = "a3 b3 c3 d3 e3 f3 g3 h3 a4 b4 c4 d4";
  const std::string rook_moves = "Ra1 Rb1 Rc1 Re1 Rf1 Rd2 Rd3 Rd4 Rd5 Rd6 Rd7 Rd8";
  std::string junk("\x01\x02\xff\xfe", 4);
  junk += std::string(1, '\0') + "\x80 bm \xc3\xa9;";
  const std::string lines = std::string("title hostile\n") + "quit\n" + "savegame " +
                            dir.File("saved.pgn") + "\n" + "!touch " + dir.File("shell_ran") +
                            "\n" + junk + "\n" + std::string(700, 'z') + " solution e4\n" +
                            "setboard 4k3/8/8/8/8/8/PPPPPPPP/4K3 w - -\n" + "solution " + many +
                            "\n" + "solution\n" + "setboard 9/x w\n" + "solution e4\n";
  const std::string suite = dir.Write("hostile.txt", lines);
  const std::string epd = dir.Write(
      "hostile.epd", std::string("quit bm e4;\n") + "savegame " + dir.File("saved.pgn") +
                         " bm e4;\n" + junk + "\n" + "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm " +
                         rook_moves + "; id \"" + std::string(600, 'i') + "\n" +
                         "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id\n");
  const EngineRun run =
      RunEngine("", "sd 1\ntest " + suite + "\ntest " + epd + "\nsavepos\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Occurrences(run.output, "test results summary:"), 2u) << run.output;
  EXPECT_EQ(Occurrences(run.output, "total positions searched..........           2\n"), 2u)
      << run.output;
  EXPECT_EQ(Occurrences(run.output, "at most 10 solution moves are kept, 2 more ignored.\n"), 2u);
  EXPECT_EQ(Occurrences(run.output, "\nnodes per second.................."), 2u);
  EXPECT_NE(run.output.find("setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w"), std::string::npos)
      << "the program read on after the suites";
  EXPECT_FALSE(dir.Exists("saved.pgn"));
  EXPECT_FALSE(dir.Exists("shell_ran"));
}

// A suite run from a command file hands back to that file, which goes on.
TEST(TestSuiteFiles, CommandFileGoesOnAfterTheSuite) {
  ScratchDirectory dir;
  const std::string suite = dir.Write("one.epd", std::string(kWac1) + " bm Qg6;\n");
  // Comment lines push the last commands past what one read of the file takes in.
  std::string comments;
  for (int i = 0; i < 20; i++) comments += "# " + std::string(60, 'c') + "\n";
  const std::string commands =
      dir.Write("commands.txt", "sd 2\ntest " + suite + "\n" + comments +
                                    "setboard 8/8/8/8/8/8/8/K6k w\nsavepos\n");
  const EngineRun run = RunEngine("", "input " + commands + "\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("total positions searched..........           1\n"), std::string::npos);
  EXPECT_NE(run.output.find("setboard 8/8/8/8/8/8/8/K6k w"), std::string::npos) << run.output;
}

// The suite's own format from the real file: banners with the identifiers, one solution each.
TEST(TestSuiteFiles, FirstPositionsOfWinAtChessAtLowDepth) {
  const EngineRun run = RunEngine(
      "", std::string("sd 5\ntest ") + MALVOX_SOURCE_DIR + "/tests/data/wac_first6.epd\nquit\n");
  EXPECT_EQ(run.status, 0) << run.output;
  for (const char* solution : {"Qg6", "Rxb2", "Rg3", "Qxh7+", "Qc4+", "Rb7"})
    EXPECT_NE(run.output.find("!\n" + kRule + "\nsolution 1. " + solution + "  \n"),
              std::string::npos)
        << solution << "\n"
        << run.output;
  for (int i = 1; i <= 6; i++)
    EXPECT_NE(run.output.find("! WAC.00" + std::to_string(i) + " "), std::string::npos);
  EXPECT_NE(run.output.find("total positions searched..........           6\n"), std::string::npos);
  const size_t right = run.output.find("number right......................");
  ASSERT_NE(right, std::string::npos);
  EXPECT_GE(std::stoi(run.output.substr(right + 34, 12)), 4) << run.output;
}

}  // namespace
