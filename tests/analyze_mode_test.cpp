// Analyze mode under the xboard protocol and at the console: thinking lines for each new position,
// moves, "undo", "setboard", "ping" and "." during the analysis, leaving it with "exit", "new" or
// the end of input; "back", empty lines and illegal moves at the console, and the settings that
// the mode changes for its duration.
#include <gtest/gtest.h>

#include <string>

#include "analysis_files.h"
#include "engine_run.h"
#include "engine_session.h"
#include "evaluate.h"
#include "root_search_fixture.h"

namespace {

// A thinking line of a variation that starts with White's move, or with Black's (" 1. ...").
constexpr const char* kWhiteThinking = "\n\t *[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ +1\\. [a-hNBRQKO]";
constexpr const char* kBlackThinking =
    "\n\t *[0-9]+ +-?[0-9]+ +[0-9]+ +[0-9]+ +1\\. \\.\\.\\. [a-hNBRQKO]";

void StartXboardAnalysis(EngineSession& engine) {
  engine.Send("xboard");
  engine.Send("protover 2");
  engine.Send("post");
  engine.WaitFor("feature done=1\n");
  engine.Send("analyze");
  engine.WaitFor("Analyze Mode: type \"exit\" to terminate.\n");
}

TEST(AnalyzeProtocol, FollowsTheDrivingProgramThroughPositionsAndLeaves) {
  EngineSession engine;
  StartXboardAnalysis(engine);
  EXPECT_NE(engine.WaitFor(kWhiteThinking), "");
  engine.Send(".");
  EXPECT_NE(engine.WaitFor("\nstat01: [0-9]+ [0-9]+ [0-9]+ [0-9]+ 20\n"), "");
  engine.Send("e4");
  EXPECT_NE(engine.WaitFor(kBlackThinking), "");
  engine.Send("ping 3");
  EXPECT_NE(engine.WaitFor("\npong 3\n"), "");
  engine.Send("undo");
  EXPECT_NE(engine.WaitFor(kWhiteThinking), "");
  engine.Send("setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - -");
  EXPECT_NE(engine.WaitFor(" 1\\. Rd8#\n"), "");
  // The mate ends the search by itself; a "ping" read after that is answered all the same.
  ASSERT_TRUE(engine.WaitForFileText("log.001", "setboard 6k1/5ppp", "time="));
  engine.Send("ping 4");
  EXPECT_NE(engine.WaitFor("\npong 4\n"), "");
  // The answer echoes the word as it was sent, also beyond the range of an int.
  engine.Send("ping 4000000001");
  EXPECT_NE(engine.WaitFor("\npong 4000000001\n"), "");
  engine.Send("exit");
  EXPECT_NE(engine.WaitFor("analyze complete.\n"), "");

  // "new" ends the analysis too, and the engine then plays Black in the new game.
  engine.Send("analyze");
  EXPECT_NE(engine.WaitFor(kWhiteThinking), "");
  engine.Send("new");
  EXPECT_NE(engine.WaitFor("analyze complete.\n"), "");
  EXPECT_EQ(engine.Output().find("\nmove "), std::string::npos) << engine.Output();
  engine.Send("sd 3");
  engine.Send("e4");
  EXPECT_NE(engine.WaitFor("(^|\n)move [a-hNBRQK][a-h1-8x]+\n"), "");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

// The driving program goes away in the middle of an analysis: the search, which only input can
// end, ends with the input, and so does the program.
TEST(AnalyzeProtocol, EndOfInputEndsTheAnalysisAndTheProgram) {
  EngineSession engine;
  StartXboardAnalysis(engine);
  EXPECT_NE(engine.WaitFor(kWhiteThinking), "");
  EXPECT_EQ(engine.Finish(), 0);
  EXPECT_NE(engine.Output().find("analyze complete.\n"), std::string::npos);
}

// A command file run during the analysis, with the driver's next lines already sent: they wait
// beneath the file, where no test of standard input sees them, so the analysis never ended and
// nothing more was answered.
TEST(AnalyzeProtocol, CommandFilesReadDuringTheAnalysisLetTheNextLinesThrough) {
  ScratchDirectory dir;
  const std::string file = dir.Write("commands.txt", "sd 30\n");
  EngineSession engine;
  StartXboardAnalysis(engine);
  EXPECT_NE(engine.WaitFor(kWhiteThinking), "");
  engine.SendText("input " + file + "\nping 5\n");
  EXPECT_NE(engine.WaitFor("\npong 5\n"), "");
  engine.Send("exit");
  engine.Send("quit");
  EXPECT_EQ(engine.Finish(), 0);
}

TEST(AnalyzeConsole, MovesTypedDuringTheSearchAreMadeAndAnalysed) {
  EngineSessionOptions options;
  options.terminal = true;
  EngineSession engine({}, options);
  engine.Send("analyze");
  engine.WaitFor("Analyze Mode: type \"exit\" to terminate.\r?\n");
  EXPECT_NE(engine.WaitFor("  1\\. [a-hNBRQKO][^\n]*\r?\n"), "");  // a variation line
  engine.Send("e4");
  EXPECT_NE(engine.WaitFor("analyze\\.White\\(1\\): "), "");
  EXPECT_NE(engine.WaitFor("White\\(1\\): e4\r?\n"), "");
  EXPECT_NE(engine.WaitFor("  1\\. \\.\\.\\. [a-hNBRQKO]"), "");
  engine.Send("exit");
  EXPECT_NE(engine.WaitFor("analyze complete\\.\r?\n"), "");
  engine.Send("quit");
  EXPECT_TRUE(engine.WaitForExit());
  EXPECT_EQ(engine.ExitStatus(), 0);
}

// Lines from a pipe at the console: each one ends the search of the position before it, and the
// mode and the program end with the input.
TEST(AnalyzeConsole, LinesFromAPipeAreFollowed) {
  const EngineRun run = RunEngine("", "analyze\ne4\nc5\nexit\nsavepos\nquit\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("analyze complete.\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("setboard rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq"),
            std::string::npos)
      << run.output;
}

class AnalyzeModeTest : public EngineSearchTest {
 protected:
  void SetUp() override {
    EngineSearchTest::SetUp();
    test_mode = 0;
    batch_mode = 1;  // every line is read by the analyze loop, after a search of depth 1
    search_depth_limit = 1;
    game_file = tmpfile();
    initial_fen[0] = 0;
    SetStartPosition(&block->ply_states[0]);
    wtm = 1;
    move_number = 1;
  }
  void TearDown() override {
    batch_mode = 0;
    if (game_file) fclose(game_file);
    game_file = nullptr;
    pending_input[0] = 0;
    EngineSearchTest::TearDown();
  }
  // Runs the mode on the given lines (the last one must end it); what it printed.
  std::string Analyze(const std::string& lines) {
    snprintf(pending_input, kInputLineSize, "%s", lines.c_str());
    testing::internal::CaptureStdout();
    RunAnalyzeMode();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(AnalyzeModeTest, MovesBackAndEmptyLinesAtTheConsole) {
  swindle_mode = 1;
  eval_asymmetry = -40;
  root_bias_terms = 1;
  display_options = 0;
  std::string out = Analyze("e4\ne5\nNf3\nNc6\nback 3\n\nxyz\nexit\n");
  EXPECT_NE(out.find("Analyze Mode: type \"exit\" to terminate.\n"), std::string::npos);
  EXPECT_NE(out.find("analyze.Black(2): "), std::string::npos) << out;
  EXPECT_NE(out.find("illegal move: xyz\n"), std::string::npos) << out;
  EXPECT_NE(out.find("analyze complete.\n"), std::string::npos);
  // Three half-moves back from White's third move: Black to move after 1.e4; the empty line
  // took nothing back.
  EXPECT_EQ(wtm, 0);
  EXPECT_EQ(move_number, 1);
  EXPECT_EQ(block->pos.board[E4], kPawn);
  EXPECT_EQ(block->pos.board[G1], kKnight);
  EXPECT_EQ(block->pos.board[E7], -kPawn);
  EXPECT_EQ(swindle_mode, 1);
  EXPECT_EQ(eval_asymmetry, -40);
  EXPECT_EQ(root_bias_terms, 1);
  EXPECT_EQ(display_options & 7, 7);

  Analyze("back 100\nexit\n");
  EXPECT_EQ(wtm, 1);
  EXPECT_EQ(move_number, 1);
  EXPECT_EQ(block->pos.board[E2], kPawn);
  EXPECT_EQ(analyze_mode, 0);
}

// A suite run from the mode searches to its time limit (analysis has none) and hands back.
TEST_F(AnalyzeModeTest, CommandsRunAsOutsideTheMode) {
  // No depth limit, and a position without a quick mate: only the time ends the search.
  const std::string text =
      "title x\nsd 0\nst 0.05\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq\n"
      "solution e4\nsd 1\nend\n";
  ScratchDirectory dir;
  const std::string out = Analyze("test " + dir.Write("suite.txt", text) + "\nanalyze\nexit\n");
  EXPECT_NE(out.find("total positions searched..........           1\n"), std::string::npos) << out;
  EXPECT_EQ(Occurrences(out, "Analyze Mode: type"), 1u) << "no analysis inside the analysis";
  EXPECT_EQ(Occurrences(out, "analyze complete."), 1u);
  EXPECT_EQ(analyze_mode, 0);
}

}  // namespace
